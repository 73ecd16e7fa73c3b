/*
 * Pins the exact results and error texts of the line parser: how a line shaped like
 * variable<-operation(parameters):alias is cut up, which lines are accepted, and how aliases,
 * conditions and field lists are built for translation. Plain tests call the helpers directly,
 * while a table of CheckCase rows runs through isCorrectOperationSyntaxe. Tests that need tables
 * build a local FakeCatalog, and some assertions hold only before it exists. Drawn aliases are
 * made repeatable by seeding first.
 */
#include "core/Parser.h"

#include "core/Hooks.h"
#include "support/FakeCatalog.h"

#include <gtest/gtest.h>

// Readable failure output for texts.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

TVariable variable(const char *name) {
  TVariable v;
  v.Name = QString::fromLatin1(name);
  return v;
}

// Wraps from the inside out, so levels=2 gives
// Project(Project(Relation_1,Attribute_1),Attribute_1). The result holds exactly as many
// operations as levels; 0 leaves the bare relation, which is not an operation.
QString nestedProjects(int levels) {
  QString text = QStringLiteral("Relation_1");
  for (int i = 0; i < levels; ++i) text = QStringLiteral("Project(%1,Attribute_1)").arg(text);
  return text;
}

TEST(ParserLines, SplitsLineIntoParts) {
  const QString join = QStringLiteral("J<-Join(Relation_1:R,Relation_2:S):T");
  EXPECT_EQ(getVariable(join), "J");
  EXPECT_EQ(getExpression(join), "Join(Relation_1:R,Relation_2:S)");
  EXPECT_EQ(getOperationAlias(join), "T");
  // The variable loses its outer spaces but keeps the inner one.
  EXPECT_EQ(getVariable(" My Var <- Project(R,A)"), "My Var");
  EXPECT_EQ(getExpression("R<-Project(R,A) : P "), "Project(R,A)");
  EXPECT_EQ(getOperationAlias("R<-Project(R,A) : P "), "P");
  // A word after the closing parenthesis without a colon voids the expression, and
  // getOperationAlias then returns the whole line rather than an empty text.
  EXPECT_EQ(getExpression("R<-Project(R,A) x"), "");
  EXPECT_EQ(getOperationAlias("R<-Project(R,A) x"), "R<-Project(R,A) x");
  // A bare relation yields no expression, which the syntax check reports as "No specified
  // operation".
  EXPECT_EQ(getExpression("R<-Relation_1"), "");
  EXPECT_EQ(getExpression("R<-(Relation_1)"), "");  // "(" among the first four characters
  EXPECT_EQ(getExpression("R<- Project(R,A)"), " Project(R,A)");  // kept as written
  EXPECT_EQ(getExpression("R<- Project(R,A) "), "");  // a trailing space reads as an alias without ":"
  EXPECT_EQ(getVariable("Project(R,A)"), "");
  EXPECT_EQ(getOperationName(" Project (R,A)"), "Project");
  EXPECT_EQ(getOperationName("Project"), "");
}

