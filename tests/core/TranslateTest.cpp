// Operator translation: the statements of the worked examples, their results
// on a small database, and the repaired row comparisons and sub-query names.

#include "support/TranslationFixture.h"
#include "core/Hooks.h"
#include "core/Parser.h"
#include "core/Translate.h"
#include "core/TranslateSources.h"
#include "core/ZelqaError.h"

#include <QRegularExpression>
#include <functional>
#include <string>
#include <gtest/gtest.h>

namespace {

// Each table is there for a certain effect. Relation_2 holds both 'a' and 'A' to tell comparisons
// that ignore case from those that do not. Relation_4 has the attribute names of Relation_1 in the
// other order, Relation_5 the same names in another case. P and Q contain rows that would look
// equal if their values were merely joined, '1'+'23' and '12'+'3', besides a shared row with NULL
// and a duplicate in P. Odd and Odd2 have names that SQL accepts only in quotes.
const char *kSchema = R"sql(
CREATE TABLE Relation_1(Attribute_1, Attribute_2);
CREATE TABLE Relation_2(Attribute_2, Attribute_3);
CREATE TABLE Relation_3(Attribute_1, Attribute_2);
CREATE TABLE Relation_4(Attribute_2, Attribute_1);
CREATE TABLE Relation_5(ATTRIBUTE_1, attribute_2);
INSERT INTO Relation_1 VALUES (1,'a'),(2,'b'),(11,'c'),(12,'a');
INSERT INTO Relation_2 VALUES ('a','x'),('b','y'),('A','z');
INSERT INTO Relation_3 VALUES (1,'a'),(5,'e');
CREATE TABLE P(A, B);
CREATE TABLE Q(A, B);
CREATE TABLE N(A, B);
INSERT INTO P VALUES ('1','23'),('x',NULL),('y','z'),('y','z');
INSERT INTO Q VALUES ('12','3'),('x',NULL);
INSERT INTO N VALUES ('q',NULL);
CREATE TABLE Odd("first name", "order", "Sum(x)");
CREATE TABLE Odd2("first name", "order");
INSERT INTO Odd VALUES ('ann','1','s'),('bob','2','t');
INSERT INTO Odd2 VALUES ('bob','2');
)sql";

// Hands kSchema to the fixture. The tests reach the database as Db, and a translation leaves its
// operations in Q, which several tests inspect or translate again.
class TranslateTest : public TranslationFixture {
 protected:
  TranslateTest() : TranslationFixture(kSchema) {}
};

// Drawn names are random; "O#" stands for any of them.
QString maskDrawnNames(QString sql) {
  // The digits and word boundaries keep table names such as Odd untouched: "As O42" becomes "As
  // O#", while "FROM Odd" stays.
  static const QRegularExpression drawn(QStringLiteral("\\bO\\d+\\b"));
  return sql.replace(drawn, QStringLiteral("O#"));
}

