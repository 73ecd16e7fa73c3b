#pragma once
// Grading one submission against a reference: run both on the whole project,
// compare their rows, and when they differ find the smallest counterexample.
// Where the project's rows cannot tell them apart, they are compared on a few
// generated databases of the same schema too, so that an answer written for
// the project's rows alone (WHERE Id = 'S1', HAVING count(*) = 6) is caught.
//
// This is the engine of the command line's compare and grade and of the
// desktop's exercise check: a caller holds a TGradingSession on the open
// project, runs the reference once (TGradingSession::run) and grades each
// submission with gradeSubmission(). Both block until done; another thread
// or a signal handler stops them early with requestInterrupt() (the
// submission then fails with Reason Interrupted, a search keeps the smallest
// counterexample found so far).

#include "Counterexample.h"
#include "GradedQuery.h"
#include "ResultCompare.h"

struct TGradingOptions {
  // Bounds the submission's run and, apart, the search for a counterexample
  // and the comparison on generated databases; <= 0 means no limit.
  qint64 LimitMs = 0;
  // How many generated databases to compare on when the project's rows give
  // equal results; 0: none.
  int Generated = 0;
  quint64 Seed = 0;  // the first generated database's; the i-th has Seed + i
  bool KeepConstraints = true;  // see TCounterexampleSearch
  bool TrySmallest = true;
  bool KeepDifferenceKind = false;
};

struct TSubmissionGrade {
  QString Name;
  TQueryKind Kind = TQueryKind::Algebra;
  TVerdict Verdict = TVerdict::Fails;
  TFailReason Reason = TFailReason::None;  // why it fails
  TCompareMode Mode = TCompareMode::Sets;
  // fails: the submission's messages ("Row N: ..." for algebra);
  // not comparable: why.
  QStringList Messages;
  QStringList SubmissionColumns;  // the submission's own columns, when it ran
  TComparison Comparison;  // on the project, or on the generated database that told them apart
  bool OnGenerated = false;  // the difference was found on a generated database
  quint64 GeneratedSeed = 0;  // ... made from this seed
  bool Searched = false;  // a counterexample was looked for (verdict different)
  TCounterexample Counterexample;
  qint64 Ms = 0;  // the submission's run, the comparison and the search
};

// As sets for an algebraic reference, as multisets for an SQL one.
TCompareMode compareModeFor(TQueryKind referenceKind);

// `reference` is the reference's run on the whole project (Ok).
TSubmissionGrade gradeSubmission(TGradingSession &session, const TQueryRun &reference, TCompareMode mode,
                                 const TGradedQuery &submission, const TGradingOptions &options);
// The same with only a time limit: no generated database.
TSubmissionGrade gradeSubmission(TGradingSession &session, const TQueryRun &reference, TCompareMode mode,
                                 const TGradedQuery &submission, qint64 limitMs);

// "different (on a generated database, seed N)" and the like: the verdict as a reader sees it.
QString verdictText(const TSubmissionGrade &grade);
