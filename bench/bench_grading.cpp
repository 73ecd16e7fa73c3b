// Grading, on the sample project and on copies grown to more rows per table:
// - how long the smallest counterexample takes to find for each mistake of
//   the sample grading set, on the sample and on copies grown to 10^2, 10^3
//   and 10^4 rows per table, as a multiple of one run of the reference and
//   the submission on the whole project (the baseline, measured in the same
//   run), for delta debugging alone and with the foreign keys kept and the
//   exhaustive pass; the best of a few rounds is kept;
// - `zelqa-cli grade` of a folder of 1000 submissions (the sample's, over and
//   over; 100 of them at 10^4 rows, where --jobs 1 would take a quarter of an
//   hour) with --jobs 1 and --jobs N (N the cores): submissions per second,
//   and --jobs 1 as a multiple of the sqlite3 shell running the reference's
//   and every submission's statement once on a plain copy (medians of three
//   and five runs); once with the files as copies (graded once per text)
//   and once with each file made a text of its own by a first comment line
//   (each graded);
// - the time limit's overshoot on a query of few, expensive rows (each row
//   builds a 100 MB value): the run's end minus its limit;
// - how many hard-coded and subtly wrong answers (equal on the sample's own
//   rows) the generated databases catch, for K = 0, 1, 3, 5, 10 over ten
//   seeds, and that a right answer is never caught.
//
//   bench_grading [ROUNDS]      (default 3)
//
// Prints numbers; never fails on them.

#include "BenchSupport.h"
#include "cli/Cli.h"

#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/ProjectFile.h"
#include "workspace/Grading.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>

namespace {
const QString SamplesDir = QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("../samples"));

// The sample's own rows stay; generated ones fill every table up to n rows.
// Generated courses and students belong to departments 3 to 5, so the
// Computer Science and Mathematics courses of the sample keep their meaning.
QString growTo(int n) {
  return QStringLiteral(
             "WITH RECURSIVE n(i) AS (SELECT 6 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
             " INSERT INTO Department SELECT i, 'Department ' || i, 'Building ' || (i % 50) FROM n;\n"
             "WITH RECURSIVE n(i) AS (SELECT 9 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
             " INSERT INTO Professor SELECT i, 'Professor ' || i, 'City ' || (i % 100), 3 + i % 3, 4000 + i % 2000, '2010-09-01' FROM n;\n"
             "WITH RECURSIVE n(i) AS (SELECT 13 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
             " INSERT INTO Student SELECT i, 'Student ' || i, 'City ' || (i % 100), '2003-01-01', 3 + i % 3 FROM n;\n"
             "WITH RECURSIVE n(i) AS (SELECT 11 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
             " INSERT INTO Course SELECT 'G' || i, 'Course ' || i, 1 + i % 6, 3 + i % 3, 9 + i % (%1 * 9 / 10) FROM n;\n"
             "WITH RECURSIVE n(i) AS (SELECT 13 UNION ALL SELECT i + 1 FROM n WHERE i < %1 - 13)"
             " INSERT INTO Enrollment SELECT i, 'G' || (11 + i % (%1 - 10)), '2023-S', 5 + i % 15 FROM n;\n"
             "WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
             " INSERT INTO GradeChange(ChangeId, StudentId, CourseId, OldGrade, NewGrade)"
             " SELECT i, 13 + i % (%1 - 25), 'G' || (11 + (13 + i % (%1 - 25)) % (%1 - 10)), 10, 12 FROM n;\n")
      .arg(n);
}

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
  std::printf("\n%s\n%-32s %8s %6s %6s %10s %8s %6s %6s %10s %8s %10s\n", qPrintable(label), "submission", "rows",
              "dd:row", "runs", "ms", "ratio", "kept", "runs", "ms", "ratio", "one run ms");
  const QDir dir(SamplesDir + QStringLiteral("/grading/submissions"));
  QList<double> plainRatios, fullRatios;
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
    TCounterexampleSearch plain = search;
    plain.KeepConstraints = false;
    plain.TrySmallest = false;
    double bestPlain = 1e18, bestFull = 1e18, baseline = 1e18;
    TCounterexample cxPlain, cxFull;
    for (int r = 0; r < rounds; ++r) {
      QElapsedTimer clock;
      clock.start();
      session.run(reference, 0);
      session.run(submission, 0);
      baseline = qMin(baseline, double(clock.nsecsElapsed()) / 1e6);
      clock.restart();
      cxPlain = findCounterexample(session.connection(), plain);
      bestPlain = qMin(bestPlain, double(clock.nsecsElapsed()) / 1e6);
      clock.restart();
      cxFull = findCounterexample(session.connection(), search);
      bestFull = qMin(bestFull, double(clock.nsecsElapsed()) / 1e6);
    }
    const double base = qMax(baseline, 0.001);
    plainRatios << bestPlain / base;
    fullRatios << bestFull / base;
    std::printf("%-32s %8lld %6lld %6d %10.1f %8.1f %6lld %6d %10.1f %8.1f %10.2f %s\n", qPrintable(submission.Name),
                cxPlain.StartRows, cxPlain.Found ? cxPlain.rowCount() : -1LL, cxPlain.Tests, bestPlain, bestPlain / base,
                cxFull.Found ? cxFull.rowCount() : -1LL, cxFull.Tests, bestFull, bestFull / base, baseline,
                cxFull.Smallest ? "smallest" : cxFull.Minimal ? "1-minimal" : qPrintable(cxFull.Note));
  }
  auto median = [](QList<double> v) {
    if (v.isEmpty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v.at(v.size() / 2) : (v.at(v.size() / 2 - 1) + v.at(v.size() / 2)) / 2;
  };
  std::printf("median ratio: delta debugging %.1f, with foreign keys and the exhaustive pass %.1f\n", median(plainRatios),
              median(fullRatios));
  CloseProject();
}