// The SQL is compared letter by letter, so spelling counts: a relation with an alias gets "AS", a
// sub-query "As". Comparisons in conditions end in COLLATE NOCASE; joins without a condition turn
// into NATURAL joins, which get no such clause. "||" becomes OR between conditions but stays
// concatenation in an attribute list, and GROUP BY repeats the expression, not its alias.
TEST_F(TranslateTest, StatementsOfTheWorkedExamples) {
  const struct {
    const char *Query;
    // The text for Difference decides in two steps. The row IN test is true for a match without
    // NULLs, otherwise false or NULL, and IS NOT TRUE keeps the last two. That settles a row
    // without NULL; one with a NULL must also pass NOT EXISTS, which compares with IS, where NULL
    // equals NULL. The unary + strips a column's affinity, so values are compared as stored, and
    // LIMIT -1 OFFSET 0 leaves out no row.
    const char *Sql;
  } cases[] = {
      {"R<-Project(Relation_1:R,Attribute_1,Attribute_2:B)",
       "SELECT DISTINCT Attribute_1,Attribute_2 AS B FROM Relation_1 AS R"},
      {"R<-Restrict(Relation_1,Attribute_1>10&&Attribute_2='x')",
       "SELECT * FROM Relation_1 WHERE Attribute_1>10 COLLATE NOCASE AND Attribute_2='x' COLLATE NOCASE"},
      {"R<-Restrict(Relation_1,Attribute_1=1||Attribute_2='b')",
       "SELECT * FROM Relation_1 WHERE Attribute_1=1 COLLATE NOCASE OR Attribute_2='b' COLLATE NOCASE"},
      {"R<-Product(Relation_1:R,Relation_2:S)",
       "SELECT R.Attribute_1 AS Attribute_1,R.Attribute_2 AS Attribute_2,S.Attribute_2 AS Attribute_2_1,"
       "S.Attribute_3 AS Attribute_3 FROM Relation_1 AS R CROSS JOIN Relation_2 AS S"},
      {"R<-Product(Relation_1,Relation_2)",
       "SELECT Relation_1.Attribute_1 AS Attribute_1,Relation_1.Attribute_2 AS Attribute_2,"
       "Relation_2.Attribute_2 AS Attribute_2_1,Relation_2.Attribute_3 AS Attribute_3 "
       "FROM Relation_1 As Relation_1 CROSS JOIN Relation_2 As Relation_2"},
      {"R<-Join(Relation_1:R,Relation_2:S,R.Attribute_1=S.Attribute_2)",
       "SELECT R.Attribute_1 AS Attribute_1,R.Attribute_2 AS Attribute_2,S.Attribute_2 AS Attribute_2_1,"
       "S.Attribute_3 AS Attribute_3 FROM Relation_1 AS R JOIN Relation_2 AS S ON R.Attribute_1=S.Attribute_2 "
       "COLLATE NOCASE"},
      {"R<-Join(Relation_1:R,Relation_2:S)", "SELECT * FROM Relation_1 AS R NATURAL JOIN Relation_2 AS S"},
      {"R<-XJoin(Relation_1:R,Relation_2:S,R.Attribute_1=S.Attribute_2)",
       "SELECT R.Attribute_1 AS Attribute_1,R.Attribute_2 AS Attribute_2,S.Attribute_2 AS Attribute_2_1,"
       "S.Attribute_3 AS Attribute_3 FROM Relation_1 AS R LEFT JOIN Relation_2 AS S ON "
       "R.Attribute_1=S.Attribute_2 COLLATE NOCASE"},
      {"R<-XJoin(Relation_1,Relation_2)",
       "SELECT * FROM Relation_1 As Relation_1 NATURAL LEFT JOIN Relation_2 As Relation_2"},
      {"R<-SJoin(Relation_1:R,Relation_2:S,R.Attribute_1=S.Attribute_2)",
       "SELECT DISTINCT R.* FROM Relation_1 AS R JOIN Relation_2 AS S ON R.Attribute_1=S.Attribute_2 COLLATE NOCASE"},
      {"R<-SJoin(Relation_1,Relation_2)", "SELECT DISTINCT Relation_1.* FROM Relation_1 NATURAL JOIN Relation_2"},
      {"R<-Union(Relation_1,Relation_2)", "SELECT * FROM Relation_1 UNION SELECT * FROM Relation_2"},
      {"R<-Difference(Relation_1,Relation_3)",
       "SELECT * FROM Relation_1 WHERE ((+Relation_1.Attribute_1,+Relation_1.Attribute_2) IN (SELECT "
       "+Attribute_1,+Attribute_2 FROM Relation_3)) IS NOT TRUE AND (Relation_1.Attribute_1 IS NOT NULL AND "
       "Relation_1.Attribute_2 IS NOT NULL OR NOT EXISTS (SELECT 1 FROM (SELECT +Attribute_1 AS Attribute_1,"
       "+Attribute_2 AS Attribute_2 FROM Relation_3 LIMIT -1 OFFSET 0) As T2 WHERE +Relation_1.Attribute_1 IS "
       "T2.Attribute_1 AND +Relation_1.Attribute_2 IS T2.Attribute_2))"},
      {"R<-Intersect(Relation_1:R,Relation_5:S)",
       "SELECT * FROM Relation_1 AS R WHERE EXISTS (SELECT 1 FROM (SELECT +ATTRIBUTE_1 AS ATTRIBUTE_1,"
       "+attribute_2 AS attribute_2 FROM Relation_5 AS S LIMIT -1 OFFSET 0) As T2 WHERE +R.Attribute_1 IS "
       "T2.ATTRIBUTE_1 AND +R.Attribute_2 IS T2.attribute_2)"},
      {"R<-Agregat(Relation_1,Attribute_1,Count,Attribute_2:Total)",
       "SELECT Attribute_1,Count(Attribute_2) AS Total FROM Relation_1 GROUP BY Attribute_1"},
      {"R<-Agregat(Relation_1,Sum,Attribute_2)", "SELECT Sum(Attribute_2) FROM Relation_1"},
      {"R<-Agregat(Relation_1,Attribute_1:G,Attribute_2,Max,Attribute_1)",
       "SELECT Attribute_1 AS G,Attribute_2,Max(Attribute_1) FROM Relation_1 GROUP BY Attribute_1,Attribute_2"},
      {"R<-Project(Restrict(Relation_1,Attribute_1>10):T,Attribute_2)",
       "SELECT DISTINCT Attribute_2 FROM (SELECT * FROM Relation_1 WHERE Attribute_1>10 COLLATE NOCASE) As T"},
      {"R<-Project(Restrict(Relation_1,Attribute_1>10),Attribute_2)",
       "SELECT DISTINCT Attribute_2 FROM (SELECT * FROM Relation_1 WHERE Attribute_1>10 COLLATE NOCASE) As O#"},
      {"R<-SJoin(Restrict(Relation_1,Attribute_1>10),Relation_2:S)",
       "SELECT DISTINCT O#.* FROM (SELECT * FROM Relation_1 WHERE Attribute_1>10 COLLATE NOCASE) As O# "
       "NATURAL JOIN Relation_2 AS S"},
      // A colon inside a quoted constant is no alias and stays as written.
      {"R<-Project(Relation_1,Attribute_1:A,'10:30':T)", "SELECT DISTINCT Attribute_1 AS A,'10:30' AS T FROM Relation_1"},
      {"R<-Agregat(Relation_1,Attribute_2||':':G,Max,Attribute_1||':':M)",
       "SELECT Attribute_2||':' AS G,Max(Attribute_1||':') AS M FROM Relation_1 GROUP BY Attribute_2||':'"},
      {"R<-Project(Restrict(Relation_1,Attribute_2='10:30'):T,Attribute_1)",
       "SELECT DISTINCT Attribute_1 FROM (SELECT * FROM Relation_1 WHERE Attribute_2='10:30' COLLATE NOCASE) As T"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Query);
    EXPECT_EQ(maskDrawnNames(translate(QString::fromUtf8(c.Query))).toStdString(), c.Sql);
  }
}

