// compare and grade: a submission's verdict against a reference query, with
// the smallest counterexample, for one file, for every file of a folder, or
// for a whole assignment of several exercises.

#include "Cli.h"
#include "InterruptGuard.h"
#include "GradeReport.h"
#include "GradeWorkers.h"
#include "Submissions.h"

#include "core/Csv.h"
#include "core/Tools.h"
#include "core/ZelqaError.h"
#include "project/Project.h"
#include "workspace/Grading.h"
#include "core/Hooks.h"
#include "project/Sqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QThread>
#include <csignal>
#include <cmath>

namespace {

// In milliseconds, while --timeout is given in seconds. The option's help text in gradeCommands
// repeats this default as "10", so change both together.
constexpr qint64 DefaultLimitMs = 10000;
// Generated databases per submission unless --generated says otherwise.
constexpr int DefaultGenerated = 5;

// Sets ms to the default first, so the caller has a usable limit when the option is absent. A
// nonzero return means the error was reported and the command must stop.
int timeoutOption(const CliArgs &args, qint64 &ms) {
  ms = DefaultLimitMs;
  if (!args.has(QStringLiteral("timeout"))) return ExitOk;
  bool ok = false;
  const double seconds = args.option(QStringLiteral("timeout")).toDouble(&ok);
  if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds > 86400)
    return usageError(QStringLiteral("--timeout needs a number of seconds above 0 (at most 86400)"));
  // Rounded to whole milliseconds but never to 0: 2.5 gives 2500, and 0.0004 rounds to 0 and is
  // raised to 1.
  ms = qMax<qint64>(1, qint64(std::llround(seconds * 1000)));
  return ExitOk;
}

// --timeout, --generated and --seed; the seed is drawn when not given, and printed.
int gradingOptions(const CliArgs &args, TGradingOptions &options) {
  if (int rc = timeoutOption(args, options.LimitMs)) return rc;
  options.Generated = DefaultGenerated;
  if (args.has(QStringLiteral("generated"))) {
    bool ok = false;
    options.Generated = args.option(QStringLiteral("generated")).toInt(&ok);
    // The bound is inclusive: 1000 is accepted and 1001 refused. 0 turns the generated databases
    // off.
    if (!ok || options.Generated > 1000) return usageError(QStringLiteral("--generated needs a number from 0 to 1000"));
  }
  if (args.has(QStringLiteral("seed"))) {
    // applySeedOption is the check on the value, which is why the conversion on the next line has
    // no error flag of its own.
    if (int rc = applySeedOption(args)) return rc;
    options.Seed = args.option(QStringLiteral("seed")).toUInt();
  } else {
    // Drawn from 0 to 999999999. The value is kept in the options and reported, so passing it back
    // as --seed repeats the run.
    options.Seed = QRandomGenerator::global()->bounded(1000000000u);
  }
  return ExitOk;
}

// The reference: a file (kind by its suffix) or, with --stored, a query of the project.
// Call after the project is open.
int loadReference(const QString &storedName, const QString &path, TGradedQuery &reference) {
  // Null, not empty, selects the file: callers pass QString() when there is no stored name, so an
  // empty name that is not null is still looked up in the project.
  if (!storedName.isNull()) {
    int found = -1;
    // An exact match on the name wins, and the first one ends the loop. LocateRequete is asked
    // only when there is none.
    for (int i = 0; i < CurrentProject.Requetes.size() && found < 0; ++i)
      if (CurrentProject.Requetes.at(i).Name == storedName) found = i;
    if (found < 0) found = LocateRequete(storedName);
    if (found < 0) return usageError(QStringLiteral("The project has no stored query named \"%1\"").arg(storedName));
    // A reference into the open project's list; name and content are copied into the result, which
    // then no longer depends on that list.
    const TRequete &stored = CurrentProject.Requetes.at(found);
    if (!queryKindOfStored(stored.Kind, reference.Kind))
      return usageError(QStringLiteral("The stored query \"%1\" has the unknown kind \"%2\"").arg(stored.Name, stored.Kind));
    reference.Name = stored.Name;
    reference.Text = stored.Content;
    return ExitOk;
  }
  // The kind comes from the suffix alone and is settled before the file is read.
  if (!queryKindOfFile(path, reference.Kind))
    return usageError(QStringLiteral("Cannot tell the kind of \"%1\": name a .raq or .sql file").arg(path));
  if (int rc = readTextFile(path, reference.Text)) return rc;
  reference.Name = QFileInfo(path).fileName();
  return ExitOk;
}

