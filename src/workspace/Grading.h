#pragma once
// Grading one submission against a reference: run both on the whole project,
// compare their rows, and when they differ find the smallest counterexample.
// The command line's compare and grade commands print what this yields; the
// desktop tabs can show the same.

#include "Counterexample.h"
#include "GradedQuery.h"
#include "ResultCompare.h"

struct TSubmissionGrade {
  QString Name;
  TVerdict Verdict = TVerdict::Fails;
  TCompareMode Mode = TCompareMode::Sets;
  // fails: the submission's messages ("Row N: ..." for algebra);
  // not comparable: why.
  QStringList Messages;
  TComparison Comparison;
  bool Searched = false;  // a counterexample was looked for (verdict different)
  TCounterexample Counterexample;
  qint64 Ms = 0;  // the submission's run, the comparison and the search
};

// As sets for an algebraic reference, as multisets for an SQL one.
TCompareMode compareModeFor(TQueryKind referenceKind);

// `reference` is the reference's run on the whole project (Ok). `limitMs`
// bounds the submission's run and, apart, the search for a counterexample;
// <= 0 means no limit.
TSubmissionGrade gradeSubmission(TGradingSession &session, const TQueryRun &reference, TCompareMode mode,
                                 const TGradedQuery &submission, qint64 limitMs);
