#include "Grading.h"

#include <QElapsedTimer>

TCompareMode compareModeFor(TQueryKind referenceKind) {
  return referenceKind == TQueryKind::Algebra ? TCompareMode::Sets : TCompareMode::Multisets;
}

TSubmissionGrade gradeSubmission(TGradingSession &session, const TQueryRun &reference, TCompareMode mode,
                                 const TGradedQuery &submission, qint64 limitMs) {
  QElapsedTimer clock;
  clock.start();
  TSubmissionGrade grade;
  grade.Name = submission.Name;
  grade.Mode = mode;
  const TQueryRun run = session.run(submission, limitMs);
  if (!run.Ok) {
    grade.Verdict = TVerdict::Fails;
    grade.Messages = run.Messages;
    grade.Ms = clock.elapsed();
    return grade;
  }
  grade.Comparison = compareResults(reference.Result, run.Result, mode);
  grade.Verdict = grade.Comparison.Verdict;
  if (grade.Verdict == TVerdict::NotComparable) grade.Messages << grade.Comparison.Reason;
  if (grade.Verdict == TVerdict::Different) {
    TCounterexampleSearch search;
    search.ReferenceSql = reference.SQL;
    search.SubmissionSql = run.SQL;
    search.Tables = reference.Tables;
    for (const QString &t : run.Tables)
      if (!search.Tables.contains(t)) search.Tables << t;
    search.Mode = mode;
    search.LimitMs = limitMs;
    search.ReferenceRows = reference.Result;
    search.SubmissionRows = run.Result;
    grade.Searched = true;
    grade.Counterexample = findCounterexample(session.connection(), search);
  }
  grade.Ms = clock.elapsed();
  return grade;
}
