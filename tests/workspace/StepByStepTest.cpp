// Execute of step-by-step queries on a project file: each line is translated
// once for the whole query and its details, and the rows are those of SQL
// written by hand, also for tables whose names SQL must quote or that start
// like the program's own.

#include "WorkspaceFixture.h"
#include "workspace/AlgebraWorkspace.h"

#include <algorithm>

namespace {
const char *Schema = R"(
CREATE TABLE Member (Id INTEGER, Name TEXT, City TEXT, Age INTEGER);
INSERT INTO Member VALUES (1,'Ann','Paris',30),(2,'bob','lyon',45),(3,'Cid','Lyon',25),(4,'dan','PARIS',50);
CREATE TABLE "Order" (Id INTEGER, Item TEXT);
INSERT INTO "Order" VALUES (1,'pen'),(2,'ink'),(3,'cap');
CREATE TABLE "My Table" (Id INTEGER, Label TEXT);
INSERT INTO "My Table" VALUES (1,'one'),(3,'three');
CREATE TABLE Zelqa2024 (Id INTEGER, Year INTEGER);
INSERT INTO Zelqa2024 VALUES (1,2024),(2,2024);
)";

class StepByStepTest : public ProjectTest {
 protected:
  void SetUp() override {
    openProject(QLatin1String(Schema));
    ASSERT_TRUE(W.Connect(true));
  }
  QStringList sorted(QStringList rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  TFQueryAlgebra W;
};

TEST_F(StepByStepTest, ExecuteGivesTheRowsOfHandWrittenSql) {
  const struct {
    const char *Name;
    const char *Query;
    const char *Sql;
  } cases[] = {
      {"a variable used twice, once under an alias",
       "A<-Restrict(Member,City='LYON' OR Age>45)\nB<-Product(A:X,A)\nC<-Project(B,Name,Name_1)",
       "SELECT DISTINCT x.Name, y.Name FROM Member x, Member y WHERE lower(x.City)='lyon' AND lower(y.City)='lyon'"
       " OR lower(x.City)='lyon' AND y.Age>45 OR x.Age>45 AND lower(y.City)='lyon' OR x.Age>45 AND y.Age>45"},
      {"names SQL must quote", "O<-Restrict(Order,Item<>'INK')\nR<-Join(O,\"My Table\")",
       "SELECT * FROM \"Order\" NATURAL JOIN \"My Table\" WHERE Item<>'ink'"},
      {"a table named like the program's own", "Z<-Restrict(Zelqa2024,Id>1)\nY<-Project(Z,Year)",
       "SELECT DISTINCT Year FROM Zelqa2024 WHERE Id>1"},
      {"a semi-join of a variable with itself", "M<-Restrict(Member,Age<50)\nS<-SJoin(M,M)",
       "SELECT * FROM Member WHERE Age<50"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    W.setText(QString::fromUtf8(c.Query));
    W.Executer();
    EXPECT_TRUE(W.ErrorList.isEmpty()) << W.errorTexts().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(W.RQueryOpen);
    EXPECT_EQ(sorted(projectRows(Path, W.Query.SQL)), sorted(projectRows(Path, QString::fromUtf8(c.Sql))));
    // One details line per line, each from that line's own statement.
    const int lines = int(QString::fromUtf8(c.Query).count(QLatin1Char('\n'))) + 1;
    EXPECT_EQ(W.MDetail.size(), 2 + lines);
    ASSERT_EQ(W.RunPlan.size(), lines);
    EXPECT_EQ(W.RunPlan.last().SQL, W.Query.SQL);
  }
}

}  // namespace
