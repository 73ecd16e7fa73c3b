#pragma once
// The SQL query tab: the SQL styler and code blocks; it has no tree page.
// Ctrl+Return (or Shift+F5) runs the statement under the caret, or the
// selected text, while F5 still runs the whole text.

#include "QueryPage.h"

class QAction;

class TSqlQueryPage : public TQueryPageBase {
  Q_OBJECT
 public:
  explicit TSqlQueryPage(QWidget *parent = nullptr);

  void ExecuteStatement();
  QAction *RunStatementAction = nullptr;
};
