// The cost of the project-file cipher where a user waits on it: a full scan of
// a project several times larger than the page cache, and single-page reads
// jumping through it. Each is run on the project and on a plain copy of the
// same database through SQLite's default VFS, in pairs (the order alternating
// from round to round), and the median of the pairs' ratios is printed.
//
//   bench_cipher [--mib N] [--rounds N] [--lookups N] [--dir FOLDER] [--index-first]
//
// --index-first makes the index before the rows go in, so its pages lie
// between the table's and a scan of the table skips over them.
// --dir keeps the two files in FOLDER and reuses them, so two builds can be
// compared on the same files. The load average is printed at the start and at
// the end: the read-ahead of the keystream needs idle cores, and a loaded
// machine shows up in the count of chunks the reader had to make itself.

#include "project/CipherVfs.h"
#include "project/Sqlite.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

const QString Key = QStringLiteral("bench key");
const int CacheMiB = 64;  // the default of the page-cache setting
const int RowBytes = 262;  // about what a row of the table below takes on its page

void check(int rc, sqlite3 *db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    std::exit(1);
  }
}

// A connection of SQLite's own, as the sqlite3 shell makes it: the plain
// side of each pair.
struct Plain {
  sqlite3 *Db = nullptr;
  explicit Plain(const QString &path, int flags) {
    check(sqlite3_open_v2(path.toUtf8().constData(), &Db, flags, nullptr), Db);
  }
  ~Plain() { sqlite3_close(Db); }
  void exec(const char *sql) { check(sqlite3_exec(Db, sql, nullptr, nullptr, nullptr), Db); }
};

