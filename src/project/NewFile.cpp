#include "NewFile.h"

#include "core/ZelqaError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
const char *const databaseSuffixes[] = {"", "-journal", "-wal", "-shm"};

// The paths a signal handler removes: fixed buffers, written before the
// handler can see them and cleared before they are reused.
constexpr int MaxPending = 4;
constexpr std::size_t MaxPath = 4096 + 16;
struct PendingFile {
  volatile std::sig_atomic_t Used = 0;
  char Path[MaxPath] = {};
};
std::array<PendingFile, MaxPending> pending;

int remember(const QByteArray &path) {
  if (std::size_t(path.size()) + 16 > MaxPath) return -1;
  for (int i = 0; i < MaxPending; ++i) {
    if (pending[i].Used) continue;
    std::memcpy(pending[i].Path, path.constData(), std::size_t(path.size()) + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    pending[i].Used = 1;
    return i;
  }
  return -1;
}

void forget(int slot) {
  if (slot >= 0) pending[std::size_t(slot)].Used = 0;
}

QString describeErrno(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// An empty file of our own beside the target; O_EXCL so two writers never
// share one. Its name is in `slot` before the file exists, so a signal at any
// moment finds it.
QString makeTemporary(const QString &target, int &slot) {
  const QFileInfo info(target);
  const QString folder = info.absolutePath();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString name = QStringLiteral(".%1.%2.tmp")
                             .arg(info.fileName())
                             .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    const QString path = QDir(folder).filePath(name);
    const QByteArray encoded = QFile::encodeName(path);
    slot = remember(encoded);
    const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    const int error = errno;
    forget(slot);
    slot = -1;
    if (error == EEXIST) continue;
    if (!QFileInfo(folder).isDir())
      throw ZelqaError(QStringLiteral("The folder %1 does not exist").arg(folder));
    throw ZelqaError(QStringLiteral("The folder %1 cannot be written (%2)").arg(folder, describeErrno(error)));
  }
  throw ZelqaError(QStringLiteral("Cannot make a temporary file in %1").arg(folder));
}

// rename() would replace a file that appeared meanwhile; a hard link never
// does, and stays on the same file system as the temporary file.
void moveIntoPlace(const QString &temporary, const QString &target) {
  const QByteArray from = QFile::encodeName(temporary), to = QFile::encodeName(QFileInfo(target).absoluteFilePath());
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return;
  if (errno == EEXIST) throw ZelqaError(QStringLiteral("The file already exists: %1").arg(target));
  if (errno != EINVAL && errno != ENOSYS) throw ZelqaError(QStringLiteral("Cannot write %1 (%2)").arg(target, describeErrno(errno)));
#endif
  if (::link(from.constData(), to.constData()) != 0) {
    if (errno == EEXIST) throw ZelqaError(QStringLiteral("The file already exists: %1").arg(target));
    throw ZelqaError(QStringLiteral("Cannot write %1 (%2)").arg(target, describeErrno(errno)));
  }
  ::unlink(from.constData());
}
}  // namespace

void removeDatabaseFiles(const QString &path) {
  for (const char *suffix : databaseSuffixes) QFile::remove(path + QLatin1String(suffix));
}

void removePendingTemporaryFiles() {
  for (PendingFile &file : pending) {
    if (!file.Used) continue;
    // Only async-signal-safe calls from here on.
    const std::size_t length = std::strlen(file.Path);
    for (const char *suffix : databaseSuffixes) {
      char path[MaxPath];
      std::memcpy(path, file.Path, length);
      std::strcpy(path + length, suffix);
      ::unlink(path);
    }
  }
}

void createFileAtomically(const QString &target, const std::function<void(const QString &temporary)> &write) {
  const QFileInfo info(target);
  if (info.isDir()) throw ZelqaError(QStringLiteral("%1 is a folder").arg(target));
  if (info.exists() || info.isSymLink()) throw ZelqaError(QStringLiteral("The file already exists: %1").arg(target));
  int slot = -1;
  const QString temporary = makeTemporary(target, slot);
  try {
    write(temporary);
    // The journal of a finished write is gone; one left over would not belong
    // to the file under its new name.
    for (const char *suffix : {"-journal", "-wal", "-shm"}) QFile::remove(temporary + QLatin1String(suffix));
    moveIntoPlace(temporary, target);
  } catch (...) {
    removeDatabaseFiles(temporary);
    forget(slot);
    throw;
  }
  forget(slot);
}
