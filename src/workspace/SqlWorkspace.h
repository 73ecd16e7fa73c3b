#pragma once
// TFQuerySQL: the SQL tab without its widgets. Execute runs every statement of
// the text in order on the tab's own connection and stops at the first error;
// a statement that returns columns is a query and fills the grid, anything
// that changed the schema reloads the project model and the explorer. Each
// statement gets a message line in the details, each query its plan.

#include "QueryWorkspace.h"
#include "SqlStatements.h"

struct sqlite3_stmt;

class TFQuerySQL : public TFQuery {
 public:
  TFQuerySQL();

  void getOperation(const QString &Op) override;
  // The check: prepares every statement of the text without running it and
  // lists each one that fails, at its row. False when one does not prepare.
  bool Compiler() override;
  void Executer() override;
  // Runs the statement under the caret, or the text between `from` and `to`
  // when they differ (a selection).
  TRunOutcome executeStatement(const TCaret &from, const TCaret &to);
  void Save() override;

  // Appends the plan of the last query to the details.
  void ExecuteDetail();
  void ShowError(const QString &text, TErrorKind cause = TErrorKind::Failed);

  QStringList PlanLines;  // the plan of the statement whose rows the grid shows, as in the details
  QStringList Messages;   // the statement message lines of the last execution

 protected:
  void completeOutcome(TRunOutcome &o) const override { o.Plan = PlanLines; }

 private:
  // Runs the statements of text()[from, to) in order, stopping at the first error.
  void Run(int from, int to);
  QStringList explainLines(const QString &sql);
  // Lists the error of statement `st` (its places counted from `base` in
  // `whole`) at the row of the character SQLite names (errorAt, -1: none)
  // and marks the statement's rows.
  void listStatementError(const QString &whole, int base, const TSqlStatement &st, int errorAt, const ZelqaError &e);
  int offsetOf(const TCaret &caret) const;
  // Reads a query's rows into RQuery in place, letting pending events run
  // between slices of rows.
  void readResult(sqlite3_stmt *stmt);
  // After an error during readResult: a stopped read keeps its rows, any
  // other error gives back the result held before.
  void keepStoppedRead();
  // The note of a stopped read that kept rows, once its error is listed.
  void noteStoppedRead();
  QString LastQuerySql;
  TResultSet Before;
  bool BeforeOpen = false;
  qint64 StoppedRows = -1;
};

// The lines getOperation inserts for an operation keyword; none for
// "division", "rename" and unknown keywords.
QStringList sqlTemplate(const QString &Op);
