#pragma once
// TFQuerySQL: the SQL tab without its widgets. Execute runs every statement of
// the text in order on the tab's own connection and stops at the first error;
// a statement that returns columns is a query and fills the grid, anything
// that changed the schema reloads the project model and the explorer. Each
// statement gets a message line in the details, each query its plan.

#include "QueryWorkspace.h"

class TFQuerySQL : public TFQuery {
 public:
  TFQuerySQL();

  void getOperation(const QString &Op) override;
  // The check: prepares the statements of a text that begins with "select"
  // without running them. False when one does not prepare.
  bool Compiler() override;
  void Executer() override;
  void Save() override;

  // Appends the plan of the last query to the details.
  void ExecuteDetail();
  void ShowError(const QString &text, TErrorKind cause = TErrorKind::Failed);

  QStringList PlanLines;  // every plan line of the last execution, as in the details
  QStringList Messages;   // the statement message lines of the last execution

 protected:
  void completeOutcome(TRunOutcome &o) const override { o.Plan = PlanLines; }

 private:
  void Run();
  void explain(const QString &sql);
  QString LastQuerySql;
};

// The lines getOperation inserts for an operation keyword; none for
// "division", "rename" and unknown keywords.
QStringList sqlTemplate(const QString &Op);
