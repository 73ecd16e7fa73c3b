/*
 * Checks small text helpers against literal inputs and outputs: cleaning a line, cutting comments,
 * counting and splitting pieces, filtering characters and folding case. Tests with many inputs
 * walk a table whose name field is appended to a failure, so a bad row identifies itself and the
 * rest still run. PrintTo gives GoogleTest a quoted form of QString, which makes stray spaces
 * visible. The tests share no state, so their order does not matter.
 */
#include "core/Tools.h"

#include <gtest/gtest.h>

// Readable failure output for texts.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

struct TrimCase {
  const char *name;
  QString in;
  QString out;
};

// Outside quotes a run of spaces shrinks to one and spaces at the ends vanish. Quotes protect
// spaces but not "//", which cuts the text wherever it stands.
TEST(Tools, TrimNormalisesLines) {
  const TrimCase cases[] = {
      {"single space", " ", ""},
      {"spaces then comment", "  // x", ""},
      {"quoted spaces kept", "a  'b  c'  d", "a 'b  c' d"},
      {"tab survives", "a\tb", "a\tb"},
      {"tabs are not trimmed", "\ta \t", "\ta \t"},
      {"whole line", "  R <-   Restrict(Relation_1,  Attribute_1='a  b')   // x",
       "R <- Restrict(Relation_1, Attribute_1='a  b')"},
      {"comment inside quotes still cuts", "R<-Restrict(R,A='a//b')", "R<-Restrict(R,A='a"},
      {"unbalanced quote keeps trailing spaces inside", "x 'a   ", "x 'a"},
      {"leading space in quote", "' a'", "' a'"},
      {"empty", "", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(Trim(c.in), c.out) << c.name;
}

TEST(Tools, CommentsAndEmptiness) {
  EXPECT_FALSE(isVide(" "));
  EXPECT_TRUE(isVide(""));
  EXPECT_TRUE(isComment("// x"));
  EXPECT_FALSE(isComment("  // x"));
  EXPECT_FALSE(isComment("/"));
  EXPECT_EQ(RemoveLineComments("Restrict(Relation_1,Attribute_1='a//b')"),
            "Restrict(Relation_1,Attribute_1='a");
  EXPECT_EQ(RemoveLineComments("//whole"), "");
  EXPECT_EQ(RemoveLineComments("no comment"), "no comment");
  EXPECT_EQ(RemoveLineComments("a /"), "a /");
}

TEST(Tools, SubStrings) {
  EXPECT_EQ(getSubStringCount("", ","), 0);
  EXPECT_EQ(getSubStringCount("x", ","), 1);
  EXPECT_EQ(getSubStringCount("a,,b", ","), 3);
  EXPECT_EQ(getSubStringCount("a,,b", ",,"), 1);
  // Positions start at 1. An empty piece and a position out of range both yield "", so the result
  // alone cannot tell them apart.
  EXPECT_EQ(getSubString("a,b,c", 3, ","), "c");
  EXPECT_EQ(getSubString("a,b,c", 1, ","), "a");
  EXPECT_EQ(getSubString("a,,b", 2, ","), "");
  EXPECT_EQ(getSubString("a,b", 3, ","), "");
  EXPECT_EQ(getSubString("a,b", 0, ","), "");
  EXPECT_EQ(getSubString("a,b", -1, ","), "");
}

// The first ")" ends protection however many were opened: in "f(a(b),c),d" the comma after "a(b)"
// already splits.
TEST(Tools, SplitStringUsesOneLevelFlag) {
  struct Case {
    const char *name;
    QString in;
    QStringList out;
  };
  const Case cases[] = {
      {"trailing separator", "a,b,", {"a", "b", ""}},
      {"protected comma", "(a,b),c", {"(a,b)", "c"}},
      {"first close ends protection", "f(a(b),c),d", {"f(a(b)", "c)", "d"}},
      {"empty text", "", {""}},
      {"empty pieces kept", ",,", {"", "", ""}},
  };
  for (const auto &c : cases) EXPECT_EQ(SplitString(c.in, ","), c.out) << c.name;
}

TEST(Tools, DeleteSpecCharKeepsFixedSet) {
  // The spaces on both sides of the removed "=" stay, hence two in a row.
  EXPECT_EQ(DeleteSpecChar("Relation_1.Attribute_1 = 'x'"), "Relation_1Attribute_1  'x'");
  EXPECT_EQ(DeleteSpecChar(QString::fromUtf8("é\"a:b\t\n(1,-2/3;)")), "ab(1,-2/3;)");
}

TEST(Tools, AsciiFoldingOnly) {
  EXPECT_EQ(lowerAscii("AbC_1"), "abc_1");
  // Non-ASCII letters are not folded, so they only match themselves.
  EXPECT_EQ(lowerAscii(QString::fromUtf8("ÉCOLE")), QString::fromUtf8("École"));
  EXPECT_TRUE(sameTextAscii("Relation_1", "RELATION_1"));
  EXPECT_FALSE(sameTextAscii(QString::fromUtf8("é"), QString::fromUtf8("É")));
  EXPECT_FALSE(sameTextAscii("ab", "abc"));
  // U+212A KELVIN SIGN folds to "k" in Unicode; the language must not match it.
  EXPECT_FALSE(sameTextAscii(QString(QChar(0x212A)), "k"));
}

}  // namespace
