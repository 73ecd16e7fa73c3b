// Opens and loads arbitrary project files. The input is what the file holds
// once deciphered: the target enciphers it under the default key before
// opening, because no mutation could get past the key check otherwise. An input
// starting with 0xFF is written to disk as it is instead (the refusal path).
// What follows the last "\0SQL" of the input is SQL text: up to a few of its
// statements run on the opened project, on a connection with the settings
// every project connection has (defensive mode, the pragma guard, no
// fts3_tokenizer), bounded in work and size and unable to attach files.
// Every outcome but an error reported as such, or a loaded project, is a fault.

#include "project/CipherVfs.h"
#include "project/Dm.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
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

const QByteArray sqlMarker("\0SQL", 4);

int stopLongStatements(void *budget) { return --*static_cast<int *>(budget) < 0 ? 1 : 0; }

void runStatements(const QString &path, const QByteArray &sql) {
  SqliteDatabase db;
  try {
    openProjectConnection(db, path, false, defaultKey);
  } catch (const ZelqaError &) {
    return;
  }
  sqlite3 *h = db.handle();
  // The input must not reach files beyond the project (ATTACH, VACUUM INTO
  // attach their target), nor the fuzzer's time and memory.
  sqlite3_limit(h, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_limit(h, SQLITE_LIMIT_LENGTH, 1 << 20);
  int budget = 0;
  sqlite3_progress_handler(h, 1000, stopLongStatements, &budget);
  const char *tail = sql.constData();
  const char *end = sql.constData() + sql.size();
  for (int statement = 0; statement < 8 && tail < end; ++statement) {
    sqlite3_stmt *stmt = nullptr;
    const char *next = nullptr;
    if (sqlite3_prepare_v2(h, tail, int(end - tail), &stmt, &next) != SQLITE_OK || !next || next == tail) {
      sqlite3_finalize(stmt);
      break;
    }
    budget = 200;
    for (int row = 0; stmt && row < 1000 && sqlite3_step(stmt) == SQLITE_ROW; ++row) {
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) sqlite3_column_text(stmt, c);
    }
    sqlite3_finalize(stmt);
    tail = next;
  }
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
  const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
  const qsizetype marker = input.lastIndexOf(sqlMarker);
  const QByteArray sql = marker < 0 ? QByteArray() : input.mid(marker + sqlMarker.size());
  if (marker >= 0) size = std::size_t(marker);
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
  if (!sql.isEmpty()) runStatements(path, sql);
  readEverything(path);
  removeProjectFiles(path);
  return 0;
}