TEST(ParserLines, CountsAndReadsParameters) {
  const QString join = QStringLiteral("Join(Relation_1:R,Relation_2:S,R.Attribute_1=S.Attribute_2)");
  EXPECT_EQ(getParameterCount(join), 3);
  EXPECT_EQ(getParameter(join, 0), "Relation_1:R");
  EXPECT_EQ(getParameter(join, 2), "R.Attribute_1=S.Attribute_2");
  EXPECT_EQ(getParameter(join, 3), "");
  // Empty text and empty parentheses still count as one parameter, so a count of 1 does not prove
  // that an operand was given.
  EXPECT_EQ(getParameterCount(""), 1);
  EXPECT_EQ(getParameterCount("Project()"), 1);
  // Only commas at the outer level separate. Those inside Project(R,A,B) and f(x,y) stay with
  // their parameter, so the count is 2 and not 6.
  const QString nested = QStringLiteral("Union(Project(R,A,B), Restrict(S,f(x,y)=1))");
  EXPECT_EQ(getParameterCount(nested), 2);
  EXPECT_EQ(getParameter(nested, 0), "Project(R,A,B)");
  EXPECT_EQ(getParameter(nested, 1), " Restrict(S,f(x,y)=1)");  // not trimmed
  // An empty parameter yields the next non-empty one.
  EXPECT_EQ(getParameterCount("Project(R,,B)"), 3);
  // The empty slot is still counted, so indexes 1 and 2 return the same text.
  EXPECT_EQ(getParameter("Project(R,,B)", 1), "B");
  EXPECT_EQ(getParameter("Project(R,,B)", 2), "B");
  // Quoted text is never cut.
  EXPECT_EQ(getParameterCount("Restrict(R,A='a,b')"), 2);
  // Brackets and backticks quote just as double quotes do. The comma and parenthesis in [c,(d] and
  // the parenthesis in `e)` neither separate nor change the depth, which leaves R, "a,b", [c,(d]
  // and `e)` as indexes 0 to 3.
  EXPECT_EQ(getParameter("Project(R,\"a,b\",[c,(d],`e)`)", 3), "`e)`");
  EXPECT_EQ(getParameterCount("Project(R,\"a,b\",[c,(d],`e)`)"), 4);
}

TEST(ParserLines, Predicates) {
  EXPECT_TRUE(isOperation("Project(R,A)"));
  EXPECT_TRUE(isOperation("upper(A)='X'"));  // the name is not examined here
  EXPECT_FALSE(isOperation("(R)"));
  // Both parentheses are present, but the closing one comes first.
  EXPECT_FALSE(isOperation("a)b(c"));
  EXPECT_FALSE(isOperation("Relation_1"));
  for (const char *c : {"A=1", "A<>1", "A<=1", "A>=1", "A!=1", "A<1"}) EXPECT_TRUE(isCondition(c)) << c;
  // Word operators alone do not make a condition; a comparison symbol is needed. The RestrictLike
  // case gets its error from this rule.
  for (const char *c : {"A LIKE 'x%'", "A IS NULL", "A BETWEEN 1 AND 2"}) EXPECT_FALSE(isCondition(c)) << c;
  EXPECT_TRUE(isCorrectOperationName("XJoin"));
  EXPECT_TRUE(isCorrectOperationName("AGREGAT"));
  EXPECT_TRUE(isCorrectOperationName("rename"));
  // Names must match whole, apart from case. A substring search would let "oin" through as part of
  // "join".
  for (const char *n : {"Aggregat", "oin", "", "join|union", "|join"})
    EXPECT_FALSE(isCorrectOperationName(n)) << n;
  EXPECT_TRUE(isAffectationExists("a<-b"));
  EXPECT_FALSE(isAffectationExists("a<b"));
}

TEST(ParserLines, VariablesAndRelations) {
  TQuery q;
  q.Variables.append(variable("Jx"));
  // Case and the alias after the colon are ignored, but the rest must match in full: "J" is only
  // the start of "Jx".
  EXPECT_TRUE(isVariable(q, "JX:T"));
  EXPECT_FALSE(isVariable(q, "J"));
  EXPECT_FALSE(isRelation("Relation_1"));  // no catalog installed
  // Relations can be found only from here on, so the check for a missing catalog has to stay above
  // this line.
  FakeCatalog db({"Relation_1"});
  EXPECT_TRUE(isRelation("relation_1:R"));
  EXPECT_FALSE(isRelation("Relation_2"));
}

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// made of letters and digits only, as GoogleTest requires. The error is compared in full.
struct CheckCase {
  const char *name;
  QString line;
  QString error;  // empty when the line is accepted
};

// GoogleTest names the instantiated suite Lines/ParserChecks, so it does not clash with the plain
// ParserChecks tests further down.
class ParserChecks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(ParserChecks, GivesExactMessage) {
  // X is both a table and a variable while J is only a variable. Relation_9 and View_1 are in
  // neither list, so rows use them as unknown operands.
  FakeCatalog db({"Relation_1", "Relation_2", "X"});
  TQuery q;
  q.Variables.append(variable("X"));
  q.Variables.append(variable("J"));
  // Starts with leftover text so that an accepted line shows the message being cleared, not merely
  // left alone.
  QString erreur = QStringLiteral("stale");
  const bool ok = isCorrectOperationSyntaxe(q, GetParam().line, erreur);
  EXPECT_EQ(erreur, GetParam().error);
  EXPECT_EQ(ok, GetParam().error.isEmpty());
}

