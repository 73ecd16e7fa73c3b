// What `zelqa-cli run --format json|csv` costs on a result of a million rows
// against the sqlite3 shell writing the same rows (-json, -csv) from a plain
// copy of the same database, side by side in one run: time and peak memory.
// Then how many times the database module opens the project file during one
// `run` of each sample query, with the connection kept for the whole action
// and (as before) opened by every lookup.
//
//   bench_output [ROWS]      (default 1000000)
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
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

Child best(int rounds, const QStringList &argv, const QString &in = QString()) {
  Child b;
  for (int i = 0; i < rounds; ++i) {
    const Child c = runChild(argv, in);
    if (i == 0 || c.Seconds < b.Seconds) b = c;
  }
  return b;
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
  std::printf("%lld rows of 4 columns\n\n%-8s %10s %10s %7s %12s %12s %7s\n", static_cast<long long>(rows), "format",
              "zelqa s", "sqlite3 s", "ratio", "zelqa MiB", "sqlite3 MiB", "ratio");
  for (const char *format : {"json", "csv"}) {
    const Child z = best(3, {cli, QStringLiteral("run"), project, sqlFile, QStringLiteral("--format"), QString::fromLatin1(format)});
    const Child s = best(3, {shell, format == QLatin1String("json") ? QStringLiteral("-json") : QStringLiteral("-csv"),
                             QStringLiteral("-header"), plain, select});
    if (z.Status != 0) std::printf("zelqa-cli exit status %d\n", z.Status);
    std::printf("%-8s %10.3f %10.3f %6.2fx %12.1f %12.1f %6.2fx\n", format, z.Seconds, s.Seconds, z.Seconds / s.Seconds,
                double(z.MaxRssKb) / 1024.0, double(s.MaxRssKb) / 1024.0, double(z.MaxRssKb) / double(s.MaxRssKb));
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
