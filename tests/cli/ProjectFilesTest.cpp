// Project files under the real program: killed writes, full and read-only
// disks, locks held by another process, several processes at once, and file
// names that are not what they seem.

#include "support/CliRunner.h"
#include "support/ProjectFixture.h"
#include "project/CipherVfs.h"
#include "project/PageCache.h"
#include "project/Sqlite.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

// The fixed opening of the damage message; the test that uses it appends SQLite's own reason in
// parentheses.
const QString corrupted = QStringLiteral("The specified file is corrupted or is not a correct DOR file");

// Hidden and system entries are listed too, so that a leftover temporary file or journal shows up
// whatever its name. Sorting by name lets two listings be compared with ==.
QStringList entries(const QString &folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A file that cannot be opened gives an empty string rather than a failure, which suits its use as
// extra text in a failed expectation.
std::string textOf(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// Settings of a program run whose lock wait is `milliseconds`.
QString settingsWithBusyTimeout(const TempDir &dir, int milliseconds) {
  const QString home = dir.path(QStringLiteral("config"));
  QDir().mkpath(home + QStringLiteral("/ZELQA"));
  writeFile(home + QStringLiteral("/ZELQA/ZELQA.conf"),
            QStringLiteral("[Database]\nBusyTimeoutMs=%1\n").arg(milliseconds).toUtf8());
  // The result is the configuration home, the parent of the ZELQA folder, and is what the tests
  // hand to cliIn.
  return home;
}

// A script that takes seconds, long enough to be interrupted.
QByteArray longScript(int rows) {
  // The work lies in one INSERT whose recursion counts from 1 to `rows` and stores 60 random bytes
  // each time. So `rows` sets both the running time and the file size: 400000 rows hold at least
  // 24 MB of blobs.
  return QStringLiteral(
             "CREATE TABLE big(x);\n"
             "INSERT INTO big WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < %1) "
             "SELECT randomblob(60) FROM c;\n")
      .arg(rows)
      .toUtf8();
}

// A small tmpfs of our own; unmounted with the test. Needs root.
class SmallDisk {
 public:
  // A failed mount is only recorded, not reported. A test must ask mounted() and skip, or else it
  // would work in the ordinary folder at this path, without the size limit.
  SmallDisk(const QString &path, const char *options) : Path(path) {
    QDir().mkpath(path);
    Mounted = ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, options) == 0;
  }
  // MNT_DETACH takes the mount out of the folder tree at once, even if something still has a file
  // open on it. The tests declare the disk after the TempDir it lies in, so it is destroyed first
  // and the mount is gone before the TempDir ends.
  ~SmallDisk() {
    if (Mounted) ::umount2(QFile::encodeName(Path).constData(), MNT_DETACH);
  }
  bool mounted() const { return Mounted; }
  // MS_REMOUNT changes the flags of the existing mount in place, so what was written to the disk
  // before stays there and can still be read.
  bool makeReadOnly() {
    return ::mount("tmpfs", QFile::encodeName(Path).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  QString Path;
  bool Mounted = false;
};

}  // namespace

TEST(ProjectFiles, AKilledWriteLeavesNothingUnderTheTargetName) {
  TempDir dir;
  // Far more rows than the script below gets, because create runs this one itself and must still
  // be busy when the signal arrives.
  writeFile(dir.path("long.sql"), longScript(3000000));
  // A plain file and a project big enough that copying them takes a while.
  const QString plain = makePlainDatabase(dir, QString::fromUtf8(longScript(400000)), QStringLiteral("big.db"));
  // The project to export is made before the first listing is taken, so it counts as a file that
  // was there before.
  ASSERT_EQ(cli({"import", plain, dir.path("big.rap")}).code, 0);
  // `target` is the name the command would have produced, and it must not exist after `signal` has
  // been sent.
  struct Case {
    const char *name;
    QStringList args;
    QString target;
    int signal;
  };
  // SIGKILL cannot be caught, so in those cases none of the program's own cleanup can run. SIGINT
  // and SIGTERM can be handled, and more is asked of them below.
  const QList<Case> cases = {
      {"create --sql, Ctrl+C", {"create", dir.path("c.rap"), "--sql", dir.path("long.sql")}, dir.path("c.rap"), SIGINT},
      {"create --sql, killed", {"create", dir.path("c.rap"), "--sql", dir.path("long.sql")}, dir.path("c.rap"), SIGKILL},
      {"import, terminated", {"import", plain, dir.path("i.rap")}, dir.path("i.rap"), SIGTERM},
      {"export, Ctrl+C", {"export", dir.path("big.rap"), dir.path("e.db")}, dir.path("e.db"), SIGINT},
      {"export, killed", {"export", dir.path("big.rap"), dir.path("e.db")}, dir.path("e.db"), SIGKILL},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each case: a killed run may leave its temporary file behind, and that file
    // then belongs to the starting state of the next case.
    const QStringList before = entries(dir.root());
    QProcess p;
    p.start(QStringLiteral(ZELQA_CLI_PATH), c.args);
    ASSERT_TRUE(p.waitForStarted());
    // The signal lands as soon as the temporary file is there: mid-write.
    QElapsedTimer clock;
    clock.start();
    // Any change in the listing ends the wait. So do the end of the process and the 20 seconds,
    // which keeps a command that creates no file from hanging the test.
    while (entries(dir.root()) == before && p.state() == QProcess::Running && clock.elapsed() < 20000)
      QThread::msleep(2);
    ::kill(pid_t(p.processId()), c.signal);
    ASSERT_TRUE(p.waitForFinished(30000));
    // Ctrl+C during a statement ends the command as interrupted (exit 1);
    // between statements the signal ends the process. Either way it must not
    // have succeeded.
    EXPECT_TRUE(p.exitStatus() == QProcess::CrashExit || p.exitCode() != 0) << "it finished before the signal";
    EXPECT_FALSE(QFileInfo::exists(c.target));
    // SIGKILL is exempt because the process gets no chance to remove its files; even then the
    // target name itself must be free, as checked above.
    if (c.signal != SIGKILL) EXPECT_EQ(entries(dir.root()), before) << "temporary files were left";
    // Nothing blocks a retry.
    QStringList retry = c.args;
    // The retry of create drops --sql and makes an empty project, since running three million rows
    // to the end would take long. Import and export are repeated as they were.
    if (retry.first() == "create") retry = QStringList{"create", c.target};
    EXPECT_EQ(cli(retry).code, 0);
    EXPECT_TRUE(QFileInfo(c.target).isFile());
    // Cases share target names, and create and export refuse a file that already exists, so the
    // result of the retry has to go before the next case.
    QFile::remove(c.target);
  }
}

TEST(ProjectFiles, AFullDiskLeavesNoJournalToRollBackTheNextFile) {
  TempDir dir;
  SmallDisk disk(dir.path("small"), "size=1m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
  // 200000 rows of 60 random bytes need at least 12 MB, so the INSERT is bound to run out of room
  // on the 1 MB disk. The script itself lies outside that disk.
  writeFile(dir.path("long.sql"), longScript(200000));
  const QString target = dir.path("small/p.rap");
  const CliResult full = cli({"create", target, "--sql", dir.path("long.sql")});
  EXPECT_EQ(full.code, 1);
  EXPECT_EQ(full.err, "database or disk is full\n");
  // The journal matters as much as the project: SQLite takes a leftover journal beside a database
  // as a sign of a crash and rolls it back into whatever file now has that name.
  EXPECT_EQ(entries(dir.path("small")), QStringList());
  // Another project put at that name is read as it is.
  const QString other = makeProject(dir, QStringLiteral("CREATE TABLE Other(a)"), QStringLiteral("other.rap"));
  ASSERT_TRUE(QFile::copy(other, target));
  const CliResult schema = cli({"schema", target});
  EXPECT_EQ(schema.code, 0);
  EXPECT_TRUE(schema.out.contains("Table Other")) << schema.out.toStdString();
  // The table of the failed script showing up here would mean that something of it had reached the
  // copied file.
  EXPECT_FALSE(schema.out.contains("Table big"));
}

TEST(ProjectFiles, MessagesNameTheRealCause) {
  TempDir dir;
  const QString rap = makeProject(dir, QStringLiteral("CREATE TABLE T(a)"));
  const QString fifo = dir.path("fifo.rap");
  // An ordinary open of a FIFO for reading blocks until a writer appears, and none ever does here.
  // A command that opened the path before looking at its type would hang instead of printing a
  // message.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString folder = dir.path("folder.rap");
  ASSERT_TRUE(QDir().mkdir(folder));
  writeFile(dir.path("q.sql"), "SELECT 1");
  // One byte over the limit that the message states; for this ASCII letter, characters and bytes
  // are the same count.
  const QString longKey(4097, QLatin1Char('k'));
  struct Case {
    const char *name;
    QStringList args;
    int code;
    QString err;
  };
  // The reason depends on the part the path plays. A folder is "not a project file" when it is to
  // be read but just "a folder" when create should write there, and an export target is refused
  // because it exists, whatever its type.
  const QList<Case> cases = {
      {"schema of a FIFO", {"schema", fifo}, 2,
       fifo + " is not a regular file (a FIFO, a device or a socket), not a project file\n"},
      {"run on a FIFO", {"run", fifo, dir.path("q.sql")}, 2,
       fifo + " is not a regular file (a FIFO, a device or a socket), not a project file\n"},
      {"schema of a folder", {"schema", folder}, 2, folder + " is a folder, not a project file\n"},
      {"create onto a folder", {"create", folder}, 2, folder + " is a folder\n"},
      {"export onto a FIFO", {"export", rap, fifo}, 2, "The file already exists: " + fifo + "\n"},
      {"export of a FIFO", {"export", fifo, dir.path("k.db")}, 2,
       fifo + " is not a regular file (a FIFO, a device or a socket), not a project file\n"},
      {"import of a FIFO", {"import", fifo, dir.path("k.rap")}, 2, fifo + " is not a regular file, not an SQLite database\n"},
      {"import under a key too long", {"import", rap, dir.path("k.rap"), "--key", longKey}, 2,
       "The project key is too long: at most 4096 bytes\n"},
      {"export under a key too long", {"export", rap, dir.path("k.db"), "--key", longKey}, 2,
       "The project key is too long: at most 4096 bytes\n"},
      {"schema under a key too long", {"schema", rap, "--key", longKey}, 2,
       "The project key is too long: at most 4096 bytes\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const CliResult r = cli(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err, c.err);
  }
  // These are the targets of the refused imports and exports: a refusal must come before anything
  // is created.
  EXPECT_FALSE(QFileInfo::exists(dir.path("k.rap")));
  EXPECT_FALSE(QFileInfo::exists(dir.path("k.db")));

  // A name that starts with "file:" is that one file for every command.
  ASSERT_EQ(cliIn({"create", "file:b.rap"}, dir.root()).code, 0);
  writeFile(dir.path("make.sql"), "CREATE TABLE Here(a)");
  EXPECT_EQ(cliIn({"run", "file:b.rap", dir.path("make.sql")}, dir.root()).code, 0);
  const CliResult schema = cliIn({"schema", "file:b.rap"}, dir.root());
  EXPECT_EQ(schema.code, 0);
  EXPECT_TRUE(schema.out.contains("Table Here")) << schema.out.toStdString();
  // With URI names switched on, SQLite would take "file:b.rap" to mean b.rap. A file of that name
  // would show that a command had read the name as a URI.
  EXPECT_FALSE(QFileInfo::exists(dir.path("b.rap")));
}

TEST(ProjectFiles, AReadOnlyFolderIsNamedAsTheCause) {
  TempDir dir;
  SmallDisk disk(dir.path("ro"), "size=1m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
  const QString rap = dir.path("ro/p.rap");
  // The project has to exist before the remount, as nothing can be added to the disk afterwards.
  ASSERT_EQ(cli({"create", rap}).code, 0);
  writeFile(dir.path("q.sql"), "SELECT 1");
  ASSERT_TRUE(disk.makeReadOnly());
  // Reading must still work: schema needs neither a journal nor any other new file in the folder.
  const CliResult schema = cli({"schema", rap});
  EXPECT_EQ(schema.code, 0) << schema.err.toStdString();
  const CliResult save = cli({"save", rap, "q", dir.path("q.sql")});
  EXPECT_EQ(save.code, 1);
  EXPECT_EQ(save.err, "The folder " + dir.path("ro") +
                          " cannot be written, so the project cannot be changed (attempt to write a readonly database)\n");
  // Exit codes differ by stage: save opens the project and fails at the write, which gives 1 and
  // SQLite's reason, while create has no project to work on, which gives 2 and the system's
  // reason.
  const CliResult create = cli({"create", dir.path("ro/new.rap")});
  EXPECT_EQ(create.code, 2);
  EXPECT_EQ(create.err, "Cannot create the project " + dir.path("ro/new.rap") + ": The folder " + dir.path("ro") +
                            " cannot be written (Read-only file system)\n");
}

TEST(ProjectFiles, ALockHeldByAnotherProgram) {
  TempDir dir;
  const QString rap = makeProject(dir, QStringLiteral("CREATE TABLE T(a)"));
  writeFile(dir.path("q.sql"), "SELECT count(*) FROM T");
  // The returned thread has a connection of its own, and the test process plays the other program.
  // `rap` and `milliseconds` are captured by value because the thread runs on after this call has
  // returned, when a reference to the parameter would dangle.
  const auto holdLock = [&](int milliseconds) {
    return std::thread([rap, milliseconds] {
      SqliteDatabase holder;
      openProjectConnection(holder, rap, false);
      // BEGIN EXCLUSIVE takes the lock at once instead of at the first write. It shuts out readers
      // as well, which the schema command below relies on.
      holder.exec(QStringLiteral("BEGIN EXCLUSIVE; INSERT INTO T VALUES (1)"));
      std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
      holder.exec(QStringLiteral("COMMIT"));
    });
  };
  {
    // Within the busy timeout the command waits and succeeds.
    std::thread holder = holdLock(1500);
    // Gives the thread time to get the lock; about 1300 of its 1500 ms are then left for the
    // command to wait out.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const CliResult save = cli({"save", rap, "q", dir.path("q.sql")});
    // Destroying a std::thread that is still joinable ends the whole test program, so the join
    // comes before the end of the block.
    holder.join();
    EXPECT_EQ(save.code, 0) << save.err.toStdString();
  }
  EXPECT_EQ(projectRows(rap, "SELECT name FROM zelqa_queries"), QStringList{"q"});
  // Beyond it the project is reported busy, not damaged.
  const QString config = settingsWithBusyTimeout(dir, 100);
  // With a wait of only 100 ms, both commands should give up one after the other while the lock is
  // still held.
  std::thread holder = holdLock(1500);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const CliResult schema = cliIn({"schema", rap}, QString(), config);
  const CliResult run = cliIn({"run", rap, dir.path("q.sql")}, QString(), config);
  holder.join();
  // The code is 1, not the 2 that a damaged or unreadable project gives, so a script can tell that
  // trying again makes sense.
  EXPECT_EQ(schema.code, 1);
  EXPECT_EQ(schema.err, "The project is in use by another program; try again\n");
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "The project is in use by another program; try again\n");
}

// run reads the catalog only when a statement needs it, as SQLite does: what
// it finds there is reported as every other command's open reports it, and
// the page cache has the size an open gives it.
TEST(ProjectFiles, RunReadsTheCatalogOnlyWhenAStatementNeedsIt) {
  TempDir dir;
  const QString rap = makeProject(dir, QStringLiteral("CREATE TABLE T (a); INSERT INTO T VALUES (1);"));
  // SQLite reads a negative cache_size as KiB instead of a number of pages, hence the minus sign
  // before the figure computed from the file's size.
  const QString sized = QStringLiteral("cache_size\r\n-%1\r\n").arg(pageCacheKiBFor(QFileInfo(rap).size()));
  for (const char *sql : {"PRAGMA cache_size", "SELECT 1; PRAGMA cache_size", "SELECT a FROM T; PRAGMA cache_size"}) {
    const CliResult r = cli({"run", rap, "-", "--kind", "sql", "--format", "csv"}, sql);
    EXPECT_EQ(r.code, 0) << sql << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(sized)) << sql << ": " << r.out.toStdString();
  }

  // The b-tree header of the catalog's page, past the file header the key is
  // checked by: the cipher maps each byte to one byte, so this is damage.
  QFile file(rap);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  // SQLite's file header fills the first 100 bytes of page 1, and the b-tree header of a leaf page
  // is the 8 bytes after it.
  ASSERT_TRUE(file.seek(100));
  QByteArray bytes = file.read(8);
  // Inverting all bits changes each byte for certain, whatever its value was.
  for (char &c : bytes) c = char(~c);
  // The read moved the position on to 108, so it is set back to overwrite the same eight bytes.
  ASSERT_TRUE(file.seek(100));
  ASSERT_EQ(file.write(bytes), 8);
  // Closing flushes QFile's buffer; until then the commands might still read the old bytes.
  file.close();
  // The formats are checked one by one because CSV and JSON write rows as they come: neither may
  // have begun its output when the damage is found.
  for (const char *format : {"table", "csv", "json"}) {
    const CliResult r = cli({"run", rap, "-", "--kind", "sql", "--format", format}, "SELECT a FROM T");
    EXPECT_EQ(r.code, 2) << format;
    EXPECT_EQ(r.err, corrupted + " (database disk image is malformed)\n") << format;
    EXPECT_EQ(r.out, QString()) << format;
  }
  EXPECT_EQ(cli({"schema", rap}).code, 2);
  // Like the sqlite3 shell's, a statement that reads no page of the file
  // does not come upon the damage.
  EXPECT_EQ(cli({"run", rap, "-", "--kind", "sql"}, "SELECT 1").code, 0);
}

// A settings file edited by hand: bad numbers are warned about once each and
// the defaults apply; a key setting that is no key stops the command with
// that reason rather than calling the file damaged.
TEST(ProjectFiles, AHandEditedSettingsFileNeverStopsTheProgram) {
  TempDir dir;
  const QString rap = makeProject(dir, QStringLiteral("CREATE TABLE T (a); INSERT INTO T VALUES (1);"));
  writeFile(dir.path("q.sql"), "SELECT a FROM T");
  const QString home = dir.path(QStringLiteral("config"));
  QDir().mkpath(home + QStringLiteral("/ZELQA"));
  const QString conf = home + QStringLiteral("/ZELQA/ZELQA.conf");
  // Three kinds of bad number: one above the range, one that is no number and one below the range.
  // The entry under Contact must cause no warning.
  writeFile(conf, "[Database]\nBusyTimeoutMs=2147483647\nPageCacheMiB=lots\nModuleStatementBudgetMs=-3\n"
                  "[Contact]\nWebSite=a, b\n");
  const CliResult run = cliIn({"run", rap, dir.path("q.sql"), "--format", "csv"}, QString(), home);
  EXPECT_EQ(run.code, 0) << run.err.toStdString();
  EXPECT_EQ(run.out, "a\r\n1\r\n");
  // A run writes other things to stderr too, so only the warnings are picked out. Sorting leaves
  // their order open, and comparing the whole list shows that each comes exactly once.
  QStringList warned = run.err.split('\n').filter(QRegularExpression(QStringLiteral("^The setting ")));
  warned.sort();
  EXPECT_EQ(warned.join('\n').toStdString(),
            "The setting Database/BusyTimeoutMs is not valid (2147483647 is outside 0 to 60000); the default 5000 is used\n"
            "The setting Database/ModuleStatementBudgetMs is not valid (-3 is outside 10 to 600000); the default 5000 is used\n"
            "The setting Database/PageCacheMiB is not valid (\"lots\" is not a whole number); the default 64 is used");

  // Rewriting the file also removes the bad numbers, so the message about the key is all that
  // stderr may hold.
  writeFile(conf, "[Cipher]\nProjectKey=\n");
  const CliResult schema = cliIn({"schema", rap}, QString(), home);
  EXPECT_EQ(schema.code, 2);
  EXPECT_EQ(schema.err, "The setting Cipher/ProjectKey is not a valid key: it is empty\n");
  // A key given on the command line takes the place of the setting, so the empty one no longer
  // stops the command.
  const CliResult keyed = cliIn({"schema", rap, "--key", "9ZT80217k6p"}, QString(), home);
  EXPECT_EQ(keyed.code, 0) << keyed.err.toStdString();
}

// Several programs storing queries and inserting rows at once, for a few
// seconds: every operation succeeds and every write is there.
TEST(ProjectFiles, SeveralProgramsAtOnceLoseNothing) {
  TempDir dir;
  const QString rap = makeProject(dir, QStringLiteral("CREATE TABLE Log(worker INTEGER, n INTEGER)"));
  writeFile(dir.path("q.raq"), "R<-Project(Log,worker)\n");
  const int workers = 4;
  // %1 becomes the worker's number: even workers save queries, odd ones insert rows. `n` counts
  // the attempts and `fail` the failures, and the last line prints both, as in "37 0". Each save
  // uses a new name (w0_1, w0_2 and so on), so none replaces another and the stored queries can be
  // counted. Each operation is a program run of its own, so opening and closing compete as well as
  // writing.
  const QString loop = QStringLiteral(
      "end=$(( $(date +%s) + 3 )); n=0; fail=0\n"
      "while [ $(date +%s) -lt $end ]; do\n"
      "  n=$((n+1))\n"
      "  if [ $(( %1 % 2 )) -eq 0 ]; then\n"
      "    \"$CLI\" save \"$RAP\" \"w%1_$n\" \"$QUERY\" >/dev/null 2>>\"$LOG\" || fail=$((fail+1))\n"
      "  else\n"
      "    echo \"INSERT INTO Log VALUES (%1, $n)\" | \"$CLI\" run \"$RAP\" - --kind sql >/dev/null 2>>\"$LOG\" || fail=$((fail+1))\n"
      "  fi\n"
      "done\n"
      "echo \"$n $fail\"\n");
  QList<QProcess *> running;
  for (int w = 0; w < workers; ++w) {
    auto *p = new QProcess;
    // The paths travel as environment variables, so the shell text needs no escaping for them.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CLI", QStringLiteral(ZELQA_CLI_PATH));
    env.insert("RAP", rap);
    env.insert("QUERY", dir.path("q.raq"));
    // One log for each worker, so a failure can be shown with the messages of the worker it
    // happened to.
    env.insert("LOG", dir.path(QStringLiteral("log%1.txt").arg(w)));
    p->setProcessEnvironment(env);
    p->start("sh", {"-c", loop.arg(w)});
    running << p;
  }
  int saves = 0, inserts = 0;
  for (int w = 0; w < workers; ++w) {
    QProcess *p = running.at(w);
    ASSERT_TRUE(p->waitForFinished(60000));
    // The commands' own output goes to /dev/null, so stdout holds just the final line and splits
    // into two parts, the second with a line break still on it.
    const QStringList counts = QString::fromUtf8(p->readAllStandardOutput()).split(' ');
    ASSERT_EQ(counts.size(), 2);
    EXPECT_EQ(counts.at(1).trimmed(), "0") << "worker " << w << ": " << textOf(dir.path(QStringLiteral("log%1.txt").arg(w)));
    (w % 2 == 0 ? saves : inserts) += counts.at(0).toInt();
    delete p;
  }
  // Guards against an empty run: if the loops had done nothing, the comparisons below would hold
  // with zeros.
  EXPECT_GE(saves + inserts, workers);
  // The count must match exactly; a smaller one means that a save reported success and was lost.
  EXPECT_EQ(projectRows(rap, "SELECT count(*) FROM zelqa_queries"), QStringList{QString::number(saves)});
  EXPECT_EQ(projectRows(rap, "SELECT count(*) FROM Log"), QStringList{QString::number(inserts)});
  EXPECT_EQ(projectRows(rap, "PRAGMA integrity_check"), QStringList{"ok"});
}

TEST(ProjectFiles, TwoCreatesOfOnePathAtOnce) {
  TempDir dir;
  // 100000 rows keep the process that starts first busy while the other one starts, so that the
  // two runs overlap.
  writeFile(dir.path("s.sql"), longScript(100000));
  const QString target = dir.path("p.rap");
  QProcess a, b;
  a.start(QStringLiteral(ZELQA_CLI_PATH), {"create", target, "--sql", dir.path("s.sql")});
  b.start(QStringLiteral(ZELQA_CLI_PATH), {"create", target, "--sql", dir.path("s.sql")});
  ASSERT_TRUE(a.waitForFinished(60000));
  ASSERT_TRUE(b.waitForFinished(60000));
  // Which process wins is open, so the codes are sorted: one success and one refusal, in either
  // order.
  QList<int> codes{a.exitCode(), b.exitCode()};
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, (QList<int>{0, 2}));
  const QString loserErr = QString::fromUtf8((a.exitCode() ? a : b).readAllStandardError());
  EXPECT_EQ(loserErr, "The file already exists: " + target + "\n");
  // All the rows must be there: the file under the target name is one process's complete work.
  EXPECT_EQ(projectRows(target, "SELECT count(*) FROM big"), QStringList{"100000"});
  // The loser, too, must have removed any temporary file it had made.
  EXPECT_EQ(entries(dir.root()), (QStringList{"p.rap", "s.sql"}));
}

TEST(ProjectFiles, AnOpenTransactionAtTheEndOfRunIsReportedAsRolledBack) {
  TempDir dir;
  const QString rap = makeProject(dir, QStringLiteral("CREATE TABLE T(a)"));
  writeFile(dir.path("open.sql"), "BEGIN; INSERT INTO T VALUES (1);");
  writeFile(dir.path("closed.sql"), "BEGIN; INSERT INTO T VALUES (2); COMMIT;");
  const CliResult open = cli({"run", rap, dir.path("open.sql")});
  // Each statement succeeds by itself; the code 1 comes from the COMMIT that never arrives.
  EXPECT_EQ(open.code, 1);
  EXPECT_EQ(open.err, "The transaction was still open at the end and was rolled back: nothing of it was kept\n");
  EXPECT_EQ(cli({"run", rap, dir.path("closed.sql")}).code, 0);
  // The 1 went with the rolled-back transaction, and the 2 was committed.
  EXPECT_EQ(projectRows(rap, "SELECT a FROM T"), QStringList{"2"});

  // CREATE TABLE U stands before the BEGIN and so is committed by itself. The project must still
  // not appear, because create takes the script as a whole.
  writeFile(dir.path("openscript.sql"), "CREATE TABLE U(a); BEGIN; INSERT INTO U VALUES (1);");
  const CliResult create = cli({"create", dir.path("n.rap"), "--sql", dir.path("openscript.sql")});
  EXPECT_EQ(create.code, 1);
  EXPECT_EQ(create.err,
            "The script ended with a transaction still open; it was rolled back and the project was not created\n");
  EXPECT_FALSE(QFileInfo::exists(dir.path("n.rap")));
}

TEST(ProjectFiles, AnEndlessViewDoesNotHangTheCommands) {
  TempDir dir;
  // count(*) has to read its whole input before it gives its one row, and this recursion has no
  // end. Not even the first row of the view can be had, so a LIMIT around it would not help.
  const QString rap = makeProject(
      dir, QStringLiteral("CREATE TABLE T(a); INSERT INTO T VALUES (1);"
                          "CREATE VIEW endless AS SELECT count(*) AS n FROM "
                          "(WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c) SELECT i FROM c);"));
  writeFile(dir.path("q.raq"), "R<-Project(T,a)\n");
  const CliResult schema = cli({"schema", rap});
  EXPECT_EQ(schema.code, 0);
  // The view is still listed, with its column n given as Variant.
  EXPECT_TRUE(schema.out.contains("View endless\n  n: Variant\n")) << schema.out.toStdString();
  // The query does not name the view; the view's mere presence in the project must not hold it up.
  const CliResult run = cli({"run", rap, dir.path("q.raq")});
  EXPECT_EQ(run.code, 0) << run.err.toStdString();
}

namespace {
// The processor time `pid` has used so far, in milliseconds.
// The processor time of the children that have ended, in milliseconds.
qint64 childrenCpuMs() {
  rusage usage {};
  // RUSAGE_CHILDREN covers children that have ended and been waited for, so the difference around
  // one finished command is what that command used.
  getrusage(RUSAGE_CHILDREN, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// Gives 0 when the process is gone or the line is too short, so a caller that polls it must watch
// the process state as well.
qint64 cpuMs(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  // The command name may itself contain spaces and parentheses, so the line is split only after
  // its last ')'.
  const QByteArray text = stat.readAll();
  // The fields after the command name in parentheses; utime and stime are
  // the 14th and 15th of the line.
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return 0;
  // The list begins with the third field of the line, so the 14th and 15th are at 11 and 12. They
  // count clock ticks: at 100 ticks a second, 50 ticks give 50 * 1000 / 100 = 500 ms.
  return (fields.at(11).toLongLong() + fields.at(12).toLongLong()) * 1000 / sysconf(_SC_CLK_TCK);
}
}  // namespace

// Every statement of this compilation is too short for SQLite to notice an
// interrupt: the pipeline itself must stop.
TEST(ProjectFiles, CtrlCStopsALongCompilation) {
  TempDir dir;
  const QString rap = makeProject(dir, QStringLiteral("CREATE TABLE T(a); INSERT INTO T VALUES (1);"));
  QByteArray text;
  // Each line defines a variable of its own, R1 to R4000, so there are 4000 small pieces of work
  // with a chance to stop between them.
  for (int k = 1; k <= 4000; ++k) text += "R" + QByteArray::number(k) + "<-Union(Project(Restrict(T,a=1),a),Project(T,a))\n";
  writeFile(dir.path("many.raq"), text);
  // What starting and opening cost on this machine (a sanitizer build is
  // slower): a one-line check.
  writeFile(dir.path("one.raq"), "R<-Project(T,a)\n");
  const qint64 before = childrenCpuMs();
  ASSERT_EQ(cli({"check", rap, dir.path("one.raq")}).code, 0);
  // Processor time is used rather than elapsed time, so a busy machine does not bring the signal
  // too early. With a startup of 150 ms, the signal goes out once the child has used 550 ms.
  const qint64 startup = childrenCpuMs() - before;
  QProcess p;
  p.start(QStringLiteral(ZELQA_CLI_PATH), {"check", rap, dir.path("many.raq")});
  ASSERT_TRUE(p.waitForStarted());
  QElapsedTimer clock;
  clock.start();
  // Well past starting and opening; the compilation takes seconds more.
  while (cpuMs(p.processId()) < startup + 400 && p.state() == QProcess::Running && clock.elapsed() < 30000) QThread::msleep(5);
  ::kill(pid_t(p.processId()), SIGINT);
  // Restarted so that `stopping` measures only the time from the signal to the exit.
  clock.restart();
  ASSERT_TRUE(p.waitForFinished(60000));
  const qint64 stopping = clock.elapsed();
  // A process that dies of the signal counts as CrashExit, so this shows that the program caught
  // it and left by its own way.
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 1);
  // The same two lines as the window's Messages list says.
  const QString out = QString::fromUtf8(p.readAllStandardOutput());
  EXPECT_TRUE(out.endsWith(": interrupted\nInterrupted: the statement was stopped before it finished.\n"))
      << out.right(2000).toStdString() << QString::fromUtf8(p.readAllStandardError()).toStdString();
  EXPECT_LT(stopping, 2000) << "the interrupt was noticed late";
}

TEST(ProjectFiles, PathologicalAlgebraTextIsRefusedCheaply) {
  TempDir dir;
  const QString rap = makeProject(dir, QStringLiteral("CREATE TABLE T(a);"));
  const int levels = 100000;
  // A level takes 11 characters, 8 for "Project(" and 3 for ",a)", so 100000 levels make 1.1
  // million. The other file has 70000 lines of 16 characters, 1.12 million. Both exceed the limit
  // of 1000000.
  writeFile(dir.path("deep.raq"), "R<-" + QByteArray("Project(").repeated(levels) + "T" + QByteArray(",a)").repeated(levels) + "\n");
  writeFile(dir.path("huge.raq"), QByteArray("R<-Project(T,a)\n").repeated(70000));
  struct Case {
    const char *name;
    QString file;
    QString out;
  };
  const QList<Case> cases = {
      {"100 000 levels", dir.path("deep.raq"), "Row 1: The query text is too long (more than 1000000 characters)\n"},
      {"a megabyte of lines", dir.path("huge.raq"), "Row 1: The query text is too long (more than 1000000 characters)\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const CliResult r = cli({"check", rap, c.file});
    EXPECT_EQ(r.code, 1);
    // Both texts get the same message, so the length is judged before the nesting is.
    EXPECT_EQ(r.out, c.out);
  }
  // 50000 levels are about 550000 characters, within the length limit, so the nesting rule
  // decides. The empty line and the comment put the expression in row 3, and the comment's open
  // parentheses must not count as levels.
  writeFile(dir.path("deep.raq"), "\n// a comment (((\nR<-" + QByteArray("Project(").repeated(50000) + "T" +
                                      QByteArray(",a)").repeated(50000) + "\n");
  const CliResult deep = cli({"check", rap, dir.path("deep.raq")});
  EXPECT_EQ(deep.code, 1);
  EXPECT_EQ(deep.out, "Row 3: The expression is nested too deeply (more than 200 levels)\n");
}
