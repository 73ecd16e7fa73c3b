/*
 * Feeds small queries to the compiler and compares every stage of the result as text: cleaned
 * lines, variables, substituted expression, operation table and error message. CompileQuery reads
 * the lines through the pointer in TQuery, rewrites them in place and fills the operations;
 * ExecuteQuery then needs those operations to produce SQL. The Pipeline fixture owns the lines,
 * the query and the catalog, so table-driven tests recompile into the same query again and again.
 * The Substitution and Parameters tests call the single steps directly, without the fixture, to
 * pin down behaviour that the whole pipeline would hide.
 */
#include "core/Requete.h"

#include "core/Hooks.h"
#include "core/Parser.h"
#include "core/ZelqaError.h"
#include "support/FakeCatalog.h"

#include <gtest/gtest.h>

// Readable failure output for texts.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// One row per operation: "Id Level Parent Name Alias | param:type ; ...",
// with "-" for an empty alias, so a whole decomposition compares as a table.
QStringList describe(const TQuery &q) {
  // Rows follow the order of the operation list. An operand that is itself an operation appears as
  // its Id, so "1:operation" points at the row starting with 1. A parameter keeps its alias in its
  // name, hence "Relation_1:R:relation" is the name "Relation_1:R" with the kind "relation".
  QStringList rows;
  for (const TOperation &o : q.Operations) {
    QStringList params;
    for (const TParam &p : o.Params) params << p.Name + QLatin1Char(':') + p.ParamType;
    // The last three texts go in through one arg call, which fills their places in a single pass.
    // With chained calls, a condition holding something like "%1" would itself be taken for a
    // placeholder.
    rows << QStringLiteral("%1 %2 %3 %4 %5 | %6")
                .arg(o.Id)
                .arg(o.Level)
                .arg(o.Parent)
                .arg(o.Name, o.Alias.isEmpty() ? QStringLiteral("-") : o.Alias, params.join(QLatin1String(" ; ")));
  }
  return rows;
}

// GoogleTest builds a new fixture for each TEST_F, so nothing leaks between tests, but cases
// looped over inside one test share Q and Lines.
class Pipeline : public ::testing::Test {
 protected:
  // These two names are the relations the tests may use as operands; Relation_9 is left out on
  // purpose and serves as the unknown relation in the error cases.
  FakeCatalog Db{{"Relation_1", "Relation_2"}};
  QStringList Lines;
  TQuery Q;

  bool compile(const QStringList &lines, QString &erreur) {
    // Compilation rewrites the lines it is given, so it works on this copy and the caller's list
    // stays intact. Q keeps a pointer to the member, which lives as long as the fixture; pointing
    // it at the parameter would leave it dangling after temporaries such as decompose({wide}).
    Lines = lines;
    Q.Query = &Lines;
    return CompileQuery(Q, erreur);
  }
  QString compileError(const QStringList &lines) {
    QString erreur;
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and only compile in
    // void functions. The same holds for decompose below.
    EXPECT_FALSE(compile(lines, erreur));
    return erreur;
  }
  QStringList decompose(const QStringList &lines) {
    QString erreur;
    EXPECT_TRUE(compile(lines, erreur)) << erreur.toStdString();
    return describe(Q);
  }
};

// One row of a table of cases: query lines and what they should give.
template <class Expected>
struct LinesCase {
  // Shown only when a comparison fails, to tell which row of the table broke.
  const char *name;
  QStringList lines;
  Expected expected;
};

QString nestedProjects(int levels, const QString &inner = QStringLiteral("Relation_1")) {
  QString text = inner;
  // Each turn wraps the text once and adds 21 characters; levels = 2 gives
  // Project(Project(Relation_1,Attribute_1),Attribute_1).
  for (int i = 0; i < levels; ++i) text = QStringLiteral("Project(%1,Attribute_1)").arg(text);
  return text;
}