// The two texts differ in one word, which lets a row show which operand was refused.
const QString First = QStringLiteral("The First Parameter must be a relation, a variable or an algebraic expression");
const QString Second = QStringLiteral("The Second Parameter must be a relation, a variable or an algebraic expression");

// The rows also fix the order of the checks. Restrict reports a bad condition before an unknown
// operand, whereas Agregat reports the operand before the function. In Union, a nested first
// operand is checked and a nested second one is then passed over; in Join, a nested operand on
// either side leaves the condition unexamined. The outermost operation is not counted as nested,
// so MAX_NESTING_DEPTH + 1 Projects pass and one more is refused.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParserChecks,
    ::testing::Values(
        CheckCase{"NoVariable", "<-Project(Relation_1,Attribute_1)", "No specified variable "},
        CheckCase{"NoExpression", "R<-Relation_1", "No specified operation"},
        CheckCase{"ParenthesisTooEarly", "R<-(Relation_1)", "No specified operation"},
        CheckCase{"TrailingWordNoColon", "R<-Project(Relation_1,Attribute_1) x", "No specified operation"},
        CheckCase{"RenameNotOldNew", "R<-Rename(Relation_1,1,Attribute_1)", "Incorrect renaming \"1\": write old:new"},
        CheckCase{"RenameTwo", "R<-Rename(Relation_1,Attribute_1:A,\"Attribute_2\" : B)", ""},
        CheckCase{"RenameNothing", "R<-Rename(Relation_1)", "Insufficient number of parameters"},
        CheckCase{"RenameNoNewName", "R<-Rename(Relation_1,Attribute_1:)", "Incorrect renaming \"Attribute_1:\": write old:new"},
        CheckCase{"RenameQuotedColon", "R<-Rename(Relation_1,\"a:b\")", "Incorrect renaming \"\"a:b\"\": write old:new"},
        CheckCase{"RenameUnknownRelation", "R<-Rename(Relation_9,a:b)", First},
        CheckCase{"RenameNestedFails", "R<-Rename(Project(Relation_1),a:b)", "Insufficient number of parameters"},
        CheckCase{"Oin", "R<-oin(Relation_1,Relation_2)", "Unknown operation oin"},
        CheckCase{"UpperCaseName", "R<-JOIN(Relation_1,Relation_2)", ""},
        CheckCase{"ProjectOneParam", "R<-Project(Relation_1)", "Insufficient number of parameters"},
        CheckCase{"ProjectNoParam", "R<-Project()", "Insufficient number of parameters"},
        CheckCase{"ProjectTwoAttributes", "R<-Project(Relation_1,Attribute_1,Attribute_2)", ""},
        CheckCase{"ProjectStar", "R<-Project(Relation_1,*)", ""},
        CheckCase{"ProjectUnknownRelation", "R<-Project(Relation_9,A)", First},
        CheckCase{"ProjectNestedFails", "R<-Project(Project(Relation_1),A)", "Insufficient number of parameters"},
        CheckCase{"RestrictLike", "R<-Restrict(Relation_1,Attribute_1 LIKE 'a%')",
                  "Incorrect condition \"Attribute_1 LIKE 'a%'\""},
        CheckCase{"RestrictQuotedComma", "R<-Restrict(Relation_1,Attribute_1='a,b')", ""},
        CheckCase{"RestrictConditionBeforeOperand", "R<-Restrict(Relation_9,A LIKE 'x')",
                  "Incorrect condition \"A LIKE 'x'\""},
        CheckCase{"RestrictPlaceholderOnce", "R<-Restrict(Relation_1,$condition)",
                  "Incorrect condition \"$condition\""},
        CheckCase{"RestrictUntrimmedCondition", "R<-Restrict(Relation_1, A)", "Incorrect condition \" A\""},
        CheckCase{"RestrictAliasedVariable", "R<-Restrict(J:T,T.Attribute_1>5)", ""},
        CheckCase{"UnionSecondUnknown", "R<-Union(Relation_1,Relation_9)", Second},
        CheckCase{"UnionFirstUnknown", "R<-Union(Relation_9,Relation_1)", First},
        CheckCase{"UnionThreeParams", "R<-Union(Relation_1,Relation_2,Relation_1)", "Incorrect number of parameters"},
        CheckCase{"UnionSpacedOperands", "R<-Union( Relation_1 , X )", ""},
        CheckCase{"UnionNestedSecondChecked", "R<-Union(Relation_1,Project(Relation_1))",
                  "Insufficient number of parameters"},
        CheckCase{"UnionOnlyFirstNestedChecked", "R<-Union(Project(Relation_1,A),Project(Relation_1))", ""},
        CheckCase{"ViewIsNoOperand", "R<-Product(Relation_1,View_1)", Second},
        CheckCase{"TableNamedLikeVariable", "R<-Division(X,Relation_1)", ""},
        CheckCase{"JoinNatural", "R<-SJoin(Relation_1,Relation_2)", ""},
        CheckCase{"JoinNoCondition", "R<-Join(Relation_1,Relation_2,Attribute_1)",
                  "Incorrect condition \"Attribute_1\""},
        CheckCase{"JoinNestedSkipsCondition", "R<-Join(Project(Relation_1,Attribute_1),Relation_2,Attribute_1)", ""},
        CheckCase{"JoinNestedSecondSkipsCondition", "R<-Join(Relation_1,Project(Relation_2,A),Attribute_1)", ""},
        CheckCase{"JoinNestedSecondChecked", "R<-SJoin(Relation_1,Project(Relation_2),A=B)",
                  "Insufficient number of parameters"},
        CheckCase{"JoinFourParams", "R<-XJoin(Relation_1,Relation_2,A=B,C=D)", "Incorrect number of parameters"},
        CheckCase{"JoinOneParam", "R<-Join(Relation_1)", "Incorrect number of parameters"},
        CheckCase{"AgregatUpper", "R<-Agregat(Relation_1,Attribute_1,SUM,Attribute_2)", ""},
        CheckCase{"AgregatNoGroup", "R<-Agregat(Relation_1,count,Attribute_2:N)", ""},
        CheckCase{"AgregatSpacedFunction", "R<-Agregat(Relation_1,Attribute_1, sum,Attribute_2)",
                  "Unknown aggregate function \" sum\""},
        CheckCase{"AgregatTwoParams", "R<-Agregat(Relation_1,sum)", "Insufficient number of parameters"},
        CheckCase{"AgregatListFragment", "R<-Agregat(Relation_1,sum|avg,Attribute_2)",
                  "Unknown aggregate function \"sum|avg\""},
        CheckCase{"AgregatOperandBeforeFunction", "R<-Agregat(Relation_9,total,A)", First},
        CheckCase{"UnknownNestedOperation", "R<-Project(upper(Relation_1),A)", "Unknown operation upper"},
        // SQL functions inside conditions and attribute lists are not operations.
        CheckCase{"FunctionInCondition", "R<-Restrict(Relation_1,upper(Attribute_1)='X')", ""},
        CheckCase{"FunctionInAttributes", "R<-Project(Relation_1,length(Attribute_1):L)", ""},
        CheckCase{"FunctionInJoinCondition", "R<-Join(Relation_1,Relation_2,lower(A)=lower(B))", ""},
        CheckCase{"FunctionAggregated", "R<-Agregat(Relation_1,Attribute_1,max,length(Attribute_2):M)", ""},
        CheckCase{"DeepestAllowed", QStringLiteral("R<-") + nestedProjects(MAX_NESTING_DEPTH + 1), ""},
        CheckCase{"TooDeep", QStringLiteral("R<-") + nestedProjects(MAX_NESTING_DEPTH + 2),
                  "The expression is nested too deeply (more than 200 levels)"}),
    [](const ::testing::TestParamInfo<CheckCase> &info) { return std::string(info.param.name); });