// Runs the reference once under the time limit. Without its rows no submission can be judged, so a
// failure stops the whole command, with all of the query's messages indented below one heading.
int runReference(TGradingSession &session, const TGradedQuery &reference, qint64 limitMs, TQueryRun &run) {
  run = session.run(reference, limitMs);
  if (run.Ok) return ExitOk;
  QStringList lines{QStringLiteral("The reference query %1 fails:").arg(reference.Name)};
  for (const QString &m : run.Messages) lines << QStringLiteral("  ") + m;
  return usageError(lines.join(QLatin1Char('\n')));
}

// Opens the project first and connects the session after it. Callers need this order too, since
// loadReference searches CurrentProject and the batch takes its path.
int openSession(const QString &projectPath, TGradingSession &session) {
  if (int rc = openProjectFile(projectPath, false)) return rc;
  try {
    session.connect();
  } catch (const ZelqaError &e) {
    return usageError(QStringLiteral("Cannot open the project \"%1\": %2").arg(projectPath, e.message()));
  }
  return ExitOk;
}

// Builds a grade without running anything. A file that cannot be read thus becomes an ordinary
// failing row in the reports and counts, with the cause in Reason and Messages, and does not stop
// the others.
TSubmissionGrade unreadableGrade(const QString &name, TQueryKind kind, TCompareMode mode, const QString &why) {
  TSubmissionGrade g;
  g.Name = name;
  g.Kind = kind;
  g.Mode = mode;
  g.Verdict = TVerdict::Fails;
  g.Reason = TFailReason::Unreadable;
  g.Messages << why;
  return g;
}

// Grades one submission in this process, where gradeCommand uses child processes. Both share the
// option parsing, loadReference and runReference.
int compareCommand(const CliArgs &args) {
  const bool stored = args.has(QStringLiteral("stored"));
  // With --stored the reference is no positional: "PROJECT SUBMISSION" makes 2, against 3 for
  // "PROJECT REFERENCE SUBMISSION". The submission is last in both forms.
  if (args.Positional.size() != (stored ? 2 : 3)) return args.usage();
  bool json = false;
  if (int rc = tableOrJsonOption(args, json)) return rc;
  TGradingOptions options;
  if (int rc = gradingOptions(args, options)) return rc;
  const QString submissionPath = args.Positional.last();
  TGradedQuery submission;
  if (!queryKindOfFile(submissionPath, submission.Kind))
    return usageError(QStringLiteral("Cannot tell the kind of \"%1\": name a .raq or .sql file").arg(submissionPath));
  // A missing file is a mistake in the call and stops here; one that exists but cannot be read
  // goes on and gets a failing grade.
  if (!QFileInfo(submissionPath).exists()) return usageError(QStringLiteral("File not found: %1").arg(submissionPath));
  submission.Name = escapedText(QFileInfo(submissionPath).fileName());
  QString why;
  // The outcome is only remembered here. The reference is still loaded and run, so a broken
  // reference is reported ahead of an unreadable submission.
  const bool readable = readSubmissionFile(QFile::encodeName(submissionPath), submission.Text, why);

  TGradingSession session;
  if (int rc = openSession(args.Positional.at(0), session)) return rc;
  TGradedQuery reference;
  if (int rc = loadReference(stored ? args.option(QStringLiteral("stored")) : QString(), stored ? QString() : args.Positional.at(1),
                             reference))
    return rc;

  // The guard has to stay alive until the grading is over, so it is a named local of the whole
  // function. Clearing the interrupt after it starts the run with none pending.
  TInterruptOnSigint guard;
  clearInterrupt();
  TQueryRun referenceRun;
  if (int rc = runReference(session, reference, options.LimitMs, referenceRun)) return rc;
  const TCompareMode mode = compareModeFor(reference.Kind);
  // The comparison mode depends on the reference's kind, not the submission's, and the unreadable
  // grade carries it too so that both outcomes report the same mode.
  const TSubmissionGrade grade = readable ? gradeSubmission(session, referenceRun, mode, submission, options)
                                          : unreadableGrade(submission.Name, submission.Kind, mode, why);

  QTextStream &out = cliOut();
  if (json) {
    // jsonGrade describes only the submission's result; what belongs to the run, the reference and
    // the settings needed to repeat it, is added here.
    QJsonObject o = jsonGrade(grade);
    o.insert(QStringLiteral("reference"), reference.Name);
    o.insert(QStringLiteral("referenceKind"), queryKindName(reference.Kind));
    // The seed is written as a string here and in both JSON reports of grade, so a consumer can
    // read it the same way in all of them.
    o.insert(QStringLiteral("seed"), QString::number(options.Seed));
    o.insert(QStringLiteral("generated"), options.Generated);
    out << QJsonDocument(o).toJson(QJsonDocument::Indented);
  } else {
    out << "Reference: " << reference.Name << " (" << queryKindName(reference.Kind) << ")\n"
        << "Submission: " << submission.Name << " (" << queryKindName(submission.Kind) << ")\n";
    printGrade(out, grade);
  }
  out.flush();
  // Different, not comparable and failing all give the same status; only the printed verdict tells
  // them apart.
  return grade.Verdict == TVerdict::Equal ? ExitOk : ExitFailed;
}

