// Division: the statement's structure, its quotient on small relations, and
// the cases where the quotient cannot be formed.

#include "support/TranslationFixture.h"
#include "core/Catalog.h"
#include "core/Requete.h"
#include "core/ZelqaError.h"

#include <gtest/gtest.h>

namespace {

const char *kSchema = R"sql(
CREATE TABLE Relation_1(Attribute_1, Attribute_2);
CREATE TABLE Relation_2(Attribute_2);
CREATE TABLE Relation_3(Attribute_3);
CREATE TABLE Relation_4(ATTRIBUTE_2);
INSERT INTO Relation_1 VALUES (1,'a'),(1,'b'),(2,'a');
INSERT INTO Relation_2 VALUES ('a'),('b');
INSERT INTO Relation_4 VALUES ('a'),('b');
CREATE TABLE Enrolled(Student, Course, Year);
CREATE TABLE Courses(Year, Course);
CREATE TABLE NoCourses(Course);
INSERT INTO Enrolled VALUES ('s1','c1',1),('s1','c2',1),('s2','c1',1),('s3','c2',1),('s3','c1',1),('s4','c1',2);
INSERT INTO Courses VALUES (1,'c1'),(1,'c2');
CREATE TABLE Pairs(X, B);
CREATE TABLE Divisor(B);
INSERT INTO Pairs VALUES ('1','23'),('12','4');
INSERT INTO Divisor VALUES ('3');
CREATE TABLE WithNull(X, B);
CREATE TABLE NullDivisor(B);
INSERT INTO WithNull VALUES ('s1','c1'),('s1',NULL),('s2','c1'),('s3',NULL),(NULL,'c1');
INSERT INTO NullDivisor VALUES ('c1'),(NULL);
)sql";

class DivisionTest : public TranslationFixture {
 protected:
  DivisionTest() : TranslationFixture(kSchema) {}
};

TEST_F(DivisionTest, StatementOfTheWorkedExample) {
  const QString T2 = QStringLiteral("SELECT DISTINCT Attribute_2 FROM Relation_2");
  const QString T3 = QStringLiteral("SELECT DISTINCT +Attribute_2 AS Attribute_2,1 AS Hit FROM Relation_2");
  const QString T4 = QStringLiteral("SELECT DISTINCT Attribute_1,Attribute_2 FROM Relation_1");
  const QString T7 = QStringLiteral("SELECT T4.Attribute_1 FROM (%1) As T4 LEFT JOIN (%2) As T3 ON +T4.Attribute_2 IS "
                                    "T3.Attribute_2 GROUP BY T4.Attribute_1 HAVING count(T3.Hit)=(SELECT count(*) "
                                    "FROM (%3) As T2)")
                         .arg(T4, T3, T2);
  EXPECT_EQ(translate(QStringLiteral("R<-Division(Relation_1,Relation_2)")), T7);

  QString aliased = T7;
  aliased.replace(QLatin1String("FROM Relation_1"), QLatin1String("FROM Relation_1 AS R"));
  aliased.replace(QLatin1String("FROM Relation_2"), QLatin1String("FROM Relation_2 AS S"));
  EXPECT_EQ(translate(QStringLiteral("R<-Division(Relation_1:R,Relation_2:S)")), aliased);
}

TEST_F(DivisionTest, NestedFirstOperandIsReadOnce) {
  const QString sql = translate(QStringLiteral("R<-Division(Restrict(Relation_1,Attribute_1>0),Relation_2)"));
  EXPECT_EQ(sql.count(QStringLiteral("(SELECT * FROM Relation_1 WHERE Attribute_1>0 COLLATE NOCASE) As ")), 1)
      << sql.toStdString();
  EXPECT_EQ(Db.rows(sql), (Rows{{"1"}}));
}

// The marker column that counts the pairs gives way to a shared attribute
// of its name.
TEST_F(DivisionTest, SharedAttributeNamedLikeTheMarker) {
  Db.exec(QStringLiteral("CREATE TABLE Shots(Player, Hit); CREATE TABLE Targets(Hit);"
                         "INSERT INTO Shots VALUES ('p1',1),('p1',2),('p2',1);"
                         "INSERT INTO Targets VALUES (1),(2);"));
  expectRows("R<-Division(Shots,Targets)", {{"p1"}});
}

