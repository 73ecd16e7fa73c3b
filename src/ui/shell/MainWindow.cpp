/*
 * Runs the main window: ribbon on top, project explorer at the left, query and diagram tabs beside
 * it, footer below, all working on the global CurrentProject. Table commands, recent projects and
 * handed-over paths run inside guarded(), which counts them and shows their errors. Switching
 * projects or quitting goes through the tabs first: each may ask to save and then to end an open
 * transaction, and one refusal stops the whole step. setProjectState then brings ribbon, footer,
 * explorer and title in line with the project. Bulk and OfferAll carry a "Save All" answer through
 * one round of questions.
 */
#include "MainWindow.h"

#include "ui/workspaces/ExercisePanel.h"
#include "ui/workspaces/QueryPage.h"

#include "About.h"
#include "Commands.h"
#include "Contacts.h"
#include "LanguageGuide.h"
#include "Desktop.h"
#include "Fonts.h"
#include "HandOver.h"
#include "ModuleContainer.h"
#include "QueryFiles.h"
#include "RecentProjects.h"
#include "Ribbon.h"
#include "Trace.h"
#include "Version.h"

#include "core/Tools.h"
#include "core/ZelqaError.h"
#include "project/Dialogs.h"
#include "project/Dm.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "ui/explorer/Diagram.h"
#include "ui/explorer/ProjectExplorer.h"
#include "ui/explorer/ProjectTree.h"
#include "ui/workspaces/QueryPages.h"
#include "workspace/QueryWorkspace.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

// The destructor resets this to nullptr if it points at the window being destroyed.
TFMain *FMain = nullptr;

// Stands outside the unnamed namespace because Q_INIT_RESOURCE declares its function where it is
// used. The constructor calls it first, before any icon under ":/zelqa/shell/" is loaded.
static void initShellResources() {
  static bool done = false;
  if (!done) Q_INIT_RESOURCE(shell);
  done = true;
}

namespace {
const QString AlgebraKind = QStringLiteral("ALGEBRA");
const QString SqlKind = QStringLiteral("SQL");
// Also the key by which ShowDiagram finds a diagram that is already open. LocateTab compares
// captions exactly, so the trailing space counts.
const QString DiagramCaption = QStringLiteral("Diagram ");
const QString NoProject = QStringLiteral("No openned project !");

// How many commands are running. A question of a command runs a nested event
// loop; a hand-over arriving there must wait until the command is done.
int CommandDepth = 0;

// No exception leaves a command: the user gets the error box and the window stays as it was.
void guarded(const std::function<void()> &work) {
  // A counter and not a flag, because guarded steps nest: a file opened inside a command takes it
  // from 1 to 2 and back. It is still raised while the error box is shown, so a hand-over arriving
  // then waits as well.
  ++CommandDepth;
  try {
    work();
  } catch (...) {
    showCurrentError();
  }
  --CommandDepth;
}

// While the workspace's own Save runs for a tab being closed, its "save ?"
// question was already answered by the close question; every other question
// (a name prompt, replacing a stored query of that name) still reaches the user.
class TConfirmedSave : public TDialogService {
 public:
  // Makes itself the global dialog service for as long as it lives; the destructor puts the inner
  // one back, also when the save throws. `inner` must outlive it.
  explicit TConfirmedSave(TDialogService &inner) : Inner(inner) { setDialogService(this); }
  ~TConfirmedSave() override { setDialogService(&Inner); }
  bool Ask(const QString &q) override {
    // Matched letter for letter: a question worded differently goes through to the user, who would
    // then be asked twice about the same save.
    if (q == QLatin1String("Do you want to save the current query ?") ||
        q == QLatin1String("Do you want to update the current query ?"))
      return true;
    return Inner.Ask(q);
  }
  TAnswer AskYesNoCancel(const QString &q) override { return Inner.AskYesNoCancel(q); }
  TAnswer AskYesNoCancelAll(const QString &q) override { return Inner.AskYesNoCancelAll(q); }
  void Alert(const QString &m) override { Inner.Alert(m); }
  bool PromptText(const QString &c, const QString &p, QString &v) override { return Inner.PromptText(c, p, v); }
  QStringList OpenFileNames(const QString &f, const QString &s, bool m) override { return Inner.OpenFileNames(f, s, m); }
  QString SaveFileName(const QString &f, const QString &s, const QString &p) override {
    return Inner.SaveFileName(f, s, p);
  }
  bool ChooseFont(QString &f) override { return Inner.ChooseFont(f); }
  void ShowError(const QString &m) override { Inner.ShowError(m); }

 private:
  TDialogService &Inner;
};
}  // namespace

// Rebuilds a path that was split at its spaces and makes it absolute. {"My", "demo.rap"} in
// "/work" becomes " My demo.rap", trimmed "My demo.rap", and finally "/work/My demo.rap". No
// arguments, blank ones or a first argument "%1" give an empty string. Whether the file exists is
// left to the caller.
QString commandLinePath(const QStringList &arguments, const QString &currentFolder) {
  if (arguments.isEmpty() || arguments.first() == QLatin1String("%1")) return {};
  QString s;
  for (const QString &a : arguments) s += QLatin1Char(' ') + a;
  s = Trim(s);
  if (s.isEmpty()) return {};
  return QDir::cleanPath(QDir(currentFolder).absoluteFilePath(s));
}

