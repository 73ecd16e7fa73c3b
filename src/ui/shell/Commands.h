#pragma once
// The main window's command table, declared once: every QAction, every ribbon
// button and every shortcut is a view of one row.

#include <QList>
#include <QString>
#include <functional>

class TFMain;

struct TCommand {
  QString Name;      // "GoNewProject"
  QString Category;  // "Project", "Query", "Home", "Operation", "Help", "Options"
  QString Caption;
  QString Shortcut;  // portable key text ("Ctrl+Alt+N"), empty for none
  std::function<void(TFMain &)> Handler;
};

// Every command of the main window, in the order of the command list.
const QList<TCommand> &commandTable();

// A ribbon column: one large button, or up to three stacked small ones.
struct TRibbonColumn {
  bool Large = true;
  QStringList Commands;
};
struct TRibbonGroup {
  QString Caption;
  QList<TRibbonColumn> Columns;
};
struct TRibbonTab {
  QString Caption;
  QList<TRibbonGroup> Groups;
};

// The ribbon's tabs and groups by command name.
const QList<TRibbonTab> &ribbonLayout();
