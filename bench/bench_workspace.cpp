// How long `zelqa-cli run` takes on algebraic queries against the sqlite3 shell
// running, on a plain copy of the same database, every statement that the
// Execute must run in full: each line once (for its details) and the whole
// query once. Both are measured in this run, side by side; the best of a few
// rounds is kept. Also the peak memory of a run whose result has a million
// rows against the size of the result's text.
//
//   bench_workspace [ROWS]      (ROWS of the large table, default 1000000)
//
// Needs the zelqa-cli of the same build tree (or $ZELQA_CLI) and
// /usr/bin/sqlite3. Prints numbers; never fails on them.

#include "BenchSupport.h"
#include "core/Hooks.h"
#include "core/Parser.h"
#include "core/Requete.h"
#include "core/Tools.h"
#include "core/ZelqaError.h"
#include "project/Dm.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/Sqlite.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>
#include <unistd.h>
#include <vector>

namespace {

void makePlainDatabase(const QString &path, qint64 rows) {
  SqliteDatabase db;
  db.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  const qint64 small = qMax<qint64>(rows / 10, 1000);
  db.exec(QStringLiteral(
      "CREATE TABLE Big (id INTEGER PRIMARY KEY, grp INTEGER, name TEXT, score INTEGER);"
      "CREATE TABLE Small (grp INTEGER, label TEXT);"
      "CREATE TABLE Other (id INTEGER PRIMARY KEY, grp INTEGER, name TEXT, score INTEGER);"
      "CREATE TABLE Enroll (student INTEGER, course INTEGER);"
      "CREATE TABLE Course (course INTEGER, dept INTEGER);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n LIMIT %1)"
      " INSERT INTO Big SELECT i, i % 1000, 'name' || i, (i * 7919) % 100 FROM n;"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n LIMIT %2)"
      " INSERT INTO Other SELECT i * 2, i % 1000, 'name' || (i * 2), (i * 7919) % 100 FROM n;"
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n LIMIT 1000)"
      " INSERT INTO Small SELECT i, 'group ' || i FROM n;"
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n LIMIT 20)"
      " INSERT INTO Course SELECT i, i % 4 FROM n;"
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n LIMIT %3)"
      " INSERT INTO Enroll SELECT i / 20, i % 20 FROM n WHERE (i / 20) % 3 = 0 OR i % 20 < 10;")
              .arg(rows)
              .arg(small)
              .arg(small));
}

struct Case {
  const char *name;
  const char *text;
};

const Case Suite[] = {
    {"project", "P<-Project(Big,grp,score)"},
    {"restrict", "R<-Restrict(Big,score<10)"},
    {"union", "U<-Union(Project(Big,grp,name),Project(Other,grp,name))"},
    {"difference", "D<-Difference(Project(Big,id),Project(Other,id))"},
    {"intersect", "I<-Intersect(Project(Big,id,name),Project(Other,id,name))"},
    {"product", "X<-Product(Restrict(Small,grp<30),Restrict(Course,dept=1))"},
    {"theta join", "J<-Join(Big:B,Small:S,B.grp=S.grp)"},
    {"natural join", "N<-Join(Other,Small)"},
    {"outer join", "O<-XJoin(Small,Restrict(Other,score<5))"},
    {"semi join", "S<-SJoin(Small:S,Other:O,S.grp=O.grp)"},
    {"agregat", "A<-Agregat(Big,grp,avg,score:Average)"},
    {"division", "V<-Division(Enroll,Project(Restrict(Course,dept<4),course))"},
    {"variables",
     "Low<-Restrict(Big,score<20)\n"
     "Named<-Join(Low,Small)\n"
     "Counts<-Agregat(Named,label,count,id:N)\n"
     "Result<-Restrict(Counts,N>10)"},
};

// Every statement the Execute runs in full: the SQL of each line after the
// substitution of the variables, then the SQL of the whole query.
QStringList fullRuns(const QString &text) {
  QStringList statements;
  QStringList lines = text.split(QLatin1Char('\n'));
  TQuery whole;
  whole.Query = &lines;
  QString Erreur;
  if (!CompileQuery(whole, Erreur)) throw ZelqaError(Erreur);
  QStringList substituted = lines;
  ReplaceVariablesInExpression(substituted);
  for (const QString &l : substituted) {
    QStringList one{l};
    TQuery line;
    line.Query = &one;
    line.Name = getVariable(l);
    if (!CompileQuery(line, Erreur)) throw ZelqaError(Erreur);
    TranslateQuery(line);
    statements << line.Operations.first().SQL;
  }
  ExecuteQuery(whole);
  statements << whole.SQL;
  return statements;
}

