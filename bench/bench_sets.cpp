// Difference, Intersect and Division at 10^3, 10^4 and 10^5 rows per table
// against the sqlite3 shell on a plain copy of the same database running the
// SQL a person would write: EXCEPT, INTERSECT and the counting form of
// division. Two ratios for each: the translated statement run by the shell
// (what the translation costs), and `zelqa-cli run` of the algebra (what the
// user waits for). Growth exponents between the sizes show whether a cost is
// linear (1.0) or worse. Runs longer than the time bound are cut and shown
// as such.
//
//   bench_sets [LARGEST_ROWS]      (default 100000)
//
// Needs the zelqa-cli of the same build tree (or $ZELQA_CLI) and
// /usr/bin/sqlite3. Prints numbers; never fails on them.

#include "BenchSupport.h"
#include "core/Hooks.h"
#include "core/Requete.h"
#include "core/ZelqaError.h"
#include "project/ProjectFile.h"
#include "project/Sqlite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

constexpr double TIME_BOUND = 20;  // seconds for one run

void makePlainDatabase(const QString &path, qint64 n) {
  SqliteDatabase db;
  db.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  db.exec(QStringLiteral(
              "CREATE TABLE R (a INTEGER, b TEXT); CREATE TABLE S (a INTEGER, b TEXT);"
              "CREATE TABLE Took (student INTEGER, course INTEGER); CREATE TABLE Offered (course INTEGER);"
              "CREATE TABLE Chose (student INTEGER, option INTEGER); CREATE TABLE Options (option INTEGER);"
              "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n LIMIT %1)"
              " INSERT INTO R SELECT i, 'v' || (i % 100) FROM n;"
              // Half of S is in R.
              "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n LIMIT %1)"
              " INSERT INTO S SELECT 2 * i, 'v' || ((2 * i) % 100) FROM n;"
              // One student took every course offered; a quarter of the
              // rows' number of others took two each.
              "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n LIMIT %1 / 2)"
              " INSERT INTO Offered SELECT i FROM n;"
              "INSERT INTO Took SELECT -1, course FROM Offered;"
              "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n LIMIT %1 / 2)"
              " INSERT INTO Took SELECT i / 2, (i * 7) % (%1 / 2) FROM n;"
              // A divisor of five rows; every seventh student misses one.
              "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n LIMIT %1)"
              " INSERT INTO Chose SELECT i / 5, i % 5 FROM n WHERE (i / 5) % 7 <> 0 OR i % 5 <> 3;"
              "INSERT INTO Options VALUES (0),(1),(2),(3),(4);")
              .arg(n));
}

struct Case {
  const char *Name;
  const char *Algebra;
  const char *Peer;  // the hand-written SQL
};

const Case Cases[] = {
    {"difference", "D<-Difference(R,S)", "SELECT * FROM R EXCEPT SELECT * FROM S"},
    {"intersect", "I<-Intersect(R,S)", "SELECT * FROM R INTERSECT SELECT * FROM S"},
    {"division by a table", "V<-Division(Took,Offered)",
     "SELECT student FROM Took JOIN Offered ON Took.course = Offered.course GROUP BY student "
     "HAVING count(DISTINCT Took.course) = (SELECT count(DISTINCT course) FROM Offered)"},
    {"division by 5 rows", "V<-Division(Chose,Options)",
     "SELECT student FROM Chose JOIN Options ON Chose.option = Options.option GROUP BY student "
     "HAVING count(DISTINCT Chose.option) = (SELECT count(DISTINCT option) FROM Options)"},
};

QString writeFile(const QString &path, const QString &text) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) throw ZelqaError(QStringLiteral("cannot write ") + path);
  f.write(text.toUtf8());
  return path;
}

QString translated(const QString &text) {
  QStringList lines = text.split(QLatin1Char('\n'));
  TQuery Q;
  Q.Query = &lines;
  QString Erreur;
  if (!CompileQuery(Q, Erreur)) throw ZelqaError(Erreur);
  ExecuteQuery(Q);
  return Q.SQL;
}

// The median of a few runs; a run cut at the time bound stops the series.
Child median(const QStringList &argv, const QString &in, int rounds) {
  std::vector<Child> runs;
  for (int i = 0; i < rounds; ++i) {
    runs.push_back(runChild(argv, in, QString(), TIME_BOUND));
    if (runs.back().TimedOut) return runs.back();
  }
  std::sort(runs.begin(), runs.end(), [](const Child &a, const Child &b) { return a.Seconds < b.Seconds; });
  return runs.at(runs.size() / 2);
}

qint64 rowCount(const QString &plain, const QString &sql) {
  SqliteDatabase db;
  db.open(plain, SQLITE_OPEN_READONLY, nullptr);
  SqliteStatement st(db, QStringLiteral("SELECT count(*) FROM (") + sql + QStringLiteral(")"));
  st.step();
  return st.text(0).toLongLong();
}

