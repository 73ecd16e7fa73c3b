#pragma once
// Checking a student's answer to an exercise: the grading engine's compare
// of the answer with the exercise's reference, on the project's rows and on
// generated databases, and the verdict in the student's words ("Right",
// "Not yet: your query misses 2 rows"). The reference's text stays here: what
// the student is shown is the verdict, the counterexample's rows and the two
// results on them, never the reference's text or SQL.
//
// The check blocks until done; requestInterrupt() (the window's Stop) ends
// it early, as every grading run. A check stopped before it could tell says
// so; one stopped while it looked for a smaller counterexample keeps its
// verdict and the smallest counterexample found so far.

#include "Grading.h"
#include "project/Exercises.h"

#include <QStringList>

enum class TExerciseState { NotTried, Wrong, Right };
// "not tried", "wrong", "right".
QString exerciseStateName(TExerciseState state);

struct TExerciseCheck {
  bool Right = false;
  // The reference could not run: the exercise is broken, not the answer.
  bool ReferenceFails = false;
  // Stopped (requestInterrupt) before the verdict was known: neither right
  // nor wrong, and nothing to keep of it.
  bool Stopped = false;
  QString Verdict;  // "Right", "Not yet: ...", or the answer's own message
  TSubmissionGrade Grade;
  // Whether there is a counterexample to show.
  bool hasCounterexample() const { return !Right && Grade.Searched && Grade.Counterexample.Found; }
};

// The options a check in the window uses: a limit of `limitMs` for the
// answer's run and as long again for the search, and a few generated
// databases from a fixed seed, so the same answer always gets the same verdict.
TGradingOptions exerciseCheckOptions(qint64 limitMs = 10000);

// The kind of the answer's tab: the reference's kind.
TQueryKind exerciseKind(const TExercise &exercise);

// `session` is connected on the open project.
TExerciseCheck checkExercise(TGradingSession &session, const TExercise &exercise, const QString &answer,
                             const TGradingOptions &options);

// The verdict of a check stopped before it could tell.
QString stoppedCheckVerdict();

// "Not yet: your query returns 3 rows too many", "... misses 2 rows",
// "... returns other columns (yours: StudentId; expected: StudentName)".
QString exerciseVerdictText(const TSubmissionGrade &grade);

// The user's last verdict on each exercise, per project file, kept in the
// user's settings (never in the project file, which a whole class shares).
TExerciseState exerciseState(const QString &projectPath, const QString &exercise);
void storeExerciseState(const QString &projectPath, const QString &exercise, TExerciseState state);

// The state goes with its exercise: renamed with it (replacing any state
// the new name had) and dropped when it is removed. Each renames or removes
// the exercise of the open project first, and returns what that returned.
bool renameExercise(const QString &from, const QString &to);
bool removeExercise(const QString &name);