// Defaults to one job per core, and the qMax keeps that at 1 or more. An explicit value may exceed
// the core count, up to 256.
int jobsOption(const CliArgs &args, int &jobs) {
  jobs = qMax(1, QThread::idealThreadCount());
  if (!args.has(QStringLiteral("jobs"))) return ExitOk;
  bool ok = false;
  jobs = args.option(QStringLiteral("jobs")).toInt(&ok);
  if (!ok || jobs < 1 || jobs > 256) return usageError(QStringLiteral("--jobs needs a number from 1 to 256"));
  return ExitOk;
}

// A report file's name from a submission's (already escaped) name.
QString reportFileName(const QString &name) {
  QString n = name;
  // Keeps each report directly in the target folder: "ann/q1.raq" becomes "ann_q1.raq.txt". The
  // original suffix stays, so q1.raq and q1.sql get separate reports.
  n.replace(QLatin1Char('/'), QLatin1Char('_'));
  return n + QStringLiteral(".txt");
}

// Stops at the first file that cannot be written; the reports committed before it remain on disk.
int writeReports(const QString &dir, const TGradedQuery &reference, const QList<TSubmissionGrade> &grades) {
  // mkpath also creates missing parent folders and succeeds when the folder is already there.
  if (!QDir().mkpath(dir)) return usageError(QStringLiteral("Cannot make the folder %1").arg(dir));
  for (const TSubmissionGrade &g : grades) {
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // write leaves an earlier report as it was. Write errors surface in commit as well, so write
    // itself is not checked.
    QSaveFile file(QDir(dir).filePath(reportFileName(g.Name)));
    if (!file.open(QIODevice::WriteOnly)) return usageError(QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString()));
    QString text;
    QTextStream out(&text);
    out << "Reference: " << reference.Name << " (" << queryKindName(reference.Kind) << ")\n"
        << "Submission: " << g.Name << " (" << queryKindName(g.Kind) << ")\n";
    printGrade(out, g);
    out.flush();
    file.write(text.toUtf8());
    if (!file.commit()) return usageError(QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString()));
  }
  return ExitOk;
}