// A table filled in key order, as an import fills it, and an index made after
// the load (or before it).
void makePlain(const QString &path, long long rows, bool indexFirst) {
  Plain db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  db.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF");
  db.exec("CREATE TABLE Item(Id INTEGER PRIMARY KEY, Name TEXT, Price REAL, Note TEXT)");
  if (indexFirst) db.exec("CREATE INDEX ItemByName ON Item(Name)");
  db.exec("BEGIN");
  sqlite3_stmt *insert = nullptr;
  check(sqlite3_prepare_v2(db.Db, "INSERT INTO Item VALUES(?,?,?,?)", -1, &insert, nullptr), db.Db);
  std::mt19937 random(1);
  std::string note;
  char name[32];
  for (long long i = 1; i <= rows; ++i) {
    std::snprintf(name, sizeof name, "item %07u", unsigned(random() % 10000000));
    note.assign(std::size_t(140 + random() % 120), char('a' + i % 26));
    sqlite3_bind_int64(insert, 1, i);
    sqlite3_bind_text(insert, 2, name, -1, SQLITE_STATIC);
    sqlite3_bind_double(insert, 3, double(random() % 10000) / 100.0);
    sqlite3_bind_text(insert, 4, note.data(), int(note.size()), SQLITE_STATIC);
    check(sqlite3_step(insert), db.Db);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  db.exec("COMMIT");
  if (!indexFirst) db.exec("CREATE INDEX ItemByName ON Item(Name)");
}

// The project: the plain file's pages copied through the cipher.
void makeProject(const QString &plain, const QString &project) {
  Plain from(plain, SQLITE_OPEN_READONLY);
  SqliteDatabase to;
  openProjectConnection(to, project, true, Key);
  sqlite3_backup *backup = sqlite3_backup_init(to.handle(), "main", from.Db, "main");
  if (!backup) check(sqlite3_errcode(to.handle()), to.handle());
  check(sqlite3_backup_step(backup, -1), to.handle());
  check(sqlite3_backup_finish(backup), to.handle());
}

// Either side of a pair.
struct Connection {
  std::unique_ptr<Plain> PlainDb;
  SqliteDatabase Project;
  Connection(const QString &path, bool cipher) {
    if (cipher) {
      openProjectConnection(Project, path, false, Key);  // the page cache of a project connection
    } else {
      PlainDb = std::make_unique<Plain>(path, SQLITE_OPEN_READWRITE);
      PlainDb->exec("PRAGMA temp_store=MEMORY");
      PlainDb->exec(QByteArray("PRAGMA cache_size=-" + QByteArray::number(CacheMiB * 1024)).constData());
    }
  }
  sqlite3 *handle() const { return PlainDb ? PlainDb->Db : Project.handle(); }
};

long long firstInteger(const Connection &db, const char *sql) {
  sqlite3_stmt *stmt = nullptr;
  check(sqlite3_prepare_v2(db.handle(), sql, -1, &stmt, nullptr), db.handle());
  check(sqlite3_step(stmt), db.handle());
  const long long v = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  return v;
}

void fullScan(const Connection &db) { firstInteger(db, "SELECT sum(length(Note)) + count(*) + max(Price) FROM Item"); }
// SQLite counts the cells of every leaf page without decoding a row: the
// plain side is several times quicker, and the keystream has to keep up.
void countScan(const Connection &db) { firstInteger(db, "SELECT count(*) FROM Item NOT INDEXED"); }

void randomPages(const Connection &db, long long rows, int lookups) {
  std::mt19937_64 random(2);
  sqlite3_stmt *byId = nullptr;
  check(sqlite3_prepare_v2(db.handle(), "SELECT length(Note) FROM Item WHERE Id=?", -1, &byId, nullptr), db.handle());
  for (int i = 0; i < lookups; ++i) {
    sqlite3_bind_int64(byId, 1, (long long)(1 + random() % std::uint64_t(rows)));
    check(sqlite3_step(byId), db.handle());
    sqlite3_reset(byId);
  }
  sqlite3_finalize(byId);
}

double seconds(const std::function<void()> &work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string loadAverage() {
  QFile f(QStringLiteral("/proc/loadavg"));
  if (!f.open(QIODevice::ReadOnly)) return "unknown";
  return f.readAll().simplified().split(' ').mid(0, 3).join(' ').toStdString();
}

struct Phase {
  const char *Name;
  std::vector<double> Plain, Cipher, Ratio;
};

}  // namespace

int main(int argc, char **argv) {
  int mib = 230, rounds = 7, lookups = 20000;
  QString keep;
  bool indexFirst = false;
  for (int i = 1; i < argc; ++i) {
    const bool valued = i + 1 < argc;
    if (!std::strcmp(argv[i], "--index-first")) indexFirst = true;
    else if (valued && !std::strcmp(argv[i], "--mib")) mib = std::atoi(argv[++i]);
    else if (valued && !std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[++i]);
    else if (valued && !std::strcmp(argv[i], "--lookups")) lookups = std::atoi(argv[++i]);
    else if (valued && !std::strcmp(argv[i], "--dir")) keep = QString::fromLocal8Bit(argv[++i]);
  }
  std::unique_ptr<QTemporaryDir> temporary;
  QDir dir(keep);
  if (keep.isEmpty()) {
    temporary = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zelqa-bench-XXXXXX"));
    dir = QDir(temporary->path());
  } else {
    QDir().mkpath(keep);
  }
  const long long rows = (long long)(mib) * 1024 * 1024 / RowBytes;
  const QString stem = QStringLiteral("scan-%1%2").arg(mib).arg(indexFirst ? QStringLiteral("-index-first") : QString());
  const QString plain = dir.filePath(stem + QStringLiteral(".db"));
  const QString project = dir.filePath(stem + QStringLiteral(".rap"));
  std::printf("load average at the start: %s\n", loadAverage().c_str());
  try {
    if (!QFileInfo::exists(plain) || !QFileInfo::exists(project)) {
      QFile::remove(plain);
      QFile::remove(project);
      makePlain(plain, rows, indexFirst);
      makeProject(plain, project);
    }
    std::printf("file %.1f MiB (%lld rows), page cache %d MiB (%.1fx smaller)\n",
                double(QFileInfo(project).size()) / 1048576.0, rows, CacheMiB,
                double(QFileInfo(project).size()) / 1048576.0 / CacheMiB);
    Phase phases[] = {{"full scan", {}, {}, {}}, {"full scan, count(*) only", {}, {}, {}},
                      {"random single-page reads", {}, {}, {}}};
    const int phaseCount = int(sizeof phases / sizeof phases[0]);
    std::uint64_t hits[2] = {0, 0}, misses[2] = {0, 0}, byReader[2] = {0, 0};  // of the two scans
    // One round untimed first: it brings both files into the OS cache.
    for (int round = -1; round < rounds; ++round) {
      for (int phase = 0; phase < phaseCount; ++phase) {
        double t[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
          const bool cipher = (round + k) % 2 != 0;
          const Connection db(cipher ? project : plain, cipher);  // fresh: nothing in SQLite's cache
          const std::uint64_t hits0 = cipherReadAheadHits(), misses0 = cipherReadAheadMisses(),
                              byReader0 = cipherReadAheadPiecesMadeByReader();
          t[cipher] = seconds([&] {
            if (phase == 0) fullScan(db);
            else if (phase == 1) countScan(db);
            else randomPages(db, rows, lookups);
          });
          if (cipher && phase < 2 && round >= 0) {
            hits[phase] += cipherReadAheadHits() - hits0;
            misses[phase] += cipherReadAheadMisses() - misses0;
            byReader[phase] += cipherReadAheadPiecesMadeByReader() - byReader0;
          }
        }
        if (round < 0) continue;
        phases[phase].Plain.push_back(t[0]);
        phases[phase].Cipher.push_back(t[1]);
        phases[phase].Ratio.push_back(t[1] / t[0]);
      }
    }
    for (int phase = 0; phase < 2; ++phase)
      std::printf("%s, page reads a scan: %.0f with keystream made ahead, %.0f making their own "
                  "(a worker was making it); %.0f pieces of 4 KiB made by the reader (no worker free)\n",
                  phases[phase].Name, double(hits[phase]) / rounds, double(misses[phase]) / rounds,
                  double(byReader[phase]) / rounds);
    std::printf("%-26s %10s %10s %8s %8s %8s   (medians of %d pairs)\n", "phase", "plain s", "cipher s", "ratio",
                "min", "max", rounds);
    for (const Phase &p : phases)
      std::printf("%-26s %10.3f %10.3f %8.2f %8.2f %8.2f\n", p.Name, median(p.Plain), median(p.Cipher), median(p.Ratio),
                  *std::min_element(p.Ratio.begin(), p.Ratio.end()), *std::max_element(p.Ratio.begin(), p.Ratio.end()));
    std::printf("goal: full scan at most 2.00; random single-page reads no slower than before\n");
  } catch (const ZelqaError &e) {
    std::fprintf(stderr, "%s\n", qPrintable(e.message()));
    return 1;
  }
  std::printf("load average at the end: %s\n", loadAverage().c_str());
  return 0;
}