// The order of the steps matters. The help handler is registered first, because updateHelpCommands
// asks for it while the actions are built. The ribbon is made from the actions and the application
// menu, so buildActions precedes buildLayout; setProjectState needs the results of both.
TFMain::TFMain(QWidget *parent) : QMainWindow(parent) {
  initShellResources();
  setObjectName(QStringLiteral("FMain"));
  setProgramHelp([this] { showLanguageGuide(this); });
  buildActions();
  buildLayout();

  // FormCreate
  setProjectState(false);
  updateHelpCommands();
  DefaultFont = defaultWorkspaceFont();
  setWindowTitle(caption(false));
  setWindowIcon(QIcon(QStringLiteral(":/zelqa/shell/logo.svg")));
  setMinimumWidth(950);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  setAutoFillBackground(true);
  // Escape must reach the window before any editor swallows it.
  qApp->installEventFilter(this);
}

TFMain::~TFMain() {
  qApp->removeEventFilter(this);
  if (FMain == this) FMain = nullptr;
}

// Makes one action per row of the command table and files it under the row's name. The menu,
// setProjectState and updateHelpCommands look actions up by that name, and Actions.value() gives
// nullptr for an unknown one, so a renamed row must be renamed there too.
void TFMain::buildActions() {
  for (const TCommand &c : commandTable()) {
    auto *a = new QAction(QIcon(QStringLiteral(":/zelqa/shell/icons/%1.svg").arg(c.Name)), c.Caption, this);
    a->setObjectName(c.Name);
    a->setProperty("category", c.Category);
    if (!c.Shortcut.isEmpty()) a->setShortcut(QKeySequence(c.Shortcut, QKeySequence::PortableText));
    // Shortcuts reach the command while its ribbon group is hidden.
    a->setShortcutContext(Qt::ApplicationShortcut);
    if (c.Handler) {
      const auto handler = c.Handler;
      connect(a, &QAction::triggered, this, [this, handler] { guarded([&] { handler(*this); }); });
    } else {
      // A row without a handler is shown greyed out; updateHelpCommands may still enable GoHelp.
      a->setEnabled(false);
    }
    addAction(a);
    Actions.insert(c.Name, a);
  }
  // The ribbon does not exist yet, so this call settles only the actions; the constructor calls it
  // again to show or hide the Contact group.
  updateHelpCommands();
  ApplicationMenu = new QMenu(this);
  ApplicationMenu->setObjectName(QStringLiteral("ApplicationMenu"));
  fillApplicationMenu();
}

void TFMain::buildLayout() {
  auto *central = new QWidget(this);
  central->setObjectName(QStringLiteral("Central"));
  auto *box = new QVBoxLayout(central);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);

  Ribbon = new TRibbon(ribbonLayout(), Actions, ApplicationMenu, central);
  box->addWidget(Ribbon);

  Splitter1 = new QSplitter(Qt::Horizontal, central);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->setChildrenCollapsible(false);

  LeftPanel = new QWidget(Splitter1);
  LeftPanel->setObjectName(QStringLiteral("LeftPanel"));
  auto *left = new QVBoxLayout(LeftPanel);
  left->setContentsMargins(4, 4, 0, 4);
  left->setSpacing(4);
  auto *leftTitle = new QLabel(QStringLiteral("Project Explorer"), LeftPanel);
  leftTitle->setObjectName(QStringLiteral("LeftPanelTitle"));
  QFont titleFont = pickFont(QStringLiteral("Tahoma"), 15, TFontKind::Sans);
  titleFont.setBold(true);
  leftTitle->setFont(titleFont);
  left->addWidget(leftTitle);
  DBExplorer = new TProjectExplorer(this, LeftPanel);
  DBExplorer->setObjectName(QStringLiteral("DBExplorer"));
  DBExplorer->setAccessibleName(QStringLiteral("Project Explorer"));
  // Asks TabExists before making a page: newQuery would hand back a page that is already open, and
  // the exercise would be attached to it a second time. When no page could be made, the cast
  // yields nullptr and nothing is attached.
  DBExplorer->OpenExercise = [this](const QString &name) {
    TExercise exercise;
    if (!findProjectExercise(name, exercise) || TabExists(name)) return;
    TQueryPage *page = exercise.Kind == QLatin1String("SQL") ? NewQuerySQL(name) : NewQueryAlgebra(name);
    auto *base = dynamic_cast<TQueryPageBase *>(page);
    if (!base) return;
    // The tab starts empty: the reference stays in the project.
    attachExercise(base, exercise, [this](const QString &n, TExerciseState state) {
      // Reads the project path when the state changes, not when the tab is opened. The two agree
      // because the tabs of a project are closed before another one is opened.
      storeExerciseState(CurrentProject.Path, n, state);
      reloadExplorer();
    });
    setCurrentCaption(name);
    // The student's answer is what comes next.
    base->focusEditor();
  };
  left->addWidget(DBExplorer, 1);

  ModuleContainer = new TModuleContainer(Splitter1);
  connect(ModuleContainer, &QTabWidget::tabCloseRequested, this,
          [this](int index) { guarded([&] { closeTab(index); }); });
  connect(ModuleContainer, &QTabWidget::currentChanged, this, &TFMain::ModuleContainerChange);

  Splitter1->addWidget(LeftPanel);
  Splitter1->addWidget(ModuleContainer);
  // Extra width goes to the tabs; the explorer keeps its own when the window grows.
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  Splitter1->setSizes({262, 1000});
  box->addWidget(Splitter1, 1);

  Footer = new QWidget(central);
  Footer->setObjectName(QStringLiteral("Footer"));
  Footer->setAttribute(Qt::WA_StyledBackground);
  Footer->setStyleSheet(QStringLiteral("#Footer { background: #1e3a5f; } #Footer QLabel { color: white; }"));
  auto *foot = new QHBoxLayout(Footer);
  foot->setContentsMargins(8, 3, 8, 3);
  LProject = new QLabel(Footer);
  LProject->setObjectName(QStringLiteral("LProject"));
  // The path is the information: read by its text, and shown as it is.
  LProject->setTextFormat(Qt::PlainText);
  LProject->setTextInteractionFlags(Qt::TextSelectableByMouse);
  LOwner = new QLabel(QStringLiteral("ZELQA : Database Learning Platform \u00a9 the ZELQA authors"), Footer);
  LOwner->setObjectName(QStringLiteral("LOwner"));
  LOwner->setTextFormat(Qt::PlainText);
  foot->addWidget(LProject, 1);
  foot->addWidget(LOwner, 0, Qt::AlignRight);
  box->addWidget(Footer);

  setCentralWidget(central);
  LeftPanel->resize(262, LeftPanel->height());
}

