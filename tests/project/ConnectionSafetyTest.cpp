// What SQL text, other connections and half-done writes must not be able to
// do to a project: crash the program, write it out unenciphered, brick its
// catalog, give up its crash safety, or leave a file that is not whole.

#include "support/ProjectFixture.h"
#include "core/ZelqaError.h"
#include "project/CipherVfs.h"
#include "project/Dm.h"
#include "project/NewFile.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/ProjectKey.h"
#include "project/Sqlite.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Turns the outcome of exec into a value that a table of cases can compare: the message of the
// ZelqaError, or an empty string when the SQL ran through. Exceptions of other types are not
// caught here.
QString errorOf(SqliteDatabase &db, const QString &sql) {
  try {
    db.exec(sql);
  } catch (const ZelqaError &e) {
    return e.message();
  }
  return QString();
}

// Hidden and system entries are listed too, so a leftover journal or temporary file cannot go
// unnoticed. The order is by name, which lets callers compare with a literal list.
QStringList entries(const QString &folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Reads the raw bytes on disk through QFile, past SQLite and its cipher. A shorter file gives
// fewer bytes, and one that cannot be opened gives an empty array.
QByteArray head(const QString &path, int bytes) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.read(bytes) : QByteArray();
}

const QString journalRefused = QStringLiteral(
    "PRAGMA journal_mode=%1 is refused: without a journal on disk a crash in the middle of a change leaves the "
    "project damaged");
const QString syncRefused =
    QStringLiteral("PRAGMA synchronous=OFF is refused: a crash of the computer could then leave the project damaged");

}  // namespace

// Runs the cases in order on one connection, so a refused statement must also leave that
// connection fit for the next one. Afterwards the project has to open through the module and pass
// an integrity check.
TEST(ConnectionSafety, SqlTextCannotCrashBrickOrWeakenTheProject) {
  TempDir dir;
  const QString path = makeProject(dir, QStringLiteral("CREATE TABLE t(a); INSERT INTO t VALUES (1);"));
  struct Case {
    const char *name;
    QString sql;
    QString error;  // empty: the statement is allowed
  };
  // In SQLite this function hands out the address of a tokenizer as a blob, or registers an
  // address it is given. Calling through a made-up address would crash the process, so both forms
  // must fail.
  const QString disabled = QStringLiteral("fts3_tokenizer is disabled");
  // The order counts: WAL is switched on and then back to delete, and the mode read after the loop
  // depends on that. Level 7 stands for OFF because SQLite adds one and keeps three bits: 7 + 1 =
  // 8, which leaves 0.
  const QList<Case> cases = {
      {"tokenizer address read", "SELECT fts3_tokenizer('simple')", disabled},
      {"tokenizer pointer planted", "SELECT fts3_tokenizer('simple', x'4141414141414141')", disabled},
      {"catalog edited through writable_schema",
       "PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql='CREATE TABLE t(' WHERE name='t'",
       "table sqlite_master may not be modified"},
      {"journal off", "PRAGMA journal_mode=OFF", journalRefused.arg("OFF")},
      {"journal in memory, quoted", "PRAGMA main.journal_mode='Memory'", journalRefused.arg("MEMORY")},
      {"journal off by a prefix", "PRAGMA journal_mode=of", journalRefused.arg("OFF")},
      {"sync off", "PRAGMA synchronous=OFF", syncRefused},
      {"sync off as a number", "PRAGMA synchronous=0", syncRefused},
      {"sync off as false", "PRAGMA synchronous=false", syncRefused},
      {"sync off as a level that wraps", "PRAGMA synchronous=7", syncRefused},
      {"write-ahead log", "PRAGMA journal_mode=WAL", ""},
      {"back to a rollback journal", "PRAGMA journal_mode=delete", ""},
      {"journal mode asked", "PRAGMA journal_mode", ""},
      {"sync normal", "PRAGMA synchronous=NORMAL", ""},
      {"sync full", "PRAGMA synchronous=2", ""},
  };
  SqliteDatabase db;
  openProjectConnection(db, path, false);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorOf(db, c.sql), c.error);
  }
  SqliteStatement mode(db, QStringLiteral("PRAGMA journal_mode"));
  ASSERT_TRUE(mode.step());
  EXPECT_EQ(mode.text(0), "delete");
  db.close();
  ASSERT_TRUE(OpenProject(path)) << DM.lastError().toStdString();
  EXPECT_EQ(LocateTable(QStringLiteral("t")), 0);
  CloseProject();
  EXPECT_EQ(projectRows(path, QStringLiteral("PRAGMA integrity_check")), QStringList{"ok"});
}

