// The rows of each step of a query, as the Data page shows them when a node
// of the tree or a details line is clicked: they must be the rows of the same
// sub-expression run alone as a query of its own, and the lines that Execute
// already ran must not run again.

#include "WorkspaceFixture.h"
#include "workspace/AlgebraWorkspace.h"

#include <algorithm>
#include <functional>

namespace {
const char *Schema = R"(
CREATE TABLE Suppliers (sno TEXT, sname TEXT, status INTEGER, city TEXT);
INSERT INTO Suppliers VALUES ('S1','Smith',20,'London'),('S2','Jones',10,'Paris'),('S3','Blake',30,'Paris'),
  ('S4','Clark',20,'London'),('S5','Adams',30,'Athens');
CREATE TABLE Parts (pno TEXT, pname TEXT, color TEXT, city TEXT);
INSERT INTO Parts VALUES ('P1','Nut','Red','London'),('P2','Bolt','Green','Paris'),('P3','Screw','Blue','Oslo');
CREATE TABLE Supplies (sno TEXT, pno TEXT, qty INTEGER);
INSERT INTO Supplies VALUES ('S1','P1',300),('S1','P2',200),('S1','P3',400),('S2','P1',300),('S3','P2',200),
  ('S4','P2',200);
CREATE TABLE AllParts (pno TEXT);
INSERT INTO AllParts VALUES ('P1'),('P2'),('P3');
)";

