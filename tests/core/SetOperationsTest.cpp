// Difference, Intersect and Division against each other and against
// hand-written SQL: one type rule across the set operations (the set laws
// hold), and the same rows as a plain double negation on random relations
// with NULLs, duplicates and empty operands.

#include "support/TranslationFixture.h"
#include "core/Hooks.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

const char *kSchema = R"sql(
CREATE TABLE IntN(n INTEGER);
CREATE TABLE TxtN(n TEXT);
CREATE TABLE RealN(n REAL);
CREATE TABLE Score(Name TEXT, n INTEGER);
INSERT INTO IntN VALUES (5),(7);
INSERT INTO TxtN VALUES ('5');
INSERT INTO RealN VALUES (5.0);
INSERT INTO Score VALUES ('ann',5),('bob',7);
)sql";

class SetOperationsTest : public TranslationFixture {
 protected:
  SetOperationsTest() : TranslationFixture(kSchema) {}

  int count(const QString &query) { return Db.rows(translate(QStringLiteral("R<-") + query)).size(); }
  int rowsOf(const QString &table) { return Db.rows(QStringLiteral("SELECT * FROM ") + table).size(); }
};

// An INTEGER 5 and a TEXT '5' are two values for UNION; Intersect,
// Difference and Division must agree with it, while 5 and 5.0 are one number
// for all of them.
TEST_F(SetOperationsTest, OneTypeRuleSoTheSetLawsHold) {
  const struct {
    const char *A;
    const char *B;
    int Common;
  } pairs[] = {{"IntN", "TxtN", 0}, {"TxtN", "IntN", 0}, {"IntN", "RealN", 1}, {"RealN", "TxtN", 0}};
  for (const auto &p : pairs) {
    const QString a = QString::fromLatin1(p.A), b = QString::fromLatin1(p.B);
    SCOPED_TRACE((a + QLatin1Char(',') + b).toStdString());
    const int both = count(QStringLiteral("Intersect(%1,%2)").arg(a, b));
    EXPECT_EQ(both, p.Common);
    EXPECT_EQ(count(QStringLiteral("Union(%1,%2)").arg(a, b)), rowsOf(a) + rowsOf(b) - both);
    EXPECT_EQ(count(QStringLiteral("Difference(%1,%2)").arg(a, b)), rowsOf(a) - both);
  }
  expectRows("R<-Division(Score,TxtN)", {});
  expectRows("R<-Division(Score,Restrict(IntN,n=5))", {{"ann"}});
  expectRows("R<-Division(Score,RealN)", {{"ann"}});
}

// A value drawn from a small domain that holds NULL, a number and the text
// of that number, so NULLs, duplicates and look-alikes all occur.
QString randomValue(QRandomGenerator &random) {
  static const char *domain[] = {"NULL", "1", "'1'", "2", "'b'", "'B'", "3"};
  return QString::fromLatin1(domain[random.bounded(int(std::size(domain)))]);
}

void fill(SqliteCatalog &db, QRandomGenerator &random, const QString &table, int columns, int rows) {
  db.exec(QStringLiteral("DELETE FROM ") + table);
  for (int r = 0; r < rows; ++r) {
    QStringList values;
    for (int c = 0; c < columns; ++c) values << randomValue(random);
    db.exec(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, values.join(QLatin1Char(','))));
  }
}