TEST_F(TranslateTest, OneSubQueryUnderTheSameDrawnNameThroughoutItsStatement) {
  // The sub-query's name in its source and in "name.*" must be the same draw.
  const QString sql = translate(QStringLiteral("R<-SJoin(Restrict(Relation_1,Attribute_1>10),Relation_2:S)"));
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("^SELECT DISTINCT (O\\d+)\\.\\* .* As (O\\d+) NATURAL")).match(sql);
  // Has to be an assertion: without a match both captures would be empty, and the comparison below
  // would succeed.
  ASSERT_TRUE(m.hasMatch()) << sql.toStdString();
  EXPECT_EQ(m.captured(1), m.captured(2));
}

// Expected rows hold values as text, NULL as "<null>", and stand in text order: "11" and "12" come
// before "2", "A" before "a".
TEST_F(TranslateTest, ResultRowsOfEachOperator) {
  const struct {
    const char *Query;
    // A join with a condition ignores case, so (1,'a') meets both 'a' and 'A' and yields two rows;
    // the natural join compares exactly and yields one. In the XJoin, Attribute_3<>'z' is part of
    // ON: it rejects the partner ('A','z') without dropping a left row, and (11,'c'), which finds
    // no partner, survives with NULLs. The sum is 1+2+11+12=26.
    Rows Expected;
  } cases[] = {
      {"R<-Project(Relation_1,Attribute_2)", {{"a"}, {"b"}, {"c"}}},
      {"R<-Restrict(Relation_1,Attribute_1>10)", {{"11", "c"}, {"12", "a"}}},
      // Text comparisons ignore case.
      {"R<-Restrict(Relation_2,Attribute_2='a')", {{"A", "z"}, {"a", "x"}}},
      {"R<-Join(Relation_1:R,Relation_2:S,R.Attribute_2=S.Attribute_2)",
       {{"1", "a", "A", "z"}, {"1", "a", "a", "x"}, {"12", "a", "A", "z"}, {"12", "a", "a", "x"}, {"2", "b", "b", "y"}}},
      {"R<-Join(Relation_1,Relation_2)", {{"1", "a", "x"}, {"12", "a", "x"}, {"2", "b", "y"}}},
      {"R<-XJoin(Relation_1:R,Relation_2:S,R.Attribute_2=S.Attribute_2&&S.Attribute_3<>'z')",
       {{"1", "a", "a", "x"}, {"11", "c", "<null>", "<null>"}, {"12", "a", "a", "x"}, {"2", "b", "b", "y"}}},
      {"R<-SJoin(Relation_1:R,Relation_2:S,R.Attribute_2=S.Attribute_2)", {{"1", "a"}, {"12", "a"}, {"2", "b"}}},
      {"R<-Union(Project(Relation_1,Attribute_2),Project(Relation_2,Attribute_2))", {{"A"}, {"a"}, {"b"}, {"c"}}},
      {"R<-Agregat(Relation_1,Attribute_2,Count,Attribute_1:N)", {{"a", "2"}, {"b", "1"}, {"c", "1"}}},
      {"R<-Agregat(Relation_1,Sum,Attribute_1)", {{"26"}}},
      {"R<-Difference(Relation_1,Relation_3)", {{"11", "c"}, {"12", "a"}, {"2", "b"}}},
      {"R<-Intersect(Relation_1,Relation_3)", {{"1", "a"}}},
      // The same sub-expression twice is one operation used under two names.
      {"X<-Restrict(Relation_1,Attribute_1<3)\nR<-Product(X,X)",
       {{"1", "a", "1", "a"}, {"1", "a", "2", "b"}, {"2", "b", "1", "a"}, {"2", "b", "2", "b"}}},
      // SQL functions inside conditions and attribute lists stay SQL.
      {"R<-Restrict(Relation_1,upper(Attribute_2)='A')", {{"1", "a"}, {"12", "a"}}},
      {"R<-Project(Relation_1,length(Attribute_1):L)", {{"1"}, {"2"}}},
      // Names that need quoting survive products and comparisons.
      {"R<-Product(Odd2:A,Restrict(Odd,\"order\"='1'))", {{"bob", "2", "ann", "1", "s"}}},
      {"R<-Difference(Project(Odd,\"first name\",\"order\"),Odd2)", {{"ann", "1"}}},
      // Rename keeps every attribute and row; later operations see the new names.
      {"R<-Rename(Relation_3,Attribute_2:Letter)", {{"1", "a"}, {"5", "e"}}},
      {"R<-Project(Rename(Relation_1:T,attribute_2:Letter),Letter)", {{"a"}, {"b"}, {"c"}}},
      {"R<-Project(Rename(Odd,\"first name\":given,\"order\":\"the rank\"),given,\"the rank\")",
       {{"ann", "1"}, {"bob", "2"}}},
      {"X<-Rename(Relation_3,Attribute_1:K)\nR<-Intersect(Rename(Relation_1,Attribute_1:K),X)", {{"1", "a"}}},
  };
  for (const auto &c : cases) expectRows(c.Query, c.Expected);
}

