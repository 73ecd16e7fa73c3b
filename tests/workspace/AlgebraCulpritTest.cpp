// Errors that name their culprit and what exists, errors the database would
// have said in its own SQL, and warnings that never stop a query.
#include "WorkspaceFixture.h"
#include "core/Parser.h"
#include "workspace/AlgebraCulprit.h"
#include "workspace/AlgebraWorkspace.h"

namespace {
// S and P share only the attribute city, which is what the ambiguity and product cases need.
// Suppliers is one letter away from the misspelt Supplier, and LondonS is a view, there to be
// refused as an operand.
const char *Schema = R"(
CREATE TABLE S (sno INTEGER PRIMARY KEY, sname TEXT, status INTEGER, city TEXT);
CREATE TABLE P (pno INTEGER PRIMARY KEY, pname TEXT, color TEXT, city TEXT);
CREATE TABLE Suppliers (sno INTEGER, city TEXT);
CREATE VIEW LondonS AS SELECT * FROM S WHERE city='London';
INSERT INTO S VALUES (1,'Smith',20,'London'),(2,'Jones',10,'Paris'),(3,'Blake',30,'Paris');
INSERT INTO P VALUES (1,'Nut','Red','London'),(2,'Bolt','Green','Paris');
INSERT INTO Suppliers VALUES (1,'London');
)";

// Each test gets a fresh project and its own workspace W, already connected to it.
class AlgebraCulpritTest : public ProjectTest {
 protected:
  void SetUp() override {
    openProject(QLatin1String(Schema));
    W.Title = QStringLiteral("Query1");
    // Connecting comes after openProject, so that W opens the project just made. A failure here is
    // fatal and the test body does not run.
    ASSERT_TRUE(W.Connect(true));
  }
  // Each list entry becomes one editor line, so entry 0 is row 1 in the messages.
  void type(const QStringList &lines) { W.setText(lines.join(QLatin1Char('\n'))); }
  // Errors and warnings share ErrorList; this picks out one kind and keeps its order.
  QStringList texts(TMessageKind kind) const {
    QStringList out;
    for (const TMessage &m : W.ErrorList)
      if (m.Kind == kind) out << m.Text;
    return out;
  }
  TFQueryAlgebra W;
};