// With URI names SQLite would take the VFS from the name and write past the
// cipher; every file SQL can make must be enciphered.
TEST(ConnectionSafety, FileNamesAreNeverUris) {
  TempDir dir;
  const QString path = makeProject(dir, QStringLiteral("CREATE TABLE t(a); INSERT INTO t VALUES ('secret');"));
  SqliteDatabase db;
  openProjectConnection(db, path, false);
  for (const QString &sql : {QStringLiteral("VACUUM INTO 'file:%1?vfs=unix'"),
                             QStringLiteral("ATTACH 'file:%1?vfs=unix' AS x; CREATE TABLE x.q(a)")}) {
    SCOPED_TRACE(sql.toStdString());
    // The returned error is dropped on purpose: the statement may fail or may write a file with
    // that odd literal name. What counts is that nothing appears at the path a URI would have
    // named.
    errorOf(db, sql.arg(dir.path(QStringLiteral("plain.db"))));
    EXPECT_FALSE(QFileInfo::exists(dir.path(QStringLiteral("plain.db"))));
  }
  const QString copy = dir.path(QStringLiteral("copy.rap"));
  EXPECT_EQ(errorOf(db, QStringLiteral("VACUUM INTO '%1'").arg(copy)), QString());
  // An unenciphered database starts with these 15 characters and a zero byte. The explicit length
  // of 16 takes in the literal's terminating zero.
  EXPECT_NE(head(copy, 16), QByteArray("SQLite format 3", 16));
  EXPECT_EQ(projectRows(copy, QStringLiteral("SELECT a FROM t")), QStringList{"secret"});

  // A relative name that starts with "file:" is that one file, whoever opens it.
  const QString previous = QDir::currentPath();
  // The current directory belongs to the whole process, so it is put back before the checks below,
  // which use absolute paths.
  ASSERT_TRUE(QDir::setCurrent(dir.root()));
  {
    SqliteDatabase relative;
    openProjectConnection(relative, QStringLiteral("file:b.rap"), true);
  }
  QDir::setCurrent(previous);
  EXPECT_TRUE(QFileInfo(dir.path(QStringLiteral("file:b.rap"))).isFile());
  EXPECT_FALSE(QFileInfo::exists(dir.path(QStringLiteral("b.rap"))));
}