TEST(ParserChecks, CheckOperationSyntaxeLooksAtNameOnly) {
  QString erreur;
  // One parameter is too few for Project, and no catalog is installed, yet the line passes because
  // neither is looked at.
  EXPECT_TRUE(CheckOperationSyntaxe("R<-Project(Nothing)", erreur));
  EXPECT_EQ(erreur, "");
  EXPECT_FALSE(CheckOperationSyntaxe("R<-Projet(Nothing)", erreur));
  EXPECT_EQ(erreur, "Unknown operation Projet");
}

TEST(ParserChecks, VeryDeepNestingFailsWithoutCrashing) {
  FakeCatalog db({"Relation_1"});
  TQuery q;
  QString erreur;
  // The recursion has to stop at its limit; following all 2000 levels could exhaust the stack.
  EXPECT_FALSE(isCorrectOperationSyntaxe(q, QStringLiteral("R<-") + nestedProjects(2000), erreur));
  EXPECT_EQ(erreur, NESTING_TOO_DEEP);
  // The depth count unwinds: a shallow line passes afterwards.
  EXPECT_TRUE(isCorrectOperationSyntaxe(q, QStringLiteral("R<-") + nestedProjects(3), erreur));
}

TEST(ParserTranslatorHelpers, AliasConditionAndFields) {
  TQuery q;
  TOperation named;
  named.Alias = QStringLiteral("P");
  // Operation 0 has no alias and operation 1 has P, which covers both the drawn and the given
  // name.
  q.Operations = {TOperation{}, named};
  EXPECT_EQ(getAlias(q, 1), "P");
  seedRandom(7);
  const QString drawn = getAlias(q, 0);
  // Seeding again replays the draw. Without it, the next call would continue the sequence and
  // could give another name.
  seedRandom(7);
  EXPECT_EQ(getAlias(q, 0), drawn);
  EXPECT_TRUE(drawn.startsWith('O'));
  // Skips the leading O to read the drawn number, which must lie below 9999.
  const int number = drawn.mid(1).toInt();
  EXPECT_TRUE(number >= 0 && number <= 9998);
  EXPECT_TRUE(getAlias(q, 5).startsWith('O'));  // out of range draws a name too

  // COLLATE binds to the operand just before it, so each comparison needs its own; a single one at
  // the end would cover only Attribute_2>5.
  EXPECT_EQ(getCondition("Attribute_1='a'&&Attribute_2>5"),
            "Attribute_1='a' COLLATE NOCASE AND Attribute_2>5 COLLATE NOCASE");
  // The || has to become OR, since SQLite reads it as text concatenation.
  EXPECT_EQ(getCondition("A=1||B=2"), "A=1 COLLATE NOCASE OR B=2 COLLATE NOCASE");

  TOperation translated;
  translated.SQL = QStringLiteral("SELECT A FROM Relation_1");
  // These two calls must come before the FakeCatalog below: with no catalog the field lists are
  // empty instead of an error.
  EXPECT_EQ(getRelationFields("Relation_1:R", ","), "");  // no catalog installed
  EXPECT_EQ(getOperationFields(translated, ","), "");
  FakeCatalog db({"Relation_1"});
  // These are the statements the helpers are expected to send. Relation_1:R turns into "Relation_1
  // As R" under a SELECT *, while a translated operation sends its own SQL; both end in LIMIT 1.
  db.setAttributes("SELECT * FROM Relation_1 As R LIMIT 1", {"A", "B"});
  db.setAttributes("SELECT A FROM Relation_1 LIMIT 1", {"A"});
  // The separator is used as given, including its space.
  EXPECT_EQ(getRelationFields("Relation_1:R", ", "), "A, B");
  EXPECT_EQ(getOperationFields(translated, ","), "A");
  EXPECT_EQ(getRelationFields("Relation_9", ","), "");
  // The lookup is sent even for an unknown relation, so the empty result above comes from the
  // catalog's answer and not from an earlier existence test.
  EXPECT_EQ(db.AskedSql.last(), "SELECT * FROM Relation_9 LIMIT 1");
}

}  // namespace
