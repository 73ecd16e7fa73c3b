/*
 * Checks the state behind algebra and SQL query tabs: when an edit counts as a modification, what
 * each way of loading sets, and how a double-clicked message becomes a marked row and a caret
 * position. Two text helpers, for corrections while typing and for elapsed time, are checked as
 * well. Most tests run a table of cases through one loop and stream the case into the expectation,
 * so a failure names its row.
 */
#include "workspace/AlgebraWorkspace.h"
#include "workspace/CodeBlocks.h"
#include "workspace/SqlWorkspace.h"

#include <functional>
#include <gtest/gtest.h>

// GoogleTest finds PrintTo through argument-dependent lookup, so it must stand in QString's own
// global namespace, not in the anonymous one below. The quotes make empty strings and trailing
// spaces visible.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {
TEST(QueryWorkspace, ModifiedAfterAChange) {
  struct Case {
    const char *name;
    bool saved;
    const char *text;
    bool modified;
  };
  const Case cases[] = {
      {"new tab, only spaces", false, "   ", false},
      {"new tab, only a comment", false, "// later", false},
      {"new tab, some text", false, "r<-Project(R,a)", true},
      {"new tab, comment lines then a query", false, "// step 1\n  // step 2\nr<-Project(R,a)", true},
      {"new tab, comment lines and blank lines", false, "// step 1\n   \n// step 2", false},
      {"stored query emptied", true, "", true},
  };
  for (const Case &c : cases) {
    TFQueryAlgebra w;
    // Set before the text, because the expected Modified depends on it: an unsaved tab needs more
    // than spaces and comment lines to count, while a saved one counts even when emptied.
    w.Saved = c.saved;
    w.setText(c.text);
    EXPECT_EQ(w.Modified, c.modified) << c.name;
  }
}

// Every way a tab comes to hold a text decides its own state: a tab nobody
// edited has nothing to lose, a stored query is saved, and the first edit
// after any load counts.
TEST(QueryWorkspace, EachLoadDecidesSavedModifiedAndFile) {
  struct Case {
    const char *name;
    std::function<void(TFQuery &)> load;
    QStringList lines;
    bool saved, modified;
    const char *fileName;
    const char *title;
  };
  // A text ending in \r\n yields an empty last line, so "T(a:Integer)\r\n" gives two lines. Quotes
  // within a table name are doubled, as an SQL identifier needs.
  const Case cases[] = {
      {"new tab", [](TFQuery &w) { w.startNew(QStringLiteral("RAQ_2")); }, {""}, false, true, "", "RAQ_2"},
      {"stored query",
       [](TFQuery &w) { w.loadStoredQuery(QStringLiteral("Q1"), QStringLiteral("r<-Project(R,a)\r\ns<-r")); },
       {"r<-Project(R,a)", "s<-r"}, true, false, "", "Q1"},
      {"query file",
       [](TFQuery &w) { w.loadFile(QStringLiteral("/tmp/q.raq"), {QStringLiteral("r<-R"), QStringLiteral("s<-r")}); },
       {"r<-R", "s<-r"}, false, false, "/tmp/q.raq", "RAQ_1"},
      {"table content", [](TFQuery &w) { w.loadTableContent(QStringLiteral("My \"Odd\" T")); },
       {"SELECT * FROM \"My \"\"Odd\"\" T\""}, false, false, "", "RAQ_1"},
      {"definition", [](TFQuery &w) { w.loadDefinition(QStringLiteral("T(a:Integer)\r\n")); }, {"T(a:Integer)", ""},
       false, false, "", "RAQ_1"},
  };
  for (const Case &c : cases) {
    TFQueryAlgebra w;
    // A title set beforehand shows which loads replace it: startNew and loadStoredQuery do, the
    // other three leave RAQ_1.
    w.Title = QStringLiteral("RAQ_1");
    c.load(w);
    EXPECT_EQ(w.Lines, c.lines) << c.name;
    EXPECT_EQ(w.Saved, c.saved) << c.name;
    EXPECT_EQ(w.Modified, c.modified) << c.name;
    EXPECT_EQ(w.FileName, QString::fromUtf8(c.fileName)) << c.name;
    EXPECT_EQ(w.Title, QString::fromUtf8(c.title)) << c.name;
    w.setText(w.text() + QStringLiteral("\nt<-s"));
    EXPECT_TRUE(w.Modified) << c.name << ": edited";
  }
  // An export changes only the file.
  TFQueryAlgebra w;
  w.loadStoredQuery(QStringLiteral("Q1"), QStringLiteral("r<-R"));
  w.exportedTo(QStringLiteral("/tmp/out.raq"));
  EXPECT_EQ(w.FileName, "/tmp/out.raq");
  EXPECT_TRUE(w.Saved);
  EXPECT_FALSE(w.Modified);
  EXPECT_EQ(w.Title, "Q1");
}

