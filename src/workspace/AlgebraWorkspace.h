#pragma once
// TFQueryAlgebra: the algebraic query tab without its widgets. Compile checks
// the whole query and then every line on its own (compiled, translated and
// test-run with " LIMIT 1") so that each error names the editor row that
// causes it; Execute runs the whole query and fills the grid, the figures,
// one details line per variable and the tree.

#include "AlgebraCulprit.h"
#include "QueryTree.h"
#include "QueryWorkspace.h"
#include "StepRows.h"

#include "core/Requete.h"
#include "project/ResultSet.h"

class TFQueryAlgebra : public TFQuery {
 public:
  TFQueryAlgebra();

  void getOperation(const QString &Op) override;
  bool Compiler() override;
  void Executer() override;
  void Save() override;

  // Lists a compilation's error at the editor row of its statement line; a
  // one-line compilation (`line` >= 0) counts its row within that line alone.
  void ShowError(const TCompileError &where, int line = -1);
  // The message ShowError lists for a compilation's error.
  TMessage compileMessage(const TCompileError &where, int line) const;
  // The check made while the user types: the line checks and name lookups
  // of Compile on the editor's lines, and nothing more. No statement runs,
  // nothing is written, and the pages, the marks and the last result stay
  // as they are; the messages come back with their rows.
  QList<TMessage> checkAsYouType() const;
  // Lists an error of translating or running statement line i (from 0).
  void ShowError(const QString &Erreur, int i);
  // The editor row (from 1) of the Position-th statement line; Position itself
  // when the editor has fewer statement lines.
  int getErrorLineNumber(int Position) const;
  // Words the database's limits in the user's terms; other messages pass unchanged.
  QString TraiterErreur(const QString &M) const;
  // The details of the last Compile's lines, one per variable; Execute calls it.
  void ExecuterDetail();
  // Makes the last Compile's translation of its last line, which holds the
  // whole query once the variables are substituted, the query's operations
  // and statement (Query.SQL). Throws when Compile left none.
  void takeWholeQuery();
  void ShowTree();
  void BAssignClick();

  QList<TTreeNode> Plan;  // the "Algebraic Tree" page

  // One line of the query as the last Compile or Execute saw it: compiled and
  // translated once, with its statement, figures and error, read by the
  // details and the whole query's run alike.
  struct TLinePlan {
    QString Text;        // the statement line, earlier variables substituted
    bool Compiled = false;
    bool Translated = false;
    QString Variable;    // the line query's Name
    QString Expression;  // the line query's Expression
    QString SQL;         // the line's statement
    qint64 PrepareMs = 0;  // compiling and translating it
    bool RanForDetails = false;  // Execute's Compile ran it in full
    bool Ran = false;            // ... and the run succeeded
    TRunFigures Figures;
    QString RunError;
    qint64 RunMs = 0;
    // The rows of that full run, kept for the Data page while the rows the
    // plan holds stay within a budget; a line past it is counted only.
    TResultSet Rows;
    bool RowsHeld = false;
  };
  QList<TLinePlan> RunPlan;
  // The RunPlan line of each details line, after the heading and its blank line.
  QList<int> DetailPlans;

  // The rows of the index-th details line (from 0, after the heading and its
  // blank line): the rows Execute ran for its figures where it kept them, else
  // run now. Nothing is shown by it; the tab puts them in the grid.
  TStepRows detailRows(int index);
  // The rows of the tree node at `path` (child indexes from its root, as the
  // chart counts them): the whole result for the root, a line's held rows
  // for a node that is a line's variable, else the node's statement run now.
  TStepRows nodeRows(const QList<int> &path);
  // The rows the plan may hold for the Data page, in cells of text.
  static constexpr qint64 HeldRowsBudget = 64 * 1024 * 1024;

 protected:
  void completeOutcome(TRunOutcome &o) const override { o.Tree = Plan; }

 private:
  // After a Compile or an Execute: the rows of its errors marked, the first
  // one's culprit underlined and the caret on it.
  void markMessages();
  // The lines' compiled operations, for the second sentence of an error and
  // for the warnings.
  TCompiledLines compiledLines();
  // Lists a translation or database error of statement line i, explained.
  void showRunError(const ZelqaError &e, int i);
  // Lists what statement line i does that a textbook objects to.
  void showWarnings(int i);
  QList<int> LineRoots;  // each statement line's operation in Steps, or -1
  // Compile's work. Execute's Compile (`preparingDetails`) runs the lines in
  // full for the details instead of with LIMIT 1, so that no line runs twice.
  bool compileLines(bool preparingDetails);
  // Runs a line in full for its details line (and as its test run); false
  // when only the LIMIT 1 run succeeded.
  bool runLineForDetails(TLinePlan &plan);
  // What Query.Query points at: the compiled statement lines.
  QStringList QueryLines;
  TOperations LastLineOperations;  // the translated last line
  // The operations of every line, those of the whole query first; each
  // line's statement is the SQL of its own operation there.
  TQuery Steps;
  // The statement line whose work is under way, for errors that Execute catches.
  int CurrentLine = 0;
  qint64 WholeRunMs = 0;  // how long the whole query's own run took
  qint64 FullRunsMs = 0;
  qint64 HeldBytes = 0;  // the cells of the rows RunPlan holds
  TStepRows lineRows(int line, const QString &label);
};

// The database's limits in the user's terms: "parser stack overflow" and its
// kin say that the query is too deep or too wide for the database, with the
// database's own words after. Other messages come back unchanged.
QString databaseLimitMessage(const QString &message);

// The template that getOperation inserts for an operation code, and how far
// before its end the caret stops (right after its first "(").
struct TAlgebraTemplate {
  QString Text;
  int CaretBack = 2;
};
TAlgebraTemplate algebraTemplate(const QString &Op);
