#include "project/CipherKeys.h"
#include "project/CipherVfs.h"
#include "project/Sqlite.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

// Readable failure messages for texts (internal: other test files may have their own).
static void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

const QString defaultKey = QStringLiteral("9ZT80217k6p");

QByteArray fileBytes(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray();
  return file.readAll();
}

QStringList column(SqliteDatabase &db, const QString &sql) {
  QStringList values;
  SqliteStatement statement(db, sql);
  while (statement.step()) values << statement.text(0);
  return values;
}

// One open file of the cipher VFS, driven through its io methods as SQLite would.
class VfsFile {
 public:
  VfsFile(const char *name, int flags) : Vfs(sqlite3_vfs_find(cipherVfsName())), Memory(std::size_t(Vfs->szOsFile)) {
    int out = 0;
    Rc = Vfs->xOpen(Vfs, name, file(), flags, &out);
  }
  ~VfsFile() {
    if (file()->pMethods) file()->pMethods->xClose(file());
  }
  sqlite3_file *file() { return reinterpret_cast<sqlite3_file *>(Memory.data()); }
  int openResult() const { return Rc; }
  int read(std::vector<unsigned char> &buffer, std::int64_t offset) {
    return file()->pMethods->xRead(file(), buffer.data(), int(buffer.size()), offset);
  }
  int write(const std::vector<unsigned char> &buffer, std::int64_t offset) {
    return file()->pMethods->xWrite(file(), buffer.data(), int(buffer.size()), offset);
  }
  int truncate(std::int64_t size) { return file()->pMethods->xTruncate(file(), size); }
  std::int64_t size() {
    sqlite3_int64 size = -1;
    file()->pMethods->xFileSize(file(), &size);
    return size;
  }

 private:
  sqlite3_vfs *Vfs;
  std::vector<std::max_align_t> Memory;
  int Rc = SQLITE_ERROR;
};

// Random reads, writes and truncations of any offset and length, beyond the end
// of file too, compared with the same operations on a byte array.
// The first 16 bytes hold SQLite's header and stay put, so that the file opens
// again as a database.
void compareWithByteArray(VfsFile &file, std::vector<unsigned char> &model, unsigned seed) {
  const char magic[] = "SQLite format 3";
  model.assign(magic, magic + 16);
  ASSERT_EQ(file.write(model, 0), SQLITE_OK);
  std::mt19937 random(seed);
  for (int step = 0; step < 3000; ++step) {
    const std::int64_t offset = std::int64_t(random() % 24000);
    const std::int64_t writeOffset = 16 + offset;
    const std::size_t length = 1 + random() % 5000;
    const unsigned what = random() % 10;
    if (what < 4) {
      std::vector<unsigned char> data(length);
      for (auto &byte : data) byte = static_cast<unsigned char>(random());
      const std::vector<unsigned char> copy = data;
      ASSERT_EQ(file.write(data, writeOffset), SQLITE_OK);
      ASSERT_EQ(data, copy) << "the caller's buffer was changed by a write";
      if (model.size() < std::size_t(writeOffset) + length) model.resize(std::size_t(writeOffset) + length, 0);
      std::copy(data.begin(), data.end(), model.begin() + writeOffset);
    } else if (what < 9) {
      std::vector<unsigned char> data(length, 0xA5);
      const int rc = file.read(data, offset);
      std::vector<unsigned char> expected(length, 0);
      for (std::size_t i = 0; i < length; ++i)
        if (std::size_t(offset) + i < model.size()) expected[i] = model[std::size_t(offset) + i];
      const bool shortRead = std::size_t(offset) + length > model.size();
      ASSERT_EQ(rc, shortRead ? SQLITE_IOERR_SHORT_READ : SQLITE_OK) << "step " << step;
      ASSERT_EQ(data, expected) << "step " << step << " offset " << offset << " length " << length;
    } else {
      const std::int64_t size = 16 + std::int64_t(random() % 20000);
      ASSERT_EQ(file.truncate(size), SQLITE_OK);
      model.resize(std::size_t(size), 0);
    }
    ASSERT_EQ(file.size(), std::int64_t(model.size()));
  }
}

}  // namespace