TEST(QueryWorkspace, DoubleClickedMessageMarksItsRow) {
  struct Case {
    const char *message;
    int row;          // the record's row
    TColumnRange range;
    int marked;       // the row marked, 0 for none
    int column;       // where the caret goes
  };
  // In the fourth line "r2<-Union(" takes columns 0 to 9 and "r1," 10 to 12, so Relation_9 covers
  // 13 up to, but not including, 23.
  const Case cases[] = {
      {"Row 3: Missed Assignment Symbol", 3, {}, 3, 0},
      {"Row 4: the culprit", 4, {13, 23}, 4, 13},
      // The row is the record's: a text that only reads like one names none.
      {"Row 2: a text is never read back", 0, {}, 0, 0},
      {"no such table: [Relation_9]", 0, {}, 4, 0},  // found by the text in brackets, skipping comment lines
      {"near [nothing]: syntax error", 0, {}, 0, 0},
      {"Row 9: past the last line", 9, {}, 0, 0},
  };
  TFQueryAlgebra w;
  w.Lines = QStringList{"r1<-Project(R,a)", "// Relation_9 in a comment", "", "r2<-Union(r1,Relation_9)"};
  for (const Case &c : cases) {
    TMessage m;
    m.Row = c.row;
    m.Range = c.range;
    m.Text = c.message;
    w.ErrorList = {m};
    // The tab is reused, so a mark left by an earlier case would disturb the exact list expected
    // below.
    w.ErrorMarks.clear();
    EXPECT_EQ(w.ErrorListDblClick(0), c.marked) << c.message;
    if (c.marked) {
      EXPECT_EQ(w.ErrorMarks, QList<int>{c.marked});
      EXPECT_EQ(w.Caret.Line, c.marked - 1);
      EXPECT_EQ(w.Caret.Column, c.column);
      // A row found through the bracketed text brings no column range, which shows as -1.
      EXPECT_EQ(w.MarkedCulprit.Range.From, c.row == c.marked ? c.range.From : -1);
    }
  }
  EXPECT_EQ(w.ErrorListDblClick(1), 0);  // no such message
  // An SQL tab's messages point at their rows too, but never by a quoted text.
  TFQuerySQL sql;
  // With the same lines Relation_9 does occur in row 4, so the 0 for the quoted message is not a
  // failed search.
  sql.Lines = w.Lines;
  TMessage x;
  x.Row = 1;
  x.Text = "Row 1: x";
  TMessage quoted;
  quoted.Text = "no such table: [Relation_9]";
  sql.ErrorList << x << quoted;
  EXPECT_EQ(sql.ErrorListDblClick(0), 1);
  EXPECT_EQ(sql.ErrorListDblClick(1), 0);
}

TEST(QueryWorkspace, AutoCorrectionsWhenAWordEnds) {
  struct Case {
    const char *typed;
    const char *after;
  };
  // The whole word has to match: diff is completed, but mydiff and the finished difference stay as
  // typed.
  const Case cases[] = {
      {"r<-restriction(", "r<-restrict("},   {"r<-Projection(", "r<-project("}, {"r<-diff(", "r<-difference("},
      {"r<-renam(", "r<-rename("},           {"r->", "r<-"},                     {"r<-rename(", "r<-rename("},
      {"r<-difference(", "r<-difference("}, {"r<-mydiff(", "r<-mydiff("},
  };
  for (const Case &c : cases) {
    QString line = QString::fromUtf8(c.typed);
    int column = int(line.size());
    applyAutoCorrection(line, column);
    EXPECT_EQ(line, c.after) << c.typed;
    // The caret moves with the text: "r<-diff(" has 8 characters, its correction 14, and the caret
    // must end up behind the bracket again.
    EXPECT_EQ(column, line.size()) << c.typed;
  }
}

TEST(QueryWorkspace, ElapsedTimeFormat) {
  EXPECT_EQ(formatElapsed(16), "00:00:00.016");
  // 3723250 ms is 3600000 + 120000 + 3000 + 250: one hour, two minutes, three seconds and 250 ms.
  EXPECT_EQ(formatElapsed(3723250), "01:02:03.250");
}

}  // namespace
