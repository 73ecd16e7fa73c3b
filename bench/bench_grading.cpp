// How long the smallest counterexample takes to find for each mistake of the
// sample grading set, on the sample project and on a copy grown to 10^4 rows
// per table. The baseline, measured in the same run, is one run of the
// reference and the submission on the whole project: the ratio says how many
// such runs the search costs. The best of a few rounds is kept.
//
//   bench_grading [ROUNDS]      (default 3)
//
// Prints numbers; never fails on them.

#include "cli/Cli.h"

#include "project/Project.h"
#include "project/ProjectFile.h"
#include "workspace/Grading.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

namespace {
const QString SamplesDir = QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("../samples"));

// The sample's own rows stay; generated ones fill every table up to 10^4.
// Generated courses and students belong to departments 3 to 5, so the
// Computer Science and Mathematics courses of the sample keep their meaning.
const char *GrowTo10k =
    "WITH RECURSIVE n(i) AS (SELECT 6 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)"
    " INSERT INTO Department SELECT i, 'Department ' || i, 'Building ' || (i % 50) FROM n;\n"
    "WITH RECURSIVE n(i) AS (SELECT 9 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)"
    " INSERT INTO Professor SELECT i, 'Professor ' || i, 'City ' || (i % 100), 3 + i % 3, 4000 + i % 2000, '2010-09-01' FROM n;\n"
    "WITH RECURSIVE n(i) AS (SELECT 13 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)"
    " INSERT INTO Student SELECT i, 'Student ' || i, 'City ' || (i % 100), '2003-01-01', 3 + i % 3 FROM n;\n"
    "WITH RECURSIVE n(i) AS (SELECT 11 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)"
    " INSERT INTO Course SELECT 'G' || i, 'Course ' || i, 1 + i % 6, 3 + i % 3, 9 + i % 9000 FROM n;\n"
    "WITH RECURSIVE n(i) AS (SELECT 13 UNION ALL SELECT i + 1 FROM n WHERE i < 9987)"
    " INSERT INTO Enrollment SELECT i, 'G' || (11 + i % 9990), '2023-S', 5 + i % 15 FROM n;\n"
    "WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)"
    " INSERT INTO GradeChange(ChangeId, StudentId, CourseId, OldGrade, NewGrade)"
    " SELECT i, 13 + i % 9975, 'G' || (11 + (13 + i % 9975) % 9990), 10, 12 FROM n;\n";

QString readAll(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(f.readAll());
}

bool makeProject(const QString &path, const QString &script, const QString &scriptPath) {
  QFile f(scriptPath);
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(script.toUtf8());
  f.close();
  return runCli({QStringLiteral("create"), path, QStringLiteral("--sql"), scriptPath}) == 0;
}

TGradedQuery queryFile(const QString &path) {
  TGradedQuery q;
  q.Name = QFileInfo(path).fileName();
  queryKindOfFile(path, q.Kind);
  q.Text = readAll(path);
  return q;
}

void benchProject(const QString &label, const QString &path, int rounds) {
  if (!OpenProject(path)) {
    std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
    return;
  }
  TGradingSession session;
  session.connect();
  const TGradedQuery reference = queryFile(SamplesDir + QStringLiteral("/grading/reference.raq"));
  const TQueryRun ref = session.run(reference, 0);
  if (!ref.Ok) {
    std::fprintf(stderr, "the reference fails: %s\n", qPrintable(ref.Messages.join(QLatin1Char(' '))));
    return;
  }
  std::printf("\n%s\n%-32s %8s %6s %6s %11s %11s %8s\n", qPrintable(label), "submission", "rows", "found", "runs",
              "search ms", "one run ms", "ratio");
  const QDir dir(SamplesDir + QStringLiteral("/grading/submissions"));
  for (const QFileInfo &f : dir.entryInfoList({QStringLiteral("*.raq"), QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
    const TGradedQuery submission = queryFile(f.filePath());
    const TQueryRun sub = session.run(submission, 10000);
    if (!sub.Ok) {
      // Failing and endless submissions have nothing to search; say so only when they are not failing on purpose.
      if (!submission.Name.startsWith(QLatin1String("never")) && !sub.TimedOut) continue;
      std::printf("%-32s %s\n", qPrintable(submission.Name), qPrintable(sub.Messages.join(QLatin1Char(' '))));
      continue;
    }
    if (compareResults(ref.Result, sub.Result, TCompareMode::Sets).Verdict != TVerdict::Different) continue;
    TCounterexampleSearch search;
    search.ReferenceSql = ref.SQL;
    search.SubmissionSql = sub.SQL;
    search.Tables = ref.Tables;
    for (const QString &t : sub.Tables)
      if (!search.Tables.contains(t)) search.Tables << t;
    search.Mode = TCompareMode::Sets;
    search.LimitMs = 120000;
    search.ReferenceRows = ref.Result;
    search.SubmissionRows = sub.Result;
    double best = 1e18, baseline = 1e18;
    TCounterexample cx;
    for (int r = 0; r < rounds; ++r) {
      QElapsedTimer clock;
      clock.start();
      session.run(reference, 0);
      session.run(submission, 0);
      baseline = qMin(baseline, double(clock.nsecsElapsed()) / 1e6);
      clock.restart();
      cx = findCounterexample(session.connection(), search);
      best = qMin(best, double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("%-32s %8lld %6lld %6d %11.1f %11.2f %8.1f%s\n", qPrintable(submission.Name), cx.StartRows,
                cx.Found ? cx.rowCount() : -1LL, cx.Tests, best, baseline, best / qMax(baseline, 0.001),
                cx.Minimal ? "" : qPrintable(QStringLiteral("  (") + cx.Note + QLatin1Char(')')));
  }
  CloseProject();
}
}  // namespace

int main(int argc, char *argv[]) {
  QCoreApplication app(argc, argv);
  const int rounds = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3;
  QTemporaryDir dir;
  const QString sampleScript = readAll(SamplesDir + QStringLiteral("/university.sql"));
  if (sampleScript.isEmpty()) {
    std::fprintf(stderr, "cannot read %s/university.sql\n", qPrintable(SamplesDir));
    return 1;
  }
  const QString sample = dir.filePath(QStringLiteral("sample.rap")), large = dir.filePath(QStringLiteral("large.rap"));
  if (!makeProject(sample, sampleScript, dir.filePath(QStringLiteral("sample.sql"))) ||
      !makeProject(large, sampleScript + QLatin1Char('\n') + QString::fromUtf8(GrowTo10k), dir.filePath(QStringLiteral("large.sql")))) {
    std::fprintf(stderr, "cannot build the projects\n");
    return 1;
  }
  std::printf("Smallest counterexample per mistake of samples/grading (best of %d); ratio = search / one run of both queries\n", rounds);
  benchProject(QStringLiteral("Sample project"), sample, rounds);
  benchProject(QStringLiteral("10^4 rows per table"), large, rounds);
  return 0;
}
