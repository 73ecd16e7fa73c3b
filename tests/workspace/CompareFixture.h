#pragma once
// A small teaching project for grading tests, and the means to check a
// counterexample on its own: rebuild a project holding exactly its rows
// (or its rows but one) and grade again.

#include "WorkspaceFixture.h"
#include "workspace/Grading.h"
#include "project/ProjectFile.h"

#include <QStringList>

inline const char *gradingSchema() {
  return "CREATE TABLE Dept(DeptId INTEGER PRIMARY KEY, DeptName TEXT);"
         "CREATE TABLE Student(StudentId INTEGER PRIMARY KEY, StudentName TEXT, DeptId INTEGER);"
         "CREATE TABLE Course(CourseId TEXT PRIMARY KEY, DeptId INTEGER, Credits INTEGER);"
         // Without a rowid, so rows are told apart by their key.
         "CREATE TABLE Enrollment(StudentId INTEGER, CourseId TEXT, Grade REAL, PRIMARY KEY(StudentId, CourseId)) WITHOUT ROWID;"
         "CREATE VIEW StudentDept AS SELECT s.StudentName, d.DeptName FROM Student s JOIN Dept d ON d.DeptId = s.DeptId;";
}

inline const char *gradingRows() {
  return "INSERT INTO Dept VALUES (1,'Computing'),(2,'Maths'),(3,'Physics');"
         "INSERT INTO Student VALUES (1,'Ann',1),(2,'Bob',1),(3,'Cem',2),(4,'Dia',2),(5,'Eva',3),(6,'Fred',NULL),(7,'Gus',1);"
         "INSERT INTO Course VALUES ('C1',1,6),('C2',1,5),('M1',2,6),('M2',2,4),('P1',3,5);"
         "INSERT INTO Enrollment VALUES (1,'C1',15),(1,'C2',12),(1,'M1',9),(2,'C1',11),(2,'M1',14),"
         "(3,'M1',16),(3,'M2',13),(4,'M1',10),(4,'C1',8),(5,'P1',12),(5,'M2',7),(7,'C1',10),(7,'C2',14);";
}

inline QString sqlLiteral(const QVariant &v) {
  if (!v.isValid() || v.isNull()) return QStringLiteral("NULL");
  if (v.typeId() == QMetaType::LongLong) return QString::number(v.toLongLong());
  if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'g', 17);
  QString t = v.toString();
  t.replace(QLatin1String("'"), QLatin1String("''"));
  return QLatin1Char('\'') + t + QLatin1Char('\'');
}

// INSERTs of the counterexample's rows, leaving out row `skip` (counted over all tables; -1 keeps all).
inline QString counterexampleRows(const TCounterexample &cx, int skip) {
  QString sql;
  int n = 0;
  for (const TCounterexampleTable &t : cx.Tables)
    for (const QVariantList &row : t.Rows) {
      if (n++ == skip) continue;
      QStringList values;
      for (const QVariant &v : row) values << sqlLiteral(v);
      sql += QStringLiteral("INSERT INTO %1(%2) VALUES(%3);").arg(t.Name, t.Columns.join(','), values.join(','));
    }
  return sql;
}

class GradingTest : public ProjectTest {
 protected:
  void SetUp() override { openGrading(QString::fromUtf8(gradingRows())); }

  void openGrading(const QString &rows, const QString &name = QStringLiteral("grading.rap")) {
    CloseProject();
    Path = makeProject(Dir, QString::fromUtf8(gradingSchema()) + rows, name);
    ASSERT_TRUE(OpenProject(Path));
    Session = std::make_unique<TGradingSession>();
    Session->connect();
  }

  // Grades `submission` against `reference` on the open project.
  TSubmissionGrade grade(const TGradedQuery &reference, const TGradedQuery &submission, qint64 limitMs = 10000) {
    const TQueryRun ref = Session->run(reference, limitMs);
    EXPECT_TRUE(ref.Ok) << ref.Messages.join('\n').toStdString();
    return gradeSubmission(*Session, ref, compareModeFor(reference.Kind), submission, limitMs);
  }

  std::unique_ptr<TGradingSession> Session;
};

inline TGradedQuery algebra(const char *text) { return TGradedQuery{QStringLiteral("q.raq"), TQueryKind::Algebra, QString::fromUtf8(text)}; }
inline TGradedQuery sql(const char *text) { return TGradedQuery{QStringLiteral("q.sql"), TQueryKind::Sql, QString::fromUtf8(text)}; }