TEST_F(Pipeline, WorkedTrace) {
  QString erreur;
  ASSERT_TRUE(compile({"J<-Join(Relation_1:R,Relation_2:S,R.Attribute_1=S.Attribute_2)", "// keep one attribute",
                       "P<-Project(Restrict(J:T,T.Attribute_1>5),Attribute_1)"},
                      erreur))
      << erreur.toStdString();
  EXPECT_EQ(erreur, "");
  // The comment line is gone from the caller's list itself, which is why P counts as the second
  // row.
  EXPECT_EQ(Lines, QStringList({"J<-Join(Relation_1:R,Relation_2:S,R.Attribute_1=S.Attribute_2)",
                                "P<-Project(Restrict(J:T,T.Attribute_1>5),Attribute_1)"}));
  ASSERT_EQ(Q.Variables.size(), 2);
  // Variables keep the right-hand side as typed: P still names J here, while Q.Expression below
  // has J replaced by its definition.
  EXPECT_EQ(Q.Variables[0].Name, "J");
  EXPECT_EQ(Q.Variables[0].Expression, "Join(Relation_1:R,Relation_2:S,R.Attribute_1=S.Attribute_2)");
  EXPECT_EQ(Q.Variables[1].Name, "P");
  EXPECT_EQ(Q.Variables[1].Expression, "Project(Restrict(J:T,T.Attribute_1>5),Attribute_1)");
  // The query's expression is the last line after substitution, with its "P<-" still in front; the
  // operations' own expressions start at the operation name.
  EXPECT_EQ(Q.Expression,
            "P<-Project(Restrict(Join(Relation_1:R,Relation_2:S,R.Attribute_1=S.Attribute_2):T,T.Attribute_1>5),"
            "Attribute_1)");
  // The root has level 0 and parent -1. J has no row under its own name: its Join text replaced it
  // inside Restrict, so it becomes operation 2 at level 2 under parent 1, with the alias T taken
  // from the place of use.
  EXPECT_EQ(describe(Q),
            QStringList({"0 0 -1 project - | 1:operation ; Attribute_1:attribute",
                         "1 1 0 restrict - | 2:operation ; T.Attribute_1>5:condition",
                         "2 2 1 join T | Relation_1:R:relation ; Relation_2:S:relation ; "
                         "R.Attribute_1=S.Attribute_2:none"}));
  EXPECT_EQ(Q.Operations[0].Expression, "Project(Restrict(Join(Relation_1:R,Relation_2:S,R.Attribute_1=S.Attribute_2):T,"
                                        "T.Attribute_1>5),Attribute_1)");
  EXPECT_EQ(Q.Operations[1].Expression,
            "Restrict(Join(Relation_1:R,Relation_2:S,R.Attribute_1=S.Attribute_2):T,T.Attribute_1>5)");
  // The alias T is held apart from the expression, so the text ends at the closing parenthesis of
  // the Join.
  EXPECT_EQ(Q.Operations[2].Expression, "Join(Relation_1:R,Relation_2:S,R.Attribute_1=S.Attribute_2)");
  for (const TOperation &o : Q.Operations) {
    // Compiling only decomposes; the SQL stays empty until ExecuteQuery runs.
    EXPECT_FALSE(o.Evaluated);
    EXPECT_TRUE(o.SQL.isEmpty());
  }
}

TEST_F(Pipeline, CompileErrors) {
  const QString second = QStringLiteral("The Second Parameter must be a relation, a variable or an algebraic expression");
  // Row numbers count the lines left after blank and comment lines are removed. In "comment lines
  // are not rows" the faulty line is the fourth one typed but is reported as row 2. Parentheses
  // are counted per line and outside quotes, so the ')' constant in the first line of its case
  // raises no error and row 2 is blamed.
  const LinesCase<QString> cases[] = {
      {"nothing", {}, "Row 1: Can not compile an empty query"},
      {"blank and comments", {"", "   ", "// c", "  // d"}, "Row 1: Can not compile an empty query"},
      {"blank lines are not rows", {"J<-Join(Relation_1:R,Relation_2:S)", "", "Project(J,Attribute_1)"},
       "Row 2: Missed Assignment Symbol"},
      {"comment lines are not rows", {"// a", "A<-Project(Relation_1,A)", "// x", "B<-Union(A,Relation_9)"},
       "Row 2: " + second},
      {"first failing row wins", {"A<-Project(Relation_1)", "B<-Project()"}, "Row 1: Insufficient number of parameters"},
      {"variable defined later is accepted", {"A<-Union(B,Relation_1)", "B<-Projet(Relation_1,A)"},
       "Row 2: Unknown operation Projet"},
      {"operand the checks skip", {"R<-Union(Project(Relation_1,A),Project(Relation_1,B) x)"},
       "Row 1: No specified operation"},
      {"a \")\" too many", {"A<-Project(Relation_1,A)", "Q<-Project(A,Dept))"},
       "Row 2: Unbalanced parentheses: a \")\" closes no \"(\""},
      {"a \"(\" never closed", {"Q<-Union(Project(Relation_1,A),Project(Relation_2,A)"},
       "Row 1: Unbalanced parentheses: 1 \")\" missing"},
      {"a \")\" before its \"(\"", {"Q<-Project)Relation_1,A("}, "Row 1: Unbalanced parentheses: a \")\" closes no \"(\""},
      {"quoted parentheses do not count", {"Q<-Restrict(Relation_1,A=')')", "R<-Project(Relation_1,A"},
       "Row 2: Unbalanced parentheses: 1 \")\" missing"},
      {"deep in an unchecked operand",
       {"R<-Union(Project(Relation_1,A)," + nestedProjects(MAX_NESTING_DEPTH + 5) + ")"},
       "Row 1: The expression is nested too deeply (more than 200 levels)"},
  };
  for (const auto &c : cases) EXPECT_EQ(compileError(c.lines), c.expected) << c.name;
}