// A name of the second operand that is already taken gets _1, _2 and so on until it is free. Names
// of both operands count as taken, without regard to case: with A on the left and A, a_1 on the
// right, A_1 is held by a_1, so A becomes A_2.
TEST_F(TranslateTest, ProductRenamesClashingNamesWithTheFirstFreeSuffix) {
  const struct {
    const char *Name;
    QStringList Names1, Names2;
    const char *Expected;
  } cases[] = {
      {"suffix for an equal name", {"A", "B"}, {"B", "C"}, "R.A AS A,R.B AS B,S.B AS B_1,S.C AS C"},
      {"no suffix for a name ending alike", {"BAttribute"}, {"Attribute"}, "R.BAttribute AS BAttribute,S.Attribute AS Attribute"},
      {"another case is the same name to SQLite", {"Ename"}, {"ENAME"}, "R.Ename AS Ename,S.ENAME AS ENAME_1"},
      {"the first suffix not yet in use", {"A", "A_1"}, {"A"}, "R.A AS A,R.A_1 AS A_1,S.A AS A_2"},
      {"a suffix the second operand holds itself", {"A"}, {"A", "a_1"}, "R.A AS A,S.A AS A_2,S.a_1 AS a_1"},
      {"quoted when not a plain name", {"first name", "order"}, {"x\"y"},
       "R.\"first name\" AS \"first name\",R.\"order\" AS \"order\",S.\"x\"\"y\" AS \"x\"\"y\""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(getResultAttributes(QStringLiteral("R"), QStringLiteral("S"), c.Names1, c.Names2).toStdString(),
              c.Expected);
  }
  // The same helper also takes comma-separated lists; the empty piece of "A,,B" produces no
  // column.
  EXPECT_EQ(getResultAttributes(QStringLiteral("R"), QStringLiteral("S"), QStringLiteral("A,,B"), QStringLiteral("B")),
            QStringLiteral("R.A AS A,R.B AS B,S.B AS B_1"));
}

// Before, a third copy of a name repeated the second's column and a name in
// another case compared unequal: wrong rows without a message.
TEST_F(TranslateTest, ClashingNamesKeepEveryColumnInTheRows) {
  Db.exec(QStringLiteral("CREATE TABLE Color(Color); INSERT INTO Color VALUES ('r'),('g');"
                         "CREATE TABLE Emp(Ename); INSERT INTO Emp VALUES ('ann'),('bob');"
                         "CREATE TABLE Cust(ENAME); INSERT INTO Cust VALUES ('bob'),('cid');"));
  // Each product takes the next suffix, since its left operand already holds the earlier ones:
  // Color_1, then Color_2, then Color_3. Four copies of a table with two rows give 2*2*2*2=16
  // rows.
  const QString four = translate(QStringLiteral(
      "R<-Project(Product(Product(Product(Color:A,Color:B),Color:C),Color:D),Color,Color_1,Color_2,Color_3)"));
  EXPECT_EQ(Db.columns(four), (QStringList{"Color", "Color_1", "Color_2", "Color_3"}));
  EXPECT_EQ(Db.rows(four).size(), 16);
  expectRows("R<-Restrict(Product(Emp:E,Cust:C),Ename=ENAME_1)", {{"bob", "bob"}});
}

TEST_F(TranslateTest, DifferenceAndIntersectionCompareWholeRowsSafelyWithNulls) {
  const struct {
    const char *Query;
    // Difference filters the rows of its first operand and removes no duplicates, so ('y','z')
    // appears twice. In the last case Restrict leaves ('12','3') of Q, which equals no row of P,
    // so all four rows of P remain, although both operands are called X.
    Rows Expected;
  } cases[] = {
      // ("1","23") and ("12","3") are different rows; the NULL row of P
      // matches the one of Q; P's duplicates stay.
      {"R<-Difference(P,Q)", {{"1", "23"}, {"y", "z"}, {"y", "z"}}},
      {"R<-Intersect(P,Q)", {{"x", "<null>"}}},
      // One NULL in the second operand must not empty the difference.
      {"R<-Difference(P,N)", {{"1", "23"}, {"x", "<null>"}, {"y", "z"}, {"y", "z"}}},
      {"R<-Intersect(P,N)", {}},
      // An operand compared with itself under one name.
      {"R<-Difference(P,P)", {}},
      {"R<-Intersect(P:X,Q:X)", {{"x", "<null>"}}},
      {"R<-Difference(P:X,Restrict(Q,A='12'):X)", {{"1", "23"}, {"x", "<null>"}, {"y", "z"}, {"y", "z"}}},
  };
  for (const auto &c : cases) expectRows(c.Query, c.Expected);
}

TEST_F(TranslateTest, Failures) {
  const struct {
    const char *Query;
    // Definitions agree when the names are equal in the same order, so Relation_4 fails against
    // Relation_1 and passes once Rename has swapped its two names. An operand with an unknown
    // column, such as Nope, ends in the same message. Rename reports an attribute in the
    // relation's own spelling: attribute_2 in the query appears as "Attribute_2". The text "<no
    // error>" stands for a translation that went through.
    const char *Message;
  } cases[] = {
      {"R<-Difference(Relation_1,Relation_2)", "The definition of the two relations is not the same"},
      {"R<-Intersect(Relation_1,Relation_2)", "The definition of the two relations is not the same"},
      {"R<-Difference(Relation_1,Relation_4)", "The definition of the two relations is not the same"},
      {"R<-Difference(Relation_1,Restrict(Relation_3,Nope=1))", "The definition of the two relations is not the same"},
      // An operation where an attribute, a condition or a function belongs
      // would be pasted as its index.
      {"R<-Project(Relation_1,Project(Relation_2,Attribute_2))",
       "An algebraic expression can not stand where an attribute, a condition or a function is expected: "
       "\"Project(Relation_2,Attribute_2)\""},
      {"R<-Join(Relation_1,Relation_2,Restrict(Relation_2,Attribute_3='x'))",
       "An algebraic expression can not stand where an attribute, a condition or a function is expected: "
       "\"Restrict(Relation_2,Attribute_3='x')\""},
      {"R<-SJoin(Relation_1,Relation_2,Restrict(Relation_2,Attribute_3='x'))",
       "An algebraic expression can not stand where an attribute, a condition or a function is expected: "
       "\"Restrict(Relation_2,Attribute_3='x')\""},
      {"R<-Agregat(Relation_1,Project(Relation_2,Attribute_2),Count,Attribute_1)",
       "An algebraic expression can not stand where an attribute, a condition or a function is expected: "
       "\"Project(Relation_2,Attribute_2)\""},
      {"R<-Rename(Relation_1,Attribute_9:X)",
       "Rename: \"Attribute_9\" is not an attribute of the relation; its attributes are Attribute_1, Attribute_2"},
      {"R<-Rename(Relation_1,Attribute_1:X,attribute_1:Y)", "Rename: the attribute \"Attribute_1\" is renamed twice"},
      {"R<-Rename(Relation_1,Attribute_1:attribute_2)",
       "Rename: the result would have two attributes named \"Attribute_2\""},
      // Names swapped in one Rename clash with nothing.
      {"R<-Difference(Rename(Relation_4,Attribute_2:Attribute_1,Attribute_1:Attribute_2),Relation_1)", "<no error>"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Query);
    EXPECT_EQ(translationError(QString::fromUtf8(c.Query)).toStdString(), c.Message);
  }
  // Names that differ in case only are the same definition.
  EXPECT_NO_THROW(translate(QStringLiteral("R<-Difference(Relation_1,Relation_5)")));
}

TEST_F(TranslateTest, FailingOperationAndItsAncestorsStayUntranslated) {
  // Leftover text, so that the last check shows that a failed run clears Q.SQL.
  Q.SQL = QStringLiteral("earlier");
  EXPECT_EQ(translationError(QStringLiteral("R<-Project(Difference(Restrict(Relation_1,Attribute_1>1),Relation_2),"
                                            "Attribute_1)")),
            QStringLiteral("The definition of the two relations is not the same"));
  // The root is stored first: 0 is Project, 1 Difference, 2 Restrict. Operands are translated
  // before the operation that uses them, so Restrict already has its text when Difference fails,
  // and Project never gets one. The size is asserted because the indexes below rely on it.
  ASSERT_EQ(Q.Operations.size(), 3);
  EXPECT_TRUE(Q.Operations.at(0).SQL.isEmpty());
  EXPECT_TRUE(Q.Operations.at(1).SQL.isEmpty());
  EXPECT_FALSE(Q.Operations.at(2).SQL.isEmpty());
  EXPECT_TRUE(Q.SQL.isEmpty());
}

TEST_F(TranslateTest, TranslatedOperationIsNotRecomputed) {
  translate(QStringLiteral("R<-Project(Relation_1,Attribute_1)"));
  TOperation &root = Q.Operations[0];
  // Non-empty SQL marks an operation as done, so this text must survive the call.
  root.SQL = QStringLiteral("kept");
  TranslateOperation(Q, root);
  EXPECT_EQ(root.SQL, QStringLiteral("kept"));
  // Without this the operation would still count as done and its unknown name would not be tried.
  // Such a name raises no error; it just leaves the SQL empty.
  root.SQL.clear();
  root.Name = QStringLiteral("ragregat");  // a template code, no operation
  TranslateOperation(Q, root);
  EXPECT_TRUE(root.SQL.isEmpty());
}

// Finds a seed whose first two drawn names coincide, so the statement below
// would hold one name twice if names were not checked against each other.
quint32 seedWithRepeatedDraw() {
  // Runs until a seed fits and has no upper bound. Seeding restarts the sequence, so the two draws
  // taken next are the first two of that seed.
  for (quint32 seed = 0;; ++seed) {
    seedRandom(seed);
    const int a = randomBelow(9999);
    // The limit has to be the one used when names are drawn; with another, the seed found here
    // would no longer force a repeat in the test below.
    if (randomBelow(9999) == a) return seed;
  }
}

TEST_F(TranslateTest, DrawnNamesNeverRepeatInOneStatement) {
  const quint32 seed = seedWithRepeatedDraw();
  const QStringList queries = {
      QStringLiteral("R<-Product(Restrict(Relation_1,Attribute_1>1),Restrict(Relation_2,Attribute_3='x'))"),
      QStringLiteral("R<-SJoin(Restrict(Relation_1,Attribute_1>1),Restrict(Relation_2,Attribute_3='x'))"),
      QStringLiteral("R<-Difference(Restrict(Relation_1,Attribute_1>1),Restrict(Relation_3,Attribute_1>1))"),
  };
  for (const QString &query : queries) {
    SCOPED_TRACE(query.toStdString());
    // Seeded again for each query, because a translation uses up draws: both operands lack an
    // alias and need a drawn name.
    seedRandom(seed);
    const QString sql = translate(query);
    QStringList names;
    // The bracket before "As" picks out where a sub-query gets its name, not the places that use
    // it, such as "O12.*".
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("\\) As (O\\d+)")).globalMatch(sql);
    while (it.hasNext()) names << it.next().captured(1);
    ASSERT_EQ(names.size(), 2) << sql.toStdString();
    EXPECT_NE(names.at(0), names.at(1));
    EXPECT_NO_THROW(Db.rows(sql)) << sql.toStdString();
  }
}

