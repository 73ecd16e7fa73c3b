#pragma once
// TFMain: the main window. It owns the ribbon and its command table, the
// explorer tree in the left panel and the page control of workspace tabs, and
// is the only place that opens and closes the project for the desktop program.
// Explorer commands and query pages reach it through TWorkbench.

#include "ui/workbench/Workbench.h"

#include <QHash>
#include <QMainWindow>
#include <QSet>

#include "project/Dialogs.h"

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QTimer;
class QTreeWidget;
class TFDiagram;
class TModuleContainer;
class TProjectExplorer;
class TRibbon;

class TFMain : public QMainWindow, public TWorkbench {
  Q_OBJECT
 public:
  explicit TFMain(QWidget *parent = nullptr);
  ~TFMain() override;

  bool FullScreenMode = false;

  TRibbon *Ribbon = nullptr;
  QWidget *LeftPanel = nullptr;
  TProjectExplorer *DBExplorer = nullptr;
  QSplitter *Splitter1 = nullptr;
  TModuleContainer *ModuleContainer = nullptr;
  QWidget *Footer = nullptr;
  QLabel *LProject = nullptr;
  QLabel *LOwner = nullptr;

  QAction *action(const QString &name) const { return Actions.value(name); }
  QFont defaultFont() const { return DefaultFont; }

  // FormShow: refresh the file association, then open the project named on the command line.
  void FormShow(const QStringList &arguments);
  // The command-line step alone: arguments 1..n rejoined, "%1" ignored, a
  // relative path against the current folder; a missing file opens nothing.
  void openFromCommandLine(const QStringList &arguments);
  // Lines handed over by a second start: the running window comes to the
  // front, closes the open project as Open Project does and opens the new one.
  // Lines that do not name an existing regular file are ignored. While a
  // question or a dialog is open the hand-over waits until it is answered.
  void handOver(const QStringList &lines);

  // The project commands.
  bool OpenProject(const QString &path);
  // False when the user cancelled the save question of a modified tab: the project then stays open.
  bool CloseProject();
  void NewProject();

  // Tabs.
  QString GetTabName(bool SQLMode) const;
  TQueryPage *NewQueryAlgebra(const QString &title) override;
  TQueryPage *NewQuerySQL(const QString &title) override;
  int LocateTab(const QString &caption) const override;
  bool TabExists(const QString &caption) override;
  void CloseTabs(const QString &caption) override;
  void setCurrentCaption(const QString &caption) override;
  void ReloadProject() override;
  bool isCurrentQuery() const;
  TQueryPage *getCurrentQuery() const;
  bool isCurrentDiagram() const;
  TFDiagram *getCurrentDiagram() const;
  void ShowDiagram();
  // Closes the tab at `index` through the page control's path: a modified
  // query is asked about first (Yes saves, Cancel keeps the tab). False when kept.
  bool closeTab(int index);
  // True while a command or a modal dialog is running.
  bool isBusy() const;

  // Query files.
  void exportQuery(TQueryPage *page);
  void openQueryFiles(const QStringList &files);

  // The command handlers of the command table.
  void GoNewProjectExecute();
  void GoOpenProjectExecute();
  void GoCloseProjectExecute();
  void GoNewQueryAlgebraExecute() { NewQueryAlgebra(QString()); }
  void GoNewQuerySQLExecute() { NewQuerySQL(QString()); }
  void GoOpenQueryExecute();
  void GoSaveQueryExecute();
  // Stores the current tab's text as an exercise's reference, asking its name and statement.
  void GoSaveAsExerciseExecute();
  void GoCompileQueryExecute();
  void GoExecuteQueryExecute();
  void GoExportQueryExecute();
  void GoQuitExecute();
  void CloseCurrentExecute();
  void CloseAllExecute();
  void CloseOthersExecute();
  void runOperation(const QString &keyword);
  void GoAboutExecute();
  void MyLinkedinExecute();
  void MyYoutubeExecute();
  void MyWebSiteExecute();
  void GoDefaultFontExecute();
  // The contact commands shown for the addresses the settings hold, Help
  // enabled once the program's help is installed.
  void updateHelpCommands();

  // The full-screen toggle of a workspace: hides (or shows) ribbon, left panel and footer.
  void setFullScreenMode(bool on);
  // The Escape key: leaves full-screen mode; false when not in it.
  bool FormKeyDown(int key);

 protected:
  void closeEvent(QCloseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void buildActions();
  void buildLayout();
  void setProjectState(bool open);
  TQueryPage *newQuery(const QString &kind, const QString &title);
  TQueryPage *pageAt(int index) const;
  void reloadExplorer();
  void ModuleContainerChange(int index);
  // Asks about a modified query before it is destroyed; false on Cancel or a save that did not happen.
  bool confirmDiscard(TQueryPage *page);
  // Asks about a diagram whose boxes were moved since they were drawn or saved.
  bool confirmDiagram(TFDiagram *diagram);
  bool needsSaveQuestion(QWidget *tab) const;
  // The save question, answered for every later tab once the user chose Save All or Discard All.
  TAnswer askToSave(const QString &question);
  // Around closing several tabs: Save All and Discard All are offered when more than one would ask.
  void beginClosingAll();
  void endClosingAll();
  bool closeTabAt(int index, bool askToSaveIt);
  void deliverHandOver();
  // Commits or rolls back a transaction the tab's SQL left open; false on Cancel or a failed commit.
  bool confirmOpenTransaction(TQueryPage *page);
  // Every modified tab asked about before the window closes.
  bool confirmQuit();
  void openContact(const QString &key);
  // "project — program - Version n" while a project is open.
  QString caption(bool projectOpen) const;
  // The project commands, the recent projects and Quit.
  void fillApplicationMenu();
  // A recent project that is gone is taken off the list with a message.
  void openRecentProject(const QString &path);

  QHash<QString, QAction *> Actions;
  enum class TBulk { Ask, SaveAll, DiscardAll };
  TBulk Bulk = TBulk::Ask;
  bool OfferAll = false;
  QSet<QWidget *> ClosingTabs;
  QString PendingHandOver;
  QTimer *HandOverTimer = nullptr;
  QMenu *ApplicationMenu = nullptr;
  QFont DefaultFont;
};

extern TFMain *FMain;

// Where a relative path on the command line or in a hand-over is taken from.
QString commandLinePath(const QStringList &arguments, const QString &currentFolder);