TEST_F(Pipeline, NestingThroughVariablesIsLimited) {
  // chain(3) gives X1 over Relation_1, X2 over X1 and X3 over X2, so nesting grows by one per line
  // only once the variables are replaced.
  auto chain = [](int lines) {
    QStringList text{"X1<-Project(Relation_1,Attribute_1)"};
    for (int i = 2; i <= lines; ++i) text << QStringLiteral("X%1<-Project(X%2,Attribute_1)").arg(i).arg(i - 1);
    return text;
  };
  // Every line alone is shallow; the substituted last line holds one
  // projection per line, the deepest at level lines-1.
  const QStringList ok = decompose(chain(MAX_NESTING_DEPTH + 1));
  // Level 200 is the deepest one accepted: 201 lines hold 201 projections at levels 0 to 200, and
  // one more line reaches level 201 and fails. The literals 200, 199 and 202 in the expectations
  // assume a MAX_NESTING_DEPTH of 200 and must follow it if it changes.
  EXPECT_EQ(ok.size(), MAX_NESTING_DEPTH + 1);
  EXPECT_TRUE(ok.last().startsWith("200 200 199 project"));
  // Taken before the failing call, since that call compiles into the same Q.
  const TOperations kept = Q.Operations;
  EXPECT_EQ(compileError(chain(MAX_NESTING_DEPTH + 2)),
            "Row 202: The expression is nested too deeply (more than 200 levels)");
  // A failed compilation leaves the previous operations in place.
  EXPECT_EQ(Q.Operations.size(), kept.size());
  EXPECT_EQ(Q.Operations.last().Expression, kept.last().Expression);
}

TEST_F(Pipeline, RunawaySubstitutionIsLimited) {
  QStringList doubling{"X0<-Union(Relation_1,Relation_2)"};
  // Each line names the previous one twice, so the text doubles: X0 holds 28 characters and Xn
  // holds 36 * 2^n - 8. X14 on row 15 has 589816, X15 on row 16 has 1179640 and is the first past
  // the limit, so the 40 lines are never expanded in full.
  for (int i = 1; i <= 40; ++i) doubling << QStringLiteral("X%1<-Union(X%2,X%2)").arg(i).arg(i - 1);
  EXPECT_EQ(compileError(doubling),
            "Row 16: The expression is too long once its variables are replaced (more than 1000000 characters)");
  // A plain syntax error keeps its own message.
  doubling.insert(1, QStringLiteral("Y<-Union(Relation_9,Relation_1)"));
  // The inserted line takes row 2 and pushes the oversized one to row 17; the earlier row is the
  // one reported.
  EXPECT_EQ(compileError(doubling),
            "Row 2: The First Parameter must be a relation, a variable or an algebraic expression");
}

