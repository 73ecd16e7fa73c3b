/*
 * Hands the completion function a query as a list of lines with the caret after the last
 * character, and compares the words it returns. The fixture opens a project of four tables and one
 * view, so the attributes on offer can come from a table, a view or a variable of an earlier line.
 * In the expected lists the query's variables come before the attributes.
 */
#include "WorkspaceFixture.h"
#include "workspace/AlgebraCompletion.h"

namespace {

class AlgebraCompletionTest : public ProjectTest {
 protected:
  void SetUp() override {
    // StudentId is shared by Student and Enrollment, and CourseId by Enrollment and Course, which
    // the join and division cases rely on. The view renames its column to Who, so its case cannot
    // pass on Student's own attribute names.
    openProject(QStringLiteral("CREATE TABLE Student (StudentId INTEGER, StudentName TEXT, City TEXT);"
                               "CREATE TABLE Department (DeptId INTEGER, DeptName TEXT);"
                               "CREATE TABLE Enrollment (StudentId INTEGER, CourseId TEXT, Grade REAL);"
                               "CREATE TABLE Course (CourseId TEXT, Title TEXT);"
                               "CREATE VIEW Names AS SELECT StudentName AS Who FROM Student;"));
  }
};

// The caret stands at the end of the last line, where the student is typing.
TEST_F(AlgebraCompletionTest, VariablesAndTheAttributesOfTheRelationBeingWritten) {
  // Words holds the exact answer. In the join case Student gives StudentId, StudentName and City,
  // and Enrollment adds only CourseId and Grade, because its StudentId is already listed.
  const struct {
    const char *Name;
    QStringList Lines;
    QStringList Words;
  } cases[] = {
      {"a table's attributes after it", {"r<-Project(Student,"}, {"r", "StudentId", "StudentName", "City"}},
      {"in the operand itself, only variables", {"S<-Restrict(Student,City='Lyon')", "r<-Project(Stu"}, {"S", "r"}},
      {"a variable resolves to its expression", {"S<-Restrict(Student,City='Lyon')", "r<-Project(S,"},
       {"S", "r", "StudentId", "StudentName", "City"}},
      {"both operands of a join, each name once", {"r<-Join(Student:S,Enrollment:E,S.StudentId=E."},
       {"r", "StudentId", "StudentName", "City", "CourseId", "Grade"}},
      {"the second operand of a join is still an operand", {"r<-Join(Student,Enr"}, {"r"}},
      {"inside an SQL function of a condition", {"r<-Restrict(Project(Student,StudentName,City:Town),upper("},
       {"r", "StudentName", "Town"}},
      {"renamed attributes", {"X<-Rename(Student,City:Town)", "r<-Restrict(X,"}, {"X", "r", "StudentId", "StudentName", "Town"}},
      {"an aggregate's groups and result", {"X<-Agregat(Enrollment,CourseId,avg,Grade:Average)", "r<-Restrict(X,"},
       {"X", "r", "CourseId", "Average"}},
      {"a division keeps what the divisor lacks",
       {"r<-Restrict(Division(Project(Enrollment,StudentId,CourseId),Project(Course,CourseId)),"}, {"r", "StudentId"}},
      {"a view", {"r<-Restrict(Names:N,"}, {"r", "Who"}},
      {"a variable defined by itself ends", {"X<-Restrict(X,a=1)", "r<-Project(X,"}, {"X", "r"}},
      {"after the call is closed nothing is at hand", {"r<-Project(Student,City)"}, {"r"}},
      {"a comma inside quotes is no parameter", {"r<-Restrict(Student,City='a,b' && "},
       {"r", "StudentId", "StudentName", "City"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    // The line index counts from 0 and the caret column is the length of the line, one past its
    // last character.
    const int last = int(c.Lines.size()) - 1;
    // Comparing whole lists also fails on a repeated word, a missing one or another order.
    EXPECT_EQ(algebraCompletionWords(c.Lines, last, int(c.Lines.at(last).size())), c.Words);
  }
}

}  // namespace
