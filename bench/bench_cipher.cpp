// The cost of the project-file cipher: one workload on a file several times
// larger than SQLite's page cache, run through the cipher VFS and through
// SQLite's default VFS in the same run. Prints each phase's best time and the
// ratio cipher / plain (goal: at most 1.3).
//
// What bounds the ratio here is Blowfish itself: Botan's CTR(Blowfish) makes
// about 16 us of keystream per 4 KB page (256 MB/s), several times what plain
// SQLite spends on reading that page from the OS cache. The VFS around it adds
// no allocation per call and one cipher object per open file.

#include "project/CipherVfs.h"
#include "project/Sqlite.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

const int Rows = 200000;
const int CachePages = 500;  // 2 MB of 4 KB pages, against a file of about 45 MB
const int Lookups = 40000;
const QString Key = QStringLiteral("bench key");

void open(SqliteDatabase &db, const QString &path, bool cipher, bool create) {
  if (cipher) {
    openProjectConnection(db, path, create, Key);
  } else {
    db.open(path, SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0), nullptr);
    db.exec(QStringLiteral("PRAGMA temp_store=MEMORY"));
  }
  db.exec(QStringLiteral("PRAGMA cache_size=%1").arg(CachePages));
}

void bulkInsert(SqliteDatabase &db) {
  db.exec(QStringLiteral("CREATE TABLE Item(Id INTEGER PRIMARY KEY, Name TEXT, Price REAL, Note TEXT);"
                         "CREATE INDEX ItemByName ON Item(Name)"));
  std::mt19937 random(1);
  db.exec(QStringLiteral("BEGIN"));
  SqliteStatement insert(db, QStringLiteral("INSERT INTO Item VALUES(:id,:name,:price,:note)"));
  for (int i = 1; i <= Rows; ++i) {
    insert.reset();
    insert.bind(QStringLiteral("id"), i);
    insert.bind(QStringLiteral("name"), QStringLiteral("item %1").arg(random() % 1000000, 7, 10, QLatin1Char('0')));
    insert.bind(QStringLiteral("price"), double(random() % 10000) / 100.0);
    insert.bind(QStringLiteral("note"), QString(int(100 + random() % 200), QLatin1Char('a' + char(i % 26))));
    insert.step();
  }
  db.exec(QStringLiteral("COMMIT"));
}

void fullScans(SqliteDatabase &db) {
  for (int pass = 0; pass < 3; ++pass) {
    SqliteStatement scan(db, QStringLiteral("SELECT count(*), sum(length(Note)), max(Price) FROM Item"));
    scan.step();
    SqliteStatement byIndex(db, QStringLiteral("SELECT count(DISTINCT Name) FROM Item INDEXED BY ItemByName"));
    byIndex.step();
  }
}

void pointLookups(SqliteDatabase &db) {
  std::mt19937 random(2);
  SqliteStatement byId(db, QStringLiteral("SELECT Name, Note FROM Item WHERE Id=:id"));
  SqliteStatement byName(db, QStringLiteral("SELECT Id FROM Item WHERE Name=:name"));
  for (int i = 0; i < Lookups; ++i) {
    byId.reset();
    byId.bind(QStringLiteral("id"), int(1 + random() % Rows));
    byId.step();
    byName.reset();
    byName.bind(QStringLiteral("name"), QStringLiteral("item %1").arg(random() % 1000000, 7, 10, QLatin1Char('0')));
    byName.step();
  }
}

double seconds(const std::function<void()> &work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zelqa-bench-XXXXXX"));
  const char *phases[] = {"bulk insert (one transaction)", "full scans", "random point lookups"};
  std::map<std::string, std::vector<double>> best;  // "plain"/"cipher" -> per phase
  const int rounds = 3;
  try {
    for (int round = 0; round < rounds; ++round) {
      for (bool cipher : {false, true}) {
        const QString path = dir.filePath(cipher ? QStringLiteral("bench.rap") : QStringLiteral("bench.db"));
        QFile::remove(path);
        std::vector<double> times;
        {
          SqliteDatabase db;
          open(db, path, cipher, true);
          times.push_back(seconds([&] { bulkInsert(db); }));
        }
        // Fresh connections: nothing of the file is left in SQLite's cache.
        {
          SqliteDatabase db;
          open(db, path, cipher, false);
          const std::uint64_t hits = cipherReadAheadHits(), self = cipherReadAheadChunksMadeByReader();
          times.push_back(seconds([&] { fullScans(db); }));
          if (round == 0 && cipher)
            std::printf("page reads of the full scans deciphered from keystream made ahead: %llu "
                        "(chunks of 64 KiB that no idle core made first: %llu)\n",
                        static_cast<unsigned long long>(cipherReadAheadHits() - hits),
                        static_cast<unsigned long long>(cipherReadAheadChunksMadeByReader() - self));
        }
        {
          SqliteDatabase db;
          open(db, path, cipher, false);
          times.push_back(seconds([&] { pointLookups(db); }));
        }
        if (round == 0 && cipher)
          std::printf("file size %.1f MB, page cache %.1f MB\n", double(QFile(path).size()) / 1e6,
                      CachePages * 4096 / 1e6);
        auto &kept = best[cipher ? "cipher" : "plain"];
        if (kept.empty()) kept = times;
        for (std::size_t i = 0; i < times.size(); ++i) kept[i] = std::min(kept[i], times[i]);
      }
    }
  } catch (const ZelqaError &e) {
    std::fprintf(stderr, "%s\n", qPrintable(e.message()));
    return 1;
  }
  double plainTotal = 0, cipherTotal = 0;
  std::printf("%-32s %10s %10s %7s\n", "phase (best of 3)", "plain s", "cipher s", "ratio");
  for (std::size_t i = 0; i < 3; ++i) {
    const double plain = best["plain"][i], cipher = best["cipher"][i];
    plainTotal += plain;
    cipherTotal += cipher;
    std::printf("%-32s %10.3f %10.3f %7.2f\n", phases[i], plain, cipher, cipher / plain);
  }
  std::printf("%-32s %10.3f %10.3f %7.2f   (goal: at most 1.30)\n", "whole workload", plainTotal, cipherTotal,
              cipherTotal / plainTotal);
  return 0;
}