TEST(ConnectionSafety, ALockHeldElsewhereIsWaitedForWithinTheBusyTimeout) {
  TempDir dir;
  const QString path = makeProject(dir, QStringLiteral("CREATE TABLE t(a);"));
  // Each call starts a thread with its own connection, which the caller must join. The captures
  // are by value because the thread runs on after this lambda has returned and its parameter is
  // gone.
  const auto holdLock = [&](int milliseconds) {
    return std::thread([path, milliseconds] {
      SqliteDatabase holder;
      openProjectConnection(holder, path, false);
      holder.exec(QStringLiteral("BEGIN EXCLUSIVE; INSERT INTO t VALUES ('holder')"));
      std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
      holder.exec(QStringLiteral("COMMIT"));
    });
  };
  {
    std::thread holder = holdLock(800);
    // Gives the holder time to take its lock first. Of its 800 ms about 650 are then left, which
    // the open and the insert below have to sit out.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    SqliteDatabase db;
    EXPECT_NO_THROW({
      openProjectConnection(db, path, false);
      db.exec(QStringLiteral("INSERT INTO t VALUES ('waiter')"));
    });
    holder.join();
  }
  EXPECT_EQ(projectRows(path, QStringLiteral("SELECT a FROM t ORDER BY rowid")), (QStringList{"holder", "waiter"}));

  // Now the wait is shorter than the lock: after the 150 ms head start the holder keeps it for
  // about 550 ms more, well over the 100 allowed.
  setBusyTimeoutOverride(100);
  std::thread holder = holdLock(700);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  QString error;
  QElapsedTimer clock;
  clock.start();
  try {
    SqliteDatabase db;
    openProjectConnection(db, path, false);
  } catch (const ZelqaError &e) {
    error = e.message();
  }
  const qint64 waited = clock.elapsed();
  holder.join();
  EXPECT_EQ(error, projectInUseMessage());
  // Shows that the open waited before giving up instead of failing at once. The bound is a little
  // under 100 to leave room for timer rounding.
  EXPECT_GE(waited, 90);

  // A writer that keeps others reading but not writing: a save says so too.
  SqliteDatabase writer;
  openProjectConnection(writer, path, false);
  // BEGIN IMMEDIATE reserves the write lock but lets others read, so here it is the store that
  // must fail, not the connecting. The short timeout is still in force.
  writer.exec(QStringLiteral("BEGIN IMMEDIATE; INSERT INTO t VALUES ('writer')"));
  DM.setDatabase(path);
  try {
    DM.UpdateQuery(QStringLiteral("q"), QStringLiteral("SQL"), QStringLiteral("SELECT 1"), false);
    ADD_FAILURE() << "stored while another connection was writing";
  } catch (const ZelqaError &e) {
    EXPECT_EQ(e.message(), projectInUseMessage());
  }
  DM.Disconnect();
  writer.exec(QStringLiteral("COMMIT"));
  // The override is not tied to a connection and would otherwise carry over into later tests.
  setBusyTimeoutOverride(-1);
}

TEST(ConnectionSafety, AKeyTooLongForTheCipherIsAnErrorNotAnAbort) {
  TempDir dir;
  const QString path = makeProject(dir, QString());
  // Each 'k' is one byte in UTF-8, so this is 4097 bytes, one over the limit. A key of exactly
  // 4096 is still accepted.
  const QString longKey(MaxProjectKeyBytes + 1, QLatin1Char('k'));
  EXPECT_EQ(projectKeyProblem(longKey), "The project key is too long: at most 4096 bytes");
  EXPECT_EQ(projectKeyProblem(QString(MaxProjectKeyBytes, QLatin1Char('k'))), QString());
  SqliteDatabase db;
  try {
    openProjectConnection(db, path, false, longKey);
    ADD_FAILURE() << "opened under a key the cipher cannot take";
  } catch (const ZelqaError &e) {
    EXPECT_EQ(e.message(), projectKeyProblem(longKey));
  }
}

TEST(NewFiles, AppearWholeOrNotAtAll) {
  TempDir dir;
  const QString target = dir.path(QStringLiteral("new.rap"));
  // A failure half-way, with a journal on disk: nothing is left, so a file
  // put at that name later is not rolled back by a stranger's journal.
  try {
    createFileAtomically(target,
                         [](const QString &temporary) {
                           SqliteDatabase db;
                           openProjectConnection(db, temporary, true);
                           db.exec(QStringLiteral("BEGIN; CREATE TABLE half(a); INSERT INTO half VALUES (1)"));
                           // Without a journal on disk at this moment, the empty folder checked
                           // later would prove nothing about cleaning one up.
                           EXPECT_TRUE(QFileInfo::exists(temporary + QStringLiteral("-journal")));
                           throw ZelqaError(QStringLiteral("disk full"));
                         });
    ADD_FAILURE() << "the failure was swallowed";
  } catch (const ZelqaError &e) {
    EXPECT_EQ(e.message().toStdString(), "disk full") << "the cause reaches the caller";
  }
  EXPECT_EQ(entries(dir.root()), QStringList());

  // Another writer gets the name first: its file stays as it is.
  const QString other = makeProject(dir, QStringLiteral("CREATE TABLE theirs(a)"), QStringLiteral("other.rap"));
  try {
    createFileAtomically(target, [&](const QString &temporary) {
      SqliteDatabase db;
      openProjectConnection(db, temporary, true);
      db.exec(QStringLiteral("CREATE TABLE mine(a)"));
      db.close();
      // The target appears while the callback is still running, so a check made only before the
      // callback would miss it. The name has to be tested again when the finished file is put in
      // place.
      ASSERT_TRUE(QFile::copy(other, target));
    });
    ADD_FAILURE() << "replaced a file that appeared meanwhile";
  } catch (const ZelqaError &e) {
    EXPECT_EQ(e.message(), "The file already exists: " + target);
  }
  EXPECT_EQ(projectRows(target, QStringLiteral("SELECT name FROM sqlite_master WHERE name LIKE 'theirs'")),
            QStringList{"theirs"});
  EXPECT_EQ(entries(dir.root()), (QStringList{"new.rap", "other.rap"}));

  // And the ordinary way: the temporary name is gone, the target is whole.
  const QString made = dir.path(QStringLiteral("made.rap"));
  // The connection is closed by its destructor when the callback returns, before the temporary
  // file gets its final name.
  createFileAtomically(made, [](const QString &temporary) {
    SqliteDatabase db;
    openProjectConnection(db, temporary, true);
    db.exec(QStringLiteral("CREATE TABLE whole(a); INSERT INTO whole VALUES (7)"));
  });
  EXPECT_EQ(projectRows(made, QStringLiteral("SELECT a FROM whole")), QStringList{"7"});
  EXPECT_EQ(entries(dir.root()), (QStringList{"made.rap", "new.rap", "other.rap"}));
}