TEST_F(Pipeline, Decomposition) {
  // Ids are given depth first, and a repeated expression without an alias reuses the first one's
  // Id, level and parent. In "repeat hangs under the first parent" the projection is met inside
  // Restrict and becomes 2 at level 2 under 1; the union's second operand then simply refers to 2.
  // A repeat with an alias gets its own row, because the alias names that one operand.
  const LinesCase<QStringList> cases[] = {
      {"repeated sub-expression is one operation",
       {"R<-Union(Project(Relation_1,Attribute_1),Project(Relation_1,Attribute_1))"},
       {"0 0 -1 union - | 1:operation ; 1:operation", "1 1 0 project - | Relation_1:relation ; Attribute_1:attribute"}},
      {"space after the comma changes nothing",
       {"R<-Union(Project(Relation_1,Attribute_1), Project(Relation_1,Attribute_1))"},
       {"0 0 -1 union - | 1:operation ; 1:operation", "1 1 0 project - | Relation_1:relation ; Attribute_1:attribute"}},
      {"reuse ignores ASCII case", {"R<-Union(Project(Relation_1,A),PROJECT(relation_1,a))"},
       {"0 0 -1 union - | 1:operation ; 1:operation", "1 1 0 project - | Relation_1:relation ; A:attribute"}},
      {"aliased repeat is a new operation",
       {"R<-Union(Project(Relation_1,Attribute_1),Project(Relation_1,Attribute_1):P)"},
       {"0 0 -1 union - | 1:operation ; 2:operation", "1 1 0 project - | Relation_1:relation ; Attribute_1:attribute",
        "2 1 0 project P | Relation_1:relation ; Attribute_1:attribute"}},
      // The plain text is an operand of its own: taking the aliased one
      // would give one name to two operands of a product.
      {"aliased repeats never match, nor does the plain text match them",
       {"R<-Union(Union(Project(Relation_1,A):P,Project(Relation_1,A):P),Project(Relation_1,A))"},
       {"0 0 -1 union - | 1:operation ; 4:operation", "1 1 0 union - | 2:operation ; 3:operation",
        "2 2 1 project P | Relation_1:relation ; A:attribute", "3 2 1 project P | Relation_1:relation ; A:attribute",
        "4 1 0 project - | Relation_1:relation ; A:attribute"}},
      {"alias of the last line is dropped", {"R<-Project(Relation_1,Attribute_1):P"},
       {"0 0 -1 project - | Relation_1:relation ; Attribute_1:attribute"}},
      // Blanks around parameters and "<-" carry no meaning: the variable is
      // found and replaced (it once stayed a bare name the database refused).
      {"variable after a space or a tab", {"X\t<- Project(Relation_1,Attribute_1)", "Y<-Union( Relation_2 ,\tX )"},
       {"0 0 -1 union - | Relation_2:relation ; 1:operation",
        "1 1 0 project - | Relation_1:relation ; Attribute_1:attribute"}},
      {"a tab before a comment", {"\tR<-Project(Relation_1,Attribute_1)\t// why"},
       {"0 0 -1 project - | Relation_1:relation ; Attribute_1:attribute"}},
      {"quoted text keeps its blanks", {"R<-Restrict(Relation_1, A = ' ( x  y\t' )"},
       {"0 0 -1 restrict - | Relation_1:relation ; A = ' ( x  y\t':condition"}},
      {"depth first, left to right",
       {"R<-Union(Union(Project(Relation_1,A),Project(Relation_2,A)),Project(Relation_1,B))"},
       {"0 0 -1 union - | 1:operation ; 4:operation", "1 1 0 union - | 2:operation ; 3:operation",
        "2 2 1 project - | Relation_1:relation ; A:attribute", "3 2 1 project - | Relation_2:relation ; A:attribute",
        "4 1 0 project - | Relation_1:relation ; B:attribute"}},
      {"repeat hangs under the first parent",
       {"R<-Union(Restrict(Project(Relation_1,A),A>1),Project(Relation_1,A))"},
       {"0 0 -1 union - | 1:operation ; 2:operation", "1 1 0 restrict - | 2:operation ; A>1:condition",
        "2 2 1 project - | Relation_1:relation ; A:attribute"}},
      {"join with nested second operand", {"R<-XJoin(Relation_1,Restrict(Relation_2,B>1):S,A=S.B)"},
       {"0 0 -1 xjoin - | Relation_1:relation ; 1:operation ; A=S.B:none",
        "1 1 0 restrict S | Relation_2:relation ; B>1:condition"}},
      {"agregat kinds", {"R<-Agregat(Relation_1,Attribute_1,sum,Attribute_2:S)"},
       {"0 0 -1 agregat - | Relation_1:relation ; Attribute_1:none ; sum:none ; Attribute_2:S:none"}},
      {"second operand of set operations", {"R<-Division(Relation_1:R,Relation_2)"},
       {"0 0 -1 division - | Relation_1:R:relation ; Relation_2:relation"}},
      {"projection keeps attribute texts as written", {"R<-Project(Relation_1, A:X,B + 1)"},
       {"0 0 -1 project - | Relation_1:relation ; A:X:attribute ; B + 1:none"}},
      // SQL functions are texts, not operations.
      {"function in a condition", {"R<-Restrict(Relation_1,upper(Attribute_1)='X')"},
       {"0 0 -1 restrict - | Relation_1:relation ; upper(Attribute_1)='X':condition"}},
      {"function in an attribute list", {"R<-Project(Relation_1,length(Attribute_1):L,upper(Attribute_2))"},
       {"0 0 -1 project - | Relation_1:relation ; length(Attribute_1):L:attribute ; upper(Attribute_2):none"}},
      {"function in a join condition", {"R<-SJoin(Relation_1,Project(Relation_2,B),lower(A)=lower(B))"},
       {"0 0 -1 sjoin - | Relation_1:relation ; 1:operation ; lower(A)=lower(B):none",
        "1 1 0 project - | Relation_2:relation ; B:attribute"}},
  };
  // All cases compile into the same Q, so the Ids starting at 0 each time also show that a
  // successful compilation replaces the earlier operations.
  for (const auto &c : cases) EXPECT_EQ(decompose(c.lines), c.expected) << c.name;
}