// Each case holds one mistake and the full text expected for it. A suggestion closes the message
// only when a known name is near: Londn lacks one letter of London, while Nowhere and weight
// resemble nothing and get none.
TEST_F(AlgebraCulpritTest, MisspeltNamesAreNamedWithWhatExists) {
  const QString notHere = QStringLiteral(" is not a table, view or variable of this project");
  // Rows count blank lines too: the first case has two empty lines before its query, so its
  // message says row 3.
  struct Case {
    const char *name;
    QStringList lines;
    QString message;
  } cases[] = {
      {"a table", {"", "", "r<-Project(Supplier,city)"},
       "Row 3: " + WRONG_FIRST_PARAMETER + ": \"Supplier\"" + notHere + " (did you mean \"Suppliers\"?)"},
      {"a table as second operand, any case", {"r<-Union(S,SUPPLIER)"},
       "Row 1: " + WRONG_SECOND_PARAMETER + ": \"SUPPLIER\"" + notHere + " (did you mean \"Suppliers\"?)"},
      {"a variable", {"London<-Restrict(S,city='London')", "r<-Project(Londn,sname)"},
       "Row 2: " + WRONG_FIRST_PARAMETER + ": \"Londn\"" + notHere + " (did you mean \"London\"?)"},
      {"nothing near it", {"r<-Project(Nowhere,city)"}, "Row 1: " + WRONG_FIRST_PARAMETER + ": \"Nowhere\"" + notHere},
      {"a view", {"r<-Project(LondonS,city)"},
       "Row 1: " + WRONG_FIRST_PARAMETER +
           ": \"LondonS\" is a view of this project, and the algebra reads tables and variables only"},
      {"an attribute", {"r<-Project(S,name)"},
       "Row 1: no such column: name \u2014 the attributes of S are sno, sname, status, city (did you mean \"sname\"?)"},
      {"an attribute far from any", {"r<-Project(S,weight)"},
       "Row 1: no such column: weight \u2014 the attributes of S are sno, sname, status, city"},
      {"an attribute of a variable", {"X<-Project(S,sno,city)", "r<-Restrict(X,cty='Paris')"},
       "Row 2: no such column: cty \u2014 the attributes of X are sno, city (did you mean \"city\"?)"},
      {"a qualified attribute names its operand only", {"r<-Join(S:A,P:B,A.sno=B.sno)"},
       "Row 1: no such column: B.sno \u2014 the attributes of P:B are pno, pname, color, city (did you mean \"pno\"?)"},
      {"a bare word compared with an attribute", {"r<-Restrict(S,city=Paris)"},
       "Row 1: no such column: Paris \u2014 the attributes of S are sno, sname, status, city (did you mean 'Paris'?)"},
      {"an attribute of both operands", {"r<-Join(S,P,city=pname)"},
       "Row 1: ambiguous column name: city \u2014 city is an attribute of both S and P: write it with the name or alias "
       "of one of them, as S.city"},
      {"an operation", {"r<-Projet(S,city)"}, "Row 1: Unknown operation Projet (did you mean \"Project\"?)"},
      {"an aggregate function", {"r<-Agregat(S,city,cont,sno)"},
       "Row 1: Unknown aggregate function \"cont\": the functions are sum, avg, count, max, min (did you mean \"count\"?)"},
      {"a parameter count", {"r<-Restrict(S)"},
       "Row 1: " + INCORRECT_PARAMETER_COUNT + ": Restrict is written Restrict(R, condition)"},
      {"set operations of other attributes", {"r<-Difference(Project(S,sno),Project(P,pno))"},
       "Row 1: The definition of the two relations is not the same: Project(S,sno) has sno; Project(P,pno) has pno"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    type(c.lines);
    EXPECT_FALSE(W.Compiler());
    // The whole list is compared, so a second message following from the same mistake would fail
    // the case as well.
    EXPECT_EQ(W.errorTexts(), QStringList{c.message});
  }
}

// A parameter left empty or half written is refused by the checks in the
// language's words; the database's "near ...: syntax error" never shows.
TEST_F(AlgebraCulpritTest, IllFormedParametersAreSaidInTheLanguage) {
  // The messages are given without their row, since each query here is a single line.
  struct Case {
    const char *line;
    QString message;
  } cases[] = {
      {"r<-Project(S,)", PROJECT_WITHOUT_ATTRIBUTE},
      {"r<-Project(S, , )", PROJECT_WITHOUT_ATTRIBUTE},
      {"r<-Project(S,sno,,city)", "Project has an empty parameter: two commas, or a comma before \")\", with nothing between"},
      {"r<-Project(S,sno:)", "The name after \":\" is missing in \"sno:\""},
      {"r<-Project(S:,sno)", "The name after \":\" is missing in \"S:\""},
      {"r<-Union(S:,P)", "The name after \":\" is missing in \"S:\""},
      {"r<-Agregat(S,city,count,)", AGREGAT_WITHOUT_ATTRIBUTE},
      {"r<-Agregat(S,,count,sno)", "Agregat has an empty parameter: two commas, or a comma before \")\", with nothing between"},
      {"r<-Agregat(S,city,count,sno:)", "The name after \":\" is missing in \"sno:\""},
      {"r<-Restrict(S,city='London'&&)", "The condition \"city='London'&&\" has nothing on one side of && or ||"},
      {"r<-Restrict(S,||status>10)", "The condition \"||status>10\" has nothing on one side of && or ||"},
      {"r<-Restrict(S,city=)", "The condition \"city=\" compares with nothing on one side"},
      {"r<-Restrict(S,>=10)", "The condition \">=10\" compares with nothing on one side"},
      {"r<-Restrict(S,city='London)", "The condition \"city='London\" leaves a quote open"},
      {"r<-Join(S,P,S.sno=)", "The condition \"S.sno=\" compares with nothing on one side"},
      {"r<-Join(Project(S,sno),P,sno=)", "The condition \"sno=\" compares with nothing on one side"},
      {"r<-Rename(S,)", "Rename has an empty parameter: two commas, or a comma before \")\", with nothing between"},
      // What the checks cannot see still comes out in the language's terms.
      {"r<-Project(S,sno city status)",
       "Project(S,sno city status) is not written as the language expects: look for a missing comma, quote or "
       "operator, or a name with spaces that needs double quotes"},
      {"r<-Restrict(S,city='London' status>1)",
       "Restrict(S,city='London' status>1) is not written as the language expects: look for a missing comma, quote "
       "or operator, or a name with spaces that needs double quotes"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    type({QString::fromUtf8(c.line)});
    EXPECT_FALSE(W.Compiler());
    // The only line is row 1, so the prefix is added here once for all the cases.
    EXPECT_EQ(W.errorTexts(), QStringList{"Row 1: " + c.message});
  }
}

// Each query must compile, give exactly the listed warnings and still run. Names are compared
// without regard to case: CITY against city in a union gives no warning. Under Product(S,P) city
// is held twice and is warned about, but sname belongs to S alone and passes in silence.
TEST_F(AlgebraCulpritTest, WarningsNameWhatATextbookObjectsToAndNeverStopExecute) {
  struct Case {
    const char *name;
    QStringList lines;
    QStringList warnings;  // empty: the names agree and nothing is said
    QString culprit;       // the underlined text of the first warning
  } cases[] = {
      {"a union of other names", {"r<-Union(Project(S,sno,city),Project(P,pno,city))"},
       {"Row 1: Union of operands whose attribute names differ (Project(S,sno,city): sno, city; Project(P,pno,city): "
        "pno, city): the result takes the names of the first"},
       "Union"},
      {"a union of the same names", {"r<-Union(Project(S,sno,city),Project(Suppliers,sno,CITY))"}, {}, ""},
      {"a union of variables names them",
       {"A<-Project(S,sno)", "B<-Project(P,pno)", "r<-Union(A,B)"},
       {"Row 3: Union of operands whose attribute names differ (A: sno; B: pno): the result takes the names of the first"},
       "Union"},
      {"an attribute held twice by a product", {"r<-Restrict(Product(S,P),city='London')"},
       {"Row 1: city is an attribute of both S and P: unqualified it means S's; P's is city_1"}, "city"},
      {"a join over a product", {"r<-Join(Product(S,P),Project(Suppliers,sno),city='London')"},
       {"Row 1: city is an attribute of both S and P: unqualified it means S's; P's is city_1"}, "city"},
      {"an attribute held once by a product", {"r<-Restrict(Product(S,P),sname='Smith')"}, {}, ""},
      {"a double-quoted word that is no attribute", {"r<-Restrict(S,city=\"Paris\")"},
       {"Row 1: \"Paris\" in double quotes names an attribute, and there is none of that name: the database reads it "
        "as a text (did you mean 'Paris'?)"},
       "\"Paris\""},
      {"a double-quoted attribute", {"r<-Restrict(S,\"city\"='Paris')"}, {}, ""},
      {"a quoted text", {"r<-Restrict(S,city='Paris')"}, {}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    type(c.lines);
    // Compiler returns true although ErrorList may hold warnings: only errors make it fail.
    EXPECT_TRUE(W.Compiler());
    EXPECT_EQ(texts(TMessageKind::Warning), c.warnings);
    EXPECT_TRUE(texts(TMessageKind::Error).isEmpty());
    // Cases without warnings leave ErrorList empty, and first() needs an element.
    if (!c.warnings.isEmpty()) {
      const TMessage &m = W.ErrorList.first();
      // Row counts from 1 while Lines counts from 0, and Range.To is one past the last character.
      // For "r<-Union(" the culprit Union runs from 3 to 8, which gives mid(3, 5).
      EXPECT_EQ(W.Lines.at(m.Row - 1).mid(m.Range.From, m.Range.To - m.Range.From), c.culprit);
      // A warning marks no error line and leaves the caret where it was.
      EXPECT_TRUE(W.ErrorMarks.isEmpty());
    }
    // Execute follows a Compile of the same text, so the warnings must come out once again and not
    // be added to those already listed.
    W.Executer();
    // An open result shows that the warnings did not keep the query from running.
    EXPECT_TRUE(W.RQueryOpen);
    EXPECT_EQ(texts(TMessageKind::Warning), c.warnings);
  }
}

// Compile and Execute mark the failing row and put the caret on the culprit,
// without a double-click on the message.
TEST_F(AlgebraCulpritTest, CompileAndExecuteMarkTheCulpritAndMoveTheCaret) {
  // The same faulty query goes through both commands, which must leave the same marks and caret.
  for (const bool execute : {false, true}) {
    SCOPED_TRACE(execute ? "Execute" : "Compile");
    // The comment and the empty line put the fault on row 4 although it is in the second
    // statement. The two blanks before Supplier check that the range is measured on the line as
    // typed: the name starts at column 14, not 12.
    type({"// suppliers", "r1<-Restrict(S,city='Paris')", "", "r2<-Project(  Supplier,city)"});
    // W is kept between the two passes; without this reset the second could find the caret already
    // on the culprit and prove nothing.
    W.Caret = TCaret{0, 0};
    if (execute) W.Executer();
    else EXPECT_FALSE(W.Compiler());
    // ErrorMarks and MarkedCulprit.Row count rows from 1, while Caret.Line and Lines count from 0,
    // so the same line is 4 here and 3 below.
    EXPECT_EQ(W.ErrorMarks, QList<int>{4});
    EXPECT_EQ(W.MarkedCulprit.Row, 4);
    EXPECT_EQ(W.Lines.at(3).mid(W.MarkedCulprit.Range.From, W.MarkedCulprit.Range.To - W.MarkedCulprit.Range.From),
              QStringLiteral("Supplier"));
    EXPECT_EQ(W.Caret.Line, 3);
    // The caret lands before the first character of the culprit, here column 14.
    EXPECT_EQ(W.Caret.Column, W.MarkedCulprit.Range.From);
  }
  // A query that compiles leaves no mark behind.
  type({"r1<-Restrict(S,city='Paris')"});
  // The marks of the failed Execute are still set at this point, so the checks below show that a
  // successful Compile clears them.
  EXPECT_TRUE(W.Compiler());
  EXPECT_TRUE(W.ErrorMarks.isEmpty());
  // Row 0 stands for no culprit, since real rows start at 1.
  EXPECT_EQ(W.MarkedCulprit.Row, 0);
}

// Case is ignored when names are compared, but the suggestion comes back spelt as in the list. A
// missing letter (cty) or two swapped ones (PARST) are still near enough.
TEST(NameSuggestion, NearestNameWithinASlip) {
  const QStringList names = {"Suppliers", "Parts", "sname", "city"};
  EXPECT_EQ(closestName("supplier", names), "Suppliers");
  EXPECT_EQ(closestName("PARST", names), "Parts");
  EXPECT_EQ(closestName("cty", names), "city");
  // When nothing is near the answer is an empty string, not the least distant name.
  EXPECT_EQ(closestName("x", names), "");
  EXPECT_EQ(closestName("city", names), "");  // the name itself is no suggestion
  // Three single-letter edits: K becomes s, e becomes i, and g is added at the end.
  EXPECT_EQ(nameDistance("Kitten", "sitting"), 3);
}

}  // namespace