// Each difference is the second operand of the next: were it named twice
// in the statement, SQLite would expand it twice at every step.
TEST_F(TranslateTest, AChainOfDifferencesGrowsLinearly) {
  QStringList lines{QStringLiteral("X0<-Project(Relation_1,Attribute_1,Attribute_2)")};
  // X1 is Relation_1 minus its own rows and thus empty, X2 is Relation_1 minus nothing, and so on:
  // odd steps are empty, even ones full. Step 16 therefore returns the four rows of Relation_1.
  for (int i = 1; i <= 16; ++i) lines << QStringLiteral("X%1<-Difference(Relation_1,X%2)").arg(i).arg(i - 1);
  const QString sql = translate(lines.join(QLatin1Char('\n')));
  // The limit separates linear growth from doubling, where 16 steps would expand the innermost
  // projection 2^16=65536 times.
  EXPECT_LT(sql.size(), 20000) << sql.size();
  EXPECT_EQ(Db.rows(sql).size(), Db.rows(QStringLiteral("SELECT DISTINCT * FROM Relation_1")).size());
}

TEST_F(TranslateTest, SecondRunDrawsNewNamesOnly) {
  const QString text = QStringLiteral("R<-Project(Restrict(Relation_1,Attribute_1>10),Attribute_2)");
  seedRandom(1);
  const QString first = translate(text);
  seedRandom(2);
  // Translates the operations already in Q once more. The SQL of the first run has to be dropped
  // here; otherwise TranslateOperation would skip the finished operations and the old names would
  // return.
  ExecuteQuery(Q);
  EXPECT_NE(first, Q.SQL);
  EXPECT_EQ(maskDrawnNames(first), maskDrawnNames(Q.SQL));
}

