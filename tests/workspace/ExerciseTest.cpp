// Exercises: stored in the project and read back, a project without them left
// byte for byte as it was, and the check's verdicts in the student's words.
#include "CompareFixture.h"
#include "workspace/ExerciseCheck.h"

#include "project/Settings.h"

#include "core/Hooks.h"
#include "project/Sqlite.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

namespace {
QByteArray fileBytes(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TExercise exercise(const char *name, const char *kind, const char *reference) {
  return {QString::fromUtf8(name), QStringLiteral("Give the names.\nExpected column: StudentName."),
          QString::fromUtf8(kind), QString::fromUtf8(reference)};
}
}  // namespace

class ExerciseTest : public GradingTest {};

TEST_F(ExerciseTest, RoundTripThroughTheProject) {
  EXPECT_TRUE(projectExercises().isEmpty());
  ASSERT_TRUE(storeProjectExercise(exercise("Computing", "ALGEBRA", "R<-Project(Restrict(Student,DeptId=1),StudentName)"), false));
  ASSERT_TRUE(storeProjectExercise(exercise("All names", "SQL", "SELECT StudentName FROM Student"), false));
  // A name taken is not replaced unless asked to.
  EXPECT_FALSE(storeProjectExercise(exercise("Computing", "SQL", "SELECT 1"), false));

  Session.reset();
  CloseProject();
  ASSERT_TRUE(OpenProject(Path));
  QList<TExercise> stored = projectExercises();
  ASSERT_EQ(stored.size(), 2);
  EXPECT_EQ(stored.at(0).Name, "All names");
  EXPECT_EQ(stored.at(1).Kind, "ALGEBRA");
  EXPECT_EQ(stored.at(1).Statement, "Give the names.\nExpected column: StudentName.");
  EXPECT_EQ(stored.at(1).Reference, "R<-Project(Restrict(Student,DeptId=1),StudentName)");
  // The program's own table is no table of the user's.
  for (const TTable &t : CurrentProject.Tables) EXPECT_NE(t.Name.toLower(), "zelqa_exercises");

  EXPECT_TRUE(renameProjectExercise("Computing", "Computing students"));
  EXPECT_FALSE(renameProjectExercise("Computing", "Other"));
  EXPECT_FALSE(renameProjectExercise("All names", "Computing students"));
  EXPECT_TRUE(removeProjectExercise("All names"));
  EXPECT_FALSE(removeProjectExercise("All names"));
  stored = projectExercises();
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored.at(0).Name, "Computing students");

  EXPECT_THROW(storeProjectExercise(exercise(" ", "SQL", "SELECT 1"), false), ZelqaError);
  EXPECT_THROW(storeProjectExercise(exercise("Empty", "SQL", "  "), false), ZelqaError);
}

TEST_F(ExerciseTest, AProjectWithoutExercisesIsLeftByteForByte) {
  Session.reset();
  CloseProject();
  const QByteArray before = fileBytes(Path);
  ASSERT_FALSE(before.isEmpty());
  ASSERT_TRUE(OpenProject(Path));
  EXPECT_TRUE(projectExercises().isEmpty());
  TExercise found;
  EXPECT_FALSE(findProjectExercise(QStringLiteral("any"), found));
  EXPECT_FALSE(removeProjectExercise(QStringLiteral("any")));
  EXPECT_FALSE(renameProjectExercise(QStringLiteral("any"), QStringLiteral("other")));
  CloseProject();
  EXPECT_EQ(fileBytes(Path), before);
}