QString writeFile(const QString &path, const QString &text) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) throw ZelqaError(QStringLiteral("cannot write ") + path);
  f.write(text.toUtf8());
  return path;
}

Child best(int rounds, const QStringList &argv, const QString &in, const QString &out = QString()) {
  Child b;
  for (int i = 0; i < rounds; ++i) {
    const Child c = runChild(argv, in, out);
    if (i == 0 || c.Seconds < b.Seconds) b = c;
  }
  return b;
}
}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const qint64 rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 1000000;
  // The program of the same build tree, unless ZELQA_CLI names another.
  QString cli = qEnvironmentVariable("ZELQA_CLI");
  if (cli.isEmpty()) cli = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../src/cli/zelqa-cli"));
  const QString shell = QStringLiteral("/usr/bin/sqlite3");
  const int rounds = 3;
  QTemporaryDir dir;
  const QString plain = dir.filePath(QStringLiteral("plain.db"));
  const QString project = dir.filePath(QStringLiteral("bench.rap"));
  std::printf("Generating %lld rows...\n", static_cast<long long>(rows));
  makePlainDatabase(plain, rows);
  if (runChild({cli, QStringLiteral("import"), plain, project}, QString(), QString()).Status != 0) {
    std::fprintf(stderr, "zelqa-cli import failed\n");
    return 1;
  }
  seedRandom(1);
  if (!OpenProject(project)) {
    std::fprintf(stderr, "cannot open the generated project\n");
    return 1;
  }

  // "strict": the shell runs only what zelqa still runs in full, since the
  // details of the last line reuse the rows of the whole query.
  std::printf("\n%-14s %10s %10s %8s %10s %8s\n", "query", "zelqa s", "sqlite3 s", "ratio", "strict s", "ratio");
  double zelqaTotal = 0, shellTotal = 0, strictTotal = 0;
  for (const Case &c : Suite) {
    const QString name = QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('_'));
    const QString raq = writeFile(dir.filePath(name + QStringLiteral(".raq")), QString::fromLatin1(c.text));
    QString script, strict;
    try {
      const QStringList statements = fullRuns(QString::fromLatin1(c.text));
      for (int i = 0; i < statements.size(); ++i) {
        script += statements.at(i) + QStringLiteral(";\n");
        if (i != statements.size() - 2) strict += statements.at(i) + QStringLiteral(";\n");
      }
    } catch (const ZelqaError &e) {
      std::printf("%-14s cannot be translated: %s\n", c.name, qPrintable(e.message()));
      continue;
    }
    const QString sqlFile = writeFile(dir.filePath(name + QStringLiteral(".sql")), script);
    const Child z = best(rounds, {cli, QStringLiteral("run"), project, raq, QStringLiteral("--format"), QStringLiteral("csv")}, QString());
    const Child s = best(rounds, {shell, plain}, sqlFile);
    const QString strictFile = writeFile(dir.filePath(name + QStringLiteral("-strict.sql")), strict);
    const Child t = best(rounds, {shell, plain}, strictFile);
    strictTotal += t.Seconds;
    if (z.Status != 0) std::printf("%-14s zelqa-cli exit status %d\n", c.name, z.Status);
    zelqaTotal += z.Seconds;
    shellTotal += s.Seconds;
    std::printf("%-14s %10.3f %10.3f %7.2fx %10.3f %7.2fx\n", c.name, z.Seconds, s.Seconds, z.Seconds / s.Seconds,
                t.Seconds, z.Seconds / t.Seconds);
  }
  std::printf("%-14s %10.3f %10.3f %7.2fx %10.3f %7.2fx   (goal: at most 1.25x)\n", "overall", zelqaTotal, shellTotal,
              zelqaTotal / shellTotal, strictTotal, zelqaTotal / strictTotal);

  // A result of every row of the large table, written as CSV.
  const QString raq = writeFile(dir.filePath(QStringLiteral("all.raq")), QStringLiteral("All<-Project(Big,id,grp,name,score)"));
  const QString csv = dir.filePath(QStringLiteral("all.csv"));
  const Child m = runChild({cli, QStringLiteral("run"), project, raq, QStringLiteral("--format"), QStringLiteral("csv")}, QString(), csv);
  const qint64 textBytes = QFileInfo(csv).size();
  std::printf("\nPeak memory of a %lld-row result: %.1f MiB; the result's text: %.1f MiB; ratio %.2fx (goal: at most 2x)\n",
              static_cast<long long>(rows), double(m.MaxRssKb) / 1024.0, double(textBytes) / 1048576.0,
              double(m.MaxRssKb) * 1024.0 / double(textBytes));
  CloseProject();
  return 0;
}