TEST_F(TranslateTest, DeepNestingFailsWithAMessage) {
  // Built by hand: a chain of projections far deeper than any query text may
  // nest, and an operation that names itself.
  TQuery deep;
  const int depth = MAX_TRANSLATION_DEPTH + 50;
  for (int i = 0; i < depth; ++i) {
    TOperation o;
    o.Id = i;
    o.Name = QStringLiteral("restrict");
    const bool last = i + 1 == depth;
    // An operand that is itself an operation is given by its index as text, so operation i points
    // to i+1; the last one reads Relation_1 and ends the chain.
    o.Params = {{last ? QStringLiteral("Relation_1") : QString::number(i + 1),
                 last ? QStringLiteral("relation") : QStringLiteral("operation")},
                {QStringLiteral("Attribute_1>0"), QStringLiteral("condition")}};
    deep.Operations << o;
  }
  try {
    TranslateOperation(deep, deep.Operations[0]);
    ADD_FAILURE() << "no error";
  } catch (const ZelqaError &e) {
    EXPECT_EQ(e.message(), QStringLiteral("The query is nested too deeply (more than 1000 levels)"));
  }
  // Within the limit it translates, bottom up.
  deep.Operations.remove(0, 100);
  for (TOperation &o : deep.Operations) {
    // Indexes shift down by 100 to match the shortened list, "101" becoming "1". The last
    // operation is left alone, as its operand is a relation name and not a number.
    if (o.Params[0].ParamType == QLatin1String("operation"))
      o.Params[0].Name = QString::number(o.Params[0].Name.toInt() - 100);
  }
  TranslateOperation(deep, deep.Operations[0]);
  EXPECT_EQ(Db.rows(deep.Operations.at(0).SQL).size(), 4);

  TQuery loop;
  TOperation self;
  self.Name = QStringLiteral("project");
  // Operand "0" is the operation's own index. The descent into operands ends at the depth limit,
  // hence the same message as for the long chain.
  self.Params = {{QStringLiteral("0"), QStringLiteral("operation")}, {QStringLiteral("A"), QStringLiteral("attribute")}};
  TOperation dangling = self;
  // The list will hold two operations, so index 7 points at nothing and has to be reported instead
  // of read.
  dangling.Params[0].Name = QStringLiteral("7");
  loop.Operations << self << dangling;
  try {
    TranslateOperation(loop, loop.Operations[0]);
    ADD_FAILURE() << "an operation that is its own operand was translated";
  } catch (const ZelqaError &e) {
    EXPECT_EQ(e.message().toStdString(), "The query is nested too deeply (more than 1000 levels)");
  }
  try {
    TranslateOperation(loop, loop.Operations[1]);
    ADD_FAILURE() << "no error";
  } catch (const ZelqaError &e) {
    EXPECT_EQ(e.message(), QStringLiteral("Unknown operation reference \"7\""));
  }
}