TEST_F(DivisionTest, Quotients) {
  const struct {
    const char *Query;
    Rows Expected;
  } cases[] = {
      {"R<-Division(Relation_1,Relation_2)", {{"1"}}},
      // Shared names in another order and another case.
      {"R<-Division(Enrolled,Courses)", {{"s1"}, {"s3"}}},
      {"R<-Division(Relation_1,Relation_4)", {{"1"}}},
      // An empty divisor keeps every candidate.
      {"R<-Division(Project(Enrolled,Student,Course),NoCourses)", {{"s1"}, {"s2"}, {"s3"}, {"s4"}}},
      // ("12","3") is not the pair ("1","23").
      {"R<-Division(Pairs,Divisor)", {}},
      // NULL matches NULL and nothing else: s1 has c1 and NULL, s3 only
      // NULL, and the NULL student has c1 only.
      {"R<-Division(WithNull,NullDivisor)", {{"s1"}}},
      {"R<-Division(WithNull,Restrict(NullDivisor,B='c1'))", {{"<null>"}, {"s1"}, {"s2"}}},
      // A division of a division, each with its own T1 to T6.
      {"R<-Division(Division(Enrolled,Project(Courses,Course)),Project(Restrict(Enrolled,Student='s1'),Year))",
       {{"s1"}, {"s3"}}},
  };
  for (const auto &c : cases) expectRows(c.Query, c.Expected);
}

TEST_F(DivisionTest, Failures) {
  const struct {
    const char *Query;
    const char *Message;
  } cases[] = {
      {"R<-Division(Relation_1,Relation_3)",
       "The second relation attributes must all be included in those of the first relation."},
      {"R<-Division(Relation_2,Relation_1)",
       "The second relation attributes must all be included in those of the first relation."},
      {"R<-Division(Relation_1,Restrict(Relation_2,Nope=1))",
       "The second relation attributes must all be included in those of the first relation."},
      {"R<-Division(Relation_2,Relation_4)",
       "The first relation must have attributes that the second relation does not have."},
      {"R<-Division(Relation_1,Relation_1)",
       "The first relation must have attributes that the second relation does not have."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Query);
    EXPECT_EQ(translationError(QString::fromUtf8(c.Query)).toStdString(), c.Message);
    ASSERT_FALSE(Q.Operations.isEmpty());
    EXPECT_TRUE(Q.Operations.at(0).SQL.isEmpty());
  }
}

// Answers every lookup without running anything, so a statement can grow past
// what SQLite would parse.
class NamesOnlyCatalog : public TCatalog {
 public:
  NamesOnlyCatalog() : Previous(catalog()) { setCatalog(this); }
  ~NamesOnlyCatalog() override { setCatalog(Previous); }
  bool isTable(const QString &) override { return true; }
  QString getQueryAttributes(const QString &sql, const QString &separator) override {
    return sql.startsWith(QLatin1String("SELECT DISTINCT Course FROM"))
               ? QStringLiteral("Course")
               : QStringList{QStringLiteral("Student"), QStringLiteral("Course")}.join(separator);
  }

 private:
  TCatalog *Previous;
};

TEST(DivisionLimits, DivisionsThatMultiplyTheirOperandStopWithAMessage) {
  // Each division holds its divisor twice (once to pair, once to count);
  // nesting divisions in the divisor doubles the statement per level.
  NamesOnlyCatalog names;
  QString text = QStringLiteral("Courses");
  for (int i = 0; i < 40; ++i) text = QStringLiteral("Division(Enrolled,Project(%1,Course))").arg(text);
  QStringList lines{QStringLiteral("R<-") + text};
  TQuery Q;
  Q.Query = &lines;
  QString Erreur;
  ASSERT_TRUE(CompileQuery(Q, Erreur)) << Erreur.toStdString();
  try {
    ExecuteQuery(Q);
    ADD_FAILURE() << "no error";
  } catch (const ZelqaError &e) {
    EXPECT_EQ(e.message(), QStringLiteral("The translated statement is too long (more than 4000000 characters)"));
  }
}

}  // namespace
