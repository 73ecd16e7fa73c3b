#pragma once
// TFQueryAlgebra: the algebraic query tab without its widgets. Compile checks
// the whole query and then every line on its own (compiled, translated and
// test-run with " LIMIT 1") so that each error names the editor row that
// causes it; Execute runs the whole query and fills the grid, the figures,
// one details line per variable and the tree.

#include "QueryTree.h"
#include "QueryWorkspace.h"
#include "StatementRunner.h"

#include <QHash>

class TFQueryAlgebra : public TFQuery {
 public:
  TFQueryAlgebra();

  void getOperation(const QString &Op) override;
  bool Compiler() override;
  void Executer() override;
  void Save() override;

  void ShowError(const QString &Erreur, bool isSyntaxic, int i);
  // The editor row (from 1) of the Position-th statement line; Position itself
  // when the editor has fewer statement lines.
  int getErrorLineNumber(int Position) const;
  QString TraiterErreur(const QString &M) const { return M; }
  void ExecuterDetail();
  void ShowTree();
  void BAssignClick();

  QList<TTreeNode> Plan;  // the "Algebraic Tree" page

 private:
  // Lists a one-line compilation's error ("Row 1: ...") at the row of statement i.
  void showLineError(const QString &Erreur, int i);
  // What Query.Query points at: the compiled statement lines.
  QStringList QueryLines;
  // The statement line whose work is under way, for errors that Execute catches.
  int CurrentLine = 0;
  qint64 WholeRunMs = 0;  // how long the whole query's own run took

  // Execute's Compile runs the lines in full for the details instead of
  // with LIMIT 1, so that no line runs twice.
  struct TLineRun {
    TRunFigures Figures;
    bool Ran = false;
    QString Error;  // the run in full failed, the LIMIT 1 run did not
    qint64 Ms = 0;
  };
  // Runs statement line i in full for its details line (and as its test run).
  bool runLineForDetails(const QString &sql, int i);
  bool PreparingDetails = false;
  bool DetailsFail = false;  // a line ran with LIMIT 1 but not in full
  QHash<int, TLineRun> LineRuns;
  qint64 FullRunsMs = 0;
};

// The template that getOperation inserts for an operation code, and how far
// before its end the caret stops (right after its first "(").
struct TAlgebraTemplate {
  QString Text;
  int CaretBack = 2;
};
TAlgebraTemplate algebraTemplate(const QString &Op);
