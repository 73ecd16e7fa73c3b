// Queries whose rows were wrong or that failed for no good reason: each case
// compares the rows of the translated query with those of SQL written by hand
// for the same question on a small database.

#include "support/TranslationFixture.h"
#include "core/Parser.h"
#include "core/Requete.h"
#include "core/Translate.h"

#include <gtest/gtest.h>

namespace {

const char *kSchema = R"sql(
CREATE TABLE Member(Id INTEGER, Name TEXT, City TEXT, Age INTEGER);
INSERT INTO Member VALUES (1,'Ann','Paris',30),(2,'bob','lyon',45),(3,'Cid','Lyon',25),(4,'dan','PARIS',50),
                          (5,'Eve','Nice',35),(6,':-)','nice',41),(7,'Y','Zurich',20);
CREATE TABLE Letter(c TEXT);
INSERT INTO Letter VALUES ('a'),('B'),('x'),('Y'),('z');
CREATE TABLE Bit(b INTEGER);
INSERT INTO Bit VALUES (0),(1);
CREATE TABLE Book(Id INTEGER, Title TEXT, Pages INTEGER);
INSERT INTO Book VALUES (1,'Dune',600),(2,'Emma',300),(3,'Ulysses',730);
CREATE TABLE Staff(Id INTEGER, Name TEXT, Boss INTEGER);
INSERT INTO Staff VALUES (1,'Ann',NULL),(2,'Bob',1),(3,'Cid',1),(4,'Dan',2);
CREATE TABLE "Order"(Id INTEGER, Item TEXT);
INSERT INTO "Order" VALUES (1,'pen'),(2,'ink');
CREATE TABLE "My Table"(Id INTEGER, "My Label" TEXT);
INSERT INTO "My Table" VALUES (1,'one'),(2,'two');
CREATE TABLE Zelqa2024(Id INTEGER, Year INTEGER);
INSERT INTO Zelqa2024 VALUES (1,2024);
)sql";

class RightRowsTest : public TranslationFixture {
 protected:
  RightRowsTest() : TranslationFixture(kSchema) {}

  struct Case {
    const char *Query;
    const char *Sql;  // the same question, by hand
  };

  void expectSameRows(const Case &c) {
    SCOPED_TRACE(c.Query);
    const QString sql = translate(QString::fromUtf8(c.Query));
    try {
      const Rows expected = Db.rows(QString::fromUtf8(c.Sql));
      EXPECT_EQ(Db.rows(sql), expected) << sql.toStdString();
      EXPECT_EQ(Db.columns(sql).size(), Db.columns(QString::fromUtf8(c.Sql)).size()) << sql.toStdString();
    } catch (const ZelqaError &e) {
      ADD_FAILURE() << e.message().toStdString() << "\n" << sql.toStdString();
    }
  }
};

