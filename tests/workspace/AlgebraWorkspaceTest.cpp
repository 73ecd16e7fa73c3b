#include "WorkspaceFixture.h"
#include "core/Parser.h"
#include "project/Dm.h"
#include "project/PageCache.h"
#include "project/CipherVfs.h"
#include "project/Sqlite.h"
#include "core/ZelqaError.h"
#include "workspace/AlgebraWorkspace.h"

#include <QRegularExpression>

namespace {
const char *Schema = R"(
CREATE TABLE Relation_1 (Attribute_1 INTEGER, Attribute_2 VARCHAR(20));
CREATE TABLE Relation_2 (Attribute_1 INTEGER, Attribute_3 VARCHAR(20));
INSERT INTO Relation_1 VALUES (1,'a'),(5,'bb'),(12,'ccc'),(20,NULL);
INSERT INTO Relation_2 VALUES (1,'x'),(12,'y');
CREATE TABLE Wide (c1,c2,c3,c4,c5,c6,c7,c8,c9,c10,c11,c12);
INSERT INTO Wide VALUES (1,2,3,4,5,6,7,8,9,10,11,12),(2,2,3,4,5,6,7,8,9,10,11,12),
  (3,2,3,4,5,6,7,8,9,10,11,12),(4,2,3,4,5,6,7,8,9,10,11,12),(5,2,3,4,5,6,7,8,9,10,11,12);
CREATE TABLE Ov (v INTEGER);
INSERT INTO Ov VALUES (1),(-9223372036854775808);
)";

class AlgebraWorkspaceTest : public ProjectTest {
 protected:
  void SetUp() override {
    openProject(QLatin1String(Schema));
    W.Title = QStringLiteral("Query1");
    ASSERT_TRUE(W.Connect(true));
  }
  void type(const QStringList &lines) { W.setText(lines.join(QLatin1Char('\n'))); }
  TFQueryAlgebra W;
};