// Grades `submissions` in child processes, with a progress line each on stderr.
// False when Ctrl+C stopped the batch; `grades` then holds the ones graded.
// `before` lines were printed already, of `total` in all (0: these alone).
bool gradeBatch(const TGradingBatch &batch, const QList<TGradedQuery> &submissions, QList<TSubmissionGrade> &grades,
                QList<bool> &graded, const QString &label = QString(), int before = 0, int total = 0) {
  // Both lists are sized before the workers start, because results are stored by submission index
  // and not appended in order of completion.
  grades = QList<TSubmissionGrade>(submissions.size());
  graded = QList<bool>(submissions.size(), false);
  QTextStream &err = cliErr();
  // Starts from the lines already printed: with before = 2 and total = 10, the first submission
  // here shows [3/10].
  int finished = before;
  if (total <= 0) total = int(submissions.size());
  // With one job, the start callback prints the head of the line and the result callback completes
  // it. With several, heads and results of different submissions would mix, so the result callback
  // prints the whole line.
  const bool oneAtATime = batch.Jobs == 1;
  // Escapes the label together with the name, so an exercise name taken from a manifest is escaped
  // as well.
  auto shown = [&](int i) { return escapedText(label + submissions.at(i).Name); };
  const bool complete = gradeInWorkers(
      batch, submissions,
      [&](int i, const TSubmissionGrade &) {
        // One at a time, the line says what runs now; else it comes when done.
        if (!oneAtATime) return;
        // Adds 1 because this submission is not finished yet; the parallel form prints after the
        // increment, so the numbering is the same in both.
        err << "[" << (finished + 1) << "/" << total << "] " << shown(i) << " ... ";
        err.flush();
      },
      [&](int i, const TSubmissionGrade &g) {
        // Stored by index, so the order in which workers finish does not matter. An index never
        // reported keeps graded false, and its grade is only a default one.
        grades[i] = g;
        graded[i] = true;
        ++finished;
        if (!oneAtATime) err << "[" << finished << "/" << total << "] " << shown(i) << " ... ";
        err << verdictText(g) << " (" << reportSeconds(g.Ms) << " s)" << Qt::endl;
      });
  return complete;
}

QString tally(const QList<TSubmissionGrade> &grades, const QList<bool> &graded) {
  // Indexed by the numeric value of TVerdict, so the enum's values must stay within 0 to 3; a
  // fifth verdict needs a larger array and its own place in the text.
  int counts[4] = {0, 0, 0, 0}, n = 0;
  for (int i = 0; i < grades.size(); ++i)
    if (graded.at(i)) {
      // Only graded entries count. After an interruption the default grades of the rest would
      // otherwise be added to some verdict.
      ++counts[int(grades.at(i).Verdict)];
      ++n;
    }
  return QStringLiteral("%1 graded: %2 equal, %3 different, %4 not comparable, %5 failing")
      .arg(n)
      .arg(counts[int(TVerdict::Equal)])
      .arg(counts[int(TVerdict::Different)])
      .arg(counts[int(TVerdict::NotComparable)])
      .arg(counts[int(TVerdict::Fails)]);
}

// Declared ahead because gradeCommand hands over to it before its definition.
int gradeManifest(const CliArgs &args, const QString &manifestPath, const TGradingOptions &options, int jobs,
                  const QString &format);