// Each wrapper nests its operand X once more and keeps the attributes
// Attribute_1 and Attribute_2, so wrappers can be stacked to any depth.
const char *const kWrappers[] = {
    "Restrict(X,Attribute_1>0)",
    "Union(X,Relation_3)",
    "Difference(X,Restrict(Relation_3,Attribute_1>3))",
    "Intersect(X,Union(Relation_1,Relation_3))",
    "Project(X,Attribute_1,Attribute_2)",
    "SJoin(X,Relation_3:S)",
    "Agregat(X,Attribute_1,max,Attribute_2:Attribute_2)",
    "Project(Join(X:J,Relation_2:S,J.Attribute_2=S.Attribute_2),Attribute_1,Attribute_2)",
    "Project(Product(X:P,Relation_2:S),Attribute_1,Attribute_2)",
};

// Wraps from the inside out, the first index being the innermost: stacked({0,1}) gives
// "Union(Restrict(Relation_1,Attribute_1>0),Relation_3)". Each template has one capital X, and the
// replacement is case-sensitive, so the "max" of the aggregate is untouched. A second capital X in
// a template would copy the operand there too.
QString stacked(const QList<int> &wrappers, const QString &inner = QStringLiteral("Relation_1")) {
  QString text = inner;
  for (const int w : wrappers) text = QString::fromUtf8(kWrappers[w]).replace(QLatin1Char('X'), text);
  return text;
}

QList<int> repeated(int wrapper, int times) { return QList<int>(times, wrapper); }

QList<int> cycle(int count) {
  QList<int> list;
  // Entries 0 to 6 add one level each, while 7 and 8 put a Project around a Join or Product and
  // add two. cycle(9) gives 0 to 6, then 0 and 1.
  for (int i = 0; i < count; ++i) list << i % 7;  // the one-level wrappers
  return list;
}