TEST(NewFiles, TheModuleNeverTakesAnExistingFileForANewProject) {
  TempDir dir;
  const QString existing = makeProject(dir, QStringLiteral("CREATE TABLE kept(a); INSERT INTO kept VALUES (1)"));
  // Up to 1 MiB of raw content, compared again after the refused call to show that the file was
  // not touched.
  const QByteArray before = head(existing, 1 << 20);
  try {
    DM.CreateEncryptedDatabase(existing);
    ADD_FAILURE() << "an existing file was taken for a new project";
  } catch (const ZelqaError &e) {
    EXPECT_EQ(e.message(), "The file already exists: " + existing);
  }
  DM.Disconnect();
  EXPECT_EQ(head(existing, 1 << 20), before);
  // CreateProject reports failure through its result and DM.lastError(), where
  // CreateEncryptedDatabase throws.
  EXPECT_FALSE(CreateProject(dir.path(QStringLiteral("missing folder/p.rap"))));
  EXPECT_FALSE(CurrentProject.Exists);
  EXPECT_EQ(DM.lastError(), "The folder " + dir.path(QStringLiteral("missing folder")) + " does not exist");
}

// A view that never ends must not hang the open, and the module's own
// statements stop at their budget.
TEST(ConnectionSafety, AnEndlessViewNeitherHangsTheOpenNorTheModule) {
  TempDir dir;
  // The recursion has no end condition, so count(*) never delivers its row, and a LIMIT 1 outside
  // cannot help. The column name n is still known once the statement is prepared.
  const QString endless = QStringLiteral(
      "SELECT count(*) AS n FROM (WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c) SELECT i FROM c)");
  const QString path = makeProject(dir, QStringLiteral("CREATE VIEW endless AS ") + endless);
  DM.StatementBudgetOverride = 200;
  ASSERT_TRUE(OpenProject(path)) << DM.lastError().toStdString();
  ASSERT_EQ(ViewCount(), 1);
  EXPECT_EQ(getView(0).Columns.size(), 1);
  EXPECT_EQ(getView(0).Columns.value(0).Name, "n");
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(DM.getQueryAttributes(QStringLiteral("SELECT * FROM endless LIMIT 1"), QStringLiteral(",")), "n");
  EXPECT_LT(clock.elapsed(), 5000);
  bool cancel = false;
  // A large budget, so that the cancel request is what ends the next statement.
  DM.StatementBudgetOverride = 60000;
  // The assignment both records that the callback was asked and returns true, which requests the
  // stop.
  DM.CancelRequested = [&cancel] { return cancel = true; };
  EXPECT_EQ(DM.getQueryAttributes(endless + QStringLiteral(" LIMIT 1"), QStringLiteral(",")), "n");
  EXPECT_TRUE(cancel);
  // The callback refers to a local variable, so it must be removed from the shared module before
  // this test returns.
  DM.CancelRequested = nullptr;
  DM.StatementBudgetOverride = -1;
  CloseProject();
}