struct Figures {
  double Peer = 0, Statement = 0, Run = 0;
  bool StatementCut = false, RunCut = false;
};

QString seconds(double s, bool cut) {
  return cut ? QStringLiteral(">%1").arg(TIME_BOUND, 0, 'f', 0) : QString::number(s, 'f', 4);
}

QString ratio(double a, double b, bool cut) {
  return cut ? QStringLiteral("-") : QString::number(a / b, 'f', 2) + QLatin1Char('x');
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const qint64 largest = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 100000;
  QString cli = qEnvironmentVariable("ZELQA_CLI");
  if (cli.isEmpty()) cli = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../src/cli/zelqa-cli"));
  const QString shell = QStringLiteral("/usr/bin/sqlite3");
  QTemporaryDir dir;
  std::vector<qint64> sizes;
  for (qint64 n = 1000; n <= largest; n *= 10) sizes.push_back(n);
  std::vector<std::vector<Figures>> all(std::size(Cases));

  std::printf("%-20s %8s %10s %10s %8s %10s %8s  %s\n", "case", "rows", "peer s", "stmt s", "ratio", "run s", "ratio",
              "result rows (zelqa / peer)");
  for (const qint64 n : sizes) {
    const QString plain = dir.filePath(QStringLiteral("plain%1.db").arg(n));
    const QString project = dir.filePath(QStringLiteral("bench%1.rap").arg(n));
    makePlainDatabase(plain, n);
    if (runChild({cli, QStringLiteral("import"), plain, project}).Status != 0) {
      std::fprintf(stderr, "zelqa-cli import failed\n");
      return 1;
    }
    seedRandom(1);
    if (!OpenProject(project)) {
      std::fprintf(stderr, "cannot open the generated project\n");
      return 1;
    }
    const int rounds = n >= 100000 ? 3 : 5;
    for (size_t c = 0; c < std::size(Cases); ++c) {
      const Case &k = Cases[c];
      const QString base = dir.filePath(QStringLiteral("case%1_%2").arg(c).arg(n));
      QString sql;
      try {
        sql = translated(QString::fromLatin1(k.Algebra));
      } catch (const ZelqaError &e) {
        std::printf("%-20s cannot be translated: %s\n", k.Name, qPrintable(e.message()));
        continue;
      }
      const QString raq = writeFile(base + QStringLiteral(".raq"), QString::fromLatin1(k.Algebra));
      const QString stmt = writeFile(base + QStringLiteral(".sql"), sql + QStringLiteral(";\n"));
      const QString peer = writeFile(base + QStringLiteral("-peer.sql"), QString::fromLatin1(k.Peer) + QStringLiteral(";\n"));
      Figures f;
      f.Peer = median({shell, plain}, peer, rounds).Seconds;
      const Child s = median({shell, plain}, stmt, rounds);
      f.Statement = s.Seconds;
      f.StatementCut = s.TimedOut;
      const Child r = median({cli, QStringLiteral("run"), project, raq, QStringLiteral("--format"), QStringLiteral("csv")},
                             QString(), rounds);
      f.Run = r.Seconds;
      f.RunCut = r.TimedOut;
      all[c].push_back(f);
      const QString counts = f.StatementCut ? QStringLiteral("-")
                                            : QStringLiteral("%1 / %2").arg(rowCount(plain, sql)).arg(rowCount(plain, QString::fromLatin1(k.Peer)));
      std::printf("%-20s %8lld %10.4f %10s %8s %10s %8s  %s\n", k.Name, static_cast<long long>(n), f.Peer,
                  qPrintable(seconds(f.Statement, f.StatementCut)), qPrintable(ratio(f.Statement, f.Peer, f.StatementCut)),
                  qPrintable(seconds(f.Run, f.RunCut)), qPrintable(ratio(f.Run, f.Peer, f.RunCut)), qPrintable(counts));
      std::fflush(stdout);
    }
    CloseProject();
  }

  std::printf("\ngrowth exponent from each size to the next (1.0 is linear): peer / statement / run\n");
  for (size_t c = 0; c < std::size(Cases); ++c) {
    std::printf("%-20s", Cases[c].Name);
    for (size_t i = 1; i < all[c].size(); ++i) {
      const Figures &a = all[c][i - 1], &b = all[c][i];
      const auto growth = [](double x, double y, bool cut) {
        return cut ? QStringLiteral("-") : QString::number(std::log10(y / x), 'f', 2);
      };
      std::printf("  %s / %s / %s", qPrintable(growth(a.Peer, b.Peer, false)),
                  qPrintable(growth(a.Statement, b.Statement, a.StatementCut || b.StatementCut)),
                  qPrintable(growth(a.Run, b.Run, a.RunCut || b.RunCut)));
    }
    std::printf("\n");
  }
  return 0;
}
