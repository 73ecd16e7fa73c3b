/*
 * Grades a submission by running it through the session and comparing its rows with those of a
 * reference run that the caller has already made. Equal rows on the project lead on to generated
 * databases when the options ask for some, and the first one that separates the two queries turns
 * the verdict to different. A difference, wherever found, goes to the counterexample search on the
 * database that showed it.
 */
#include "Grading.h"
#include "TimeLimit.h"

#include <QElapsedTimer>

// The reference's kind alone decides, so an SQL submission against an algebraic reference is still
// compared as sets.
TCompareMode compareModeFor(TQueryKind referenceKind) {
  return referenceKind == TQueryKind::Algebra ? TCompareMode::Sets : TCompareMode::Multisets;
}

namespace {
TCounterexampleSearch searchFor(const TQueryRun &reference, const TQueryRun &run, TCompareMode mode,
                                const TGradingOptions &options) {
  TCounterexampleSearch search;
  search.ReferenceSql = reference.SQL;
  search.SubmissionSql = run.SQL;
  search.Tables = reference.Tables;
  // Makes a union in order: a reference reading T1, T2 and a submission reading T2, T3 give T1,
  // T2, T3.
  for (const QString &t : run.Tables)
    if (!search.Tables.contains(t)) search.Tables << t;
  search.SubmissionTables = run.Tables;
  search.Mode = mode;
  search.LimitMs = options.LimitMs;
  search.ReferenceRows = reference.Result;
  search.SubmissionRows = run.Result;
  search.KeepConstraints = options.KeepConstraints;
  search.TrySmallest = options.TrySmallest;
  search.KeepDifferenceKind = options.KeepDifferenceKind;
  return search;
}

// Both queries on one generated database; false when they agree, or when
// either fails there (a generated row may break what the project's rows
// never do, which says nothing of the submission).
// The reference's rows there are read once per session, for every submission.
bool differsOn(TGradingSession &session, quint64 seed, SqliteDatabase &db, const TCounterexampleSearch &search,
               TCompareRows &reference, TCompareRows &submission) {
  // Set before either statement runs and reset on the failing path too, because the session keeps
  // this database for later submissions.
  db.setPragmaRefusal(onlyQueryMessage());
  try {
    if (const TCompareRows *kept = session.keptGeneratedRows(seed, search.ReferenceSql)) {
      reference = *kept;
    } else {
      reference = readCompareRows(db, search.ReferenceSql);
      // Kept before the submission runs, so a submission that fails below still leaves the
      // reference's rows for the next one.
      session.keepGeneratedRows(seed, search.ReferenceSql, reference);
    }
    submission = readCompareRows(db, search.SubmissionSql);
  } catch (const ZelqaError &) {
    db.setPragmaRefusal(QString());
    return false;
  }
  db.setPragmaRefusal(QString());
  // Rows that are not comparable count as no difference, which leaves the project's verdict
  // standing.
  return compareResults(reference, submission, search.Mode).Verdict == TVerdict::Different;
}
}  // namespace

TSubmissionGrade gradeSubmission(TGradingSession &session, const TQueryRun &reference, TCompareMode mode,
                                 const TGradedQuery &submission, qint64 limitMs) {
  TGradingOptions options;
  options.LimitMs = limitMs;
  return gradeSubmission(session, reference, mode, submission, options);
}

TSubmissionGrade gradeSubmission(TGradingSession &session, const TQueryRun &reference, TCompareMode mode,
                                 const TGradedQuery &submission, const TGradingOptions &options) {
  QElapsedTimer clock;
  clock.start();
  TSubmissionGrade grade;
  grade.Name = submission.Name;
  grade.Kind = submission.Kind;
  grade.Mode = mode;
  const TQueryRun run = session.run(submission, options.LimitMs);
  if (!run.Ok) {
    grade.Verdict = TVerdict::Fails;
    grade.Reason = run.Reason;
    grade.Messages = run.Messages;
    grade.Ms = clock.elapsed();
    return grade;
  }
  grade.SubmissionColumns = run.Result.Columns;
  grade.Comparison = compareResults(reference.Result, run.Result, mode);
  grade.Verdict = grade.Comparison.Verdict;
  if (grade.Verdict == TVerdict::NotComparable) grade.Messages << grade.Comparison.Reason;
  TCounterexampleSearch search = searchFor(reference, run, mode, options);
  search.ReferenceRuns = &session.referenceRuns();
  search.Copies = &session.searchCopies();
  if (grade.Verdict == TVerdict::Equal && options.Generated > 0) {
    // The project's rows cannot tell them apart: try databases they were not written for.
    TSubmissionHeapLimit heap;
    // One clock for the whole loop: with a limit of 10 seconds the generated databases share those
    // 10 seconds. It starts after the submission's own run, so that run takes nothing from it.
    TTimeLimit limit(options.LimitMs);
    for (int i = 0; i < options.Generated && !limit.expired() && !interruptRequested(); ++i) {
      const quint64 seed = options.Seed + quint64(i);
      SqliteDatabase *db = nullptr;
      try {
        db = &session.generatedDatabase(seed);
      } catch (const ZelqaError &) {
        break;  // a schema that cannot be generated: the project's verdict stands
      }
      limit.watch(*db);
      TCompareRows r, s;
      const bool differ = differsOn(session, seed, *db, search, r, s);
      // Unwatched before the search below, which uses the same database under its own LimitMs.
      limit.unwatch(*db);
      if (!differ) continue;
      grade.Verdict = TVerdict::Different;
      grade.OnGenerated = true;
      grade.GeneratedSeed = seed;
      grade.Comparison = compareResults(r, s, mode);
      // searchFor filled in the project's rows; the search on this database must start from the
      // rows read here.
      search.ReferenceRows = r;
      search.SubmissionRows = s;
      grade.Searched = true;
      grade.Counterexample = findCounterexample(*db, search);
      break;
    }
  } else if (grade.Verdict == TVerdict::Different) {
    grade.Searched = true;
    grade.Counterexample = findCounterexample(session.connection(), search);
  }
  grade.Ms = clock.elapsed();
  return grade;
}

QString verdictText(const TSubmissionGrade &grade) {
  if (grade.OnGenerated)
    return QStringLiteral("%1 (on a generated database, seed %2)").arg(verdictName(grade.Verdict)).arg(grade.GeneratedSeed);
  return verdictName(grade.Verdict);
}