// The columns have no declared type, so plain IS compares exactly as the
// translation must, and the double negation below is the reference.
TEST_F(SetOperationsTest, RandomRelationsGiveTheRowsOfHandWrittenSql) {
  Db.exec(QStringLiteral("CREATE TABLE Rx(X, Y, B, C); CREATE TABLE Sx(C, B); CREATE TABLE R1(X, B);"
                         "CREATE TABLE S1(B); CREATE TABLE Ra(A, B); CREATE TABLE Sa(A, B);"
                         // Declared types convert what is stored and give the
                         // comparisons an affinity the translation must shed;
                         // the first operand's collation rules.
                         "CREATE TABLE Rc(A TEXT COLLATE NOCASE, B INTEGER); CREATE TABLE Sc(A TEXT, B REAL);"
                         "CREATE TABLE Ro(A TEXT COLLATE NOCASE); CREATE TABLE So(A INTEGER);"));
  const struct {
    const char *Query;
    const char *Reference;
  } cases[] = {
      {"R<-Division(R1,S1)",
       "SELECT DISTINCT X FROM R1 AS r WHERE NOT EXISTS (SELECT 1 FROM S1 AS s WHERE NOT EXISTS "
       "(SELECT 1 FROM R1 AS t WHERE t.X IS r.X AND t.B IS s.B))"},
      // Two attributes on each side, the divisor's in another order.
      {"R<-Division(Rx,Sx)",
       "SELECT DISTINCT X, Y FROM Rx AS r WHERE NOT EXISTS (SELECT 1 FROM Sx AS s WHERE NOT EXISTS "
       "(SELECT 1 FROM Rx AS t WHERE t.X IS r.X AND t.Y IS r.Y AND t.B IS s.B AND t.C IS s.C))"},
      {"R<-Division(Rx,Project(Sx,B))",
       "SELECT DISTINCT X, Y, C FROM Rx AS r WHERE NOT EXISTS (SELECT 1 FROM Sx AS s WHERE NOT EXISTS "
       "(SELECT 1 FROM Rx AS t WHERE t.X IS r.X AND t.Y IS r.Y AND t.C IS r.C AND t.B IS s.B))"},
      {"R<-Difference(Ra,Sa)", "SELECT * FROM Ra WHERE NOT EXISTS (SELECT 1 FROM Sa WHERE Sa.A IS Ra.A AND Sa.B IS Ra.B)"},
      {"R<-Intersect(Ra,Sa)", "SELECT * FROM Ra WHERE EXISTS (SELECT 1 FROM Sa WHERE Sa.A IS Ra.A AND Sa.B IS Ra.B)"},
      {"R<-Difference(Ra,Ra)", "SELECT * FROM Ra WHERE 0"},
      {"R<-Difference(Rc,Sc)", "SELECT * FROM Rc WHERE NOT EXISTS (SELECT 1 FROM Sc WHERE +Rc.A IS +Sc.A AND +Rc.B IS +Sc.B)"},
      {"R<-Difference(Sc,Rc)", "SELECT * FROM Sc WHERE NOT EXISTS (SELECT 1 FROM Rc WHERE +Sc.A IS +Rc.A AND +Sc.B IS +Rc.B)"},
      {"R<-Intersect(Rc,Sc)", "SELECT * FROM Rc WHERE EXISTS (SELECT 1 FROM Sc WHERE +Rc.A IS +Sc.A AND +Rc.B IS +Sc.B)"},
      {"R<-Difference(Ro,So)", "SELECT * FROM Ro WHERE NOT EXISTS (SELECT 1 FROM So WHERE +Ro.A IS +So.A)"},
      {"R<-Difference(So,Ro)", "SELECT * FROM So WHERE NOT EXISTS (SELECT 1 FROM Ro WHERE +So.A IS +Ro.A)"},
      {"R<-Difference(Restrict(Rc,B>1),Sc)",
       "SELECT * FROM Rc WHERE B>1 COLLATE NOCASE AND NOT EXISTS (SELECT 1 FROM Sc WHERE +Rc.A IS +Sc.A AND +Rc.B IS +Sc.B)"},
  };
  QRandomGenerator random(20240611);
  for (int round = 0; round < 60; ++round) {
    // Every fourth round has an empty second operand.
    const int divisorRows = round % 4 == 0 ? 0 : 1 + random.bounded(4);
    fill(Db, random, QStringLiteral("Rx"), 4, random.bounded(40));
    fill(Db, random, QStringLiteral("Sx"), 2, divisorRows);
    fill(Db, random, QStringLiteral("R1"), 2, random.bounded(40));
    fill(Db, random, QStringLiteral("S1"), 1, divisorRows);
    fill(Db, random, QStringLiteral("Ra"), 2, random.bounded(30));
    fill(Db, random, QStringLiteral("Sa"), 2, divisorRows * 3);
    fill(Db, random, QStringLiteral("Rc"), 2, random.bounded(30));
    fill(Db, random, QStringLiteral("Sc"), 2, divisorRows * 3);
    fill(Db, random, QStringLiteral("Ro"), 1, random.bounded(20));
    fill(Db, random, QStringLiteral("So"), 1, divisorRows * 2);
    for (const auto &c : cases) {
      SCOPED_TRACE(::testing::Message() << "round " << round << ": " << c.Query);
      const QString sql = translate(QString::fromUtf8(c.Query));
      ASSERT_EQ(Db.rows(sql), Db.rows(QString::fromUtf8(c.Reference))) << sql.toStdString();
    }
  }
}

}  // namespace