// Call it with true only once CurrentProject is filled: the footer takes its path and the title
// its name.
void TFMain::setProjectState(bool open) {
  Ribbon->setGroupVisible(QStringLiteral("Query"), open);
  Ribbon->setGroupVisible(QStringLiteral("Execution"), open);
  Actions.value(QStringLiteral("GoCloseProject"))->setEnabled(open);
  Actions.value(QStringLiteral("GoDiagram"))->setEnabled(open);
  if (open) {
    LProject->setText(CurrentProject.Path);
  } else {
    LProject->clear();
  }
  LoadProject(DBExplorer);
  // Named after the project once its explorer is filled, so a window that
  // names a project shows it whole.
  setWindowTitle(caption(open));
}

QString TFMain::caption(bool projectOpen) const {
  const QString program = applicationTitle() + QStringLiteral(" - Version ") + fileVersion();
  // The open project first, so the task bar tells one project's window from another's.
  return projectOpen ? CurrentProject.Name + QStringLiteral(" \u2014 ") + program : program;
}

void TFMain::fillApplicationMenu() {
  // clear() deletes the recent entries, which belong to the menu, but not the commands, whose
  // parent is the window. They can therefore be added again on each refill.
  ApplicationMenu->clear();
  for (const char *name : {"GoNewProject", "GoOpenProject", "GoCloseProject"})
    ApplicationMenu->addAction(Actions.value(QLatin1String(name)));
  const QStringList recent = recentProjects();
  if (!recent.isEmpty()) ApplicationMenu->addSection(QStringLiteral("Recent Projects"));
  int n = 0;
  for (const QString &path : recent) {
    // "&" would make the next letter a shortcut; a file name is shown as it is.
    QString shown = QFileInfo(path).fileName();
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // The number is filled in first and the file name last, so a "%1" inside a file name is not
    // replaced. The first entry reads "&1 demo.rap" and can be chosen with the key 1.
    QAction *a = ApplicationMenu->addAction(QStringLiteral("&%1 %2").arg(++n).arg(shown));
    a->setObjectName(QStringLiteral("RecentProject%1").arg(n));
    a->setToolTip(path);
    a->setStatusTip(path);
    connect(a, &QAction::triggered, this, [this, path] { guarded([&] { openRecentProject(path); }); });
  }
  ApplicationMenu->addSeparator();
  ApplicationMenu->addAction(Actions.value(QStringLiteral("GoQuit")));
}

void TFMain::openRecentProject(const QString &path) {
  // Checked before the current project is touched, so a recent file that has vanished costs the
  // user nothing but its menu entry.
  if (!QFileInfo(path).isFile()) {
    forgetProject(path);
    fillApplicationMenu();
    Alert(QStringLiteral("The project %1 no longer exists; it was removed from the recent projects.").arg(path));
    return;
  }
  if (CurrentProject.Exists && !Ask(QStringLiteral("Do you want to close the current project ?"))) return;
  if (!CloseProject()) return;
  OpenProject(path);
}

// ---------------------------------------------------------------- start-up

void TFMain::FormShow(const QStringList &arguments) {
  // An installed program is bound by its system entry; what an earlier run wrote in the user's folder stays.
  if (!isInstalledWithDesktopEntry(QCoreApplication::applicationDirPath()))
    Associe(QStringLiteral("rap"), QCoreApplication::applicationFilePath(), QStringLiteral("ZELQA Project File"),
            QString(), QString(), true);
  openFromCommandLine(arguments);
}

void TFMain::openFromCommandLine(const QStringList &arguments) {
  // No tabs are closed here, as start-up has no project open yet. A path that names no existing
  // file is passed over without a message.
  try {
    const QString path = commandLinePath(arguments, QDir::currentPath());
    if (!path.isEmpty() && QFileInfo(path).isFile()) OpenProject(path);
  } catch (...) {
    // The window starts with no project.
  }
}

void TFMain::handOver(const QStringList &lines) {
  // Only a path to an existing regular file is acted on; anything else leaves
  // the open project as it is.
  const QString path = handOverProjectPath(lines, QCoreApplication::applicationFilePath());
  if (path.isEmpty()) {
    traceEvent(QStringLiteral("hand-over ignored"));
    return;
  }
  if (isMinimized()) showMaximized();
  raise();
  activateWindow();
  // There is one slot and no queue: a second path arriving while the window is busy replaces the
  // first, and only the last one is opened.
  PendingHandOver = path;
  deliverHandOver();
}