TEST_F(Pipeline, CompilingTwiceGivesSameOperations) {
  const QStringList text{"  A <- Project(Relation_1,Attribute_1) // first", "", "B<-Union(A,Project(Relation_2,A))"};
  const QStringList first = decompose(text);
  // Copied because the next decompose assigns Lines anew.
  const QStringList cleaned = Lines;
  // Cleaning must be stable: lines already stripped of blanks and comments compile to the same
  // table and come out unchanged.
  EXPECT_EQ(decompose(cleaned), first);
  EXPECT_EQ(Lines, cleaned);
}

TEST(Substitution, ReplacesVariablesInLaterLines) {
  const QString P = QStringLiteral("Project(Relation_1,A)");
  // A name is replaced when it directly follows "(" or "," and is directly followed by ",", ")" or
  // ":". This step strips no blanks itself, hence "space blocks"; in a full compilation the blanks
  // are removed beforehand and " X" is found. An alias at the end of a definition is not carried
  // along: X defined with ":A" and used as X:T ends up with ":T" alone.
  const LinesCase<QStringList> cases[] = {
      {"after ( before ,", {"X<-" + P, "Y<-Union(X,Relation_2)"}, {"X<-" + P, "Y<-Union(" + P + ",Relation_2)"}},
      {"after , before )", {"X<-" + P, "Y<-Union(Relation_2,X)"}, {"X<-" + P, "Y<-Union(Relation_2," + P + ")"}},
      {"space blocks", {"X<-" + P, "Y<-Union(Relation_2, X)"}, {"X<-" + P, "Y<-Union(Relation_2, X)"}},
      {"alias at the place of use stays", {"X<-" + P + ":A", "Y<-Restrict(X:T,T.A>5)"},
       {"X<-" + P + ":A", "Y<-Restrict(" + P + ":T,T.A>5)"}},
      {"after , before :", {"X<-" + P, "Y<-Join(R,X:T)"}, {"X<-" + P, "Y<-Join(R," + P + ":T)"}},
      {"case is ignored", {"x<-" + P, "Y<-Union(X,Relation_2)"}, {"x<-" + P, "Y<-Union(" + P + ",Relation_2)"}},
      {"earlier lines untouched", {"Y<-Union(X,Relation_2)", "X<-" + P}, {"Y<-Union(X,Relation_2)", "X<-" + P}},
      {"own line untouched", {"X<-Union(X,Relation_2)"}, {"X<-Union(X,Relation_2)"}},
      {"first definition wins",
       {"X<-" + P, "X<-Project(Relation_2,B)", "Y<-Union(X,X)"},
       {"X<-" + P, "X<-Project(Relation_2,B)", "Y<-Union(" + P + "," + P + ")"}},
      {"cascade", {"X<-" + P, "Y<-Union(X,Relation_2)", "Z<-Project(Y,A)"},
       {"X<-" + P, "Y<-Union(" + P + ",Relation_2)", "Z<-Project(Union(" + P + ",Relation_2),A)"}},
      // The text after a replacement is not searched again, so the middle
      // one of three neighbours keeps its name.
      {"no rescan", {"X<-" + P, "Y<-Project(R,X,X,X)"}, {"X<-" + P, "Y<-Project(R," + P + ",X," + P + ")"}},
      {"attribute spelled like a variable", {"X<-" + P, "Y<-Project(Relation_2,x)"},
       {"X<-" + P, "Y<-Project(Relation_2," + P + ")"}},
      {"names brought in by a substitution are replaced later",
       {"X<-Project(Y,A)", "Y<-Project(Relation_1,B)", "Z<-Union(X,Relation_2)"},
       {"X<-Project(Y,A)", "Y<-Project(Relation_1,B)", "Z<-Union(Project(Project(Relation_1,B),A),Relation_2)"}},
      {"name holding a delimiter", {"ab)c<-" + P, "Y<-Union(ab)c,Relation_2)"},
       {"ab)c<-" + P, "Y<-Union(" + P + ",Relation_2)"}},
      {"part of a longer name is kept", {"X<-" + P, "Y<-Union(XY,AX)"}, {"X<-" + P, "Y<-Union(XY,AX)"}},
  };
  for (const auto &c : cases) {
    // The replacement edits the list in place, and the cases are const.
    QStringList content = c.lines;
    ReplaceVariablesInExpression(content);
    EXPECT_EQ(content, c.expected) << c.name;
  }
}