QStringList rowsOf(const TResultSet &rs) {
  QStringList rows;
  for (qint64 r = 0; r < rs.rowCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < rs.columnCount(); ++c) cells << rs.text(r, c);
    rows << cells.join(QLatin1Char('|'));
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

class StepRowsTest : public ProjectTest {
 protected:
  void SetUp() override {
    openProject(QLatin1String(Schema));
    ASSERT_TRUE(W.Connect(true));
    ASSERT_TRUE(Alone.Connect(true));
  }
  // The rows of `expression` run alone, as a query of its own.
  QStringList aloneRows(const QString &expression) {
    Alone.setText(QStringLiteral("alone<-") + expression);
    const TRunOutcome o = Alone.execute();
    EXPECT_TRUE(o.Succeeded) << expression.toStdString() << ": " << o.Messages.value(0).Text.toStdString();
    return o.Result ? rowsOf(*o.Result) : QStringList{QStringLiteral("no result")};
  }
  void forEachNode(const QList<TTreeNode> &nodes, QList<int> path,
                   const std::function<void(const TTreeNode &, const QList<int> &)> &f) {
    for (int i = 0; i < nodes.size(); ++i) {
      QList<int> p = path;
      p << i;
      f(nodes.at(i), p);
      forEachNode(nodes.at(i).Children, p, f);
    }
  }
  TFQueryAlgebra W, Alone;
};

// Every kind of operation, nested, in variables and inside one line.
TEST_F(StepRowsTest, EveryNodeShowsTheRowsOfItsSubExpressionRunAlone) {
  W.setText(QStringLiteral(
      "London<-Restrict(Suppliers,city='London')\n"
      "Names<-Project(London,sno,sname)\n"
      "Pairs<-Join(Supplies,Names)\n"
      "Both<-Union(Project(Restrict(Suppliers,status>20),sno),Project(Pairs,sno))\n"
      "Every<-Division(Project(Supplies,sno,pno),AllParts)\n"
      "Odd<-Difference(Union(Both,Every),Intersect(Project(Supplies,sno),Project(London,sno)))\n"
      "Sums<-Agregat(Supplies,sno,sum,qty:Total)\n"
      "Outer<-XJoin(Suppliers,Sums)\n"
      "Semi<-SJoin(Product(Project(Parts,pno,pname),Project(Odd,sno)),Supplies)\n"
      "Last<-Rename(Join(Outer:O,Semi:M,O.sno=M.sno),Total:Amount)"));
  ASSERT_TRUE(W.execute().Succeeded) << W.errorTexts().join('\n').toStdString();
  QSet<QString> kinds;
  int nodes = 0;
  forEachNode(W.Plan, {}, [&](const TTreeNode &node, const QList<int> &path) {
    ++nodes;
    const TStepRows s = W.nodeRows(path);
    ASSERT_TRUE(s.Succeeded) << node.Text.toStdString() << ": " << s.Error.toStdString();
    EXPECT_TRUE(s.Caption.startsWith(QStringLiteral("Data \u2014 ")));
    EXPECT_EQ(s.LLignes, QStringLiteral("Rows : %1").arg(s.Rows.rowCount()));
    EXPECT_EQ(s.LColonnes, QStringLiteral("Columns : %1").arg(s.Rows.columnCount()));
    if (node.Operation < 0) {
      // A relation leaf: the table as it stands.
      const QString table = node.Text.section(QLatin1Char(':'), 0, 0);
      EXPECT_EQ(s.Caption, QStringLiteral("Data \u2014 ") + node.Text);
      EXPECT_EQ(rowsOf(s.Rows), aloneRows(QStringLiteral("Restrict(%1,1=1)").arg(table))) << table.toStdString();
      return;
    }
    const TOperation &op = W.Query.Operations.at(node.Operation);
    kinds.insert(op.Name);
    EXPECT_EQ(rowsOf(s.Rows), aloneRows(op.Expression)) << op.Expression.toStdString();
    // A node that is a line's variable reuses the rows that line ran with.
    if (!node.Variable.isEmpty()) EXPECT_TRUE(s.Reused) << node.Variable.toStdString();
  });
  EXPECT_GT(nodes, 20);
  for (const char *k : {"restrict", "project", "join", "union", "difference", "intersect", "agregat", "division",
                        "xjoin", "sjoin", "product", "rename"})
    EXPECT_TRUE(kinds.contains(QLatin1String(k))) << k << " in " << QStringList(kinds.values()).join(",").toStdString();
}

TEST_F(StepRowsTest, EveryDetailsLineShowsItsLinesRowsWithoutRunningAgain) {
  W.setText(QStringLiteral("// the suppliers of London\n"
                           "L<-Restrict(Suppliers,city='London')\n\n"
                           "P<-Join(Supplies,L)\n"
                           "R<-Project(P,sname,pno)"));
  ASSERT_TRUE(W.execute().Succeeded);
  ASSERT_EQ(W.DetailPlans.size(), 3);
  const struct {
    const char *Variable;
    const char *Expression;
    int Rows;
  } lines[] = {
      {"L", "Restrict(Suppliers,city='London')", 2},
      {"P", "Join(Supplies,Restrict(Suppliers,city='London'))", 4},
      {"R", "Project(Join(Supplies,Restrict(Suppliers,city='London')),sname,pno)", 4},
  };
  for (int i = 0; i < 3; ++i) {
    const TStepRows s = W.detailRows(i);
    ASSERT_TRUE(s.Succeeded) << s.Error.toStdString();
    EXPECT_TRUE(s.Reused) << lines[i].Variable;
    EXPECT_EQ(s.Caption, QStringLiteral("Data \u2014 ") + QLatin1String(lines[i].Variable));
    EXPECT_EQ(s.Rows.rowCount(), lines[i].Rows);
    EXPECT_EQ(rowsOf(s.Rows), aloneRows(QLatin1String(lines[i].Expression))) << lines[i].Variable;
  }
  EXPECT_FALSE(W.detailRows(3).Succeeded);
  EXPECT_FALSE(W.nodeRows({7, 1}).Succeeded);
}

// A node inside one line has no details line whose rows it could take: it
// runs when it is clicked.
TEST_F(StepRowsTest, ANodeInsideALineRunsOnDemand) {
  W.setText(QStringLiteral("r<-Project(Join(Supplies,Parts),pname)"));
  ASSERT_TRUE(W.execute().Succeeded);
  // The join node inside the one line was not a line of its own: it runs now.
  ASSERT_EQ(W.Plan.size(), 1);
  ASSERT_EQ(W.Plan.at(0).Children.size(), 1);
  TStepRows join = W.nodeRows({0, 0});
  ASSERT_TRUE(join.Succeeded) << join.Error.toStdString();
  EXPECT_FALSE(join.Reused);
  EXPECT_EQ(join.Rows.rowCount(), 6);
}
}  // namespace