// Both tests are needed. A command may be running with no dialog up, and a dialog may be open
// outside guarded(), such as the error box of a project named on the command line.
bool TFMain::isBusy() const { return CommandDepth > 0 || QApplication::activeModalWidget() != nullptr; }

void TFMain::deliverHandOver() {
  if (PendingHandOver.isEmpty()) return;
  // While a question or a dialog is open the window is in the middle of a
  // command (closing tabs, saving): the project changes once it is answered.
  if (isBusy()) {
    traceEvent(QStringLiteral("hand-over waits"));
    // Made at the first wait and then reused, so it is connected once. It looks every 100 ms and
    // stops before delivering; deliverHandOver starts it again if it has to.
    if (!HandOverTimer) {
      HandOverTimer = new QTimer(this);
      HandOverTimer->setInterval(100);
      connect(HandOverTimer, &QTimer::timeout, this, [this] {
        if (isBusy()) return;
        HandOverTimer->stop();
        deliverHandOver();
      });
    }
    HandOverTimer->start();
    return;
  }
  const QString path = PendingHandOver;
  // Emptied before the work starts. Closing the project may ask questions, and a path arriving in
  // their event loop must find its own place in the slot and not be wiped afterwards. If the user
  // refuses to close a tab, this path is dropped and the old project stays.
  PendingHandOver.clear();
  guarded([&] {
    // A tab of the old project must not keep saving into the new one.
    if (CurrentProject.Exists && !CloseProject()) return;
    OpenProject(path);
  });
}

// ---------------------------------------------------------------- project commands

bool TFMain::OpenProject(const QString &path) {
  // Does not look at open tabs, so callers close the current project first. A failure shows up
  // either as false, answered with the general message below, or as a ZelqaError, whose own text
  // is shown. Both ways leave no project open.
  bool opened = false;
  QString error;
  {
    // The model and what the explorer reads besides (the exercises) come
    // through one connection: the file is opened, and its catalog read by
    // SQLite, once.
    const TDMAction action;
    try {
      opened = ::OpenProject(path);
    } catch (const ZelqaError &e) {
      error = e.message();
    }
    if (opened) {
      rememberProject(CurrentProject.Path);
      fillApplicationMenu();
      setProjectState(true);
    }
  }
  if (opened) {
    traceEvent(QStringLiteral("opened ") + CurrentProject.Path);
    return true;
  }
  // The model may hold half of a load: it is closed so that window and model agree.
  ::CloseProject();
  setProjectState(false);
  if (error.isEmpty())
    Alert(QStringLiteral("The specified file is corrupted or is not a correct DOR file"));
  else
    dialogs().ShowError(error);
  return false;
}

bool TFMain::CloseProject() {
  // True means that no project is open now, also when there was none. After a refusal the project
  // stays open, but tabs closed earlier in the loop stay closed.
  if (!CurrentProject.Exists) return true;
  beginClosingAll();
  while (ModuleContainer->count() > 0) {
    // Shows the user the tab that the next question is about.
    ModuleContainer->setCurrentIndex(0);
    if (!closeTab(0)) {
      endClosingAll();
      return false;
    }
  }
  endClosingAll();
  setProjectState(false);
  ::CloseProject();
  // setProjectState loaded the explorer while the model still held the project; this fills it
  // again from the closed model.
  LoadProject(DBExplorer);
  traceEvent(QStringLiteral("closed"));
  return true;
}

void TFMain::NewProject() {
  if (CurrentProject.Exists && !Ask(QStringLiteral("Do you want close the current project ?"))) return;
  if (!CloseProject()) return;
  // The old project is closed by now, so cancelling this dialog leaves the window without a
  // project.
  const QString file = dialogs().SaveFileName(QStringLiteral("ZELQA Project File|*.rap"), QStringLiteral("rap"), {});
  if (file.isEmpty()) return;
  // The dialog confirmed replacing an existing file; a new project is never
  // written into the old file's pages.
  if (QFileInfo::exists(file)) {
    // The three suffixes are those of SQLite's side files. A journal or write-ahead log left
    // beside the new database could be taken for its own and be applied to it.
    for (const QString &f : {file, file + QStringLiteral("-journal"), file + QStringLiteral("-wal"),
                             file + QStringLiteral("-shm")})
      if (QFileInfo::exists(f) && !QFile::remove(f)) {
        dialogs().ShowError(QStringLiteral("Cannot replace the file %1.").arg(f));
        return;
      }
  }
  if (CreateProject(file)) {
    OpenProject(file);
  } else {
    ::CloseProject();
    setProjectState(false);
    dialogs().ShowError(QStringLiteral("Cannot create the project %1: %2").arg(file, DM.lastError()));
  }
}

void TFMain::GoNewProjectExecute() { NewProject(); }

void TFMain::GoOpenProjectExecute() {
  if (CurrentProject.Exists && !Ask(QStringLiteral("Do you want to close the current project ?"))) return;
  if (!CloseProject()) return;
  const QStringList files = dialogs().OpenFileNamesIn(lastProjectFolder(), QStringLiteral("ZELQA Project File|*.rap"),
                                                      QStringLiteral("rap"), false);
  if (!files.isEmpty()) OpenProject(files.first());
}

