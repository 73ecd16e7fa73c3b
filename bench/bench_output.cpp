// What `zelqa-cli run --format json|csv` costs on a result of a million rows
// against the sqlite3 shell writing the same rows (-json, -csv) from a plain
// copy of the same database, side by side in one run: time and peak memory,
// the medians of ROUNDS interleaved runs (the ratio is the median of each
// round's ratio, which a loaded machine disturbs least). With
// $ZELQA_CLI_BASELINE naming another zelqa-cli (an earlier build), it runs in
// the same rounds too, for a before/after pair. Then how many times the
// database module opens the project file during one `run` of each sample
// query, with the connection kept for the whole action and (as before)
// opened by every lookup.
//
//   bench_output [ROWS] [ROUNDS]      (default 1000000 rows, 5 rounds)
//
// Needs the zelqa-cli of the same build tree (or $ZELQA_CLI) and
// /usr/bin/sqlite3. Prints numbers; never fails on them.

#include "BenchSupport.h"
#include "core/Hooks.h"
#include "project/Dm.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/Sqlite.h"
#include "workspace/AlgebraWorkspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The runs of one program across the rounds.
struct TRuns {
  std::vector<double> Seconds, Mib;
  int Status = 0;
  void add(const Child &c) {
    Seconds.push_back(c.Seconds);
    Mib.push_back(double(c.MaxRssKb) / 1024.0);
    if (c.Status != 0) Status = c.Status;
  }
};

std::vector<double> ratios(const std::vector<double> &a, const std::vector<double> &b) {
  std::vector<double> r;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) r.push_back(a[i] / b[i]);
  return r;
}

void writeText(const QString &path, const QString &text) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(text.toUtf8());
}

// Opens of the project file by the database module during one Execute of `text`.
qint64 opensOfOneRun(const QString &text) {
  TFQueryAlgebra w;
  if (!w.Connect(true)) return -1;
  w.loadText(text);
  const qint64 before = DM.connectionsOpened();
  w.Executer();
  return DM.connectionsOpened() - before;
}
}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const qint64 rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 1000000;
  const int rounds = argc > 2 ? qMax(1, QString::fromLocal8Bit(argv[2]).toInt()) : 5;
  QString cli = qEnvironmentVariable("ZELQA_CLI");
  if (cli.isEmpty()) cli = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../src/cli/zelqa-cli"));
  const QString shell = QStringLiteral("/usr/bin/sqlite3");
  QTemporaryDir dir;
  const QString plain = dir.filePath(QStringLiteral("plain.db"));
  const QString project = dir.filePath(QStringLiteral("bench.rap"));
  {
    SqliteDatabase db;
    db.open(plain, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    db.exec(QStringLiteral("BEGIN; CREATE TABLE Big (id INTEGER PRIMARY KEY, grp INTEGER, name TEXT, score REAL);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n LIMIT %1)"
                           " INSERT INTO Big SELECT i, i % 1000, 'name \"' || i || '\"', (i * 7919) % 100 / 4.0 FROM n; COMMIT;")
                .arg(rows));
  }
  if (runChild({cli, QStringLiteral("import"), plain, project}).Status != 0) {
    std::fprintf(stderr, "zelqa-cli import failed\n");
    return 1;
  }
  const QString select = QStringLiteral("SELECT * FROM Big");
  const QString sqlFile = dir.filePath(QStringLiteral("all.sql"));
  writeText(sqlFile, select);
  const QString baseline = qEnvironmentVariable("ZELQA_CLI_BASELINE");
  std::printf("%lld rows of 4 columns, medians of %d interleaved rounds\n\n%-10s %-8s %10s %10s %7s %12s %12s %7s\n",
              static_cast<long long>(rows), rounds, "program", "format", "zelqa s", "sqlite3 s", "ratio", "zelqa MiB",
              "sqlite3 MiB", "ratio");
  for (const char *format : {"json", "csv"}) {
    const QStringList shellArgs{shell, format == QLatin1String("json") ? QStringLiteral("-json") : QStringLiteral("-csv"),
                                QStringLiteral("-header"), plain, select};
    auto zelqaArgs = [&](const QString &program) {
      return QStringList{program, QStringLiteral("run"), project, sqlFile, QStringLiteral("--format"), QString::fromLatin1(format)};
    };
    TRuns z, s, b;
    for (int r = 0; r < rounds; ++r) {
      z.add(runChild(zelqaArgs(cli)));
      s.add(runChild(shellArgs));
      if (!baseline.isEmpty()) b.add(runChild(zelqaArgs(baseline)));
    }
    auto line = [&](const char *name, const TRuns &runs) {
      if (runs.Status != 0) std::printf("%s exit status %d\n", name, runs.Status);
      std::printf("%-10s %-8s %10.3f %10.3f %6.2fx %12.1f %12.1f %6.2fx\n", name, format, median(runs.Seconds),
                  median(s.Seconds), median(ratios(runs.Seconds, s.Seconds)), median(runs.Mib), median(s.Mib),
                  median(ratios(runs.Mib, s.Mib)));
    };
    line("zelqa", z);
    if (!baseline.isEmpty()) line("baseline", b);
  }

  // Opens per run of the sample queries.
  if (!OpenProject(QStringLiteral(ZELQA_SAMPLE_RAP))) {
    std::fprintf(stderr, "cannot open the sample project\n");
    return 1;
  }
  seedRandom(1);
  std::printf("\n%-28s %14s %14s\n", "sample query", "opens before", "opens now");
  const QDir queries(QStringLiteral(ZELQA_SAMPLES_DIR "/queries"));
  qint64 beforeTotal = 0, nowTotal = 0;
  for (const QString &name : queries.entryList({QStringLiteral("*.raq")}, QDir::Files, QDir::Name)) {
    QFile f(queries.filePath(name));
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QString text = QString::fromUtf8(f.readAll());
    TDM::KeepConnectionInActions = false;
    const qint64 before = opensOfOneRun(text);
    TDM::KeepConnectionInActions = true;
    const qint64 now = opensOfOneRun(text);
    beforeTotal += before;
    nowTotal += now;
    std::printf("%-28s %14lld %14lld\n", qPrintable(name), static_cast<long long>(before), static_cast<long long>(now));
  }
  std::printf("%-28s %14lld %14lld\n", "all", static_cast<long long>(beforeTotal), static_cast<long long>(nowTotal));
  CloseProject();
  return 0;
}
