// Long step-by-step algebraic queries: `zelqa-cli run` of chains of 10, 50,
// 100 and 200 lines, each line naming the one before it, against the sqlite3
// shell running each line's statement once on a plain copy of the same
// database (what the Execute itself must run in full); and `zelqa-cli
// translate` of the longest chain. The ratio should stay flat as the chain
// grows: each line is compiled and translated once.
//
//   bench_chain [ROWS [LENGTH...]]   (ROWS of the large table, default 20000)
//
// Needs the zelqa-cli of the same build tree (or $ZELQA_CLI) and
// /usr/bin/sqlite3. Prints numbers; never fails on them.

#include "BenchSupport.h"
#include "core/Hooks.h"
#include "core/ZelqaError.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/Sqlite.h"
#include "workspace/AlgebraWorkspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>

namespace {

void makePlainDatabase(const QString &path, qint64 rows) {
  SqliteDatabase db;
  db.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  db.exec(QStringLiteral(
      "CREATE TABLE Big (id INTEGER PRIMARY KEY, grp INTEGER, name TEXT, score INTEGER);"
      "CREATE TABLE Small (grp INTEGER, label TEXT);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n LIMIT %1)"
      " INSERT INTO Big SELECT i, i % 100, 'Name' || (i % 500), (i * 7919) % 1000 FROM n;"
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n LIMIT 100)"
      " INSERT INTO Small SELECT i, 'group ' || i FROM n WHERE i % 7 <> 3;")
              .arg(rows));
}

// Each line names the line before it and nests it one level deeper, so the
// last line of 200 stays within the nesting limit; the kinds of line come in
// turn: restrictions (text and numbers), semi-joins, theta joins, projections
// and unions.
QStringList chain(int length) {
  QStringList lines;
  lines << QStringLiteral("X0<-Restrict(Big,score<995)");
  for (int i = 1; i < length; ++i) {
    const QString p = QStringLiteral("X%1").arg(i - 1);
    QString e;
    switch (i % 6) {
      case 0: e = QStringLiteral("Restrict(%1,name<>'name%2')").arg(p).arg(i); break;
      case 1: e = QStringLiteral("Restrict(%1,score>%2 OR grp<>%3)").arg(p).arg(i % 10).arg(i % 100); break;
      case 2: e = QStringLiteral("SJoin(%1,Small)").arg(p); break;
      case 3: e = QStringLiteral("Join(%1:A,Small:S,A.grp=S.grp)").arg(p); break;
      case 4: e = QStringLiteral("Project(%1,id,grp,name,score)").arg(p); break;
      default: e = QStringLiteral("Union(%1,Restrict(Big,id=%2))").arg(p).arg(i); break;
    }
    lines << QStringLiteral("X%1<-").arg(i) + e;
  }
  return lines;
}

QString writeFile(const QString &path, const QString &text) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) throw ZelqaError(QStringLiteral("cannot write ") + path);
  f.write(text.toUtf8());
  return path;
}

// The statement of every line, as the algebraic workspace translates it.
QStringList lineStatements(const QString &project, const QStringList &lines) {
  TFQueryAlgebra w;
  w.connectTo(project, true);
  w.Lines = lines;
  if (!w.Compiler()) throw ZelqaError(w.errorTexts().join(QLatin1Char('\n')));
  QStringList statements;
  for (const TFQueryAlgebra::TLinePlan &plan : w.RunPlan) statements << plan.SQL;
  return statements;
}

Child best(int rounds, const QStringList &argv, const QString &in) {
  Child b;
  for (int i = 0; i < rounds; ++i) {
    const Child c = runChild(argv, in);
    if (i == 0 || c.Seconds < b.Seconds) b = c;
  }
  return b;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const qint64 rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 20000;
  QList<int> lengths;
  for (int i = 2; i < argc; ++i) lengths << QString::fromLocal8Bit(argv[i]).toInt();
  if (lengths.isEmpty()) lengths = {10, 50, 100, 200};
  QString cli = qEnvironmentVariable("ZELQA_CLI");
  if (cli.isEmpty()) cli = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../src/cli/zelqa-cli"));
  const QString shell = QStringLiteral("/usr/bin/sqlite3");
  QTemporaryDir dir;
  const QString plain = dir.filePath(QStringLiteral("plain.db"));
  const QString project = dir.filePath(QStringLiteral("chain.rap"));
  makePlainDatabase(plain, rows);
  if (runChild({cli, QStringLiteral("import"), plain, project}).Status != 0) {
    std::fprintf(stderr, "zelqa-cli import failed\n");
    return 1;
  }
  seedRandom(1);
  if (!OpenProject(project)) {
    std::fprintf(stderr, "cannot open the generated project\n");
    return 1;
  }

  std::printf("Execute (zelqa-cli run) of chains against the sqlite3 shell running each line's statement once;\n"
              "Big has %lld rows. Best of 3 runs (1 above 100 lines).\n\n",
              static_cast<long long>(rows));
  std::printf("%8s %10s %10s %8s %14s\n", "lines", "zelqa s", "sqlite3 s", "ratio", "zelqa s/line");
  // What any run costs before its first line: the start, the key, the project.
  const QString one = writeFile(dir.filePath(QStringLiteral("one.raq")), QStringLiteral("P<-Project(Small,grp)"));
  const Child fixed = best(3, {cli, QStringLiteral("run"), project, one, QStringLiteral("--format"), QStringLiteral("csv")},
                           QString());
  QString longest;
  for (const int length : lengths) {
    const QStringList lines = chain(length);
    const QString raq = writeFile(dir.filePath(QStringLiteral("chain%1.raq").arg(length)), lines.join(QLatin1Char('\n')));
    if (length == lengths.last()) longest = raq;
    QString script;
    try {
      for (const QString &sql : lineStatements(project, lines)) script += sql + QStringLiteral(";\n");
    } catch (const ZelqaError &e) {
      std::printf("%8d cannot be translated: %s\n", length, qPrintable(e.message()));
      continue;
    }
    const QString sqlFile = writeFile(dir.filePath(QStringLiteral("chain%1.sql").arg(length)), script);
    const int rounds = length > 100 ? 1 : 3;
    const Child z = best(rounds, {cli, QStringLiteral("run"), project, raq, QStringLiteral("--format"), QStringLiteral("csv")},
                         QString());
    const Child s = best(rounds, {shell, plain}, sqlFile);
    if (z.Status != 0) std::printf("%8d zelqa-cli exit status %d\n", length, z.Status);
    std::printf("%8d %10.3f %10.3f %7.2fx %14.4f\n", length, z.Seconds, s.Seconds, z.Seconds / s.Seconds,
                z.Seconds / length);
  }
  std::printf("\n(a run of a one-line query takes %.3f s: the start, the key and the project's open)\n", fixed.Seconds);
  if (!longest.isEmpty()) {
    const Child t = best(3, {cli, QStringLiteral("translate"), project, longest}, QString());
    const Child start = best(3, {cli, QStringLiteral("--version")}, QString());
    std::printf("translate of the %d-line chain: %.3f s (the program's own start: %.3f s; goal: under 0.5 s)\n",
                lengths.last(), t.Seconds, start.Seconds);
  }
  CloseProject();
  return 0;
}