void TFMain::GoCloseProjectExecute() {
  if (CurrentProject.Exists && Ask(QStringLiteral("Do you want to close the current project ?"))) CloseProject();
}

void TFMain::reloadExplorer() { ReloadProjectTree(DBExplorer); }

void TFMain::ReloadProject() {
  if (!CurrentProject.Exists) return;
  try {
    ::ReloadProject();
  } catch (const ZelqaError &e) {
    dialogs().ShowError(e.message());
  }
  // Runs after a failed reload too, so the tree is redrawn in either case.
  reloadExplorer();
}

// ---------------------------------------------------------------- tabs

TQueryPage *TFMain::pageAt(int index) const { return qobject_cast<TQueryPage *>(ModuleContainer->widget(index)); }

// Finds the lowest free number: with RAQ_1 and RAQ_3 open the next algebra query is RAQ_2. Numbers
// of closed tabs are used again.
QString TFMain::GetTabName(bool SQLMode) const {
  const QString prefix = SQLMode ? QStringLiteral("SQL_") : QStringLiteral("RAQ_");
  for (int n = 1;; ++n) {
    const QString caption = prefix + QString::number(n);
    if (LocateTab(caption) < 0) return caption;
  }
}

int TFMain::LocateTab(const QString &caption) const {
  for (int i = 0; i < ModuleContainer->count(); ++i)
    if (ModuleContainer->tabText(i) == caption) return i;
  return -1;
}

// Not a plain test: a tab that is found also becomes the current one. newQuery, ShowDiagram and
// the exercise and file openers rely on this to bring an open tab to the front.
bool TFMain::TabExists(const QString &caption) {
  const int i = LocateTab(caption);
  if (i < 0) return false;
  ModuleContainer->setCurrentIndex(i);
  return true;
}

TQueryPage *TFMain::NewQueryAlgebra(const QString &title) { return newQuery(AlgebraKind, title); }
TQueryPage *TFMain::NewQuerySQL(const QString &title) { return newQuery(SqlKind, title); }

TQueryPage *TFMain::newQuery(const QString &kind, const QString &title) {
  if (!CurrentProject.Exists) {
    Alert(NoProject);
    return nullptr;
  }
  const QString caption = title.isEmpty() ? GetTabName(kind == SqlKind) : title;
  // TabExists has just made that tab current, so getCurrentQuery returns it, or nullptr if the tab
  // with this caption is no query page.
  if (TabExists(caption)) return getCurrentQuery();

  // The page is owned here until addTab takes it over. If Connect fails, the early return deletes
  // it and no tab has appeared.
  std::unique_ptr<TQueryPage> page(createQueryPage(kind, ModuleContainer));
  TFQuery &ws = page->workspace();
  ws.startNew(caption);
  page->showLoadedText();
  page->applyFont(DefaultFont);
  try {
    ws.Connect(true);
  } catch (const ZelqaError &e) {
    dialogs().ShowError(e.message());
    return nullptr;
  }

  TQueryPage *p = page.get();
  ws.TitleChanged = [this, p](const QString &name) {
    // Looked up at each call, because the index changes when tabs before this one are closed.
    const int i = ModuleContainer->indexOf(p);
    if (i >= 0) ModuleContainer->setTabText(i, name);
  };
  ws.ReloadExplorer = [this] { reloadExplorer(); };
  connect(p, &TQueryPage::fullScreenRequested, this, &TFMain::setFullScreenMode);

  const int index = ModuleContainer->addTab(page.release(), caption);
  ModuleContainer->setCurrentIndex(index);
  p->focusEditor();
  traceEvent(QStringLiteral("tab ") + caption);
  return p;
}

bool TFMain::isCurrentQuery() const { return getCurrentQuery() != nullptr; }
// With no tab open the index is -1 and the result nullptr, the same as for a diagram tab. The
// routed commands use this to do nothing or to try the diagram next.
TQueryPage *TFMain::getCurrentQuery() const { return pageAt(ModuleContainer->currentIndex()); }
bool TFMain::isCurrentDiagram() const { return getCurrentDiagram() != nullptr; }
TFDiagram *TFMain::getCurrentDiagram() const {
  return qobject_cast<TFDiagram *>(ModuleContainer->currentWidget());
}

void TFMain::ShowDiagram() {
  if (!CurrentProject.Exists) {
    Alert(NoProject);
    return;
  }
  if (TabExists(DiagramCaption)) return;
  auto *diagram = new TFDiagram(ModuleContainer);
  diagram->setObjectName(QStringLiteral("Diagram"));
  const int index = ModuleContainer->addTab(diagram, DiagramCaption);
  ModuleContainer->setCurrentIndex(index);
  DrawProjectDiagram(diagram);
}

void TFMain::setCurrentCaption(const QString &caption) {
  const int i = ModuleContainer->currentIndex();
  if (i >= 0) ModuleContainer->setTabText(i, caption);
}

bool TFMain::needsSaveQuestion(QWidget *tab) const {
  if (auto *diagram = qobject_cast<TFDiagram *>(tab)) return diagram->isModified();
  auto *page = qobject_cast<TQueryPage *>(tab);
  // What follows concerns modified queries only. A stored query that was emptied still asks, since
  // its text would be lost; a new one holding nothing but blanks does not.
  if (!page || !page->workspace().Modified) return false;
  // A new query nobody typed into has nothing to lose.
  return page->workspace().Saved || !page->editorLines().join(QString()).trimmed().isEmpty();
}