// Grades a folder, or passes a manifest on to gradeManifest. The report goes to stdout, and
// progress, skipped files and totals to stderr, so redirected output holds the report alone.
int gradeCommand(const CliArgs &args) {
  // Comes first, so a child process started by grade reaches its own routine without meeting the
  // checks on positionals and options.
  if (args.has(QStringLiteral("worker"))) return runGradeWorker();
  const bool stored = args.has(QStringLiteral("stored"));
  const QString format = args.option(QStringLiteral("format"), QStringLiteral("csv"));
  TGradingOptions options;
  if (int rc = gradingOptions(args, options)) return rc;
  int jobs = 1;
  if (int rc = jobsOption(args, jobs)) return rc;
  // The manifest form is told by two positionals and a .json suffix in any letter case. --stored
  // must be absent, since "PROJECT FOLDER" also makes two and the folder's name could end in
  // .json.
  if (!stored && args.Positional.size() == 2 && lowerAscii(QFileInfo(args.Positional.at(1)).suffix()) == QLatin1String("json"))
    return gradeManifest(args, args.Positional.at(1), options, jobs, format);
  if (args.Positional.size() != (stored ? 2 : 3)) return args.usage();
  const QString folder = args.Positional.last();
  if (!QFileInfo(folder).isDir()) return usageError(QStringLiteral("Folder not found: %1").arg(folder));

  // The canonical path has links and relative parts resolved, so listSubmissions gets one definite
  // path for the reference, which may lie in the graded folder itself. It is empty with --stored.
  const QString referencePath = stored ? QString() : QFileInfo(args.Positional.at(1)).canonicalFilePath();
  QList<TSubmissionFile> files;
  QList<TSkippedFile> skipped;
  QString why;
  if (!listSubmissions(folder, referencePath, files, skipped, why)) return usageError(why);
  QTextStream &err = cliErr();
  for (const TSkippedFile &s : skipped) err << "skipped: " << s.Name << " (" << s.Reason << ")" << Qt::endl;
  // Checked after the skipped files are printed, so their reasons are visible when nothing is left
  // to grade, and before the project is opened.
  if (files.isEmpty()) return usageError(QStringLiteral("No .raq or .sql file in %1").arg(folder));

  TGradingSession session;
  if (int rc = openSession(args.Positional.at(0), session)) return rc;
  TGradedQuery reference;
  if (int rc = loadReference(stored ? args.option(QStringLiteral("stored")) : QString(), stored ? QString() : args.Positional.at(1),
                             reference))
    return rc;

  TInterruptOnSigint guard;
  clearInterrupt();
  TQueryRun referenceRun;
  // Run here to stop early on a failing reference and not once per submission. The rows are not
  // passed on: the batch below carries the query itself.
  if (int rc = runReference(session, reference, options.LimitMs, referenceRun)) return rc;
  const TCompareMode mode = compareModeFor(reference.Kind);
  if (options.Generated > 0) err << "Generated databases: " << options.Generated << ", seed " << options.Seed << Qt::endl;

  // The files are read here, so a child never opens a student's file.
  QList<TGradedQuery> submissions;
  // Maps a position in the batch to its position in files. With three files and the second
  // unreadable it holds 0 and 2, so batch result 1 belongs to grades[2].
  QList<int> readable;
  QList<TSubmissionGrade> grades(files.size());
  QList<bool> graded(files.size(), false);
  for (int i = 0; i < files.size(); ++i) {
    TGradedQuery q{files.at(i).Name, files.at(i).Kind, QString()};
    // Only readable texts enter the batch. The others get their grade now and are marked as
    // graded, so they appear in the report even if the batch is interrupted.
    if (readSubmissionFile(files.at(i).Path, q.Text, why)) {
      readable << i;
      submissions << q;
    } else {
      grades[i] = unreadableGrade(q.Name, q.Kind, mode, why);
      graded[i] = true;
    }
  }
  // What cannot be read fails at once, before the batch.
  int unreadable = 0;
  // These lines take the first numbers, and their count goes to gradeBatch as `before`, so the
  // numbering runs on to files.size() without a gap.
  for (int i = 0; i < files.size(); ++i)
    if (graded.at(i))
      err << "[" << ++unreadable << "/" << files.size() << "] " << escapedText(grades.at(i).Name) << " ... fails (0.000 s)"
          << Qt::endl;
  TGradingBatch batch{CurrentProject.Path, reference, options, jobs};
  QList<TSubmissionGrade> run;
  QList<bool> done;
  const bool complete = gradeBatch(batch, submissions, run, done, QString(), unreadable, int(files.size()));
  // Puts the batch results back at their files' positions. Entries the workers did not reach stay
  // marked as not graded.
  for (int k = 0; k < readable.size(); ++k) {
    grades[readable.at(k)] = run.at(k);
    graded[readable.at(k)] = done.at(k);
  }

  // Keeps the order in which the files were listed, whatever order they finished in, and leaves
  // out what was not graded.
  QList<TSubmissionGrade> report;
  for (int i = 0; i < grades.size(); ++i)
    if (graded.at(i)) report << grades.at(i);
  QTextStream &out = cliOut();
  if (format == QLatin1String("json")) {
    QJsonArray list, skippedList;
    for (const TSubmissionGrade &g : report) {
      QJsonObject o = jsonGrade(g);
      // The counts are added for the folder report only; compare prints jsonGrade without them.
      o.insert(QStringLiteral("missingCount"), g.Comparison.Missing.size());
      o.insert(QStringLiteral("extraCount"), g.Comparison.Extra.size());
      list.append(o);
    }
    for (const TSkippedFile &s : skipped)
      skippedList.append(QJsonObject{{QStringLiteral("name"), s.Name}, {QStringLiteral("reason"), s.Reason}});
    out << QJsonDocument(QJsonObject{{QStringLiteral("reference"), reference.Name},
                                     {QStringLiteral("referenceKind"), queryKindName(reference.Kind)},
                                     {QStringLiteral("comparison"), compareModeName(mode)},
                                     {QStringLiteral("timeout"), double(options.LimitMs) / 1000.0},
                                     {QStringLiteral("generated"), options.Generated},
                                     {QStringLiteral("seed"), QString::number(options.Seed)},
                                     {QStringLiteral("submissions"), list},
                                     {QStringLiteral("skipped"), skippedList}})
               .toJson(QJsonDocument::Indented);
  } else {
    out << csvHeader();
    for (const TSubmissionGrade &g : report) out << csvRow(g);
  }
  // Sent out before the reports folder is written, so a failure there does not cost the caller the
  // main report.
  out.flush();
  // Also done after an interruption, for the submissions that were graded.
  if (args.has(QStringLiteral("reports")))
    if (int rc = writeReports(args.option(QStringLiteral("reports")), reference, report)) return rc;
  err << tally(grades, graded);
  if (!skipped.isEmpty()) err << ", " << skipped.size() << " skipped";
  err << Qt::endl;
  // Tested before the verdicts, so a stopped batch fails even when all that was graded is equal.
  if (!complete) {
    err << "Interrupted: " << report.size() << " of " << files.size() << " submissions graded" << Qt::endl;
    return ExitFailed;
  }
  // One verdict other than equal is enough for ExitFailed; the report above is complete all the
  // same.
  for (const TSubmissionGrade &g : report)
    if (g.Verdict != TVerdict::Equal) return ExitFailed;
  return ExitOk;
}

