// Crashes, wrong keys and damaged files against the project-file cipher: what
// SQLite promises for plain files must still hold for enciphered ones.

#include "project/CipherVfs.h"
#include "project/Sqlite.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <random>
#include <set>

static void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

const QString queriesTable = QStringLiteral(
    "CREATE TABLE zelqa_queries(\n  id INTEGER AUTO_INCREMENT primary key,\n  name varchar(100),\n"
    "  kind varchar(20),\n  content text\n);");

QByteArray fileBytes(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray();
  return file.readAll();
}

void writeBytes(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

QString single(SqliteDatabase &db, const QString &sql) {
  SqliteStatement statement(db, sql);
  return statement.step() ? statement.text(0) : QString();
}

QString openError(const QString &path, const QString &key, bool create = false) {
  SqliteDatabase db;
  try {
    openProjectConnection(db, path, create, key);
  } catch (const ZelqaError &e) {
    return e.message();
  }
  return QString();
}

// A child process that runs `work(reportFd)` and then exits; `whileRunning`
// may read the reports as they come and kill it. Returns every report.
QByteArray runChild(const std::function<void(int)> &work,
                    const std::function<void(pid_t, int, QByteArray &)> &whileRunning = {}) {
  int channel[2];
  if (pipe(channel) != 0) return QByteArray();
  const pid_t pid = fork();
  if (pid == 0) {
    close(channel[0]);
    try {
      work(channel[1]);
    } catch (...) {
      _exit(3);
    }
    _exit(0);
  }
  close(channel[1]);
  QByteArray reported;
  if (whileRunning) whileRunning(pid, channel[0], reported);
  int status = 0;
  waitpid(pid, &status, 0);
  char buffer[4096];
  ssize_t n;
  while ((n = read(channel[0], buffer, sizeof buffer)) > 0) reported.append(buffer, int(n));
  close(channel[0]);
  EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
      << "the child failed on its own, status " << status;
  return reported;
}

// Reads reports until `count` ints arrived or the child stopped (or 20 s passed).
void awaitReports(int fd, QByteArray &reported, int count) {
  while (reported.size() < count * int(sizeof(int))) {
    pollfd wait = {fd, POLLIN, 0};
    if (poll(&wait, 1, 20000) <= 0) return;
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return;
    reported.append(buffer, int(n));
  }
}

// --- storing queries while being killed --------------------------------------

// Transaction k stores QueriesPerTransaction queries named "t<k>" and removes
// those of transaction k - Window, so after k committed transactions exactly
// the names t(k-Window+1) .. tk are there.
const int QueriesPerTransaction = 6;
const int Window = 12;

std::set<int> expectedAfter(int committed) {
  std::set<int> names;
  for (int k = std::max(1, committed - Window + 1); k <= committed; ++k) names.insert(k);
  return names;
}

void storeQueriesUntilKilled(const QString &path, const QString &key, int first, int report) {
  SqliteDatabase db;
  openProjectConnection(db, path, false, key);
  // A page cache of a few pages makes SQLite spill changed pages into the file
  // in the middle of a transaction. OFF only skips fsync, which a killed process
  // (unlike a power cut) never needs, so the guard that refuses it is lifted.
  sqlite3_set_authorizer(db.handle(), nullptr, nullptr);
  db.exec(QStringLiteral("PRAGMA cache_size=3; PRAGMA synchronous=OFF"));
  std::mt19937 random{unsigned(first)};
  for (int k = first; k < first + 100000; ++k) {
    db.exec(QStringLiteral("BEGIN"));
    for (int i = 0; i < QueriesPerTransaction; ++i) {
      SqliteStatement insert(db, QStringLiteral("INSERT INTO zelqa_queries(name,kind,content) VALUES(:name,'SQL',:content)"));
      insert.bind(QStringLiteral("name"), QStringLiteral("t%1").arg(k));
      insert.bind(QStringLiteral("content"), QStringLiteral("SELECT %1 -- ").arg(k) + QString(int(200 + random() % 1500), QLatin1Char('x')));
      insert.step();
    }
    SqliteStatement remove(db, QStringLiteral("DELETE FROM zelqa_queries WHERE name=:name"));
    remove.bind(QStringLiteral("name"), QStringLiteral("t%1").arg(k - Window));
    remove.step();
    db.exec(QStringLiteral("COMMIT"));
    if (write(report, &k, sizeof k) != sizeof k) return;
  }
}

// Returns the last transaction found committed.
int checkAfterKill(const QString &path, const QString &key, int reported) {
  SqliteDatabase db;
  openProjectConnection(db, path, false, key);
  EXPECT_EQ(single(db, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
  std::set<int> found;
  SqliteStatement rows(db, QStringLiteral("SELECT substr(name,2), count(*) FROM zelqa_queries GROUP BY name"));
  while (rows.step()) {
    found.insert(rows.text(0).toInt());
    EXPECT_EQ(rows.text(1).toInt(), QueriesPerTransaction) << "transaction " << rows.text(0).toStdString() << " is torn";
  }
  // The transaction whose COMMIT was under way may or may not have made it.
  if (found == expectedAfter(reported)) return reported;
  if (found == expectedAfter(reported + 1)) return reported + 1;
  ADD_FAILURE() << "after reported commit " << reported << " found " << found.size() << " transactions, from "
                << (found.empty() ? 0 : *found.begin()) << " to " << (found.empty() ? 0 : *found.rbegin());
  return -1;
}

}  // namespace

class KilledWhileStoring : public ::testing::TestWithParam<const char *> {};

TEST_P(KilledWhileStoring, KeepsExactlyTheCommittedQueries) {
  TempDir dir;
  const QString path = dir.path(QStringLiteral("killed.rap"));
  const QString key = QStringLiteral("kill test key");
  {
    SqliteDatabase db;
    openProjectConnection(db, path, true, key);
    db.exec(QStringLiteral("PRAGMA journal_mode=%1").arg(QLatin1String(GetParam())));
    db.exec(queriesTable);
  }
  std::mt19937 random(2024);
  int committed = 0, killsAfterCommits = 0;
  const int kills = 110;
  for (int kill = 0; kill < kills; ++kill) {
    // The kill comes a random moment after a random number of commits (none
    // for one kill in four: then it lands in the open, the recovery of the
    // previous crash or the first transaction), however fast the machine is.
    const int commits = (random() % 4 == 0) ? 0 : int(1 + random() % 8);
    const useconds_t delay = useconds_t(random() % 3000);
    const QByteArray reported = runChild([&](int report) { storeQueriesUntilKilled(path, key, committed + 1, report); },
                                         [&](pid_t pid, int fd, QByteArray &soFar) {
                                           awaitReports(fd, soFar, commits);
                                           usleep(delay);
                                           ::kill(pid, SIGKILL);
                                         });
    int last = committed;
    if (reported.size() >= int(sizeof(int))) {
      const int whole = reported.size() / int(sizeof(int));
      std::memcpy(&last, reported.constData() + (whole - 1) * int(sizeof(int)), sizeof(int));
      ++killsAfterCommits;
    }
    committed = checkAfterKill(path, key, last);
    ASSERT_GE(committed, 0) << "kill " << kill;
  }
  EXPECT_GT(killsAfterCommits, kills / 2);
  EXPECT_GT(committed, 200);
}

INSTANTIATE_TEST_SUITE_P(JournalModes, KilledWhileStoring, ::testing::Values("DELETE", "WAL"),
                         [](const auto &info) { return std::string(info.param); });

// --- a wrong key while a crashed transaction waits for its rollback -----------------

class HotJournal : public ::testing::TestWithParam<const char *> {};

TEST_P(HotJournal, WrongKeyLeavesItAndTheRightKeyRollsBack) {
  const bool wal = std::string(GetParam()) == "WAL";
  TempDir dir;
  const QString path = dir.path(QStringLiteral("hot.rap"));
  const QString side = path + QLatin1String(wal ? "-wal" : "-journal");
  const QString key = QStringLiteral("right key");
  {
    SqliteDatabase db;
    openProjectConnection(db, path, true, key);
    db.exec(QStringLiteral("PRAGMA journal_mode=%1").arg(QLatin1String(GetParam())));
    db.exec(queriesTable);
  }
  const QByteArray before = fileBytes(path);
  runChild([&](int) {
    SqliteDatabase db;
    openProjectConnection(db, path, false, key);
    db.exec(QStringLiteral("PRAGMA cache_size=2; PRAGMA wal_autocheckpoint=0"));
    db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<200) "
                           "INSERT INTO zelqa_queries(name,kind,content) SELECT 'kept'||i,'SQL',printf('%.500c','k') FROM n"));
    db.exec(QStringLiteral("BEGIN; UPDATE zelqa_queries SET content='lost'; INSERT INTO zelqa_queries(name) VALUES('lost')"));
    ::kill(getpid(), SIGKILL);
  });
  const QByteArray crashedDb = fileBytes(path), crashedSide = fileBytes(side);
  ASSERT_GT(crashedSide.size(), 0);
  // The crashed transaction reached the file: only its journal can undo it.
  if (!wal) {
    ASSERT_NE(crashedDb, before);
  }

  for (const QString &wrongKey : {QStringLiteral("wrong key"), QString()}) {
    EXPECT_EQ(openError(path, wrongKey), QStringLiteral("file is not a database"));
    EXPECT_EQ(openError(path, wrongKey, true), QStringLiteral("file is not a database"));
    EXPECT_EQ(fileBytes(path), crashedDb);
    EXPECT_EQ(fileBytes(side), crashedSide);
  }

  SqliteDatabase db;
  openProjectConnection(db, path, false, key);
  EXPECT_EQ(single(db, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
  EXPECT_EQ(single(db, QStringLiteral("SELECT count(*) FROM zelqa_queries")), QStringLiteral("200"));
  EXPECT_EQ(single(db, QStringLiteral("SELECT count(*) FROM zelqa_queries WHERE content='lost' OR name='lost'")),
            QStringLiteral("0"));
  db.close();
  if (!wal) {
    EXPECT_FALSE(QFileInfo::exists(side));
  }
}

INSTANTIATE_TEST_SUITE_P(JournalModes, HotJournal, ::testing::Values("DELETE", "WAL"),
                         [](const auto &info) { return std::string(info.param); });

// --- damaged and foreign files --------------------------------------------------------

namespace {

const QString projectKeyText = QStringLiteral("damage key");

QByteArray makeProject(const QString &path) {
  {
    SqliteDatabase db;
    openProjectConnection(db, path, true, projectKeyText);
    db.exec(queriesTable);
    db.exec(QStringLiteral("CREATE TABLE Item(Id INTEGER PRIMARY KEY, Label TEXT); CREATE INDEX ItemLabel ON Item(Label);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<300) "
                           "INSERT INTO Item SELECT i, printf('label %d %.40c', i, 'z') FROM n;"
                           "INSERT INTO zelqa_queries(name,kind,content) VALUES('q','SQL','SELECT * FROM Item')"));
  }
  return fileBytes(path);
}

QByteArray flipped(QByteArray bytes, int offset) {
  bytes[offset] = char(bytes[offset] ^ 0x5A);
  return bytes;
}

// Opens the file, and if that works reads all of it the way a project load and
// a browse would, each row's cells joined into one line of `rows`. Returns the
// open's error, or the first one found reading (prefixed), or "" when
// everything read.
QString openAndReadAll(const QString &path, const QString &key, QStringList *rows = nullptr) {
  SqliteDatabase db;
  try {
    openProjectConnection(db, path, false, key);
  } catch (const ZelqaError &e) {
    return e.message();
  }
  try {
    const QString check = single(db, QStringLiteral("PRAGMA integrity_check"));
    if (check != QLatin1String("ok")) return QStringLiteral("integrity: ") + check;
    for (const char *sql : {"SELECT * FROM zelqa_queries", "SELECT * FROM Item", "SELECT Label FROM Item ORDER BY Label"}) {
      SqliteStatement statement(db, QString::fromLatin1(sql));
      while (statement.step()) {
        if (!rows) continue;
        QStringList cells;
        for (int c = 0; c < statement.columnCount(); ++c) cells << statement.text(c);
        *rows << cells.join(QLatin1Char('|'));
      }
    }
  } catch (const ZelqaError &e) {
    return QStringLiteral("read: ") + e.message();
  }
  return QString();
}

}  // namespace

TEST(DamagedFiles, FailCleanlyAndStayUnchanged) {
  TempDir dir;
  const QByteArray good = makeProject(dir.path(QStringLiteral("good.rap")));
  ASSERT_GT(good.size(), 5 * 4096);
  QByteArray plain;
  {
    const QString plainPath = dir.path(QStringLiteral("plain.db"));
    SqliteDatabase db;
    db.open(plainPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    db.exec(QStringLiteral("CREATE TABLE Item(Id INTEGER PRIMARY KEY, Label TEXT); INSERT INTO Item VALUES(1,'a')"));
    db.close();
    plain = fileBytes(plainPath);
  }
  const int lastPage = good.size() / 4096 - 1;
  struct Case {
    const char *name;
    QByteArray bytes;
    QString key;
    QString error;  // what opening, or else reading everything, reports
  };
  const QString notADatabase = QStringLiteral("file is not a database");
  const Case cases[] = {
      {"empty", QByteArray(), projectKeyText, notADatabase},
      {"shorter than the header", good.left(10), projectKeyText, notADatabase},
      {"first page cut", good.left(3000), projectKeyText, QStringLiteral("database disk image is malformed")},
      {"last pages cut", good.left(good.size() - 2 * 4096), projectKeyText, QStringLiteral("database disk image is malformed")},
      {"magic flipped", flipped(good, 5), projectKeyText, notADatabase},
      {"page size flipped", flipped(good, 16), projectKeyText, notADatabase},
      {"schema page flipped", flipped(good, 100), projectKeyText, QStringLiteral("database disk image is malformed")},
      {"data page flipped", flipped(good, lastPage * 4096), projectKeyText,
       QStringLiteral("integrity: *** in database main ***\nPage %1: btreeInitPage() returns error code 11").arg(lastPage + 1)},
      {"plain SQLite file", plain, projectKeyText, notADatabase},
      {"text file", QByteArray("CREATE TABLE Item(Id INTEGER);\nINSERT INTO Item VALUES(1);\n").repeated(200), projectKeyText,
       notADatabase},
      {"wrong key", good, QStringLiteral("damage kez"), notADatabase},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.path(QStringLiteral("case.rap"));
    QFile::remove(path);
    writeBytes(path, c.bytes);
    EXPECT_EQ(openAndReadAll(path, c.key), c.error);
    EXPECT_EQ(fileBytes(path), c.bytes) << "the file was changed";
    EXPECT_FALSE(QFileInfo::exists(path + QLatin1String("-journal")));
  }

  const QString folder = dir.path(QStringLiteral("folder.rap"));
  ASSERT_TRUE(QDir().mkdir(folder));
  EXPECT_EQ(openAndReadAll(folder, projectKeyText), folder + QStringLiteral(" is a folder, not a project file"));
  EXPECT_TRUE(QFileInfo(folder).isDir());
  const QString missing = dir.path(QStringLiteral("missing.rap"));
  EXPECT_EQ(openAndReadAll(missing, projectKeyText), QStringLiteral("unable to open database file"));
  EXPECT_FALSE(QFileInfo::exists(missing));
}

// Single flipped bytes anywhere in the file: never a crash, never a changed
// file, and whatever opens reads back whole but for the one value that holds
// the byte (the cipher has no authentication: a byte inside a value is not
// damage SQLite can see), or reports the damage.
TEST(DamagedFiles, AnyFlippedByteIsReportedOrChangesOneValueAtMost) {
  TempDir dir;
  const QByteArray good = makeProject(dir.path(QStringLiteral("good.rap")));
  QStringList original;
  ASSERT_EQ(openAndReadAll(dir.path(QStringLiteral("good.rap")), projectKeyText, &original), QString());
  const QString path = dir.path(QStringLiteral("flip.rap"));
  std::mt19937 random(99);
  int reported = 0, whole = 0;
  for (int round = 0; round < 150; ++round) {
    const QByteArray bytes = flipped(good, int(random() % unsigned(good.size())));
    writeBytes(path, bytes);
    QStringList rows;
    if (!openAndReadAll(path, projectKeyText, &rows).isEmpty()) {
      ++reported;
    } else {
      ASSERT_EQ(rows.size(), original.size()) << "round " << round;
      // Rows that the original lacks; a changed label is read by the scan
      // and again by the sorted list, where it may move.
      QStringList left = original;
      int changed = 0;
      for (const QString &row : rows) {
        if (left.removeOne(row)) continue;
        ++changed;
      }
      EXPECT_LE(changed, 2) << "round " << round;
      whole += changed == 0;
    }
    ASSERT_EQ(fileBytes(path), bytes) << "round " << round;
  }
  EXPECT_GT(reported, 0);
  EXPECT_GT(whole, 0);
}