TEST_F(ExerciseTest, VerdictsInTheStudentsWords) {
  const TExercise names = exercise("Computing", "ALGEBRA", "R<-Project(Restrict(Student,DeptId=1),StudentName)");
  struct Case {
    const char *answer;
    const char *verdict;
    bool counterexample;
  };
  const Case cases[] = {
      {"R<-Project(Restrict(Student,DeptId<>2),StudentName)", "Not yet: your query returns 1 row too many", true},
      {"R<-Project(Restrict(Student,DeptId=1 and StudentId<7),StudentName)", "Not yet: your query misses 1 row", true},
      {"R<-Project(Restrict(Student,DeptId=2),StudentName)", "Not yet: your query returns 2 rows too many and misses 3 rows", true},
      {"R<-Project(Restrict(Student,DeptId=1),StudentId)",
       "Not yet: your query returns other columns (yours: StudentId; expected: StudentName)", false},
      {"  ", "Not yet: write your query first", false},
  };
  for (const Case &c : cases) {
    const TExerciseCheck check = checkExercise(*Session, names, QString::fromUtf8(c.answer), exerciseCheckOptions());
    EXPECT_FALSE(check.Right) << c.answer;
    EXPECT_EQ(check.Verdict, QString::fromUtf8(c.verdict)) << c.answer;
    EXPECT_EQ(check.hasCounterexample(), c.counterexample) << c.answer;
    if (check.hasCounterexample()) {
      EXPECT_FALSE(check.Grade.Counterexample.Difference.Verdict == TVerdict::Equal);
      EXPECT_GT(check.Grade.Counterexample.rowCount(), 0);
    }
  }
  // Right, also written another way.
  const TExerciseCheck right = checkExercise(
      *Session, names, QStringLiteral("C<-Restrict(Student,DeptId=1)\nR<-Project(C,StudentName)"), exerciseCheckOptions());
  EXPECT_TRUE(right.Right);
  EXPECT_EQ(right.Verdict, "Right");

  // A failing answer: its own message, as the tab shows it.
  const TExerciseCheck fails = checkExercise(*Session, names, QStringLiteral("R<-Project(Nobody,StudentName)"), exerciseCheckOptions());
  EXPECT_FALSE(fails.Right);
  EXPECT_EQ(fails.Grade.Verdict, TVerdict::Fails);
  EXPECT_TRUE(fails.Verdict.startsWith("Row 1: ")) << fails.Verdict.toStdString();

  // An answer written for the project's rows alone is caught on a generated database.
  const TExerciseCheck hardCoded = checkExercise(
      *Session, names, QStringLiteral("R<-Project(Restrict(Student,StudentId=1 or StudentId=2 or StudentId=7),StudentName)"),
      exerciseCheckOptions());
  EXPECT_FALSE(hardCoded.Right);
  EXPECT_TRUE(hardCoded.Grade.OnGenerated);
  EXPECT_TRUE(hardCoded.Verdict.endsWith(" on a database made from the project's schema")) << hardCoded.Verdict.toStdString();

  // A broken reference is the teacher's: its text is never repeated to the student.
  const TExerciseCheck broken = checkExercise(*Session, exercise("Broken", "SQL", "SELECT secretcolumn FROM Student"),
                                              QStringLiteral("SELECT 1"), exerciseCheckOptions());
  EXPECT_TRUE(broken.ReferenceFails);
  EXPECT_FALSE(broken.Verdict.contains("secretcolumn"));
}

