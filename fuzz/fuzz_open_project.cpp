// Opens and loads arbitrary project files. The input is what the file holds
// once deciphered: the target enciphers it under the default key before
// opening, because no mutation could get past the key check otherwise. An input
// starting with 0xFF is written to disk as it is instead (the refusal path).
// Every outcome but an error reported as such, or a loaded project, is a fault.

#include "project/CipherVfs.h"
#include "project/Dm.h"
#include "project/Project.h"
#include "project/ProjectKey.h"
#include "project/Sqlite.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

const QString defaultKey = QStringLiteral("9ZT80217k6p");

QString projectPath() {
  static const QString path = [] {
    static char folder[] = "/tmp/zelqa-fuzz-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    std::atexit([] { rmdir(folder); });
    return QString::fromUtf8(folder) + QStringLiteral("/fuzz.rap");
  }();
  return path;
}

void removeProjectFiles(const QString &path) {
  for (const char *suffix : {"", "-journal", "-wal", "-shm"}) QFile::remove(path + QLatin1String(suffix));
}

// Writes `bytes` through the cipher VFS, so the file holds them enciphered.
void writeEnciphered(const QString &path, const std::uint8_t *bytes, std::size_t size) {
  CipherKeyScope scope(defaultKey);
  sqlite3_vfs *vfs = sqlite3_vfs_find(cipherVfsName());
  std::vector<std::max_align_t> memory(std::size_t(vfs->szOsFile) / sizeof(std::max_align_t) + 1);
  sqlite3_file *file = reinterpret_cast<sqlite3_file *>(memory.data());
  const QByteArray name = path.toUtf8();
  int out = 0;
  if (vfs->xOpen(vfs, name.constData(), file, SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &out) !=
      SQLITE_OK)
    std::abort();
  if (size > 0 && file->pMethods->xWrite(file, bytes, int(size), 0) != SQLITE_OK) std::abort();
  file->pMethods->xClose(file);
}

void writePlain(const QString &path, const std::uint8_t *bytes, std::size_t size) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
  file.write(reinterpret_cast<const char *>(bytes), qint64(size));
}

void readEverything(const QString &path) {
  SqliteDatabase db;
  try {
    openProjectConnection(db, path, false, defaultKey);
    SqliteStatement check(db, QStringLiteral("PRAGMA integrity_check"));
    while (check.step()) {
    }
  } catch (const ZelqaError &) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  // Larger files only repeat pages that smaller ones reach, more slowly.
  if (size > 256 * 1024) return 0;
  setProjectKeyOverride(defaultKey);
  const QString path = projectPath();
  removeProjectFiles(path);
  if (size > 0 && data[0] == 0xFF) {
    writePlain(path, data + 1, size - 1);
  } else {
    writeEnciphered(path, data, size);
  }
  try {
    OpenProject(path);
  } catch (const ZelqaError &) {
  }
  CloseProject();
  DM.Disconnect();
  readEverything(path);
  removeProjectFiles(path);
  return 0;
}
