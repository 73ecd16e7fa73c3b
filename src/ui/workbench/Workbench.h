#pragma once
// The seams between the main window, the explorer and the query tabs. The main
// window owns the tabs and the explorer; the explorer's commands and the query
// pages reach back into it only through TWorkbench, so each side can be built
// and tested on its own. The shell, the explorer and the query pages include
// this file; it includes none of them.

#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class TFQuery;

// The widget of one query tab: it renders one TFQuery (the workspace layer)
// and forwards the user's commands to it. Subclasses exist per kind.
class TQueryPage : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;

  virtual TFQuery &workspace() = 0;
  // Replaces the editor's text as typing would (the editing rule decides Modified).
  virtual void setEditorText(const QString &text) = 0;
  // Shows the text the workspace loaded itself (TFQuery::loadStoredQuery and
  // its kin), keeping the state the load gave it.
  virtual void showLoadedText() = 0;
  virtual QStringList editorLines() const = 0;
  virtual void focusEditor() = 0;
  // The workspace font (editor, grid, details), as the Default Font command sets it.
  virtual void applyFont(const QFont &font) = 0;

  // The commands routed from the ribbon: each copies the editor into the
  // workspace, runs the workspace's operation and renders what it produced.
  virtual bool Compiler() = 0;
  virtual void Executer() = 0;
  virtual void Save() = 0;
  virtual void getOperation(const QString &Op) = 0;

  // The main window left full screen (Escape): release the page's toggle.
  virtual void fullScreenLeft() = 0;

 Q_SIGNALS:
  // The page's full-screen toggle: hide (true) or show the ribbon, left panel and footer.
  void fullScreenRequested(bool on);
};

// What the explorer's commands and the query pages ask of the main window.
class TWorkbench {
 public:
  virtual ~TWorkbench() = default;
  // Open or activate a query tab; the active page afterwards, nullptr when no project is open.
  virtual TQueryPage *NewQueryAlgebra(const QString &title) = 0;
  virtual TQueryPage *NewQuerySQL(const QString &title) = 0;
  virtual int LocateTab(const QString &caption) const = 0;
  virtual bool TabExists(const QString &caption) = 0;
  virtual void CloseTabs(const QString &caption) = 0;
  // The caption of the active tab (after a first save, an export, a load).
  virtual void setCurrentCaption(const QString &caption) = 0;
  // Reload the project model from the file and refill the explorer, keeping
  // what the user had expanded where it still exists.
  virtual void ReloadProject() = 0;
};