// Nested statements that SQLite parses keep their documented text; the same
// query with every sub-query hoisted into a WITH list gives the same rows, at
// every depth from 1 to 15 that the nested form reaches.
TEST_F(TranslateTest, HoistedFormGivesTheRowsOfTheNestedForm) {
  // Gives Relation_3 more rows in common with Relation_1, and one with NULL, so that semi-joins,
  // intersections and differences have more to decide.
  Db.exec(QStringLiteral("INSERT INTO Relation_3 VALUES (2,'b'),(11,'c'),(7,NULL);"));
  using Build = std::function<QString(int)>;
  // Turns a wrapper index into a function from depth to expression; the index is captured by value
  // since the function outlives the call.
  const auto one = [](int wrapper) { return Build([wrapper](int d) { return stacked(repeated(wrapper, d)); }); };
  const struct {
    const char *Name;
    Build Expression;
    int AtLeast;  // depths the nested form must reach
  } cases[] = {
      {"restrictions", one(0), 15},
      {"unions", one(1), 15},
      {"differences", one(2), 10},
      {"intersections", one(3), 10},
      {"projections", one(4), 15},
      {"semi-joins", one(5), 15},
      {"aggregates", one(6), 15},
      {"joins", one(7), 7},
      {"products", one(8), 7},
      {"every one-level operation in turn", [](int d) { return stacked(cycle(d)); }, 10},
      {"a repeated sub-expression", [](int d) { return QStringLiteral("Union(%1,%1)").arg(stacked(cycle(d))); }, 10},
      {"a division",
       [](int d) {
         return QStringLiteral("Division(Project(Product(%1,Relation_2:S),Attribute_1,Attribute_3),"
                               "Project(Relation_2,Attribute_3))")
             .arg(stacked(cycle(d)));
       },
       5},
  };
  for (const auto &c : cases) {
    int reached = 0;
    for (int depth = 1; depth <= 15; ++depth) {
      SCOPED_TRACE(std::string(c.Name) + " " + std::to_string(depth));
      const QString nested = translate(QStringLiteral("R<-") + c.Expression(depth));
      // Past the parser's reach translate itself returns the WITH form; comparing that with the
      // hoisted text would prove nothing, so the loop stops.
      if (nested.startsWith(QLatin1String("WITH"))) break;
      reached = depth;
      // Built from the operations that the translation above left in Q, so it must follow that
      // call.
      const QString hoisted = hoistedStatement(Q, Q.Operations.at(0));
      // An operation on plain tables, such as a single restriction of Relation_1, has no sub-query
      // to hoist.
      if (!Q.Operations.at(0).SubQueries.isEmpty())
        ASSERT_TRUE(hoisted.startsWith(QLatin1String("WITH zelqa_s"))) << hoisted.toStdString();
      const Rows rows = Db.rows(nested);
      EXPECT_EQ(Db.rows(hoisted), rows);
      EXPECT_EQ(Db.columns(hoisted), Db.columns(nested));
    }
    // Keeps the test from passing after too few comparisons. Joins and products need only reach 7,
    // since each step adds two levels: 7 steps are 14.
    EXPECT_GE(reached, c.AtLeast) << c.Name;
  }
}

// SQLite 3.40's parser stack is fixed: 16 nested sub-queries overflowed it.
// Deeper statements come out with their sub-queries in a WITH list, up to the
// language's own nesting limit.
TEST_F(TranslateTest, StatementsTooDeepForTheParserAreHoisted) {
  const struct {
    const char *Name;
    QString Expression;
    // The 40 mixed operations end with one row. In the first round the union adds (5,'e'), the
    // difference removes it, and the semi-join with Relation_3 leaves (1,'a'), the one row both
    // share; later rounds add and remove (5,'e') again. In the joins 'a' meets 'a' and 'A', but
    // the DISTINCT of Project removes the doubles, and (11,'c') finds no partner.
    Rows Expected;
  } cases[] = {
      {"16 restrictions", stacked(repeated(0, 16)), {{"1", "a"}, {"11", "c"}, {"12", "a"}, {"2", "b"}}},
      {"40 operations of every kind", stacked(cycle(40)), {{"1", "a"}}},
      {"the deepest the language allows", stacked(repeated(0, MAX_NESTING_DEPTH - 1)),
       {{"1", "a"}, {"11", "c"}, {"12", "a"}, {"2", "b"}}},
      {"deep joins", stacked(repeated(7, 12)), {{"1", "a"}, {"12", "a"}, {"2", "b"}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    const QString sql = translate(QStringLiteral("R<-") + c.Expression);
    EXPECT_TRUE(sql.startsWith(QLatin1String("WITH zelqa_s"))) << sql.left(200).toStdString();
    // An error from running the statement arrives as a ZelqaError. Catching it here records its
    // message and lets the remaining cases run.
    try {
      EXPECT_EQ(Db.rows(sql), c.Expected);
    } catch (const ZelqaError &e) {
      ADD_FAILURE() << e.message().toStdString();
    }
    // The outer SELECT has to hand on the relation's attribute names, not names made up for the
    // WITH list.
    EXPECT_EQ(Db.columns(sql), (QStringList{"Attribute_1", "Attribute_2"}));
  }
}

}  // namespace