// --- An assignment: several exercises, one folder per student.
//   {"exercises": {"NAME": "reference.raq" | {"stored": "QUERY"}, ...},
//    "submissions": "FOLDER"}
// Paths are relative to the manifest. A student's file for an exercise is
// NAME.raq or NAME.sql (any letter case).
int gradeManifest(const CliArgs &args, const QString &manifestPath, const TGradingOptions &options, int jobs,
                  const QString &format) {
  QString text;
  if (int rc = readTextFile(manifestPath, text)) return rc;
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
  // A document that failed to parse or is not an object gives an empty object here, and a missing
  // or mistyped "exercises" does the same one line down, so the single test below catches all
  // these cases.
  const QJsonObject manifest = doc.object();
  const QJsonObject exercises = manifest.value(QStringLiteral("exercises")).toObject();
  if (parseError.error != QJsonParseError::NoError || exercises.isEmpty() || !manifest.value(QStringLiteral("submissions")).isString())
    return usageError(QStringLiteral("%1 is no assignment: it needs \"exercises\" (name -> reference file or {\"stored\": name}) "
                                     "and \"submissions\" (a folder)").arg(manifestPath));
  // The folder is taken from the manifest's own place, not the working directory. QDir::filePath
  // returns an absolute path unchanged, so those work too.
  const QDir base = QFileInfo(manifestPath).absoluteDir();
  const QString folder = base.filePath(manifest.value(QStringLiteral("submissions")).toString());
  if (!QFileInfo(folder).isDir()) return usageError(QStringLiteral("Folder not found: %1").arg(folder));

  TGradingSession session;
  if (int rc = openSession(args.Positional.at(0), session)) return rc;
  // Set up before the references run, since they can already take up to the time limit each.
  TInterruptOnSigint guard;
  clearInterrupt();
  // QJsonObject returns its keys sorted, so the columns follow that order and not the manifest's.
  // The index e means the same exercise in names, references and the grid.
  QStringList names = exercises.keys();
  QList<TGradedQuery> references;
  for (const QString &name : names) {
    const QJsonValue v = exercises.value(name);
    TGradedQuery reference;
    int rc = ExitOk;
    // A string is a reference file, an object needs a "stored" string, and anything else is
    // refused by name.
    if (v.isObject() && v.toObject().value(QStringLiteral("stored")).isString())
      rc = loadReference(v.toObject().value(QStringLiteral("stored")).toString(), QString(), reference);
    else if (v.isString())
      rc = loadReference(QString(), base.filePath(v.toString()), reference);
    else
      return usageError(QStringLiteral("The exercise \"%1\" names no reference").arg(name));
    if (rc) return rc;
    TQueryRun run;
    // All references are run before any student's file is read, so one broken reference stops the
    // assignment before any grading starts.
    if (int rc2 = runReference(session, reference, options.LimitMs, run)) return rc2;
    references << reference;
  }
  // Each direct subfolder is one student; loose files beside them are ignored. The order ignores
  // letter case and becomes the row order of the report.
  QStringList students = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
  // grid[student][exercise]
  QList<QList<TSubmissionGrade>> grid(students.size(), QList<TSubmissionGrade>(names.size()));
  // True once a file for the exercise was found. What is still false at the end is reported as
  // missing, and the grid's default grade for it must not be read.
  QList<QList<bool>> present(students.size(), QList<bool>(names.size(), false));
  bool complete = true;
  // One batch per exercise, because a batch has a single reference. An interruption ends the loop,
  // and the later exercises stay missing.
  for (int e = 0; e < names.size() && complete; ++e) {
    QList<TGradedQuery> submissions;
    // Gives the student's row for each entry of the batch, since students without a readable file
    // have no entry there.
    QList<int> owners;
    const TCompareMode mode = compareModeFor(references.at(e).Kind);
    for (int s = 0; s < students.size(); ++s) {
      QList<TSubmissionFile> files;
      QList<TSkippedFile> skipped;
      QString why;
      // A student's folder that cannot be listed is passed over, which leaves the exercise missing
      // for that student and the others unaffected.
      if (!listSubmissions(QDir(folder).filePath(students.at(s)), QString(), files, skipped, why)) continue;
      for (const TSubmissionFile &f : files) {
        // Compares the name up to its last dot, ignoring ASCII case: "Join1.SQL" fits the exercise
        // "join1", while "join1.old.sql" has the base name "join1.old" and does not.
        if (!sameTextAscii(QFileInfo(f.Name).completeBaseName(), names.at(e))) continue;
        TGradedQuery q{f.Name, f.Kind, QString()};
        present[s][e] = true;
        if (readSubmissionFile(f.Path, q.Text, why)) {
          submissions << q;
          owners << s;
        } else {
          grid[s][e] = unreadableGrade(q.Name, q.Kind, mode, why);
        }
        // The first match counts, readable or not. With both a .raq and a .sql file for the
        // exercise, the one listSubmissions puts first is taken.
        break;
      }
    }
    TGradingBatch batch{CurrentProject.Path, references.at(e), options, jobs};
    QList<TSubmissionGrade> run;
    QList<bool> done;
    // No `before` or `total` is passed, so the progress numbers restart with each exercise, and
    // the label tells which one a line belongs to.
    complete = gradeBatch(batch, submissions, run, done, names.at(e) + QStringLiteral(": "));
    for (int k = 0; k < owners.size(); ++k) {
      // An entry the interruption left ungraded is turned back to missing, so its default grade is
      // not printed as a verdict.
      if (done.at(k)) grid[owners.at(k)][e] = run.at(k);
      else present[owners.at(k)][e] = false;
    }
  }
  QTextStream &out = cliOut();
  // Gathered while the report is written, in either format. A missing exercise counts against it
  // just as a wrong answer does.
  bool allEqual = true;
  if (format == QLatin1String("json")) {
    QJsonArray list;
    for (int s = 0; s < students.size(); ++s) {
      QJsonObject row;
      for (int e = 0; e < names.size(); ++e) {
        if (!present[s][e]) {
          // Null keeps the key in the row, so each student has the same set of exercises and a
          // missing one differs from a failing one.
          row.insert(names.at(e), QJsonValue(QJsonValue::Null));
          allEqual = false;
          continue;
        }
        row.insert(names.at(e), jsonGrade(grid[s][e]));
        allEqual = allEqual && grid[s][e].Verdict == TVerdict::Equal;
      }
      list.append(QJsonObject{{QStringLiteral("student"), escapedText(students.at(s))}, {QStringLiteral("exercises"), row}});
    }
    out << QJsonDocument(QJsonObject{{QStringLiteral("exercises"), QJsonArray::fromStringList(names)},
                                     {QStringLiteral("seed"), QString::number(options.Seed)},
                                     {QStringLiteral("students"), list}})
               .toJson(QJsonDocument::Indented);
  } else {
    QStringList header{QStringLiteral("student")};
    for (const QString &n : names) header << csvField(n);
    out << header.join(QLatin1Char(',')) << "\r\n";
    for (int s = 0; s < students.size(); ++s) {
      QStringList cells{csvField(escapedText(students.at(s)))};
      for (int e = 0; e < names.size(); ++e) {
        const bool here = present[s][e];
        cells << (here ? csvField(verdictText(grid[s][e])) : QStringLiteral("missing"));
        // `here` is tested before the grid is read, so the default grade of a missing exercise is
        // never consulted.
        allEqual = allEqual && here && grid[s][e].Verdict == TVerdict::Equal;
      }
      out << cells.join(QLatin1Char(',')) << "\r\n";
    }
  }
  out.flush();
  // The table has been printed by now, with what was not graded shown as missing; the message and
  // status tell that it is partial.
  if (!complete) {
    cliErr() << "Interrupted" << Qt::endl;
    return ExitFailed;
  }
  return allEqual ? ExitOk : ExitFailed;
}
}  // namespace