// Every comparison ignores the case of text, whatever joins it to the others
// and however deep it stands; LIKE keeps SQLite's own rule.
TEST_F(RightRowsTest, EveryComparisonOfAConditionIgnoresCase) {
  const Case cases[] = {
      {"R<-Restrict(Member,City IN ('paris','lyon')&&Age>0)",
       "SELECT * FROM Member WHERE lower(City) IN ('paris','lyon')"},
      {"R<-Restrict(Member,City NOT IN ('paris','lyon')&&Age>0)",
       "SELECT * FROM Member WHERE lower(City) NOT IN ('paris','lyon')"},
      {"R<-Restrict(Member,City BETWEEN 'lyon' AND 'paris'&&Age>0)",
       "SELECT * FROM Member WHERE lower(City) BETWEEN 'lyon' AND 'paris'"},
      {"R<-Restrict(Member,City NOT BETWEEN 'lyon' AND 'paris'||Age=20)",
       "SELECT * FROM Member WHERE lower(City) NOT BETWEEN 'lyon' AND 'paris' OR Age=20"},
      {"R<-Restrict(Member,City='lyon' OR Age>40)", "SELECT * FROM Member WHERE lower(City)='lyon' OR Age>40"},
      {"R<-Restrict(Member,City='LYON' and Name>='C')",
       "SELECT * FROM Member WHERE lower(City)='lyon' AND lower(Name)>='c'"},
      {"R<-Restrict(Member,(City='lyon'||City='paris')&&Age<40)",
       "SELECT * FROM Member WHERE lower(City) IN ('lyon','paris') AND Age<40"},
      {"R<-Restrict(Member,((City<>'NICE')))", "SELECT * FROM Member WHERE lower(City)<>'nice'"},
      {"R<-Restrict(Letter,NOT (c<='y'))", "SELECT * FROM Letter WHERE lower(c)>'y'"},
      {"R<-Restrict(Letter,c>'y')", "SELECT * FROM Letter WHERE lower(c)>'y'"},
      {"R<-Restrict(Letter,NOT c<'b')", "SELECT * FROM Letter WHERE lower(c)>='b'"},
      {"R<-Restrict(Member,upper(Name)='ANN'||City!='paris')",
       "SELECT * FROM Member WHERE Name='Ann' OR lower(City)<>'paris'"},
      {"R<-Restrict(Member,Name LIKE 'b%'&&Age>0)", "SELECT * FROM Member WHERE Name LIKE 'b%'"},
      {"R<-Restrict(Member,Name GLOB 'b*'&&Age>0)", "SELECT * FROM Member WHERE Name GLOB 'b*'"},
      // Quoted text is never cut: "&&" and "OR" inside a constant are text.
      {"R<-Restrict(Member,Name<>'a&&b OR c'&&City='NICE')", "SELECT * FROM Member WHERE lower(City)='nice'"},
      {"R<-Join(Member:M,Letter:L,M.Name>=L.c AND M.City IN ('NICE'))",
       "SELECT * FROM Member JOIN Letter ON lower(Name)>=lower(c) AND lower(City)='nice'"},
      {"R<-XJoin(Letter:L,Member:M,L.c=substr(M.Name,1,1) OR L.c IN ('Z'))",
       "SELECT * FROM Letter LEFT JOIN Member ON lower(c)=lower(substr(Name,1,1)) OR lower(c)='z'"},
      {"R<-SJoin(Letter:L,Member:M,(L.c BETWEEN substr(M.City,1,1) AND substr(M.City,1,1))&&M.Id>0)",
       "SELECT * FROM Letter WHERE EXISTS (SELECT 1 FROM Member WHERE lower(c)=lower(substr(City,1,1)))"},
  };
  for (const Case &c : cases) expectSameRows(c);
}

TEST_F(RightRowsTest, ConditionsJoinedOnlyByTheLanguagesSymbolsKeepTheirText) {
  const struct {
    const char *Condition;
    const char *Sql;
  } cases[] = {
      {"Attribute_1='a'&&Attribute_2>5", "Attribute_1='a' COLLATE NOCASE AND Attribute_2>5 COLLATE NOCASE"},
      {"A=1||B=2", "A=1 COLLATE NOCASE OR B=2 COLLATE NOCASE"},
      {"A=1 && B<>2", "A=1  COLLATE NOCASE AND  B<>2 COLLATE NOCASE"},
      {"upper(A)='X'&&B>=length(C)", "upper(A)='X' COLLATE NOCASE AND B>=length(C) COLLATE NOCASE"},
      {"A LIKE 'x%'&&B>1", "A LIKE 'x%' COLLATE NOCASE AND B>1 COLLATE NOCASE"},
      // What the symbols alone never reached.
      {"A IN ('x','y')&&B>1", "A COLLATE NOCASE IN ('x','y') AND B>1 COLLATE NOCASE"},
      {"A NOT BETWEEN 'a' AND 'c'", "A COLLATE NOCASE NOT BETWEEN 'a' AND 'c'"},
      {"A='x' OR NOT (B<'y'||C=1)", "A='x' COLLATE NOCASE OR NOT (B<'y' COLLATE NOCASE OR C=1 COLLATE NOCASE)"},
      {"A='&&'", "A='&&' COLLATE NOCASE"},
  };
  for (const auto &c : cases) EXPECT_EQ(getCondition(QString::fromUtf8(c.Condition)).toStdString(), c.Sql);
}

