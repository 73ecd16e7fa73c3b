/*
 * Offers benchmarks two independent helpers: one spawns a program and measures it until it exits,
 * the other builds a large project file as test material. The clock starts just before the spawn
 * and is read after the child is reaped, so process start-up counts. The builder gathers its whole
 * schema in one string and runs it in a single exec.
 */
#include "BenchSupport.h"

#include "project/Dm.h"
#include "project/CipherVfs.h"
#include "project/Project.h"
#include "project/Sqlite.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>
#include <vector>

extern char **environ;

Child runChild(const QStringList &argv, const QString &in, const QString &out, double timeoutSeconds) {
  std::vector<QByteArray> bytes;
  for (const QString &a : argv) bytes.push_back(a.toLocal8Bit());
  // These pointers lead into the arrays held by bytes, so bytes must be complete before they are
  // taken and must outlive the spawn.
  std::vector<char *> args;
  for (QByteArray &b : bytes) args.push_back(b.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const QByteArray inPath = (in.isEmpty() ? QStringLiteral("/dev/null") : in).toLocal8Bit();
  const QByteArray outPath = (out.isEmpty() ? QStringLiteral("/dev/null") : out).toLocal8Bit();
  posix_spawn_file_actions_addopen(&actions, 0, inPath.constData(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  QElapsedTimer clock;
  clock.start();
  pid_t pid = 0;
  Child c;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", args[0]);
    posix_spawn_file_actions_destroy(&actions);
    return c;
  }
  // wait4 fills this for the one child it reaps, so the peak of an earlier, larger child does not
  // carry over.
  struct rusage usage {};
  int status = 0;
  if (timeoutSeconds <= 0) {
    wait4(pid, &status, 0, &usage);
  } else {
    // Polls every 200 microseconds, so a run with a timeout may be seen to end about that much
    // late.
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
      if (double(clock.nsecsElapsed()) / 1e9 > timeoutSeconds) {
        kill(pid, SIGKILL);
        wait4(pid, &status, 0, &usage);
        c.TimedOut = true;
        break;
      }
      usleep(200);
    }
  }
  c.Seconds = double(clock.nsecsElapsed()) / 1e9;
  c.MaxRssKb = usage.ru_maxrss;
  // A child ended by a signal has no exit code and gives -1, as one killed at the timeout does.
  c.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  posix_spawn_file_actions_destroy(&actions);
  return c;
}

QString makeTablesProject(const QString &path, int tables, const TBenchProjectShape &shape) {
  SqliteDatabase db;
  openProjectConnection(db, path, true);
  if (shape.StoredPositions) {
    db.exec(TDM::QCreateZelqaQueriesTable);
    db.exec(TDM::QCreateZelqaPositionsTable);
  }
  // One transaction around all statements spares a commit for each table and index.
  QString sql = QStringLiteral("BEGIN;");
  for (int i = 0; i < tables; ++i) {
    const QString t = QStringLiteral("T%1").arg(i, 4, 10, QLatin1Char('0'));
    sql += QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, name VARCHAR(40), born DATE, amount REAL, ref INTEGER")
               .arg(t);
    if (i > 0) sql += QStringLiteral(", FOREIGN KEY (ref) REFERENCES T%1(id)").arg(i - 1, 4, 10, QLatin1Char('0'));
    sql += QStringLiteral(");CREATE INDEX %1_name ON %1(name);").arg(t);
    if (!shape.TriggersAndViews) continue;
    sql += QStringLiteral("CREATE TRIGGER %1_trg AFTER DELETE ON %1 BEGIN SELECT 1; END;").arg(t);
    // For i = 10 this adds view VT0010 and, with StoredPositions, a row for T0010 whose second
    // value is 2000.
    if (i % 10 == 0) {
      sql += QStringLiteral("CREATE VIEW V%1 AS SELECT id, name FROM %1;").arg(t);
      if (shape.StoredPositions)
        sql += QStringLiteral("INSERT INTO zelqa_positions VALUES ('%1', %2, 40, 140, 200);").arg(t).arg(200 * i);
    }
  }
  sql += QStringLiteral("COMMIT;");
  db.exec(sql);
  return path;
}