TEST(Substitution, RunawayThrowsWithRow) {
  QStringList content{"X0<-Union(Relation_1,Relation_2)"};
  // Same doubling as in the pipeline test, so the limit is again crossed at X15, on row 16.
  for (int i = 1; i <= 30; ++i) content << QStringLiteral("X%1<-Union(X%2,X%2)").arg(i).arg(i - 1);
  // Called directly, the step throws; CompileQuery turns the same failure into a false result and
  // a message. The try block is there to compare the text, and FAIL() ends the test if nothing is
  // thrown.
  try {
    ReplaceVariablesInExpression(content);
    FAIL() << "no error";
  } catch (const ZelqaError &e) {
    EXPECT_EQ(e.message(), "Row 16: " + EXPRESSION_TOO_LONG);
  }
}

TEST(Parameters, SplitAsWritten) {
  TQuery q;
  TOperation o;
  // The blank before "(" must not end up in the name, and the commas inside the quotes and inside
  // f(...) must not split a parameter.
  o.Expression = QStringLiteral("Project (Relation_1, Attribute_1,'a,b',f(x,y))");
  int events = 0;
  setProcessEventsHook([&] { ++events; });
  LoadOperationParameters(q, o);
  // The hook refers to the local counter, so it has to be removed before the test returns; a later
  // call would otherwise write to a dead variable.
  setProcessEventsHook(nullptr);
  EXPECT_EQ(o.Name, "project");
  QStringList names;
  for (const TParam &p : o.Params) {
    names << p.Name;
    // Splitting leaves the kinds empty; "relation", "attribute" and the others seen in the
    // decomposition tables are not set by this step.
    EXPECT_EQ(p.ParamType, "");
    EXPECT_EQ(p.Relation, 0);
  }
  EXPECT_EQ(names, QStringList({"Relation_1", " Attribute_1", "'a,b'", "f(x,y)"}));
  // Counted from just after the first "(" to the closing ")" included: 46 characters with "(" at
  // index 8 give 37 calls.
  EXPECT_EQ(events, o.Expression.size() - o.Expression.indexOf('(') - 1);  // once per character

  o.Expression = QStringLiteral("Project()");
  LoadOperationParameters(q, o);
  // An empty list still yields one parameter with an empty name. The size of 1 also shows that the
  // four parameters loaded before into the same operation were replaced, not added to.
  ASSERT_EQ(o.Params.size(), 1);
  EXPECT_EQ(o.Params[0].Name, "");
}

TEST(Parameters, LocateOperationIgnoresAsciiCase) {
  TQuery q;
  TOperation a, b;
  a.Expression = QStringLiteral("Project(R,A)");
  b.Expression = QStringLiteral("Union(R,S)");
  q.Operations = {a, b};
  // The result is the position in the list, here 1 for the second operation, and -1 when nothing
  // matches. The whole text is compared, so a trailing alias prevents a match, in line with
  // aliased repeats becoming operations of their own.
  EXPECT_EQ(LocateOperation(q, "UNION(r,s)"), 1);
  EXPECT_EQ(LocateOperation(q, "Union(R,S):U"), -1);
  EXPECT_EQ(LocateOperation(q, ""), -1);
}