// Each operand of a product or a join goes by a name of its own, so a
// relation or a repeated sub-expression may meet itself; a semi-join keeps
// the rows and the columns of its first operand.
TEST_F(RightRowsTest, SelfProductsAndSelfJoins) {
  const Case cases[] = {
      {"R<-Product(Bit,Bit)", "SELECT a.b, c.b FROM Bit a CROSS JOIN Bit c"},
      {"R<-Product(Bit,Bit:Bit)", "SELECT a.b, c.b FROM Bit a CROSS JOIN Bit c"},
      {"R<-Product(Restrict(Book,Pages>500):A,Restrict(Book,Pages>500))",
       "SELECT a.*, c.* FROM Book a CROSS JOIN Book c WHERE a.Pages>500 AND c.Pages>500"},
      {"X<-Restrict(Book,Pages>500)\nR<-Product(X:A,X)",
       "SELECT a.*, c.* FROM Book a CROSS JOIN Book c WHERE a.Pages>500 AND c.Pages>500"},
      // A NULL equals nothing in a natural join, not even itself.
      {"R<-Join(Staff,Staff)", "SELECT * FROM Staff WHERE Boss IS NOT NULL"},
      {"R<-Join(Staff,Staff:B,Staff.Boss=B.Id)", "SELECT * FROM Staff a JOIN Staff b ON a.Boss=b.Id"},
      {"R<-XJoin(Staff,Staff)", "SELECT * FROM Staff"},
      {"R<-SJoin(Staff,Staff)", "SELECT * FROM Staff WHERE Boss IS NOT NULL"},
      {"R<-SJoin(Staff:S,Staff:B,S.Id=B.Boss)", "SELECT * FROM Staff s WHERE EXISTS (SELECT 1 FROM Staff b WHERE s.Id=b.Boss)"},
      {"R<-SJoin(Restrict(Staff,Id>1),Restrict(Staff,Id>1))", "SELECT * FROM Staff WHERE Id>1"},
  };
  for (const Case &c : cases) expectSameRows(c);
  // The clash suffixes apply as for two relations.
  EXPECT_EQ(Db.columns(translate(QStringLiteral("R<-Product(Bit,Bit)"))), (QStringList{"b", "b_1"}));
}

// Quoted text is never cut, relations may have any name SQLite allows and be
// written quoted, and the blanks around an alias colon carry no meaning.
TEST_F(RightRowsTest, QuotesOddNamesAndAliases) {
  const Case cases[] = {
      {"R<-Project(Restrict(Member,Name<>':-)'),Name)", "SELECT DISTINCT Name FROM Member WHERE Name<>':-)'"},
      {"R<-Project(Restrict(Member,Name=':-)'||Name='a,b'),Name,City)",
       "SELECT Name, City FROM Member WHERE Name=':-)'"},
      {"R<-Restrict(Member,City IN ('Nice','a,(b')&&Id>0)", "SELECT * FROM Member WHERE lower(City)='nice'"},
      {"R<-Project(Member,Name||':)':T)", "SELECT DISTINCT Name||':)' FROM Member"},
      {"R<-Restrict(Order,Id>1)", "SELECT * FROM \"Order\" WHERE Id>1"},
      {"R<-Restrict(\"Order\":O,O.Item='PEN')", "SELECT * FROM \"Order\" WHERE Item='pen'"},
      {"R<-Restrict([Order],Id=1)", "SELECT * FROM \"Order\" WHERE Id=1"},
      {"R<-Project(`Order`,Item)", "SELECT Item FROM \"Order\""},
      {"R<-Project(\"My Table\",\"My Label\")", "SELECT \"My Label\" FROM \"My Table\""},
      {"R<-Project([My Table]:T,[My Label]:L)", "SELECT \"My Label\" FROM \"My Table\""},
      {"R<-Project(My Table,Id)", "SELECT Id FROM \"My Table\""},
      {"R<-Product(\"My Table\",Order)", "SELECT * FROM \"My Table\" CROSS JOIN \"Order\""},
      {"R<-Join(\"My Table\":T,Order,T.Id=\"Order\".Id)",
       "SELECT * FROM \"My Table\" t JOIN \"Order\" o ON t.Id=o.Id"},
      {"R<-SJoin([My Table],Order)", "SELECT * FROM \"My Table\""},
      {"R<-Union(Order,Order)", "SELECT * FROM \"Order\""},
      {"R<-Agregat(Order,count,Id:N)", "SELECT count(*) FROM \"Order\""},
      {"R<-Project(Zelqa2024,Year)", "SELECT Year FROM Zelqa2024"},
      {"R<-Restrict(Member :M , M.Age>40)", "SELECT * FROM Member WHERE Age>40"},
      {"R<-Project(Restrict(Member,Age>40) : M , M.Name)", "SELECT Name FROM Member WHERE Age>40"},
      {"X<-Restrict(Member,Age>40)\nR<-Join(X :A,Member: B,A.Id=B.Id)",
       "SELECT * FROM Member a JOIN Member b ON a.Id=b.Id WHERE a.Age>40"},
  };
  for (const Case &c : cases) expectSameRows(c);
  // Plain names keep their text.
  EXPECT_EQ(translate(QStringLiteral("R<-Product(Bit:B,Book)")).toStdString(),
            "SELECT B.b AS b,Book.Id AS Id,Book.Title AS Title,Book.Pages AS Pages FROM Bit AS B CROSS JOIN Book As Book");
}