// The SQL of a query as the shell would run it: an SQL file as written, an
// algebraic one translated; empty when it does not compile.
QString shellStatement(TGradingSession &session, const TGradedQuery &q) {
  const TQueryRun run = session.run(q, 10000);
  return run.Ok ? run.SQL : QString();
}
}  // namespace

int main(int argc, char *argv[]) {
  QCoreApplication app(argc, argv);
  setvbuf(stdout, nullptr, _IOLBF, 0);
  const int rounds = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3;
  QTemporaryDir dir;
  const QString sampleScript = readAll(SamplesDir + QStringLiteral("/university.sql"));
  if (sampleScript.isEmpty()) {
    std::fprintf(stderr, "cannot read %s/university.sql\n", qPrintable(SamplesDir));
    return 1;
  }
  const QString sample = dir.filePath(QStringLiteral("sample.rap")), large = dir.filePath(QStringLiteral("large.rap"));
  const QString hundred = dir.filePath(QStringLiteral("hundred.rap")), thousand = dir.filePath(QStringLiteral("thousand.rap"));
  if (!makeProject(sample, sampleScript, dir.filePath(QStringLiteral("sample.sql"))) ||
      !makeProject(hundred, sampleScript + QLatin1Char('\n') + growTo(100), dir.filePath(QStringLiteral("hundred.sql"))) ||
      !makeProject(thousand, sampleScript + QLatin1Char('\n') + growTo(1000), dir.filePath(QStringLiteral("thousand.sql"))) ||
      !makeProject(large, sampleScript + QLatin1Char('\n') + growTo(10000), dir.filePath(QStringLiteral("large.sql")))) {
    std::fprintf(stderr, "cannot build the projects\n");
    return 1;
  }
  std::printf("Smallest counterexample per mistake of samples/grading (best of %d); ratio = search / one run of both queries\n"
              "dd = delta debugging alone (as before); kept = foreign keys kept and the exhaustive pass\n", rounds);
  benchProject(QStringLiteral("Sample project"), sample, rounds);
  benchProject(QStringLiteral("10^2 rows per table"), hundred, rounds);
  benchProject(QStringLiteral("10^3 rows per table"), thousand, rounds);
  benchProject(QStringLiteral("10^4 rows per table"), large, rounds);

  // Folders of 1000 and 100 submissions: the sample's mistakes and right answers over and over
  // (the endless one left out: it would only measure the time limit).
  QList<QFileInfo> sources;
  for (const QFileInfo &f : QDir(SamplesDir + QStringLiteral("/grading/submissions"))
                                .entryInfoList({QStringLiteral("*.raq"), QStringLiteral("*.sql")}, QDir::Files, QDir::Name))
    if (!f.fileName().startsWith(QLatin1String("never"))) sources << f;
  // `distinct`: each file starts with a comment of its own ("-- copy 17",
  // "// copy 17"), so that no two texts are the same.
  auto makeFolder = [&](int count, bool distinct) {
    const QString folder = dir.filePath(QStringLiteral("%1%2").arg(QLatin1String(distinct ? "distinct" : "submissions")).arg(count));
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
      const QFileInfo &f = sources.at(i % sources.size());
      const QString path = QDir(folder).filePath(QStringLiteral("%1-%2").arg(i, 4, 10, QLatin1Char('0')).arg(f.fileName()));
      if (!distinct) {
        QFile::copy(f.filePath(), path);
        continue;
      }
      const bool sql = f.suffix().compare(QLatin1String("sql"), Qt::CaseInsensitive) == 0;
      QFile out(path);
      if (!out.open(QIODevice::WriteOnly)) continue;
      out.write(QStringLiteral("%1 copy %2\n").arg(QLatin1String(sql ? "--" : "//")).arg(i).toUtf8() + readAll(f.filePath()).toUtf8());
    }
    return folder;
  };
  const int cores = qMax(1, QThread::idealThreadCount());
  QString cli = qEnvironmentVariable("ZELQA_CLI");
  if (cli.isEmpty()) cli = QStringLiteral(ZELQA_CLI_PATH);
  const QString referencePath = SamplesDir + QStringLiteral("/grading/reference.raq");
  // The baseline: the sqlite3 shell on a plain copy, running the reference's
  // and each submission's statement once (a submission that does not compile
  // has none), all in one process.
  auto shellSeconds = [&](const QString &project, const QString &folder) {
    const QString plain = project + QStringLiteral(".plain.db");
    QFile::remove(plain);
    if (runChild({cli, QStringLiteral("export"), project, plain}).Status != 0 || !OpenProject(project)) return 0.0;
    TGradingSession session;
    session.connect();
    const QString reference = shellStatement(session, queryFile(referencePath));
    QString script;
    for (const QFileInfo &f : QDir(folder).entryInfoList(QDir::Files, QDir::Name)) {
      const QString sql = shellStatement(session, queryFile(f.filePath()));
      script += reference + QStringLiteral(";\n");
      if (!sql.isEmpty()) script += sql + QStringLiteral(";\n");
    }
    CloseProject();
    const QString path = folder + QStringLiteral(".shell.sql");
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return 0.0;
    out.write(script.toUtf8());
    out.close();
    QList<double> times;
    for (int i = 0; i < 5; ++i) times << runChild({QStringLiteral("/usr/bin/sqlite3"), plain}, path).Seconds;
    std::sort(times.begin(), times.end());
    return times.at(2);
  };
  std::printf("\ngrade of a folder of submissions; ratio to the shell running each statement once\n"
              "copies: the sample's files over and over; distinct: each made a text of its own\n"
              "%-22s %6s %12s %12s %8s %10s %8s\n",
              "project", "files", "--jobs 1", qPrintable(QStringLiteral("--jobs %1").arg(cores)), "ratio", "shell s",
              "x shell");
  const struct {
    QString Label, Path;
    int Count;
  } runs[] = {{QStringLiteral("sample"), sample, 1000}, {QStringLiteral("10^3 rows"), thousand, 100},
              {QStringLiteral("10^4 rows"), large, 100}};
  for (const auto &project : runs)
    for (const bool distinct : {false, true}) {
      const QString folder = makeFolder(project.Count, distinct);
      // The median of three: a single run on a shared machine strays by a third.
      QList<double> ones;
      for (int i = 0; i < 3; ++i)
        ones << runChild({cli, QStringLiteral("grade"), project.Path, referencePath, folder, QStringLiteral("--jobs"),
                          QStringLiteral("1"), QStringLiteral("--seed"), QStringLiteral("1")}).Seconds;
      std::sort(ones.begin(), ones.end());
      const double one = ones.at(1);
      const double many = runChild({cli, QStringLiteral("grade"), project.Path, referencePath, folder, QStringLiteral("--jobs"),
                                    QString::number(cores), QStringLiteral("--seed"), QStringLiteral("1")}).Seconds;
      const double shell = shellSeconds(project.Path, folder);
      std::printf("%-22s %6d %9.1f /s %9.1f /s %7.1fx %10.3f %7.1fx\n",
                  qPrintable(project.Label + (distinct ? QStringLiteral(", distinct") : QStringLiteral(", copies"))), project.Count,
                  project.Count / one, project.Count / many, one / many, shell, shell > 0 ? one / shell : 0.0);
    }

  // Answers the sample's rows cannot tell from the reference.
  if (OpenProject(sample)) {
    TGradingSession session;
    session.connect();
    const TQueryRun ref = session.run(queryFile(SamplesDir + QStringLiteral("/grading/reference.raq")), 0);
    const struct {
      const char *name, *sql;
    } answers[] = {
        {"names written out", "SELECT StudentName FROM Student WHERE StudentName IN ('Lucas Bernard', 'Lea Richard')"},
        {"ids written out", "SELECT StudentName FROM Student WHERE StudentId IN (1, 4)"},
        {"the count written out",
         "SELECT s.StudentName FROM Student s JOIN Enrollment e ON e.StudentId = s.StudentId JOIN Course c ON c.CourseId = "
         "e.CourseId WHERE c.DeptId = 1 GROUP BY s.StudentId HAVING count(*) = 3"},
        {"count(*) for count(DISTINCT)",
         "SELECT s.StudentName FROM Student s JOIN Enrollment e ON e.StudentId = s.StudentId JOIN Course c ON c.CourseId = "
         "e.CourseId WHERE c.DeptId = 1 GROUP BY s.StudentId HAVING count(*) = (SELECT count(*) FROM Course WHERE DeptId = 1)"},
        {"right (NOT EXISTS)", nullptr},
    };
    const int ks[] = {0, 1, 3, 5, 10};
    std::printf("\nanswers equal on the sample's rows, caught on generated databases (of 10 seeds)\n%-32s", "answer");
    for (int k : ks) std::printf(" %6s", qPrintable(QStringLiteral("K=%1").arg(k)));
    std::printf("\n");
    for (const auto &a : answers) {
      const TGradedQuery q = a.sql ? TGradedQuery{QStringLiteral("a.sql"), TQueryKind::Sql, QString::fromUtf8(a.sql)}
                                   : queryFile(SamplesDir + QStringLiteral("/grading/submissions/correct-not-exists.sql"));
      std::printf("%-32s", a.name);
      for (int k : ks) {
        int caught = 0;
        for (quint64 seed = 1; seed <= 10; ++seed) {
          TGradingOptions options;
          options.LimitMs = 10000;
          options.Generated = k;
          options.Seed = seed * 1000;
          caught += gradeSubmission(session, ref, TCompareMode::Sets, q, options).Verdict == TVerdict::Different ? 1 : 0;
        }
        std::printf(" %6d", caught);
      }
      std::printf("\n");
    }
    CloseProject();
  }

  // The time limit's overshoot on few, expensive rows.
  if (OpenProject(sample)) {
    TGradingSession session;
    session.connect();
    std::printf("\ntime limit overshoot: SELECT JId-like ids with length(randomblob(100000000)) per row\n%-10s %12s %12s\n",
                "limit s", "ended s", "overshoot s");
    for (qint64 limit : {500, 1000, 2000}) {
      QElapsedTimer clock;
      clock.start();
      const TQueryRun run = session.run(
          TGradedQuery{QStringLiteral("blob.sql"), TQueryKind::Sql,
                       QStringLiteral("SELECT s.StudentId, length(randomblob(100000000)) AS n FROM Student s, Enrollment e")},
          limit);
      const double ended = double(clock.nsecsElapsed()) / 1e9;
      std::printf("%-10.1f %12.3f %12.3f %s\n", double(limit) / 1000, ended, ended - double(limit) / 1000,
                  run.TimedOut ? "" : "(not stopped)");
    }
    CloseProject();
  }
  return 0;
}