TEST(CipherVfs, ReadsAndWritesLikeAByteArray) {
  TempDir dir;
  const QByteArray path = dir.path(QStringLiteral("bytes.rap")).toUtf8();
  CipherKeyScope scope(QStringLiteral("byte array key"));
  std::vector<unsigned char> model;
  {
    VfsFile file(path.constData(), SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_EQ(file.openResult(), SQLITE_OK);
    compareWithByteArray(file, model, 7);
  }
  ASSERT_GT(model.size(), 1000u);
  // What is on disk is enciphered and the same size.
  const QByteArray raw = fileBytes(QString::fromUtf8(path));
  ASSERT_EQ(std::size_t(raw.size()), model.size());
  std::size_t same = 0;
  for (std::size_t i = 0; i < model.size(); ++i) same += (static_cast<unsigned char>(raw[int(i)]) == model[i]);
  EXPECT_LT(same, model.size() / 50);
  {
    CipherKeyScope other(QStringLiteral("another key"));
    VfsFile wrong(path.constData(), SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READWRITE);
    EXPECT_EQ(wrong.openResult(), SQLITE_NOTADB);
  }
  VfsFile again(path.constData(), SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READWRITE);
  ASSERT_EQ(again.openResult(), SQLITE_OK);
  std::vector<unsigned char> back(model.size());
  ASSERT_EQ(again.read(back, 0), SQLITE_OK);
  EXPECT_EQ(back, model);
}

TEST(CipherVfs, TemporaryFilesReadBackUnderTheirRandomKey) {
  std::vector<unsigned char> model;
  VfsFile file(nullptr, SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                            SQLITE_OPEN_EXCLUSIVE | SQLITE_OPEN_DELETEONCLOSE);
  ASSERT_EQ(file.openResult(), SQLITE_OK);
  compareWithByteArray(file, model, 11);
}

TEST(CipherVfs, ProjectOpensUnderTheKeyItWasCreatedWith) {
  TempDir dir;
  const QString path = dir.path(QStringLiteral("keys.rap"));
  {
    SqliteDatabase db;
    openProjectConnection(db, path, true, QStringLiteral("alpha"));
    // A new file is bound to its key at once, before anything is stored in it.
    EXPECT_GT(QFileInfo(path).size(), 0);
  }
  struct Case {
    const char *key;
    const char *error;
  };
  const Case cases[] = {{"alpha", ""}, {"Alpha", "file is not a database"}, {"", "file is not a database"},
                        {"alpha ", "file is not a database"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    SqliteDatabase db;
    QString error;
    try {
      openProjectConnection(db, path, false, QString::fromUtf8(c.key));
    } catch (const ZelqaError &e) {
      error = e.message();
      EXPECT_FALSE(db.isOpen());
    }
    EXPECT_EQ(error, QString::fromUtf8(c.error));
    if (error.isEmpty()) {
      EXPECT_EQ(column(db, QStringLiteral("PRAGMA temp_store")), QStringList{QStringLiteral("2")});
    }
  }
}

// A child process gets the derived keys in place of deriving them: the key
// set adopted for a key text is the one its files open under, and bytes of
// the wrong size leave the text to be derived as usual.
TEST(CipherVfs, AdoptedKeyMaterialStandsForTheDerivation) {
  TempDir dir;
  const QString path = dir.path(QStringLiteral("adopted.rap"));
  {
    SqliteDatabase db;
    openProjectConnection(db, path, true, QStringLiteral("alpha"));
    db.exec(QStringLiteral("CREATE TABLE t(a)"));
  }
  const QByteArray material = cipherKeyMaterial(QStringLiteral("alpha"));
  ASSERT_EQ(material.size(), qsizetype(4 * CipherKeySet::KeyLength));
  EXPECT_EQ(cipherKeyMaterial(QStringLiteral("alpha")), material);
  // Texts never used before in this process, so nothing was derived for them yet.
  adoptCipherKeyMaterial(QStringLiteral("adopted for alpha"), material);
  adoptCipherKeyMaterial(QStringLiteral("too short for alpha"), material.left(material.size() - 1));
  SqliteDatabase db;
  openProjectConnection(db, path, false, QStringLiteral("adopted for alpha"));
  EXPECT_EQ(column(db, QStringLiteral("SELECT name FROM sqlite_master")), QStringList{QStringLiteral("t")});
  db.close();
  QString error;
  try {
    openProjectConnection(db, path, false, QStringLiteral("too short for alpha"));
  } catch (const ZelqaError &e) {
    error = e.message();
  }
  EXPECT_EQ(error, QStringLiteral("file is not a database"));
}

TEST(CipherVfs, EmptyFileIsANewProjectOnlyWhenCreating) {
  TempDir dir;
  const QString path = dir.path(QStringLiteral("empty.rap"));
  QFile(path).open(QIODevice::WriteOnly);
  SqliteDatabase db;
  try {
    openProjectConnection(db, path, false, QStringLiteral("k"));
    ADD_FAILURE() << "an empty file opened as a project";
  } catch (const ZelqaError &e) {
    EXPECT_EQ(e.message(), QStringLiteral("file is not a database"));
  }
  EXPECT_EQ(QFileInfo(path).size(), 0);
  openProjectConnection(db, path, true, QStringLiteral("k"));
  db.exec(QStringLiteral("CREATE TABLE t(a)"));
  db.close();
  openProjectConnection(db, path, false, QStringLiteral("k"));
  EXPECT_EQ(column(db, QStringLiteral("SELECT name FROM sqlite_master")), QStringList{QStringLiteral("t")});
}

// Connections to two files under two keys, and a second connection to one of
// them, at the same time: each journal and WAL takes its own connection's keys.
TEST(CipherVfs, ConnectionsUnderDifferentKeysWorkSideBySide) {
  TempDir dir;
  const QString first = dir.path(QStringLiteral("first.rap")), second = dir.path(QStringLiteral("second.rap"));
  SqliteDatabase a, b, c;
  openProjectConnection(a, first, true, QStringLiteral("key one"));
  openProjectConnection(b, second, true, QStringLiteral("key two"));
  a.exec(QStringLiteral("PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES('a')"));
  b.exec(QStringLiteral("CREATE TABLE t(x); BEGIN; INSERT INTO t VALUES('b'); COMMIT"));
  openProjectConnection(c, first, false, QStringLiteral("key one"));
  c.exec(QStringLiteral("INSERT INTO t VALUES('c')"));
  EXPECT_EQ(column(a, QStringLiteral("SELECT x FROM t ORDER BY x")), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
  EXPECT_EQ(column(b, QStringLiteral("SELECT x FROM t")), QStringList{QStringLiteral("b")});
  a.close();
  b.close();
  c.close();
  openProjectConnection(a, first, false, QStringLiteral("key one"));
  EXPECT_EQ(column(a, QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
  EXPECT_EQ(column(a, QStringLiteral("SELECT count(*) FROM t")), QStringList{QStringLiteral("2")});
}

// What the user can type on a connection must not make anything reach the disk
// in the clear: neither a memory map nor temporary files.
TEST(CipherVfs, NoStoredTextReachesTheDisk) {
  const QByteArray needles[] = {"NeedleInTheQueryText", "SecretLedgerTable", "zelqa_queries", "SQLite format 3"};
  auto expectClean = [&](const QString &what, const QByteArray &bytes) {
    for (const QByteArray &needle : needles) EXPECT_FALSE(bytes.contains(needle)) << qPrintable(what) << ": " << needle.constData();
  };
  for (const char *mode : {"DELETE", "WAL"}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    const QString path = dir.path(QStringLiteral("secret.rap"));
    SqliteDatabase db;
    openProjectConnection(db, path, true, QStringLiteral("secret key"));
    db.exec(QStringLiteral("PRAGMA mmap_size=268435456; PRAGMA temp_store=FILE; PRAGMA cache_size=5; "
                           "PRAGMA journal_mode=%1")
                .arg(QLatin1String(mode)));
    db.exec(QStringLiteral("CREATE TABLE zelqa_queries(\n  id INTEGER AUTO_INCREMENT primary key,\n  name varchar(100),\n"
                           "  kind varchar(20),\n  content text\n);"
                           "CREATE TABLE SecretLedgerTable(Entry TEXT);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<300) "
                           "INSERT INTO zelqa_queries(name,kind,content) SELECT 'q'||i, 'SQL', "
                           "'SELECT * FROM SecretLedgerTable WHERE note=''NeedleInTheQueryText'' -- '||i FROM n"));
    // A transaction in progress: its journal or WAL frames are on disk now.
    db.exec(QStringLiteral("BEGIN; UPDATE zelqa_queries SET content = content || ' NeedleInTheQueryText'"));
    const QString side = path + QLatin1String(std::string(mode) == "WAL" ? "-wal" : "-journal");
    ASSERT_GT(QFileInfo(side).size(), 0);
    expectClean(side, fileBytes(side));
    expectClean(path, fileBytes(path));
    // A temporary table large enough to spill to its file; such files are
    // unlinked at once, so they are read through the process's open descriptors.
    db.exec(QStringLiteral("PRAGMA temp.cache_size=2; CREATE TEMP TABLE copy AS SELECT * FROM zelqa_queries"));
    int temporaryFiles = 0;
    for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::Files | QDir::System)) {
      const QString target = QFile::symLinkTarget(fd.filePath());
      if (!target.contains(QLatin1String("etilqs_"))) continue;
      const QByteArray bytes = fileBytes(fd.filePath());
      if (bytes.size() < 4096) continue;
      ++temporaryFiles;
      expectClean(target, bytes);
    }
    EXPECT_GT(temporaryFiles, 0);
    db.exec(QStringLiteral("COMMIT"));
    // Pages read again after the memory map was asked for still read right.
    EXPECT_EQ(column(db, QStringLiteral("SELECT count(*) FROM zelqa_queries WHERE content LIKE '%NeedleInTheQueryText'")),
              QStringList{QStringLiteral("300")});
    db.close();
    expectClean(path, fileBytes(path));
    openProjectConnection(db, path, false, QStringLiteral("secret key"));
    EXPECT_EQ(column(db, QStringLiteral("SELECT count(*) FROM zelqa_queries WHERE content LIKE '%NeedleInTheQueryText'")),
              QStringList{QStringLiteral("300")});
  }
}

// The committed fixture was written once by an earlier build under the default
// key; if this fails, the on-disk format changed and every user's projects with it.
TEST(CipherVfs, CommittedFixtureOpens) {
  TempDir dir;
  const QString path = dir.path(QStringLiteral("fixture.rap"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(ZELQA_TEST_DATA_DIR "/fixture.rap"), path));
  SqliteDatabase db;
  openProjectConnection(db, path, false, defaultKey);
  EXPECT_EQ(column(db, QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
  EXPECT_EQ(column(db, QStringLiteral("SELECT type||' '||name FROM sqlite_master ORDER BY name")),
            (QStringList{QStringLiteral("table Department"), QStringLiteral("table Employee"),
                         QStringLiteral("index EmployeeByDept"), QStringLiteral("index sqlite_autoindex_zelqa_positions_1"),
                         QStringLiteral("index sqlite_autoindex_zelqa_queries_1"), QStringLiteral("table zelqa_positions"), QStringLiteral("table zelqa_queries")}));
  EXPECT_EQ(column(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE name='zelqa_queries'")),
            QStringList{QStringLiteral("CREATE TABLE zelqa_queries(\n  id INTEGER AUTO_INCREMENT primary key,\n"
                                       "  name varchar(100),\n  kind varchar(20),\n  content text\n)")});
  EXPECT_EQ(column(db, QStringLiteral("SELECT \"table\"||'('||\"from\"||')->'||\"to\" FROM pragma_foreign_key_list('Employee')")),
            QStringList{QStringLiteral("Department(DeptId)->DeptId")});
  EXPECT_EQ(column(db, QStringLiteral("SELECT e.Name||'/'||d.Name FROM Employee e JOIN Department d USING(DeptId) "
                                      "ORDER BY e.EmpId")),
            (QStringList{QStringLiteral("Ada/Research"), QStringLiteral("Blaise/Research"), QStringLiteral("Grace/Sales")}));
  EXPECT_EQ(column(db, QStringLiteral("SELECT quote(id)||'|'||name||'|'||kind||'|'||content FROM zelqa_queries")),
            QStringList{QStringLiteral("NULL|StaffOfResearch|SQL|SELECT Name FROM Employee WHERE DeptId = 1")});
  EXPECT_EQ(column(db, QStringLiteral("SELECT tablename||' '||top||' '||left||' '||height||' '||width FROM zelqa_positions")),
            QStringList{QStringLiteral("Employee 10 20 120 160")});
  db.close();
  try {
    openProjectConnection(db, path, false, QStringLiteral("9ZT80217k6q"));
    ADD_FAILURE() << "the fixture opened under another key";
  } catch (const ZelqaError &e) {
    EXPECT_EQ(e.message(), QStringLiteral("file is not a database"));
  }
}

// A file read page by page from the start takes its keystream from chunks the
// workers made ahead; the bytes must be those of a read that made its own,
// also for reads that jump back, straddle two chunks or run past the end,
// and for pages written after their keystream was made.
TEST(CipherVfs, ReadsInOrderDecipherLikeAnyOther) {
  TempDir dir;
  const QByteArray path = dir.path(QStringLiteral("ahead.rap")).toUtf8();
  CipherKeyScope scope(QStringLiteral("read-ahead key"));
  VfsFile file(path.constData(), SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_EQ(file.openResult(), SQLITE_OK);
  std::mt19937 random(11);
  const char magic[] = "SQLite format 3";
  std::vector<unsigned char> model(3 * 1024 * 1024 + 1000);
  for (auto &byte : model) byte = static_cast<unsigned char>(random());
  std::copy(magic, magic + 16, model.begin());
  for (std::size_t offset = 0; offset < model.size(); offset += 65536) {
    const std::vector<unsigned char> piece(model.begin() + std::ptrdiff_t(offset),
                                           model.begin() + std::ptrdiff_t(std::min(model.size(), offset + 65536)));
    ASSERT_EQ(file.write(piece, std::int64_t(offset)), SQLITE_OK);
  }
  const std::uint64_t hitsBefore = cipherReadAheadHits();
  const std::size_t page = 4096;
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t offset = 0; offset < model.size(); offset += page) {
      const std::size_t length = std::min(page, model.size() - offset);
      std::vector<unsigned char> data(page, 0xA5);
      const int rc = file.read(data, std::int64_t(offset));
      ASSERT_EQ(rc, length == page ? SQLITE_OK : SQLITE_IOERR_SHORT_READ) << offset;
      ASSERT_TRUE(std::equal(data.begin(), data.begin() + std::ptrdiff_t(length), model.begin() + std::ptrdiff_t(offset)))
          << "pass " << pass << " offset " << offset;
      if (offset % (256 * 1024) == 100 * page) {
        // A jump back, a read across a chunk boundary, and a rewrite ahead.
        std::vector<unsigned char> back(page);
        ASSERT_EQ(file.read(back, std::int64_t(offset / 2)), SQLITE_OK);
        ASSERT_TRUE(std::equal(back.begin(), back.end(), model.begin() + std::ptrdiff_t(offset / 2)));
        std::vector<unsigned char> across(3000);
        const std::size_t boundary = (offset / 65536 + 1) * 65536 - 1500;
        ASSERT_EQ(file.read(across, std::int64_t(boundary)), SQLITE_OK);
        ASSERT_TRUE(std::equal(across.begin(), across.end(), model.begin() + std::ptrdiff_t(boundary)));
        std::vector<unsigned char> fresh(page);
        for (auto &byte : fresh) byte = static_cast<unsigned char>(random());
        ASSERT_EQ(file.write(fresh, std::int64_t(offset + 2 * page)), SQLITE_OK);
        std::copy(fresh.begin(), fresh.end(), model.begin() + std::ptrdiff_t(offset + 2 * page));
      }
    }
  }
  if (std::thread::hardware_concurrency() > 1) {
    EXPECT_GT(cipherReadAheadHits(), hitsBefore + 500);
  }
}

// Several handles of one file read it in order at once, each on its own
// thread, so the workers they share make chunks of several files side by side
// and readers catch up with chunks still being made. Every read must give the
// bytes of the file, whichever thread made its keystream.
TEST(CipherVfs, ConcurrentReadsInOrderDecipherLikeAnyOther) {
  TempDir dir;
  const QByteArray path = dir.path(QStringLiteral("shared.rap")).toUtf8();
  CipherKeyScope scope(QStringLiteral("shared read-ahead key"));
  std::vector<unsigned char> model(2 * 1024 * 1024);
  {
    VfsFile file(path.constData(), SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_EQ(file.openResult(), SQLITE_OK);
    std::mt19937 random(5);
    for (auto &byte : model) byte = static_cast<unsigned char>(random());
    const char magic[] = "SQLite format 3";
    std::copy(magic, magic + 16, model.begin());
    ASSERT_EQ(file.write(model, 0), SQLITE_OK);
  }
  const int readers = 4;
  std::vector<std::string> faults(readers);
  std::vector<std::thread> threads;
  for (int r = 0; r < readers; ++r) {
    threads.emplace_back([&, r] {
      CipherKeyScope own(QStringLiteral("shared read-ahead key"));
      VfsFile file(path.constData(), SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READONLY);
      if (file.openResult() != SQLITE_OK) {
        faults[r] = "open failed";
        return;
      }
      std::mt19937 random(unsigned(100 + r));
      // Pages of 1 to 8 KiB, as SQLite's page sizes go, and a jump now and then.
      const std::size_t page = std::size_t(1024) << r;
      for (int pass = 0; pass < 3; ++pass) {
        for (std::size_t offset = 0; offset + page <= model.size(); offset += page) {
          std::size_t at = offset;
          if (random() % 64 == 0) at = (random() % (model.size() / page)) * page;
          std::vector<unsigned char> data(page);
          if (file.read(data, std::int64_t(at)) != SQLITE_OK ||
              !std::equal(data.begin(), data.end(), model.begin() + std::ptrdiff_t(at))) {
            faults[r] = "wrong bytes at " + std::to_string(at) + " in pass " + std::to_string(pass);
            return;
          }
        }
      }
    });
  }
  for (std::thread &t : threads) t.join();
  for (int r = 0; r < readers; ++r) EXPECT_EQ(faults[r], std::string()) << "reader " << r;
}

TEST(CipherVfs, AWriteOfSeveralMegabytesReadsBack) {
  TempDir dir;
  CipherKeyScope scope(QStringLiteral("large write key"));
  struct Case {
    const char *name;
    int flags;
    std::int64_t offset;  // beyond the end: the hole before it reads as zeros
  };
  const Case cases[] = {
      {"main.rap", SQLITE_OPEN_MAIN_DB, 0},
      {"hole.rap", SQLITE_OPEN_MAIN_DB, 5 * 65536 + 123},
      {"main.rap-journal", SQLITE_OPEN_MAIN_JOURNAL, 7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray path = dir.path(QLatin1String(c.name)).toUtf8();
    VfsFile file(path.constData(), c.flags | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_EQ(file.openResult(), SQLITE_OK);
    std::vector<unsigned char> data(3 * 1024 * 1024 + 5);
    const char magic[] = "SQLite format 3";
    std::mt19937 random(11);
    for (auto &byte : data) byte = static_cast<unsigned char>(random());
    std::copy(magic, magic + 16, data.begin());
    ASSERT_EQ(file.write(data, c.offset), SQLITE_OK);
    ASSERT_EQ(file.size(), c.offset + std::int64_t(data.size()));
    std::vector<unsigned char> back(std::size_t(c.offset) + data.size(), 0xA5);
    ASSERT_EQ(file.read(back, 0), SQLITE_OK);
    EXPECT_TRUE(std::all_of(back.begin(), back.begin() + c.offset, [](unsigned char b) { return b == 0; }));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin() + c.offset));
  }
}