TEST_F(AlgebraWorkspaceTest, CompileMessagesCarryTheEditorRow) {
  struct Case {
    const char *name;
    QStringList lines;
    QStringList messages;
  };
  const QList<Case> cases = {
      {"empty editor", {""}, {"Row 1: Can not compile an empty query"}},
      {"blank and comment lines before the failing line",
       {"r1<-Restrict(Relation_1,Attribute_1>1)", "", "// a comment", "r2<-Project(Nowhere,Attribute_1)"},
       {"Row 4: " + WRONG_FIRST_PARAMETER + ": \"Nowhere\" is not a table, view or variable of this project"}},
      // The first line passes the whole-query check (X is a variable of the
      // query) but X is defined after it, so on its own it names no relation;
      // the last line is still tried and fails in its test run.
      {"a line that fails only on its own, and the lines after it are tried",
       {"Y<-Union(Relation_2,X)", "", "X<-Project(Relation_1,Attribute_1)", "Z<-Restrict(Relation_1,Nope>1)"},
       {"Row 1: " + WRONG_SECOND_PARAMETER + ": \"X\" is not a table, view or variable of this project",
        "Row 4: no such column: Nope \u2014 the attributes of Relation_1 are Attribute_1, Attribute_2"}},
      {"a translation error on line 2 of 3 stops there",
       {"r1<-Project(Relation_1,Attribute_1)", "r2<-Division(Relation_1,Relation_2)", "r3<-Restrict(Relation_1,Nope>1)"},
       {"Row 2: The second relation attributes must all be included in those of the first relation."}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    type(c.lines);
    EXPECT_FALSE(W.Compiler());
    EXPECT_EQ(W.errorTexts(), c.messages);
    EXPECT_EQ(W.ActivePage, TResultPage::Messages);
    // Each message's row stands beside its text, as its "Row N" says.
    ASSERT_EQ(W.ErrorList.size(), c.messages.size());
    for (int m = 0; m < c.messages.size(); ++m) {
      EXPECT_EQ(QStringLiteral("Row %1:").arg(W.ErrorList.at(m).Row), c.messages.at(m).section(' ', 0, 1));
      EXPECT_EQ(W.ErrorList.at(m).Kind, TMessageKind::Error);
    }
  }
}

// Only the "Row N: " the program writes is renumbered to the editor row: a
// user's own text in the message ('row 1%' here) comes back as typed.
TEST_F(AlgebraWorkspaceTest, RowNumbersInTheUsersTextStayAsTyped) {
  type({"// students", "r1<-Restrict(Relation_1,Attribute_2 LIKE 'row 1%' AND)"});
  EXPECT_FALSE(W.Compiler());
  EXPECT_EQ(W.errorTexts(), QStringList{"Row 2: Incorrect condition \"Attribute_2 LIKE 'row 1%' AND\""});
  type({"r1<-Project(Relation_1,Attribute_1)", "", "r2<-Restrict(Relation_1,Nope='Row 1')"});
  EXPECT_FALSE(W.Compiler());
  EXPECT_EQ(W.errorTexts(),
            QStringList{"Row 3: no such column: Nope \u2014 the attributes of Relation_1 are Attribute_1, Attribute_2"});
}

// A check's message knows the characters of its culprit on the editor's row,
// blanks and comments of the editor line included.
TEST_F(AlgebraWorkspaceTest, CompileMessagesPointAtTheCulprit) {
  struct Case {
    const char *name;
    QStringList lines;
    int row;
    const char *culprit;  // the editor's characters the range covers; null: no range
  };
  const Case cases[] = {
      {"an operand that is no relation", {"r1<-Project(Nowhere,Attribute_1)"}, 1, "Nowhere"},
      {"the second operand, after blanks the check drops",
       {"// c", "r1<-Union(Relation_1,   Nowhere)  // tail"}, 2, "Nowhere"},
      {"a condition", {"r1<-Restrict(Relation_1, Attribute_2 LIKE 'x')"}, 1, "Attribute_2 LIKE 'x'"},
      {"an aggregate function", {"r1<-Agregat(Relation_1,Attribute_1,median,Attribute_2)"}, 1, "median"},
      {"an unknown operation", {"r1<-Projekt(Relation_1,Attribute_1)"}, 1, "Projekt"},
      {"a parenthesis that closes nothing", {"r1<-Project(Relation_1,Attribute_1))"}, 1, ")"},
      {"the first parenthesis left open", {"r1<-Project((Relation_1,Attribute_1)"}, 1, "("},
      {"a nested operand", {"r1<-Project(Restrict(Nowhere,a>1),a)"}, 1, "Nowhere"},
      {"a line that fails on its own is placed in the editor line",
       {"Y<-Union(Relation_2,X)", "X<-Project(Relation_1,Attribute_1)"}, 1, "X"},
      {"no culprit for a missing assignment", {"Project(Relation_1,Attribute_1)"}, 1, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    type(c.lines);
    EXPECT_FALSE(W.Compiler());
    ASSERT_FALSE(W.ErrorList.isEmpty());
    const TMessage &m = W.ErrorList.first();
    EXPECT_EQ(m.Row, c.row);
    if (!c.culprit) {
      EXPECT_FALSE(m.Range.isValid());
      continue;
    }
    ASSERT_TRUE(m.Range.isValid()) << m.Text.toStdString();
    const QString &line = c.lines.at(c.row - 1);
    EXPECT_EQ(line.mid(m.Range.From, m.Range.To - m.Range.From), QString::fromUtf8(c.culprit)) << m.Text.toStdString();
    // The ")" that closes nothing is the last one, not the first.
    if (QString::fromUtf8(c.culprit) == ")") EXPECT_EQ(m.Range.From, line.size() - 1);
  }
}

TEST(DatabaseLimits, AreWordedInTheUsersTerms) {
  const struct {
    const char *Database;
    const char *Shown;
  } cases[] = {
      {"parser stack overflow", "The query nests its operations too deeply for the database (parser stack overflow)"},
      {"at most 64 tables in a join",
       "The query joins more relations in one statement than the database allows (at most 64 tables in a join)"},
      {"Expression tree is too large (maximum depth 1000)",
       "A condition or an attribute list nests too deeply for the database (Expression tree is too large (maximum "
       "depth 1000))"},
      {"no such column: Nope", "no such column: Nope"},
  };
  for (const auto &c : cases) EXPECT_EQ(TFQueryAlgebra().TraiterErreur(c.Database), QString::fromUtf8(c.Shown));
}

TEST_F(AlgebraWorkspaceTest, ExecuteDoesNothingWhenCompileFails) {
  type({"r1<-Project(Relation_1,Attribute_1)", "r2<-Division(Relation_1,Relation_2)", "r3<-Restrict(r2,Attribute_1>1)"});
  W.Executer();
  EXPECT_FALSE(W.RQueryOpen);
  EXPECT_TRUE(W.MDetail.isEmpty());
  EXPECT_EQ(W.errorTexts(),
            QStringList{"Row 2: The second relation attributes must all be included in those of the first relation."});
}

TEST_F(AlgebraWorkspaceTest, CompileShowsNothingOnSuccess) {
  type({"// students", "r1<-Restrict(Relation_1,Attribute_1>1)", "r2<-Join(r1,Relation_2)"});
  EXPECT_TRUE(W.Compiler());
  EXPECT_TRUE(W.ErrorList.isEmpty());
  EXPECT_FALSE(W.RQueryOpen);
}

// A space after a comma or a tab before a comment once made a sound query
// fail its own line's check; blanks around parameters mean nothing.
TEST_F(AlgebraWorkspaceTest, BlanksAroundParametersChangeNothing) {
  type({"X <- Project(Relation_1,Attribute_1)\t// ids", "\t// second", "Y<-Union(Project(Relation_2,Attribute_1), X)"});
  W.Executer();
  EXPECT_TRUE(W.ErrorList.isEmpty()) << W.errorTexts().join("\n").toStdString();
  EXPECT_EQ(W.LLignes, "Rows : 4");
}

// Writing a query step by step is how it is taught: a chain of variables as
// long as the language's nesting limit runs, although SQLite's parser takes
// no more than 15 nested sub-queries.
TEST_F(AlgebraWorkspaceTest, LongChainsOfVariablesRun) {
  const char *const steps[] = {"Restrict(%1,Attribute_1>1)", "Project(%1,Attribute_1,Attribute_2)",
                               "Union(%1,Restrict(Relation_1,Attribute_1>12))", "SJoin(%1,Relation_1)"};
  for (const int length : {40, 200}) {
    SCOPED_TRACE(length);
    QStringList lines{"r1<-Restrict(Relation_1,Attribute_1>1)"};
    for (int i = 2; i <= length; ++i)
      lines << QStringLiteral("r%1<-").arg(i) + QString::fromUtf8(steps[i % 4]).arg(QStringLiteral("r%1").arg(i - 1));
    type(lines);
    W.Executer();
    ASSERT_TRUE(W.ErrorList.isEmpty()) << W.errorTexts().join("\n").toStdString();
    // The semi-join drops the row whose Attribute_2 is NULL.
    EXPECT_EQ(W.LLignes, "Rows : 2");
    QStringList values;
    for (qint64 r = 0; r < W.RQuery.rowCount(); ++r) values << W.RQuery.text(r, 0);
    values.sort();
    EXPECT_EQ(values, (QStringList{"12", "5"}));
    EXPECT_EQ(W.MDetail.size(), length + 2);
    EXPECT_TRUE(W.MDetail.last().contains(QLatin1String("Rows : 02")));
  }
}

// Every page read from a project file is deciphered: the tab's connection
// holds the whole of a teaching database, up to the setting, so it is
// deciphered once; a file smaller than the setting gets a cache its size.
TEST_F(AlgebraWorkspaceTest, TheConnectionHasThePageCacheOfTheSettingOrOfTheFile) {
  const auto cacheSize = [](SqliteDatabase &db) {
    SqliteStatement st(db, QStringLiteral("PRAGMA cache_size"));
    return st.step() ? st.value(0).toLongLong() : 0;
  };
  // The fixture is a few KiB: the smallest cache, 2 MiB.
  EXPECT_EQ(cacheSize(W.connection()), -2 * 1024);
  setPageCacheOverride(1);
  TFQueryAlgebra other;
  ASSERT_TRUE(other.Connect(true));
  setPageCacheOverride(0);
  EXPECT_EQ(cacheSize(other.connection()), -1 * 1024);
  const struct {
    long long FileBytes;
    int KiB;
  } sizes[] = {{0, 2048}, {10 << 20, 12800}, {100LL << 20, 64 * 1024}};
  for (const auto &s : sizes) EXPECT_EQ(pageCacheKiBFor(s.FileBytes), s.KiB) << s.FileBytes;
}

TEST_F(AlgebraWorkspaceTest, ExecuteFillsGridLabelsDetailsAndTree) {
  type({"w<-Project(Wide,c1,c2,c3,c4,c5,c6,c7,c8,c9,c10,c11,c12)", "", "r<-Restrict(Relation_1,Attribute_1>1)"});
  W.Executer();
  ASSERT_TRUE(W.ErrorList.isEmpty()) << W.errorTexts().join("\n").toStdString();
  ASSERT_TRUE(W.RQueryOpen);
  EXPECT_EQ(W.ActivePage, TResultPage::Data);
  EXPECT_EQ(W.RQuery.rowCount(), 3);
  EXPECT_EQ(W.LLignes, "Rows : 3");
  EXPECT_EQ(W.LColonnes, "Columns : 2");
  EXPECT_TRUE(QRegularExpression("^Time : \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d $").match(W.LTemps).hasMatch()) << W.LTemps.toStdString();
  EXPECT_EQ(W.Query.RowCount, 3);
  EXPECT_EQ(W.Query.ColCount, 2);
  EXPECT_EQ(W.Query.Fields, "Attribute_1,Attribute_2");

  // Wide: 5 rows of 1..12 -> (9 one-digit + 3 two-digit) * 8 per row.
  const int wideSize = 5 * 8 * (9 + 2 * 3);
  // Relation_1 above 1: "5","bb","12","ccc","20",NULL.
  const int restrictSize = 8 * (1 + 2 + 2 + 3 + 2);
  ASSERT_EQ(W.MDetail.size(), 4);
  EXPECT_EQ(W.MDetail.at(0), "Details");
  EXPECT_EQ(W.MDetail.at(1), "");
  const QString time = "\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d";
  EXPECT_TRUE(QRegularExpression("^Variable : w\tRows : 05\tColumns : 12\tTime : " + time + "\tSize : " +
                                 QString::number(wideSize) +
                                 " Bytes\t\tExpression : w<-Project\\(Wide,c1,c2,c3,c4,c5,c6,c7,c8,c9,c10,c11,c12\\)$")
                  .match(W.MDetail.at(2)).hasMatch()) << W.MDetail.at(2).toStdString();
  EXPECT_TRUE(QRegularExpression("^Variable : r\tRows : 03\tColumns : 02\tTime : " + time + "\tSize : " +
                                 QString::number(restrictSize) + " Bytes\t\tExpression : ")
                  .match(W.MDetail.at(3)).hasMatch()) << W.MDetail.at(3).toStdString();
  EXPECT_EQ(W.Query.Size, wideSize + restrictSize);
  EXPECT_EQ(W.LSize, "Size : " + QString::number(wideSize + restrictSize) + " Bytes");

  // A query that only restricts a relation: one diamond and one relation leaf.
  ASSERT_EQ(W.Plan.size(), 1);
  EXPECT_EQ(W.Plan.at(0).Text, QString("0: restrict\rAttribute_1>1"));
  EXPECT_EQ(W.Plan.at(0).Shape, TNodeShape::Diamond);
  ASSERT_EQ(W.Plan.at(0).Children.size(), 1);
  EXPECT_EQ(W.Plan.at(0).Children.at(0).Text, "Relation_1");
  EXPECT_EQ(W.Plan.at(0).Children.at(0).Shape, TNodeShape::Rectangle);
}

// abs() of the second row of Ov overflows: a LIMIT 1 test run passes, a run
// in full fails. Compile must not report it; the details of its line do.
TEST_F(AlgebraWorkspaceTest, AnErrorPastTheFirstRowBelongsToTheRunInFull) {
  struct Case {
    const char *name;
    QStringList lines;
    QStringList messages;
    qint64 rows;  // of the grid, -1 when nothing is shown
    int detailLines;
  };
  const QList<Case> cases = {
      {"an earlier line: its details stop there, the grid shows the whole query",
       {"p<-Project(Relation_1,Attribute_1)", "a<-Restrict(Ov,abs(v)>0)", "b<-Project(Relation_2,Attribute_1)"},
       {"Row 2: integer overflow"}, 2, 3},
      {"the last line: the whole query fails at its row",
       {"p<-Project(Relation_1,Attribute_1)", "", "a<-Restrict(Ov,abs(v)>0)"}, {"Row 3: integer overflow"}, -1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    type(c.lines);
    EXPECT_TRUE(W.Compiler());
    EXPECT_TRUE(W.ErrorList.isEmpty());
    W.Executer();
    EXPECT_EQ(W.errorTexts(), c.messages);
    EXPECT_EQ(W.RQueryOpen, c.rows >= 0);
    if (c.rows >= 0) {
      EXPECT_EQ(W.RQuery.rowCount(), c.rows);
      EXPECT_EQ(W.LLignes, "Rows : " + QString::number(c.rows));
    } else {
      EXPECT_TRUE(W.LLignes.isEmpty());
    }
    EXPECT_EQ(W.MDetail.size(), c.detailLines);
    if (c.detailLines) {
      EXPECT_TRUE(W.MDetail.last().startsWith("Variable : p\tRows : 04\t")) << W.MDetail.last().toStdString();
    }
  }
}

TEST_F(AlgebraWorkspaceTest, TreeOfNestedOperations) {
  type({"J<-Join(Relation_1:R,Relation_2:S,R.Attribute_1=S.Attribute_1)", "// keep one attribute",
        "P<-Project(Restrict(J:T,T.Attribute_1>5),Attribute_1)"});
  W.Executer();
  ASSERT_TRUE(W.ErrorList.isEmpty()) << W.errorTexts().join("\n").toStdString();
  EXPECT_EQ(W.RQuery.rowCount(), 1);
  ASSERT_EQ(W.Plan.size(), 1);
  const TTreeNode &project = W.Plan.at(0);
  EXPECT_EQ(project.Text, QString("0: project\rAttribute_1"));
  EXPECT_EQ(project.Shape, TNodeShape::RoundedRectangle);
  ASSERT_EQ(project.Children.size(), 1);
  const TTreeNode &restrict = project.Children.at(0);
  EXPECT_EQ(restrict.Text, QString("1: restrict\rT.Attribute_1>5"));
  ASSERT_EQ(restrict.Children.size(), 1);
  const TTreeNode &join = restrict.Children.at(0);
  EXPECT_EQ(join.Text, QString("2: join\rR.Attribute_1=S.Attribute_1"));
  EXPECT_EQ(join.Shape, TNodeShape::Rectangle);
  ASSERT_EQ(join.Children.size(), 2);
  EXPECT_EQ(join.Children.at(0).Text, "Relation_1:R");
  EXPECT_EQ(join.Children.at(1).Text, "Relation_2:S");
  // The chart's labels: the line's variable, the symbol and name, the detail;
  // the restriction was written inside P's line and has no variable.
  EXPECT_EQ(project.Label, QString("P\nπ\u00A0Project\nAttribute_1"));
  EXPECT_EQ(restrict.Label, QString("σ\u00A0Restrict\nT.Attribute_1>5"));
  EXPECT_EQ(join.Label, QString("J\n⋈\u00A0Join\nR.Attribute_1=S.Attribute_1"));
  EXPECT_EQ(join.Variable, "J");
  EXPECT_EQ(join.ToolTip, QString("J <- Join(Relation_1:R,Relation_2:S,R.Attribute_1=S.Attribute_1):T"));
  EXPECT_EQ(restrict.ToolTip, QString("Restrict(Join(Relation_1:R,Relation_2:S,R.Attribute_1=S.Attribute_1):T,"
                                      "T.Attribute_1>5)"));
  EXPECT_EQ(join.Children.at(0).ToolTip, "Relation_1:R");
  // The error row of a double-clicked message goes back to the editor.
  TMessage m;
  m.Row = 3;
  m.Text = "Row 3: something";
  W.ErrorList << m;
  EXPECT_EQ(W.ErrorListDblClick(int(W.ErrorList.size()) - 1), 3);
  EXPECT_EQ(W.ErrorMarks, QList<int>{3});
}

TEST_F(AlgebraWorkspaceTest, EveryOperationIsLabelledWithItsSymbol) {
  const struct {
    const char *Query;
    const char *Label;
  } cases[] = {
      {"r<-Union(Relation_1,Relation_1)", "r\n∪\u00A0Union"},
      {"r<-Difference(Relation_1,Relation_1)", "r\n−\u00A0Difference"},
      {"r<-Intersect(Relation_1,Relation_1)", "r\n∩\u00A0Intersect"},
      {"r<-Product(Relation_1,Relation_2)", "r\n×\u00A0Product"},
      {"r<-Division(Relation_1,Project(Relation_1,Attribute_2))", "r\n÷\u00A0Division"},
      {"r<-XJoin(Relation_1,Relation_2)", "r\n⟕\u00A0XJoin"},
      {"r<-SJoin(Relation_1:A,Relation_2:B,A.Attribute_1=B.Attribute_1)", "r\n⋉\u00A0SJoin\nA.Attribute_1=B.Attribute_1"},
      {"r<-Agregat(Relation_1,Attribute_2,count,Attribute_1:N)", "r\nγ\u00A0Agregat\nAttribute_2 : count(Attribute_1:N)"},
      {"r<-Rename(Relation_1,Attribute_2:Name)", "r\nρ\u00A0Rename\nAttribute_2:Name"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Query);
    type({c.Query});
    W.Executer();
    ASSERT_TRUE(W.ErrorList.isEmpty()) << W.errorTexts().join("\n").toStdString();
    ASSERT_FALSE(W.Plan.isEmpty());
    EXPECT_EQ(W.Plan.at(0).Label, QString::fromUtf8(c.Label));
  }
  // Rename keeps the rows and renames the column.
  EXPECT_EQ(W.Query.Fields, "Attribute_1,Name");
}

TEST_F(AlgebraWorkspaceTest, TemplatesAndCaret) {
  struct Case {
    const char *op;
    QStringList lines;
    TCaret caret;
    QStringList after;
    TCaret caretAfter;
  };
  const QList<Case> cases = {
      {"tjoin", {"r0<-Union(A,B)", "r1<-Union(A,B)", ""}, {2, 0}, {"r0<-Union(A,B)", "r1<-Union(A,B)", "r2<-Join(,,)"}, {2, 9}},
      {"project", {"r1<-"}, {0, 4}, {"r1<-Project(,)"}, {0, 12}},
      {"RAGREGAT", {""}, {0, 0}, {"r0<-Rename(Agregat(,,),,)"}, {0, 19}},
      {"union", {"r0<-Project(,)"}, {0, 12}, {"r0<-Project(Union(,),)"}, {0, 18}},
      {"agregat", {""}, {0, 0}, {"r0<-Agregat(,,)"}, {0, 12}},
      // An unknown code inserts nothing and never moves the caret off the line.
      {"nothing", {"ab"}, {0, 1}, {"ab"}, {0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.op);
    W.Lines = c.lines;
    W.Caret = c.caret;
    W.getOperation(QLatin1String(c.op));
    EXPECT_EQ(W.Lines, c.after);
    EXPECT_EQ(W.Caret.Line, c.caretAfter.Line);
    EXPECT_EQ(W.Caret.Column, c.caretAfter.Column);
  }
}

TEST_F(AlgebraWorkspaceTest, AssignStartsALine) {
  W.Lines = QStringList{"a", "b", "c"};
  W.Caret = {1, 0};
  W.BAssignClick();
  EXPECT_EQ(W.Lines, (QStringList{"a", "b", "c", "r3<-"}));
  EXPECT_EQ(W.Caret.Line, 3);
  EXPECT_EQ(W.Caret.Column, 4);
  W.Lines = QStringList{"a", "", "c"};
  W.Caret = {1, 0};
  W.BAssignClick();
  EXPECT_EQ(W.Lines, (QStringList{"a", "r1<-", "c"}));
  EXPECT_EQ(W.Caret.Line, 2);
  EXPECT_EQ(W.Caret.Column, 1);
}

QStringList storedQueries(const QString &path) {
  return projectRows(path, "SELECT name, kind, content FROM zelqa_queries ORDER BY name");
}

TEST_F(AlgebraWorkspaceTest, SaveThenUpdateTheSameStoredQuery) {
  QString renamed;
  int explorerReloads = 0;
  W.TitleChanged = [&](const QString &t) { renamed = t; };
  W.ReloadExplorer = [&] { ++explorerReloads; };
  type({"// mine", "r<-Restrict(Relation_1,Attribute_1>1)"});
  Dialogs.expectAsk("Do you want to save the current query ?", true);
  Dialogs.expectPrompt("Sales");
  W.Save();
  EXPECT_EQ(Dialogs.Prompts, QStringList{"Query Name|Name :|Query1"});
  EXPECT_TRUE(W.Saved);
  EXPECT_FALSE(W.Modified);
  EXPECT_EQ(W.Title, "Sales");
  EXPECT_EQ(renamed, "Sales");
  EXPECT_EQ(explorerReloads, 1);
  EXPECT_GE(LocateRequete("Sales"), 0);
  EXPECT_EQ(storedQueries(Path), QStringList{"Sales|ALGEBRA|// mine\nr<-Restrict(Relation_1,Attribute_1>1)"});

  type({"r<-Restrict(Relation_1,Attribute_1>5)"});
  EXPECT_TRUE(W.Modified);
  Dialogs.expectAsk("Do you want to update the current query ?", true);
  W.Save();
  EXPECT_FALSE(W.Modified);
  EXPECT_EQ(storedQueries(Path), QStringList{"Sales|ALGEBRA|r<-Restrict(Relation_1,Attribute_1>5)"});

  // No to the update question stores nothing and keeps the tab modified.
  type({"r<-Restrict(Relation_1,Attribute_1>9)"});
  Dialogs.expectAsk("Do you want to update the current query ?", false);
  W.Save();
  EXPECT_TRUE(W.Modified);
  EXPECT_EQ(storedQueries(Path), QStringList{"Sales|ALGEBRA|r<-Restrict(Relation_1,Attribute_1>5)"});
}

TEST_F(AlgebraWorkspaceTest, SaveThatIsDeclinedOrCancelledStoresNothing) {
  type({"r<-Restrict(Relation_1,Attribute_1>1)"});
  Dialogs.expectAsk("Do you want to save the current query ?", false);
  W.Save();
  Dialogs.expectAsk("Do you want to save the current query ?", true);
  Dialogs.expectPrompt("Sales", false);
  W.Save();
  Dialogs.expectAsk("Do you want to save the current query ?", true);
  Dialogs.expectPrompt("");
  W.Save();
  EXPECT_FALSE(W.Saved);
  EXPECT_TRUE(W.Modified);
  EXPECT_EQ(W.Title, "Query1");
  EXPECT_TRUE(storedQueries(Path).isEmpty());
}

TEST_F(AlgebraWorkspaceTest, FirstSaveUnderATakenNameThatIsNotReplacedLeavesTheTabUnsaved) {
  ASSERT_TRUE(DM.UpdateQuery("Sales", "ALGEBRA", "kept", false));
  type({"r<-Restrict(Relation_1,Attribute_1>1)"});
  Dialogs.expectAsk("Do you want to save the current query ?", true);
  Dialogs.expectPrompt("Sales");
  Dialogs.expectAsk("A Query with same name already exists. Do you want to update it ?", false);
  W.Save();
  // Marking the tab saved as "Sales" would let the next save overwrite the
  // query the user just chose to keep.
  EXPECT_FALSE(W.Saved);
  EXPECT_EQ(W.Title, "Query1");
  EXPECT_TRUE(W.Modified);
  EXPECT_EQ(storedQueries(Path), QStringList{"Sales|ALGEBRA|kept"});
}
}  // namespace

// The relation test reads the project: when another program holds its lock,
// the user hears that, not that a table of the project is no relation.
TEST_F(AlgebraWorkspaceTest, ALockHeldElsewhereIsReportedAsSuchByCompile) {
  setBusyTimeoutOverride(100);
  SqliteDatabase holder;
  openProjectConnection(holder, Path, false);
  holder.exec(QStringLiteral("BEGIN EXCLUSIVE; INSERT INTO Relation_1 VALUES (99, 'z')"));
  type({QStringLiteral("r<-Project(Relation_1,Attribute_1)")});
  QString error;
  TErrorKind kind = TErrorKind::Failed;
  try {
    W.Compiler();
  } catch (const ZelqaError &e) {
    error = e.message();
    kind = e.kind();
  }
  holder.exec(QStringLiteral("ROLLBACK"));
  setBusyTimeoutOverride(-1);
  EXPECT_EQ(error, projectInUseMessage());
  EXPECT_EQ(kind, TErrorKind::Busy);
  for (const QString &m : W.errorTexts()) EXPECT_FALSE(m.contains(QLatin1String("must be a relation"))) << m.toStdString();
  // Once the lock is gone the same query compiles.
  EXPECT_TRUE(W.Compiler()) << W.errorTexts().join(QLatin1Char('\n')).toStdString();
}
