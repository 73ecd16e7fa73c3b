#include "ExerciseCheck.h"

#include "project/Project.h"
#include "project/Settings.h"

#include <QFileInfo>

QString exerciseStateName(TExerciseState state) {
  switch (state) {
    case TExerciseState::Wrong: return QStringLiteral("wrong");
    case TExerciseState::Right: return QStringLiteral("right");
    case TExerciseState::NotTried: break;
  }
  return QStringLiteral("not tried");
}

TGradingOptions exerciseCheckOptions(qint64 limitMs) {
  TGradingOptions options;
  options.LimitMs = limitMs;
  options.Generated = 5;
  options.Seed = 1;
  // The verdict bar names the project's difference; the page beside it shows the same kind.
  options.KeepDifferenceKind = true;
  return options;
}

TQueryKind exerciseKind(const TExercise &exercise) {
  return exercise.Kind == QLatin1String("SQL") ? TQueryKind::Sql : TQueryKind::Algebra;
}

namespace {
QString rows(qsizetype n) { return n == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(n); }
}  // namespace

QString exerciseVerdictText(const TSubmissionGrade &grade) {
  switch (grade.Verdict) {
    case TVerdict::Equal: return QStringLiteral("Right");
    case TVerdict::Fails: return grade.Messages.join(QLatin1Char('\n'));
    case TVerdict::NotComparable:
      return QStringLiteral("Not yet: your query returns other columns (yours: %1; expected: %2)")
          .arg(grade.SubmissionColumns.join(QStringLiteral(", ")), grade.Comparison.Columns.join(QStringLiteral(", ")));
    case TVerdict::Different: break;
  }
  // The counts of the database that told them apart: the project's own, or a generated one.
  const qsizetype extra = grade.Comparison.Extra.size(), missing = grade.Comparison.Missing.size();
  QStringList parts;
  if (extra > 0) parts << QStringLiteral("returns %1 too many").arg(rows(extra));
  if (missing > 0) parts << QStringLiteral("misses %1").arg(rows(missing));
  QString text = QStringLiteral("Not yet: your query ") + parts.join(QStringLiteral(" and "));
  if (grade.OnGenerated) text += QStringLiteral(" on a database made from the project's schema");
  return text;
}

QString stoppedCheckVerdict() {
  return QStringLiteral("Stopped: the check ended before it could tell whether your query is right");
}

namespace {
TExerciseCheck stoppedCheck() {
  TExerciseCheck out;
  out.Stopped = true;
  out.Verdict = stoppedCheckVerdict();
  out.Grade.Verdict = TVerdict::Fails;
  out.Grade.Reason = TFailReason::Interrupted;
  return out;
}
}  // namespace

TExerciseCheck checkExercise(TGradingSession &session, const TExercise &exercise, const QString &answer,
                             const TGradingOptions &options) {
  // A Stop of an earlier run is no Stop of this check.
  clearInterrupt();
  TExerciseCheck out;
  const TQueryKind kind = exerciseKind(exercise);
  const TQueryRun reference = session.run({exercise.Name, kind, exercise.Reference}, options.LimitMs);
  // The answer's own compile forgets a Stop made between the two runs: it is seen here.
  if (reference.Reason == TFailReason::Interrupted || interruptRequested()) return stoppedCheck();
  if (!reference.Ok) {
    out.ReferenceFails = true;
    // Only that it fails: its message could quote the reference.
    out.Verdict = reference.Reason == TFailReason::TimeLimit
                      ? reference.Messages.join(QLatin1Char('\n'))
                      : QStringLiteral("The exercise's reference query does not run on this project; ask your teacher");
    out.Grade.Verdict = TVerdict::Fails;
    out.Grade.Reason = reference.Reason;
    return out;
  }
  if (answer.trimmed().isEmpty()) {
    out.Verdict = QStringLiteral("Not yet: write your query first");
    out.Grade.Verdict = TVerdict::Fails;
    out.Grade.Reason = TFailReason::Compile;
    return out;
  }
  out.Grade = gradeSubmission(session, reference, compareModeFor(kind), {exercise.Name, kind, answer}, options);
  if (out.Grade.Reason == TFailReason::Interrupted) return stoppedCheck();
  if (interruptRequested()) {
    // Equal on the project's rows with the generated databases cut short, or
    // failing because it was stopped: nothing is known. A difference found
    // is known whatever the search for a smaller one did.
    if (out.Grade.Verdict != TVerdict::Different && out.Grade.Verdict != TVerdict::NotComparable) return stoppedCheck();
  }
  out.Right = out.Grade.Verdict == TVerdict::Equal;
  out.Verdict = exerciseVerdictText(out.Grade);
  if (out.Grade.Verdict == TVerdict::Different && interruptRequested())
    out.Verdict += QStringLiteral("; the search for a smaller counterexample was stopped");
  return out;
}

namespace {
QString projectKey(const QString &projectPath) {
  const QFileInfo info(projectPath);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}
}  // namespace

// Each entry is "state<TAB>project<TAB>exercise": a project's path holds no
// tab on any desktop we run on, and the name comes last, so it may.
TExerciseState exerciseState(const QString &projectPath, const QString &exercise) {
  const QString project = projectKey(projectPath);
  for (const QString &entry : settingList(TSetting::ExerciseStates)) {
    const QStringList parts = entry.split(QLatin1Char('\t'));
    if (parts.size() < 3 || parts.at(1) != project) continue;
    if (parts.mid(2).join(QLatin1Char('\t')) != exercise) continue;
    if (parts.at(0) == QLatin1String("right")) return TExerciseState::Right;
    if (parts.at(0) == QLatin1String("wrong")) return TExerciseState::Wrong;
  }
  return TExerciseState::NotTried;
}

void storeExerciseState(const QString &projectPath, const QString &exercise, TExerciseState state) {
  const QString project = projectKey(projectPath);
  QStringList kept;
  for (const QString &entry : settingList(TSetting::ExerciseStates)) {
    const QStringList parts = entry.split(QLatin1Char('\t'));
    if (parts.size() >= 3 && parts.at(1) == project && parts.mid(2).join(QLatin1Char('\t')) == exercise) continue;
    kept << entry;
  }
  if (state != TExerciseState::NotTried)
    kept << QStringList{exerciseStateName(state), project, exercise}.join(QLatin1Char('\t'));
  storeSetting(TSetting::ExerciseStates, kept);
}

bool renameExercise(const QString &from, const QString &to) {
  if (!renameProjectExercise(from, to)) return false;
  if (from == to) return true;
  const TExerciseState state = exerciseState(CurrentProject.Path, from);
  storeExerciseState(CurrentProject.Path, from, TExerciseState::NotTried);
  storeExerciseState(CurrentProject.Path, to, state);
  return true;
}

bool removeExercise(const QString &name) {
  if (!removeProjectExercise(name)) return false;
  // A new exercise of the same name starts untried.
  storeExerciseState(CurrentProject.Path, name, TExerciseState::NotTried);
  return true;
}