TEST_F(ExerciseTest, AStoppedCheckHasNoVerdict) {
  // Far longer than the check's limit; the Stop comes first.
  const QString slow = QStringLiteral(
      "(SELECT count(*) FROM (WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 4000000000) "
      "SELECT x FROM n)) > 0");
  const QString names = QStringLiteral("SELECT StudentName FROM Student WHERE DeptId = 1");
  struct Case {
    const char *name;
    QString reference, answer;
  };
  const Case cases[] = {
      {"the reference", names + QStringLiteral(" AND ") + slow, names},
      {"the answer on the project's rows", names, names + QStringLiteral(" AND ") + slow},
      // Quick and right on the project's thirteen enrolments, slow on any other count.
      {"the answer on a generated database", names,
       names + QStringLiteral(" AND ((SELECT count(*) FROM Enrollment) = 13 OR ") + slow + QStringLiteral(")")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QElapsedTimer clock;
    clock.start();
    // The window's Stop, pressed while the check works.
    setProcessEventsHook([&] {
      if (clock.elapsed() > 200) requestInterrupt();
    });
    const TExercise e{QStringLiteral("Slow"), QStringLiteral("Give the names."), QStringLiteral("SQL"), c.reference};
    const TExerciseCheck check = checkExercise(*Session, e, c.answer, exerciseCheckOptions(5000));
    setProcessEventsHook({});
    EXPECT_TRUE(check.Stopped);
    EXPECT_FALSE(check.Right);
    EXPECT_FALSE(check.hasCounterexample());
    EXPECT_EQ(check.Verdict, stoppedCheckVerdict());
  }
  // Stopped while it looked for a smaller counterexample: the difference is
  // known, and the counterexample is the smallest found so far. The answer is
  // quick on the project's thirteen enrolments, slow on every smaller copy.
  QElapsedTimer clock;
  clock.start();
  setProcessEventsHook([&] {
    if (clock.elapsed() > 200) requestInterrupt();
  });
  const TExercise e{QStringLiteral("Names"), QStringLiteral("Give the names."), QStringLiteral("SQL"), names};
  const TExerciseCheck searching = checkExercise(
      *Session, e,
      QStringLiteral("SELECT StudentName FROM Student WHERE DeptId <> 1 OR ((SELECT count(*) FROM Enrollment) <> 13 AND ") +
          slow + QStringLiteral(")"),
      exerciseCheckOptions(5000));
  setProcessEventsHook({});
  EXPECT_FALSE(searching.Stopped);
  EXPECT_EQ(searching.Verdict,
            "Not yet: your query returns 3 rows too many and misses 3 rows; the search for a smaller counterexample was stopped");
  EXPECT_TRUE(searching.hasCounterexample());
  // The next check starts afresh.
  EXPECT_EQ(checkExercise(*Session, e, names, exerciseCheckOptions()).Verdict, "Right");
}

TEST_F(ExerciseTest, StatesAreKeptPerProjectInTheUsersSettings) {
  useSettingsFile(Dir.path("user.conf"));
  const QString other = Dir.path("other.rap");
  EXPECT_EQ(exerciseState(Path, "Computing"), TExerciseState::NotTried);
  storeExerciseState(Path, "Computing", TExerciseState::Wrong);
  storeExerciseState(Path, "Computing\twith a tab", TExerciseState::Right);
  storeExerciseState(Path, "Computing", TExerciseState::Right);
  EXPECT_EQ(exerciseState(Path, "Computing"), TExerciseState::Right);
  EXPECT_EQ(exerciseState(Path, "Computing\twith a tab"), TExerciseState::Right);
  EXPECT_EQ(exerciseState(other, "Computing"), TExerciseState::NotTried);
  EXPECT_EQ(settingList(TSetting::ExerciseStates).size(), 2);
  storeExerciseState(Path, "Computing", TExerciseState::NotTried);
  EXPECT_EQ(exerciseState(Path, "Computing"), TExerciseState::NotTried);
  useSettingsFile(QString());
}

TEST_F(ExerciseTest, TheStateGoesWithItsExercise) {
  useSettingsFile(Dir.path("user.conf"));
  ASSERT_TRUE(storeProjectExercise(exercise("A", "SQL", "SELECT StudentName FROM Student"), false));
  ASSERT_TRUE(storeProjectExercise(exercise("B", "SQL", "SELECT StudentName FROM Student"), false));
  storeExerciseState(Path, "A", TExerciseState::Right);
  storeExerciseState(Path, "B", TExerciseState::Wrong);
  // Left by an exercise of that name removed elsewhere (another copy of the project, a script).
  storeExerciseState(Path, "C", TExerciseState::Wrong);

  EXPECT_TRUE(renameExercise("A", "C"));
  EXPECT_EQ(exerciseState(Path, "C"), TExerciseState::Right);
  EXPECT_EQ(exerciseState(Path, "A"), TExerciseState::NotTried);
  // A name taken: neither the exercises nor their states move.
  EXPECT_FALSE(renameExercise("C", "B"));
  EXPECT_EQ(exerciseState(Path, "C"), TExerciseState::Right);
  EXPECT_EQ(exerciseState(Path, "B"), TExerciseState::Wrong);

  EXPECT_TRUE(removeExercise("C"));
  EXPECT_FALSE(removeExercise("C"));
  EXPECT_EQ(exerciseState(Path, "C"), TExerciseState::NotTried);
  EXPECT_EQ(exerciseState(Path, "B"), TExerciseState::Wrong);
  EXPECT_EQ(settingList(TSetting::ExerciseStates).size(), 1);
  useSettingsFile(QString());
}

// The sample project's exercises: each reference is right, and each one's
// typical wrong answer is told apart with a counterexample.
TEST(SampleExercises, ReferencesAreRightAndTypicalMistakesGetACounterexample) {
  ASSERT_TRUE(OpenProject(QStringLiteral(ZELQA_EXERCISES_RAP)));
  const QList<TExercise> exercises = projectExercises();
  ASSERT_GE(exercises.size(), 6);
  TGradingSession session;
  session.connect();
  bool division = false;
  for (const TExercise &e : exercises) {
    division = division || e.Reference.contains("Division(");
    const TExerciseCheck self = checkExercise(session, e, e.Reference, exerciseCheckOptions());
    EXPECT_TRUE(self.Right) << e.Name.toStdString() << ": " << self.Verdict.toStdString();
    QString stem = e.Name;
    stem.replace(' ', '-');
    QString wrong;
    const QString suffix = e.Kind == "SQL" ? QStringLiteral(".sql") : QStringLiteral(".raq");
    QFile f(QStringLiteral(ZELQA_SAMPLES_DIR "/exercises/wrong/") + stem + suffix);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    wrong = QString::fromUtf8(f.readAll());
    const TExerciseCheck check = checkExercise(session, e, wrong, exerciseCheckOptions());
    EXPECT_FALSE(check.Right) << e.Name.toStdString();
    EXPECT_TRUE(check.Verdict.startsWith("Not yet: ")) << e.Name.toStdString() << ": " << check.Verdict.toStdString();
    ASSERT_TRUE(check.hasCounterexample()) << e.Name.toStdString() << ": " << check.Verdict.toStdString();
    // The small database shows the fault the verdict names: a row too many
    // stays a row too many (the division's once shrank to an empty divisor,
    // where the join's answer lacks a row instead).
    const TComparison &told = check.Grade.Comparison, &shown = check.Grade.Counterexample.Difference;
    if (!told.Extra.isEmpty()) EXPECT_FALSE(shown.Extra.isEmpty()) << e.Name.toStdString();
    else EXPECT_FALSE(shown.Missing.isEmpty()) << e.Name.toStdString();
  }
  EXPECT_TRUE(division);
  CloseProject();
}