// The lines of a step-by-step query share their operations: each line is
// decomposed and translated once, the lines that name its variable reuse it,
// and every line's statement gives the rows of that line translated alone.
TEST_F(RightRowsTest, EachLineIsDecomposedOnceAndKeepsItsOwnRows) {
  const QStringList text = {
      "A<-Restrict(Member,Age>25)",
      "B<-Project(A,Id,Name)",
      "Unused<-Restrict(Member,Age<30)",
      "C<-Join(B:X,Restrict(Member,Age>25):Y,X.Id=Y.Id)",
      "D<-Union(Project(C,Name),Project(A,Name))",
  };
  translate(text.join(QLatin1Char('\n')));
  const TOperations whole = Q.Operations;
  QStringList lines = *Q.Query;
  ReplaceVariablesInExpression(lines);
  TQuery steps = Q;
  QList<TCompileError> errors;
  const QList<int> roots = DecomposeLines(steps, lines, errors);
  ASSERT_EQ(roots.size(), text.size());
  // Only the line that the last one does not use, and B, which the last one
  // holds under the alias X alone, bring operations of their own.
  EXPECT_EQ(steps.Operations.size(), whole.size() + 2);
  EXPECT_EQ(roots.at(4), 0);
  EXPECT_EQ(roots.at(1), whole.size());
  EXPECT_EQ(roots.at(2), whole.size() + 1);
  EXPECT_LT(roots.at(0), whole.size());
  EXPECT_LT(roots.at(3), whole.size());
  for (int i = 0; i < text.size(); ++i) {
    SCOPED_TRACE(text.at(i).toStdString());
    EXPECT_TRUE(errors.at(i).Message.isEmpty());
    TranslateOperation(steps, steps.Operations[roots.at(i)]);
    const QString shared = steps.Operations.at(roots.at(i)).SQL;
    TranslationFixture::translate(lines.at(i));
    EXPECT_EQ(Db.rows(shared), Db.rows(Q.SQL)) << shared.toStdString();
  }
  // A line that cannot be decomposed leaves nothing behind.
  const int before = int(steps.Operations.size());
  const QList<int> failed =
      DecomposeLines(steps, {QStringLiteral("E<-Project(Restrict(Member,Age>1)x,Name)")}, errors);
  EXPECT_EQ(failed, QList<int>{-1});
  EXPECT_EQ(errors.first().Message, MISSED_OPERATION_NAME);
  EXPECT_EQ(steps.Operations.size(), before);
}

}  // namespace