TEST_F(Pipeline, LongLinesCompile) {
  QStringList attributes;
  for (int i = 0; i < 12000; ++i) attributes << QStringLiteral("Attribute_%1").arg(i);
  const QString wide = "R<-Project(Relation_1," + attributes.join(',') + ")";
  ASSERT_GT(wide.size(), 100000);
  ASSERT_EQ(decompose({wide}).size(), 1);
  // The relation plus the 12000 attributes.
  EXPECT_EQ(Q.Operations[0].Params.size(), 12001);

  // Many distinct operations on one line.
  QStringList parts;
  for (int i = 0; i < 150; ++i) parts << QStringLiteral("Project(Relation_1,A%1)").arg(i);
  QString tree = parts.first();
  // The tree leans left: 150 different projections joined by 149 unions make 299 operations. Its
  // deepest level is 149, below the nesting limit, so only the number of operations is put to the
  // test.
  for (int i = 1; i < 150; ++i) tree = QStringLiteral("Union(%1,%2)").arg(tree, parts.at(i));
  EXPECT_EQ(decompose({"R<-" + tree}).size(), 299);

  // 5000 levels of 21 characters make about 105000 characters, which must end in the ordinary
  // nesting error.
  const QString deep = "R<-" + nestedProjects(5000);
  ASSERT_GT(deep.size(), 100000);
  EXPECT_EQ(compileError({deep}), "Row 1: The expression is nested too deeply (more than 200 levels)");
}

TEST_F(Pipeline, ExecuteTranslatesEveryOperation) {
  // Translation needs the column names of the relations; the tests that only compile do without
  // them.
  Db.DefaultAttributes = QStringList{"Attribute_1", "Attribute_2"};
  QString erreur;
  ASSERT_TRUE(compile({"J<-Join(Relation_1:R,Relation_2:S,R.Attribute_1=S.Attribute_2)",
                       "P<-Project(Restrict(J:T,T.Attribute_1>5),Attribute_1)"},
                      erreur));
  // A marker that any operation skipped by the translation would still carry.
  for (TOperation &o : Q.Operations) o.SQL = QStringLiteral("stale");
  ExecuteQuery(Q);
  ASSERT_EQ(Q.Operations.size(), 3);
  for (const TOperation &o : Q.Operations) EXPECT_NE(o.SQL, "stale");
  // Operation 0 is the root, so its statement is the statement of the whole query.
  EXPECT_EQ(Q.SQL, Q.Operations[0].SQL);
  // Each statement nests the statement of its operand.
  EXPECT_TRUE(Q.Operations[0].SQL.contains(Q.Operations[1].SQL));
  EXPECT_TRUE(Q.Operations[1].SQL.contains(Q.Operations[2].SQL));
}

TEST_F(Pipeline, ExecuteFailuresReachTheCaller) {
  // The attributes are registered under the exact text of a statement, so these strings have to
  // match what the translation asks the catalog character for character.
  Db.setAttributes("SELECT * FROM Relation_1 LIMIT 1", {"A"});
  Db.setAttributes("SELECT * FROM Relation_2 LIMIT 1", {"B"});
  QString erreur;
  // Compiling succeeds although the columns differ, A against B; the two definitions are compared
  // only during translation.
  ASSERT_TRUE(compile({"R<-Difference(Relation_1,Relation_2)"}, erreur));
  Q.SQL = QStringLiteral("previous");
  try {
    ExecuteQuery(Q);
    FAIL() << "no error";
  } catch (const ZelqaError &e) {
    EXPECT_EQ(e.message(), "The definition of the two relations is not the same");
  }
  // A failed translation leaves the previous statement in place.
  EXPECT_EQ(Q.SQL, "previous");

  // A query that was never compiled has no root operation and must give an error of its own.
  TQuery empty;
  try {
    ExecuteQuery(empty);
    FAIL() << "no error";
  } catch (const ZelqaError &e) {
    EXPECT_EQ(e.message(), "The query has no operation to translate");
  }
}

}  // namespace