// Asks once and remembers an answer for all. With two unsaved tabs, "Save All" on the first sets
// Bulk, and the second gets Yes without a box. Callers only ever see Yes, No or Cancel.
TAnswer TFMain::askToSave(const QString &question) {
  if (Bulk == TBulk::SaveAll) return TAnswer::Yes;
  if (Bulk == TBulk::DiscardAll) return TAnswer::No;
  const TAnswer answer = OfferAll ? dialogs().AskYesNoCancelAll(question) : dialogs().AskYesNoCancel(question);
  if (answer == TAnswer::YesToAll) {
    Bulk = TBulk::SaveAll;
    return TAnswer::Yes;
  }
  if (answer == TAnswer::NoToAll) {
    Bulk = TBulk::DiscardAll;
    return TAnswer::No;
  }
  return answer;
}

bool TFMain::confirmDiscard(TQueryPage *page) {
  if (!needsSaveQuestion(page)) return true;
  const int i = ModuleContainer->indexOf(page);
  const QString caption = i >= 0 ? ModuleContainer->tabText(i) : page->workspace().Title;
  switch (askToSave(QStringLiteral("The query %1 has unsaved changes. Do you want to save it ?").arg(caption))) {
    case TAnswer::Cancel:
      return false;
    case TAnswer::Yes:
      break;
    // This is No: askToSave has already turned the two answers for all into Yes or No.
    default:
      return true;
  }
  {
    // Wraps the current service just for this save; the block ends before Modified is read, so
    // later questions reach the user as usual.
    TConfirmedSave confirmed(dialogs());
    page->Save();
  }
  // A save that did not happen (name prompt cancelled, an error) keeps the tab.
  return !page->workspace().Modified;
}

bool TFMain::confirmDiagram(TFDiagram *diagram) {
  if (!needsSaveQuestion(diagram)) return true;
  switch (askToSave(QStringLiteral("Do you want to save diagram positions ?"))) {
    case TAnswer::Cancel:
      return false;
    case TAnswer::Yes:
      // A diagram that could not be saved keeps its tab, as Save's result decides.
      return diagram->Save();
    default:
      return true;
  }
}

void TFMain::beginClosingAll() {
  // The buttons for all tabs are offered only when at least two tabs would ask; with one they
  // would mean the same as Yes and No.
  int asking = 0;
  for (int i = 0; i < ModuleContainer->count(); ++i)
    if (needsSaveQuestion(ModuleContainer->widget(i))) ++asking;
  OfferAll = asking > 1;
  Bulk = TBulk::Ask;
}

// Without this, a later close of a single tab would still follow the old "Save All" or "Discard
// All" and ask nothing.
void TFMain::endClosingAll() {
  OfferAll = false;
  Bulk = TBulk::Ask;
}