// Declares both commands for the parser and the help. Each entry ties its options to the function
// that reads them, so an option added here has no effect until that function asks for it.
QList<CliCommand> gradeCommands() {
  // Shared by both commands, which read them through gradingOptions and loadReference. The
  // defaults in these texts are plain words and have to follow the constants at the top.
  const QList<CliOption> grading{
      valueOption(QStringLiteral("timeout"), QStringLiteral("S"),
                  QStringLiteral("stop a query after S seconds (default 10); the search and the generated databases have as long again")),
      valueOption(QStringLiteral("stored"), QStringLiteral("NAME"),
                  QStringLiteral("the reference is the query stored in the project under NAME")),
      numberOption(QStringLiteral("generated"), QStringLiteral("K"),
                   QStringLiteral("where the project's rows give equal results, compare on K generated databases too (default 5; 0: none)")),
      numberOption(QStringLiteral("seed"), QStringLiteral("N"),
                   QStringLiteral("the generated databases' seed (default: drawn, and printed), to repeat a run"))};
  const CliExitStatus gradeExits[] = {
      {ExitOk, QStringLiteral("every submission is equal to the reference")},
      {ExitFailed, QStringLiteral("some submission is not (the report is complete), the reference fails, or Ctrl+C stopped the batch")}};
  // The formats differ: compare offers table and json, grade csv and json, and gradeCommand names
  // csv itself as its fallback.
  return {
      {QStringLiteral("compare"), QStringLiteral("PROJECT.rap REFERENCE|--stored NAME SUBMISSION"),
       QStringLiteral("a submission against a reference query, with the smallest counterexample (\"smallest\" when "
                      "proven, else \"1-minimal\"; foreign keys kept) and what differs on it"),
       QList<CliOption>{formatOption({QStringLiteral("table"), QStringLiteral("json")})} + grading, compareCommand,
       {{ExitOk, QStringLiteral("the submission's rows equal the reference's")},
        {ExitFailed, QStringLiteral("they differ, are not comparable, or a query fails")}}},
      {QStringLiteral("grade"), QStringLiteral("PROJECT.rap REFERENCE|--stored NAME FOLDER | PROJECT.rap ASSIGNMENT.json"),
       QStringLiteral("every .raq and .sql file of a folder against a reference, each distinct text once, in a process "
                      "of its own: one report row each; or an assignment's table of students and exercises"),
       QList<CliOption>{formatOption({QStringLiteral("csv"), QStringLiteral("json")}),
                        numberOption(QStringLiteral("jobs"), QStringLiteral("N"),
                                     QStringLiteral("grade N submissions at a time (default: the number of cores)")),
                        valueOption(QStringLiteral("reports"), QStringLiteral("DIR"),
                                    QStringLiteral("write one readable report per submission into DIR")),
                        flagOption(QStringLiteral("worker"), QStringLiteral("internal: how grade runs its child processes"))} +
           grading,
       gradeCommand, {gradeExits[0], gradeExits[1]}},
  };
}