bool TFMain::confirmOpenTransaction(TQueryPage *page) {
  if (!page) return true;
  SqliteDatabase &db = page->workspace().connection();
  if (!db.inTransaction()) return true;
  // Closing the connection would roll the user's changes back without a word.
  const int i = ModuleContainer->indexOf(page);
  const QString caption = i >= 0 ? ModuleContainer->tabText(i) : page->workspace().Title;
  const TAnswer answer = dialogs().AskYesNoCancel(
      QStringLiteral("The query %1 has an open transaction. Do you want to commit it ?").arg(caption));
  if (answer == TAnswer::Cancel) return false;
  try {
    // Yes commits, No rolls back, and either way the transaction is over before the tab is
    // deleted.
    db.exec(answer == TAnswer::Yes ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
  } catch (const ZelqaError &e) {
    // A commit that failed (a lock held elsewhere) keeps the tab and its transaction.
    dialogs().ShowError(e.message());
    return false;
  }
  return true;
}

bool TFMain::closeTab(int index) { return closeTabAt(index, true); }

// Closes one tab and returns true once it is gone. The save question comes first and the
// transaction question second; askToSaveIt false skips just the first. An index out of range, such
// as the -1 of LocateTab for an unknown caption, gives false and changes nothing.
bool TFMain::closeTabAt(int index, bool askToSaveIt) {
  if (index < 0 || index >= ModuleContainer->count()) return false;
  QWidget *const tab = ModuleContainer->widget(index);
  // The tab's question is open (a hand-over or a second close arrived in its
  // event loop): it is closed once, by the path that asked.
  if (ClosingTabs.contains(tab)) return false;
  ClosingTabs.insert(tab);
  // The questions run event loops in which the tab may be deleted by other code. The pointer then
  // turns null, and the tab counts as closed whatever the answer was.
  QPointer<QWidget> alive(tab);
  bool close = true;
  if (askToSaveIt) {
    if (auto *page = qobject_cast<TQueryPage *>(tab)) close = confirmDiscard(page);
    else if (auto *diagram = qobject_cast<TFDiagram *>(tab)) close = confirmDiagram(diagram);
  }
  if (close && alive) close = confirmOpenTransaction(qobject_cast<TQueryPage *>(tab));
  ClosingTabs.remove(tab);
  if (!alive) return true;
  if (!close) return false;
  // Searched again, because tabs may have moved while the questions were open.
  const int at = ModuleContainer->indexOf(tab);
  traceEvent(QStringLiteral("tab closed ") + ModuleContainer->tabText(at));
  ModuleContainer->removeTab(at);
  // removeTab only takes the page out of the container; the widget has to be deleted separately.
  delete tab;
  return true;
}

// The tab of a stored query that was just deleted: what it held is gone from
// the project on purpose, so it is not offered for saving again.
void TFMain::CloseTabs(const QString &caption) { closeTabAt(LocateTab(caption), false); }

void TFMain::CloseCurrentExecute() {
  // The active tab itself, even when an earlier tab carries the same caption.
  closeTab(ModuleContainer->currentIndex());
}

void TFMain::CloseAllExecute() {
  beginClosingAll();
  while (ModuleContainer->count() > 0)
    if (!closeTab(0)) break;
  endClosingAll();
}

void TFMain::CloseOthersExecute() {
  if (ModuleContainer->count() == 0) return;
  QWidget *keep = ModuleContainer->currentWidget();
  // Closes from the right end down to the kept tab, then from the left until the kept tab is
  // first. With A B C D and C kept, D goes first, then A and B. A refusal stops it, and each tab
  // asks on its own, without the buttons for all.
  for (int i = ModuleContainer->count() - 1; i > ModuleContainer->indexOf(keep); --i)
    if (!closeTab(i)) return;
  while (ModuleContainer->count() > 1 && ModuleContainer->widget(0) != keep)
    if (!closeTab(0)) return;
}

void TFMain::ModuleContainerChange(int index) {
  // After the last tab has gone the index is -1 and there is no page to focus.
  if (TQueryPage *page = pageAt(index)) page->focusEditor();
}

// ---------------------------------------------------------------- routed commands

void TFMain::GoCompileQueryExecute() {
  if (TQueryPage *page = getCurrentQuery()) page->Compiler();
}

void TFMain::GoExecuteQueryExecute() {
  if (TQueryPage *page = getCurrentQuery()) page->Executer();
}

void TFMain::GoSaveQueryExecute() {
  if (TQueryPage *page = getCurrentQuery()) {
    page->Save();
  } else if (TFDiagram *diagram = getCurrentDiagram()) {
    // A diagram asks before it is saved; a query is passed straight to its own Save.
    if (Ask(QStringLiteral("Do you want to save diagram positions ?"))) diagram->Save();
  }
}

void TFMain::GoSaveAsExerciseExecute() {
  TQueryPage *page = getCurrentQuery();
  if (!page || !CurrentProject.Exists) return;
  TExercise exercise;
  exercise.Kind = page->workspace().Kind;
  exercise.Reference = page->editorLines().join(QLatin1Char('\n'));
  exercise.Name = page->workspace().Title;
  if (!dialogs().PromptText(QStringLiteral("Save As Exercise"), QStringLiteral("Exercise name :"), exercise.Name)) return;
  exercise.Name = exercise.Name.trimmed();
  if (!dialogs().PromptText(QStringLiteral("Save As Exercise"), QStringLiteral("What the student is asked :"),
                            exercise.Statement))
    return;
  const QString problem = exerciseProblem(exercise);
  if (!problem.isEmpty()) {
    // Checked before anything is stored, so an incomplete exercise leaves the project as it was.
    Alert(problem);
    return;
  }
  try {
    // The first try does not replace: false means the name is taken, and only after a Yes is the
    // exercise stored again with replacing allowed.
    if (!storeProjectExercise(exercise, false)) {
      if (!Ask(QStringLiteral("An exercise with same name already exists. Do you want to replace it ?"))) return;
      storeProjectExercise(exercise, true);
    }
  } catch (const ZelqaError &e) {
    dialogs().ShowError(e.message());
    return;
  }
  reloadExplorer();
}

void TFMain::GoExportQueryExecute() {
  if (TQueryPage *page = getCurrentQuery())
    exportQuery(page);
  else if (TFDiagram *diagram = getCurrentDiagram())
    diagram->Export();
}

void TFMain::runOperation(const QString &keyword) {
  if (TQueryPage *page = getCurrentQuery()) page->getOperation(keyword);
}

// ---------------------------------------------------------------- query files

void TFMain::exportQuery(TQueryPage *page) {
  TFQuery &ws = page->workspace();
  const bool sql = ws.Kind == SqlKind;
  const QString file = dialogs().SaveFileName(
      sql ? QStringLiteral("SQL File|*.sql") : QStringLiteral("Relational Algebraic Query File|*.raq"),
      sql ? QStringLiteral("sql") : QStringLiteral("raq"), ws.Title);
  if (file.isEmpty()) return;
  // Writes what the editor shows now, whether or not the query was saved in the project. Caption
  // and workspace follow after the write, so an exception from it leaves both unchanged.
  writeQueryFile(file, page->editorLines());
  const int i = ModuleContainer->indexOf(page);
  if (i >= 0) ModuleContainer->setTabText(i, queryFileCaption(file));
  ws.exportedTo(file);
}

void TFMain::GoOpenQueryExecute() {
  if (!CurrentProject.Exists) {
    Alert(NoProject);
    return;
  }
  openQueryFiles(dialogs().OpenFileNames(QStringLiteral("Mendrix Algebra Query File|*.raq|SQL File|*.sql"),
                                         QStringLiteral("raq"), true));
}

void TFMain::openQueryFiles(const QStringList &files) {
  for (const QString &file : files) {
    // Each file is guarded by itself: one that cannot be read shows its error and the next is
    // still opened. Files whose caption is already open, or whose kind is not known, are skipped.
    guarded([&] {
      const QString caption = queryFileCaption(file);
      if (TabExists(caption)) return;
      const QString kind = queryFileKind(file);
      if (kind.isEmpty()) return;
      // Read before any tab exists, so a file that cannot be read changes nothing.
      const QStringList lines = readQueryFile(file);
      TQueryPage *page = kind == SqlKind ? NewQuerySQL(caption) : NewQueryAlgebra(caption);
      if (!page) return;
      page->workspace().loadFile(QFileInfo(file).absoluteFilePath(), lines);
      page->showLoadedText();
      setCurrentCaption(caption);
    });
  }
}

// ---------------------------------------------------------------- the rest of the commands

void TFMain::GoQuitExecute() {
  // Ends in closeEvent, as closing the window by its frame does, so the tabs are asked about there
  // and not here.
  if (Ask(QStringLiteral("Are you leaving us ?"))) close();
}

bool TFMain::confirmQuit() {
  beginClosingAll();
  bool leave = true;
  // Asks about all tabs without closing one, so a Cancel at the third leaves every tab open. Saves
  // and commits already agreed to are done by then and are not taken back.
  for (int i = 0; leave && i < ModuleContainer->count(); ++i) {
    QWidget *tab = ModuleContainer->widget(i);
    TQueryPage *page = pageAt(i);
    const bool transaction = page && page->workspace().connection().inTransaction();
    // Neither unsaved work nor an open transaction: the tab is passed over without being brought
    // to the front.
    if (!needsSaveQuestion(tab) && !transaction) continue;
    ModuleContainer->setCurrentIndex(i);
    if (page) leave = confirmDiscard(page) && confirmOpenTransaction(page);
    else if (auto *diagram = qobject_cast<TFDiagram *>(tab)) leave = confirmDiagram(diagram);
  }
  endClosingAll();
  return leave;
}

void TFMain::closeEvent(QCloseEvent *event) {
  // Starts as false so that an exception during the questions, which guarded() catches, keeps the
  // window open.
  bool leave = false;
  guarded([&] { leave = confirmQuit(); });
  if (!leave) {
    event->ignore();
    return;
  }
  // The tabs go before the window, each closing its own connection.
  while (ModuleContainer->count() > 0) {
    QWidget *w = ModuleContainer->widget(0);
    ModuleContainer->removeTab(0);
    delete w;
  }
  event->accept();
}

void TFMain::GoAboutExecute() {
  if (!FAbout) FAbout = new TFAbout(this);
  FAbout->exec();
}

void TFMain::updateHelpCommands() {
  bool anyContact = false;
  for (const char *key : {"Linkedin", "Youtube", "WebSite"}) {
    const bool shown = hasContactAddress(QLatin1String(key));
    Actions.value(QStringLiteral("My") + QLatin1String(key))->setVisible(shown);
    anyContact = anyContact || shown;
  }
  // Null during the first call, which buildActions makes before the ribbon is built. The group is
  // hidden when none of the three addresses is known.
  if (Ribbon) Ribbon->setGroupVisible(QStringLiteral("Contact"), anyContact);
  QAction *help = Actions.value(QStringLiteral("GoHelp"));
  help->setEnabled(hasProgramHelp());
  // This method runs more than once; the property keeps the action from being connected again,
  // which would open the help twice per click.
  if (!help->property("connected").toBool()) {
    connect(help, &QAction::triggered, this, [] { guarded([] { openProgramHelp(); }); });
    help->setProperty("connected", true);
  }
}

void TFMain::MyLinkedinExecute() { openContactAddress(QStringLiteral("Linkedin")); }
void TFMain::MyYoutubeExecute() { openContactAddress(QStringLiteral("Youtube")); }
void TFMain::MyWebSiteExecute() { openContactAddress(QStringLiteral("WebSite")); }

void TFMain::GoDefaultFontExecute() {
  QString font = DefaultFont.toString();
  if (dialogs().ChooseFont(font)) {
    QFont chosen;
    // A string that cannot be read as a font leaves the default font as it was.
    if (chosen.fromString(font)) DefaultFont = chosen;
  }
  // Confirmed or not, every open query takes the default font again.
  for (int i = 0; i < ModuleContainer->count(); ++i)
    if (TQueryPage *page = pageAt(i)) page->applyFont(DefaultFont);
}

// Hides everything around the tabs but leaves the state of the window itself alone. The shortcuts
// still work, as the actions belong to the window too.
void TFMain::setFullScreenMode(bool on) {
  FullScreenMode = on;
  Ribbon->setVisible(!on);
  LeftPanel->setVisible(!on);
  Footer->setVisible(!on);
}

bool TFMain::FormKeyDown(int key) {
  if (key != Qt::Key_Escape || !FullScreenMode) return false;
  setFullScreenMode(false);
  if (TQueryPage *page = getCurrentQuery()) {
    // The page is told after the panels are back, so that it can leave its own full-screen state;
    // then the cursor returns to its editor.
    page->fullScreenLeft();
    page->focusEditor();
  }
  return true;
}

bool TFMain::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyPress && FullScreenMode) {
    // The filter sees the events of the whole application. Objects that are not widgets fail the
    // cast, and a dialog has another window(), so Escape still closes a dialog while full screen
    // is on.
    auto *w = qobject_cast<QWidget *>(watched);
    if (w && w->window() == this && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
      return FormKeyDown(Qt::Key_Escape);
  }
  return QMainWindow::eventFilter(watched, event);
}
