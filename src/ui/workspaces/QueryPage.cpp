/*
 * Builds the common widgets of a query tab and moves data between the editor and the workspace Ws.
 * A command first copies the editor into Ws (syncToWorkspace), lets Ws do the work, then brings
 * text, caret and outcome back with renderEditor or render. Compiling and executing go through
 * runStatement, which locks the editor and sets Running; the commands that sync with Ws return
 * early while it is set. During an execute, a repeated callback shows the rows read so far, with
 * ShowingRead, ShownGeneration and SizedRows recording what the grid already has. Rendering marks
 * text that comes from Ws, so that it is not handed back as typing.
 */
#include "QueryPage.h"

#include "AlgebraTreeView.h"
#include "CodeList.h"
#include "FindReplaceDialogs.h"
#include "QueryEditor.h"
#include "QueryLexer.h"
#include "ResultGrid.h"
#include "StatementRun.h"
#include "SymbolFont.h"

#include "core/ZelqaError.h"
#include "project/Dialogs.h"
#include "workspace/CodeBlocks.h"
#include "workspace/QueryWorkspace.h"
#include "project/Sqlite.h"

#include <QHBoxLayout>
#include "project/Settings.h"

#include <QSignalBlocker>
#include <algorithm>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The label's text is its information ("Rows : 4"): a screen reader reads the
// text itself, so it gets no accessible name of its own.
QLabel *infoLabel(QWidget *parent, const QString &name, int width, Qt::Alignment align) {
  auto *l = new QLabel(parent);
  l->setObjectName(name);
  // Left on automatic, Qt would format a text that looks like markup instead of showing it as
  // written.
  l->setTextFormat(Qt::PlainText);
  QFont f = fontOrFallback(QStringLiteral("Tahoma"), 13, false);
  f.setBold(true);
  l->setFont(f);
  l->setFixedWidth(width);
  l->setAlignment(align | Qt::AlignVCenter);
  return l;
}
}  // namespace

// Takes over the workspace, whose only owner is then the page. The page is not complete
// afterwards: setupKind still has to give the editor its styler and fill HelpPanel, and the
// addKind functions put the kind's own parts into the toolbar made here.
TQueryPageBase::TQueryPageBase(std::unique_ptr<TFQuery> workspace, QWidget *parent)
    : TQueryPage(parent), Ws(std::move(workspace)) {
  RAQStyle = new TQueryLexer(raqStylerSettings(), this);
  SQLStyle = new TQueryLexer(sqlStylerSettings(), this);

  QueryEditor = new TQueryEditor(this);
  QueryEditor->setAccessibleName(QStringLiteral("Query editor"));
  QueryEditor->setContextMenuPolicy(Qt::CustomContextMenu);
  // The menu is built anew for each request, and exec blocks until it closes, so the unique_ptr
  // deletes it only after a chosen action has been triggered.
  connect(QueryEditor, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    std::unique_ptr<QMenu> menu(editorContextMenu());
    menu->exec(QueryEditor->viewport()->mapToGlobal(at));
  });

  auto *root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  root->addWidget(makeToolbar());

  auto *body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  Splitter = new QSplitter(Qt::Vertical, this);
  Splitter->setChildrenCollapsible(false);
  Splitter->setHandleWidth(6);
  Splitter->addWidget(QueryEditor);
  Splitter->addWidget(makeResultPages());
  // When the page grows or shrinks, the editor takes the difference and the results keep their
  // height.
  Splitter->setStretchFactor(0, 1);
  Splitter->setStretchFactor(1, 0);
  // Provisional sizes: applySplit replaces them with the stored share once the page is shown with
  // a real height.
  Splitter->setSizes({400, 220});
  // Only a moved handle emits this signal. The setSizes calls do not, so the split applied at
  // start is not stored back as if the user had chosen it.
  connect(Splitter, &QSplitter::splitterMoved, this, [this] { rememberSplit(); });
  body->addWidget(Splitter, 1);

  HelpPanel = new QWidget(this);
  HelpPanel->setFixedWidth(249);
  HelpPanel->setAccessibleName(QStringLiteral("Code blocks"));
  auto *help = new QVBoxLayout(HelpPanel);
  help->setContentsMargins(2, 0, 0, 0);
  body->addWidget(HelpPanel);
  // Matches the unchecked BHelp button, whose state decides from now on whether the panel shows.
  HelpPanel->hide();
  root->addLayout(body, 1);

  connect(QueryEditor, &QsciScintilla::textChanged, this, &TQueryPageBase::onEditorChanged);
  connect(QueryEditor, &TQueryEditor::findRequested, this, &TQueryPageBase::BFindClick);
  connect(QueryEditor, &TQueryEditor::replaceRequested, this, &TQueryPageBase::BReplaceClick);
}

// The order of destruction matters: Ws goes with the members of this class, while the grid, a
// child widget, is deleted later in the destructor of QWidget. Detached here, the grid never holds
// a pointer to a result that is already gone. Grid is tested because it starts as null.
TQueryPageBase::~TQueryPageBase() {
  // The grid reads the workspace's result in place.
  if (Grid) Grid->showResult(nullptr);
}

QToolButton *TQueryPageBase::toolButton(const QString &icon, const QString &tip, const QString &name) {
  auto *b = new QToolButton(this);
  b->setIcon(QIcon(QStringLiteral(":/zelqa/workspaces/%1.svg").arg(icon)));
  b->setIconSize(QSize(24, 24));
  b->setFixedSize(34, 34);
  b->setAutoRaise(true);
  b->setToolTip(tip);
  b->setAccessibleName(tip);
  b->setObjectName(name);
  // A click leaves the keyboard focus in the editor, so the selection the user works on stays
  // active.
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

QWidget *TQueryPageBase::makeToolbar() {
  auto *bar = new QWidget(this);
  bar->setFixedHeight(41);
  bar->setObjectName(QStringLiteral("QueryToolbar"));
  ToolbarLayout = new QHBoxLayout(bar);
  ToolbarLayout->setContentsMargins(4, 3, 4, 3);
  ToolbarLayout->setSpacing(2);

  BCopy = toolButton(QStringLiteral("copy"), QStringLiteral("Copy"), QStringLiteral("BCopy"));
  BCut = toolButton(QStringLiteral("cut"), QStringLiteral("Cut"), QStringLiteral("BCut"));
  BPast = toolButton(QStringLiteral("paste"), QStringLiteral("Paste"), QStringLiteral("BPast"));
  BUndo = toolButton(QStringLiteral("undo"), QStringLiteral("Undo"), QStringLiteral("BUndo"));
  BRedo = toolButton(QStringLiteral("redo"), QStringLiteral("Redo"), QStringLiteral("BRedo"));
  BFind = toolButton(QStringLiteral("find"), QStringLiteral("Find (Ctrl+F)"), QStringLiteral("BFind"));
  BReplace = toolButton(QStringLiteral("replace"), QStringLiteral("Replace (Ctrl+H)"), QStringLiteral("BReplace"));
  BFont = toolButton(QStringLiteral("font"), QStringLiteral("Font"), QStringLiteral("BFont"));
  BFullScreen = toolButton(QStringLiteral("fullscreen"), QStringLiteral("Full Screen"), QStringLiteral("BFullScreen"));
  BFullScreen->setCheckable(true);
  BHelp = toolButton(QStringLiteral("help"), QStringLiteral("Code Blocks"), QStringLiteral("BHelp"));
  BHelp->setCheckable(true);
  BStop = toolButton(QStringLiteral("stop"), QStringLiteral("Stop (Esc)"), QStringLiteral("BStop"));
  BStop->setText(QStringLiteral("Stop"));
  BStop->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  BStop->setFixedSize(76, 34);
  BStop->setAutoRaise(false);
  BStop->hide();

  for (QToolButton *b : {BCopy, BCut, BPast}) ToolbarLayout->addWidget(b);
  ToolbarLayout->addSpacing(10);
  for (QToolButton *b : {BUndo, BRedo}) ToolbarLayout->addWidget(b);
  ToolbarLayout->addSpacing(10);
  for (QToolButton *b : {BFind, BReplace}) ToolbarLayout->addWidget(b);
  ToolbarLayout->addSpacing(10);
  // Gaps count as layout items too: 3 buttons, a gap, 2 buttons, a gap, 2 buttons and a gap make
  // 10. The first kind button therefore goes in at index 10, just before the stretch that pushes
  // the rest to the right.
  KindButtonsAt = ToolbarLayout->count();
  ToolbarLayout->addStretch(1);
  ToolbarLayout->addWidget(BStop);
  ToolbarLayout->addSpacing(10);
  for (QToolButton *b : {BFont, BFullScreen, BHelp}) ToolbarLayout->addWidget(b);

  connect(BCopy, &QToolButton::clicked, this, [this] { QueryEditor->copy(); focusEditor(); });
  connect(BCut, &QToolButton::clicked, this, [this] { QueryEditor->cut(); focusEditor(); });
  connect(BPast, &QToolButton::clicked, this, [this] { QueryEditor->paste(); focusEditor(); });
  connect(BUndo, &QToolButton::clicked, this, [this] { QueryEditor->undo(); focusEditor(); });
  connect(BRedo, &QToolButton::clicked, this, [this] { QueryEditor->redo(); focusEditor(); });
  connect(BFind, &QToolButton::clicked, this, &TQueryPageBase::BFindClick);
  connect(BReplace, &QToolButton::clicked, this, &TQueryPageBase::BReplaceClick);
  connect(BFont, &QToolButton::clicked, this, &TQueryPageBase::BFontClick);
  // Toggled, not clicked: a screen reader's "toggle" and the keyboard change
  // the state without a click, and the page must follow the state.
  connect(BFullScreen, &QToolButton::toggled, this, &TQueryPageBase::BFullScreenClick);
  connect(BHelp, &QToolButton::toggled, this, &TQueryPageBase::BHelpClick);
  connect(BStop, &QToolButton::clicked, this, &TQueryPageBase::BStopClick);
  return bar;
}

QLabel *TQueryPageBase::addKindPicture(const QString &icon, const QString &name) {
  auto *picture = new QLabel(this);
  picture->setPixmap(QIcon(QStringLiteral(":/zelqa/workspaces/%1.svg").arg(icon)).pixmap(QSize(28, 28)));
  picture->setFixedSize(34, 34);
  picture->setAlignment(Qt::AlignCenter);
  picture->setAccessibleName(name);
  ToolbarLayout->insertWidget(0, picture);
  ToolbarLayout->insertSpacing(1, 6);
  // The picture and its gap sit to the left of the kind buttons and shift them by two places. The
  // insertion index has to follow, from 10 to 12 if no button was added yet, so picture and
  // buttons can be added in either order.
  KindButtonsAt += 2;
  return picture;
}

// The index grows with each call, so the buttons stand in the order they were added. The object
// name is left empty here; a caller that needs one sets it, as addOperationsMenu does.
QToolButton *TQueryPageBase::addKindButton(const QString &icon, const QString &tip) {
  QToolButton *b = toolButton(icon, tip, QString());
  ToolbarLayout->insertWidget(KindButtonsAt++, b);
  return b;
}

void TQueryPageBase::addOperationsMenu(const QList<TOperationEntry> &entries, bool showShapes) {
  OperationsMenu = new QMenu(QStringLiteral("Operations"), this);
  OperationsMenu->setObjectName(QStringLiteral("OperationsMenu"));
  OperationsMenu->setFont(withSymbolFallback(OperationsMenu->font()));
  for (const TOperationEntry &e : entries) {
    QString text = e.Symbol + QStringLiteral("  ") + e.Caption;
    // After a tab the menu aligns the parameters like shortcuts, in a column of their own.
    if (showShapes) text += QLatin1Char('\t') + e.Shape;
    QAction *a = OperationsMenu->addAction(text);
    a->setObjectName(e.Code);
    // The lambda keeps its own copy, because the list behind the reference `e` may be gone by the
    // time the user picks the entry.
    const QString code = e.Code;
    connect(a, &QAction::triggered, this, [this, code] { getOperation(code); });
  }
  BOperations = addKindButton(QStringLiteral("operations"), QStringLiteral("Operations"));
  BOperations->setObjectName(QStringLiteral("BOperations"));
  BOperations->setMenu(OperationsMenu);
  // The button has no action of its own: pressing it opens the menu at once, without the delay of
  // the default mode.
  BOperations->setPopupMode(QToolButton::InstantPopup);
}

QMenu *TQueryPageBase::editorContextMenu() {
  QMenu *menu = QueryEditor->createStandardContextMenu();
  // An empty menu stands in when the editor offers none, so the caller has a menu to show and
  // delete in either case.
  if (!menu) menu = new QMenu;
  if (OperationsMenu) {
    menu->addSeparator();
    // The same menu object serves the toolbar button. Adding a QMenu this way does not hand over
    // its ownership, so deleting the context menu leaves OperationsMenu alive.
    menu->addMenu(OperationsMenu);
  }
  return menu;
}

QWidget *TQueryPageBase::makeResultPages() {
  PC = new QTabWidget(this);
  PC->setMinimumHeight(120);
  PC->setDocumentMode(true);

  DataTab = new QWidget(PC);
  auto *data = new QVBoxLayout(DataTab);
  data->setContentsMargins(0, 0, 0, 0);
  data->setSpacing(0);
  Grid = new TResultGrid(DataTab);
  Grid->setAccessibleName(QStringLiteral("Result grid"));
  data->addWidget(Grid, 1);
  InformationPanel = new QWidget(DataTab);
  InformationPanel->setFixedHeight(26);
  auto *info = new QHBoxLayout(InformationPanel);
  info->setContentsMargins(4, 0, 4, 0);
  LLignes = infoLabel(InformationPanel, QStringLiteral("Rows"), 152, Qt::AlignHCenter);
  LColonnes = infoLabel(InformationPanel, QStringLiteral("Columns"), 152, Qt::AlignHCenter);
  LTemps = infoLabel(InformationPanel, QStringLiteral("Time"), 200, Qt::AlignRight);
  LSize = infoLabel(InformationPanel, QStringLiteral("Size"), 200, Qt::AlignRight);
  // What a check found, or which statement of several the grid shows.
  LStatus = new QLabel(InformationPanel);
  QFont sf = fontOrFallback(QStringLiteral("Tahoma"), 13, false);
  sf.setBold(true);
  LStatus->setFont(sf);
  info->addWidget(LLignes);
  info->addWidget(LColonnes);
  info->addSpacing(12);
  info->addWidget(LStatus);
  info->addStretch(1);
  info->addWidget(LTemps);
  info->addWidget(LSize);
  data->addWidget(InformationPanel);

  MessageTab = new QWidget(PC);
  auto *messages = new QVBoxLayout(MessageTab);
  messages->setContentsMargins(0, 0, 0, 0);
  ErrorList = new QListWidget(MessageTab);
  ErrorList->setAccessibleName(QStringLiteral("Messages"));
  QFont mf = editorFont(13);
  mf.setBold(true);
  ErrorList->setFont(mf);
  QPalette mp = ErrorList->palette();
  mp.setColor(QPalette::Text, Qt::red);
  ErrorList->setPalette(mp);
  ErrorList->viewport()->setCursor(Qt::PointingHandCursor);
  messages->addWidget(ErrorList);
  connect(ErrorList, &QListWidget::itemDoubleClicked, this, &TQueryPageBase::ErrorListDblClick);

  DetailTab = new QWidget(PC);
  auto *details = new QVBoxLayout(DetailTab);
  details->setContentsMargins(0, 0, 0, 0);
  MDetail = new QPlainTextEdit(DetailTab);
  MDetail->setAccessibleName(QStringLiteral("Details"));
  MDetail->setReadOnly(true);
  MDetail->setLineWrapMode(QPlainTextEdit::NoWrap);
  MDetail->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MDetail->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MDetail->setFont(fontOrFallback(QStringLiteral("Tahoma"), 15, false));
  // Colours until setupKind runs, which replaces them.
  QPalette dp = MDetail->palette();
  dp.setColor(QPalette::Base, Qt::black);
  dp.setColor(QPalette::Text, Qt::white);
  MDetail->setPalette(dp);
  // The figures of the details lines line up in columns.
  MDetail->setTabStopDistance(QFontMetricsF(MDetail->font()).averageCharWidth() * 14);
  details->addWidget(MDetail);

  PlanTab = new QWidget(PC);
  auto *plan = new QHBoxLayout(PlanTab);
  plan->setContentsMargins(0, 0, 0, 0);
  // The tree page brings its own BOrientation and BExport buttons.
  Plan = new TAlgebraTreeView(PlanTab);
  Plan->setAccessibleName(QStringLiteral("Algebraic tree"));
  BOrientation = Plan->BOrientation;
  BExport = Plan->BExport;
  plan->addWidget(Plan, 1);

  // The order of the tabs must agree with the values of TResultPage: render and showRowsRead cast
  // such a value straight to a tab index, so moving a tab here alone would open the wrong page
  // after a run.
  PC->addTab(DataTab, QStringLiteral("Data"));
  PC->addTab(MessageTab, QStringLiteral("Messages"));
  PC->addTab(DetailTab, QStringLiteral("Details"));
  PC->addTab(PlanTab, QStringLiteral("Algebraic Tree"));
  PC->setCurrentIndex(0);
  return PC;
}

// Completes the page for its kind and needs the editor, HelpPanel and MDetail, so it comes after
// the constructor of this class. Call it once: each call makes another TCodeList and adds it to
// the panel beside the earlier one.
void TQueryPageBase::setupKind(TQueryLexer *styler, const QList<TCodeBlock> &blocks, int blockHeight, bool autoCorrect) {
  QueryEditor->useStyler(styler);
  QueryEditor->setAutoCorrection(autoCorrect);
  CodeList = new TCodeList(styler->settings(), blockHeight, HelpPanel);
  CodeList->setAccessibleName(QStringLiteral("Code blocks"));
  CodeList->setBlocks(blocks);
  HelpPanel->layout()->addWidget(CodeList);
  // The details page of both kinds reads black on white in a single border.
  QPalette dp = MDetail->palette();
  dp.setColor(QPalette::Base, Qt::white);
  dp.setColor(QPalette::Text, Qt::black);
  MDetail->setPalette(dp);
  MDetail->setFrameStyle(QFrame::Box | QFrame::Plain);
  MDetail->setLineWidth(1);
}

// Hands the text to the workspace at each change of the editor. While Rendering is set the new
// text came from Ws itself, and sending it back would count as an edit by the user.
void TQueryPageBase::onEditorChanged() {
  if (Rendering) return;
  Ws->setText(QueryEditor->text());
}

// Replaces the text as an edit: Rendering stays unset, so onEditorChanged passes the new text on
// to the workspace. showLoadedText is the counterpart for text that Ws already holds.
void TQueryPageBase::setEditorText(const QString &text) {
  QString t = text;
  // The pair must go first. "a\r\nb" becomes "a\nb" this way; replacing single carriage returns
  // first would give "a\n\nb", with an empty line too many.
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QueryEditor->setText(t);
  // Undo cannot go back past this point to the text that was there before.
  QueryEditor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
  QueryEditor->setCursorPosition(0, 0);
}

// Shows the text Ws holds without reporting it as a change. The undo history starts afresh, and
// the carets of the editor and of Ws are both reset so that they agree.
void TQueryPageBase::showLoadedText() {
  Rendering = true;
  QueryEditor->setText(Ws->text());
  Rendering = false;
  QueryEditor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
  QueryEditor->setCursorPosition(0, 0);
  Ws->Caret = TCaret{};
}

QStringList TQueryPageBase::editorLines() const { return QueryEditor->editorLines(); }

void TQueryPageBase::focusEditor() { QueryEditor->setFocus(Qt::OtherFocusReason); }

// Must run before a command that works on the workspace's text or caret. The text is loaded again
// only where the lines differ, but the caret is copied each time, since no handler here follows it
// as it moves.
void TQueryPageBase::syncToWorkspace() {
  const QStringList lines = QueryEditor->editorLines();
  if (Ws->Lines != lines) Ws->loadText(lines.join(QLatin1Char('\n')));
  Ws->Caret = QueryEditor->caret();
}

void TQueryPageBase::renderEditor() {
  // Taken before the editor is touched and written back at the end, so Ws keeps the caret its
  // command left, whatever handlers run while the text is replaced.
  const TCaret caret = Ws->Caret;
  // The workspace changed its own text (an edit command): the editor follows
  // without the change being read back as typing, so Modified stays the
  // workspace's.
  if (QueryEditor->editorLines() != Ws->Lines) {
    Rendering = true;
    QueryEditor->replaceTextKeepingUndo(Ws->text());
    Rendering = false;
  }
  // Comes after the text, because the position may lie in lines the old text did not have.
  QueryEditor->setCaret(caret);
  Ws->Caret = caret;
}

void TQueryPageBase::render(const TRunOutcome &outcome) {
  renderEditor();
  // Marks, culprit and messages belong to the text of Ws, so they follow renderEditor.
  QueryEditor->showErrorMarks(Ws->ErrorMarks);
  QueryEditor->showCulprit(Ws->MarkedCulprit);
  QueryEditor->showMessages(outcome.Messages);
  ErrorList->clear();
  // One item per message, in the same order: ErrorListDblClick passes the row number to the
  // workspace as it is, so sorting or filtering the list would lead a double click to another
  // message.
  for (const TMessage &m : outcome.Messages) {
    auto *item = new QListWidgetItem(m.Text, ErrorList);
    // Errors keep the list's red, warnings have a colour of their own (the
    // editor's); what a statement did reads as plain text.
    if (m.Kind == TMessageKind::Note) item->setForeground(QColor(30, 30, 30));
    else if (m.Kind == TMessageKind::Warning) item->setForeground(QColor(190, 110, 0));
    item->setToolTip(m.Text);
  }
  LStatus->setText(outcome.Status);
  MDetail->setPlainText(outcome.Details.join(QLatin1Char('\n')));
  LLignes->setText(outcome.LLignes);
  LColonnes->setText(outcome.LColonnes);
  LTemps->setText(outcome.LTemps);
  LSize->setText(outcome.LSize);
  PC->setCurrentIndex(int(outcome.ActivePage));
}

TRunOutcome TQueryPageBase::runStatement(const std::function<TRunOutcome()> &work) {
  // Set before the work begins, because the window keeps handling events during a run and a button
  // or key could start a second command in the middle of the first.
  Running = true;
  QueryEditor->setReadOnly(true);
  TRunOutcome outcome;
  {
    // The run object lives only in this block, so it has been destroyed before the editor becomes
    // writable and Running falls. Its callbacks show the elapsed time, bring new rows into the
    // grid and tell whether the first rows are waiting to be shown.
    TStatementRun run(
        BStop,
        [this](qint64 ms) {
          LTemps->setText(QStringLiteral("Time : ") + formatElapsed(ms) + QLatin1Char(' '));
          showRowsRead();
        },
        [this] { return !BFullScreen->isChecked(); }, [this] { return firstRowsWaiting(); });
    // The workspace turns every error into a message; nothing escapes into
    // the event loop from here.
    outcome = work();
  }
  QueryEditor->setReadOnly(false);
  Running = false;
  return outcome;
}

// False means a failed check or that another run is still going on. In the second case nothing is
// synced or rendered, so the page keeps what it shows.
bool TQueryPageBase::Compiler() {
  if (Running) return false;
  syncToWorkspace();
  const TRunOutcome outcome = runStatement([&] { return Ws->compile(); });
  render(outcome);
  return outcome.Succeeded;
}

void TQueryPageBase::Executer() {
  if (Running) return;
  syncToWorkspace();
  executeWith([this] { return Ws->execute(); });
}

void TQueryPageBase::executeWith(const std::function<TRunOutcome()> &work) {
  // The workspace replaces its result while it runs; the grid must not read the old one meanwhile.
  Grid->showResult(nullptr);
  // Forgets what the last run showed, so that the first showRowsRead of this run attaches the new
  // result instead of updating an old one. -1 is below any row count, so even an empty result gets
  // its columns fitted once.
  ShowingRead = false;
  SizedRows = -1;
  // The figures of the last run would read as this run's while the time counts up.
  for (QLabel *l : {LLignes, LColonnes, LTemps, LSize, LStatus}) l->clear();
  const TRunOutcome outcome = runStatement(work);
  Grid->setExportName(Ws->Title);
  // Decided after the run, since showRowsRead may have attached the grid meanwhile. The pointer
  // alone proves nothing: results being read are all shown from the same Ws->RQuery, and only
  // ResultGeneration tells one from the next. A null result never counts as shown.
  const bool shownWhileRead = ShowingRead && ShownGeneration == Ws->ResultGeneration && outcome.Result &&
                              Grid->result() == outcome.Result;
  ShowingRead = false;
  if (shownWhileRead) {
    // The grid already shows this result: it gains its last rows and keeps
    // where the user scrolled to meanwhile.
    Grid->resultModel()->showRowsRead();
    // Fits again only if rows that matter for the width came after the last fitting. With 10 rows
    // in all and 4 at the last fitting, 4 < 10 and the columns are fitted again; after a fitting
    // at 400 rows, 400 is not below 25 and the widths stay.
    if (SizedRows < qMin<qint64>(25, outcome.Result->rowCount())) Grid->AutoSizeColumns(25);
  } else {
    // A null result empties the grid, and there are no columns to fit.
    Grid->showResult(outcome.Result);
    if (outcome.Result) Grid->AutoSizeColumns(25);
  }
  // Comes last, so the final figures, status and page replace the running time and the "rows read"
  // text.
  render(outcome);
}

// True once FirstRows rows are read and the grid shows none of them: false at 999 rows, true at
// 1000, false again after showRowsRead. A grid that was attached before the first row came has a
// model with no rows, so it still counts as waiting.
bool TQueryPageBase::firstRowsWaiting() const {
  if (!Ws->RQueryReading || Ws->RQuery.rowCount() < FirstRows) return false;
  return !ShowingRead || ShownGeneration != Ws->ResultGeneration || Grid->resultModel()->rowCount() == 0;
}

// Called again and again during a run. Either the grid already shows the current generation and
// takes in its new rows, or a new result is being read and gets attached, or there is nothing to
// show and the grid is emptied.
void TQueryPageBase::showRowsRead() {
  if (ShowingRead && ShownGeneration == Ws->ResultGeneration) {
    Grid->resultModel()->showRowsRead();
  } else if (Ws->RQueryReading) {
    Grid->showResult(&Ws->RQuery);
    ShownGeneration = Ws->ResultGeneration;
    ShowingRead = true;
    SizedRows = -1;
    PC->setCurrentIndex(int(TResultPage::Data));
  } else {
    // The result the grid showed was replaced, and the next is not read yet.
    if (ShowingRead) Grid->showResult(nullptr);
    ShowingRead = false;
    return;
  }
  const qint64 rows = Grid->resultModel()->rowCount();
  // The columns fit the first rows, as at the end of the read; once they are
  // all there the user's own widths are left alone.
  if (SizedRows < 25 && rows > SizedRows) {
    Grid->AutoSizeColumns(25);
    SizedRows = rows;
  }
  if (Ws->RQueryReading) LStatus->setText(QStringLiteral("%1 rows read…").arg(Ws->RQuery.rowCount()));
}

void TQueryPageBase::Save() {
  if (Running) return;
  syncToWorkspace();
  Ws->Save();
  focusEditor();
}

// Uses renderEditor rather than render: only text and caret change, while the messages and the
// grid of the last run stay on the page.
void TQueryPageBase::getOperation(const QString &Op) {
  if (Running) return;
  syncToWorkspace();
  Ws->getOperation(Op);
  renderEditor();
  focusEditor();
}

void TQueryPageBase::BFindClick() {
  if (Running) return;
  // findFromCursor is virtual and asked at each opening, so a derived page decides how its search
  // starts.
  TFindDialog dialog(QueryEditor, findFromCursor(), this);
  dialog.exec();
  focusEditor();
}

void TQueryPageBase::BReplaceClick() {
  if (Running) return;
  TReplaceDialog dialog(QueryEditor, this);
  dialog.exec();
  focusEditor();
}

void TQueryPageBase::BFontClick() {
  // The font travels as a string both ways: ChooseFont gets the current one and leaves the choice
  // in the same variable. A string Qt cannot read changes nothing.
  QString font = QueryEditor->font().toString();
  if (dialogs().ChooseFont(font)) {
    QFont chosen;
    if (chosen.fromString(font)) setFont(chosen);
  }
  focusEditor();
}

// Hides QWidget::setFont, which is not virtual: called on this class it sets the editor, the grid
// and the tree, but through a QWidget pointer it would set the font of the page widget.
void TQueryPageBase::setFont(const QFont &F) {
  QueryEditor->setEditorFont(F);
  Grid->applyFont(F);
  Plan->applyFont(F);
}

void TQueryPageBase::BFullScreenClick() {
  const bool on = BFullScreen->isChecked();
  // The help panel stays hidden when full screen ends.
  if (on) {
    HelpPanel->hide();
    // Unchecking the button runs BHelpClick, so button and panel agree. Hiding the panel alone
    // would leave the button pressed.
    BHelp->setChecked(false);
  }
  Q_EMIT fullScreenRequested(on);
  focusEditor();
}

void TQueryPageBase::fullScreenLeft() {
  // The main window has already left full screen; the button only follows.
  const QSignalBlocker quiet(BFullScreen);
  // With its signals on, the button would run BFullScreenClick and send fullScreenRequested(false)
  // to a window that has already left that mode.
  BFullScreen->setChecked(false);
  focusEditor();
}

void TQueryPageBase::BHelpClick() { HelpPanel->setVisible(BHelp->isChecked()); }

namespace {
// Only the exact text "SQL" selects the SQL setting; any other kind shares the algebra one.
TSetting splitSetting(const QString &kind) {
  return kind == QLatin1String("SQL") ? TSetting::ResultShareSql : TSetting::ResultShareAlgebra;
}
}  // namespace

// The height of the splitter is not settled in the constructor, so the split waits for the page to
// be shown. Once SplitApplied is set, later shows leave the user's split alone.
void TQueryPageBase::showEvent(QShowEvent *event) {
  TQueryPage::showEvent(event);
  if (!SplitApplied) applySplit();
}

void TQueryPageBase::applySplit() {
  // The handle is left out, since the sizes of a splitter cover only its widgets. Without a usable
  // height SplitApplied stays unset and the next show tries again.
  const int total = Splitter->height() - Splitter->handleWidth();
  if (total <= 0) return;
  SplitApplied = true;
  // The setting keeps its range (a third at least); garbage reads as its default.
  const int results = int(total * settingInt(splitSetting(Ws->Kind)) / 100.0 + 0.5);
  // The results are rounded and the editor gets the remainder, so both add up exactly: a total of
  // 637 with a share of 40 gives 254.8, thus 255 for the results and 382 for the editor.
  Splitter->setSizes({total - results, results});
}

void TQueryPageBase::rememberSplit() {
  const QList<int> sizes = Splitter->sizes();
  if (sizes.size() != 2 || sizes[0] + sizes[1] <= 0) return;
  // The share is stored in whole per cent, so it holds for any window height: 400 and 220 give
  // 35.5 less a little, thus 35. A results part of 150 beside 470 gives 24 and is stored as 33;
  // the split on screen stays as dragged.
  const int percent = int(100.0 * sizes[1] / (sizes[0] + sizes[1]) + 0.5);
  storeSetting(splitSetting(Ws->Kind), std::clamp(percent, 33, 85));
}

// Only asks for the stop. Whatever the work then returns is rendered in the usual way by the
// command that started it.
void TQueryPageBase::BStopClick() { requestInterrupt(); }

void TQueryPageBase::ErrorListDblClick(QListWidgetItem *item) {
  if (!item || Running) return;
  syncToWorkspace();
  // Zero or less means the message leads nowhere, and the editor keeps its marks and caret.
  // Otherwise Ws has set its marks, culprit and caret, which the next lines copy into the editor.
  if (Ws->ErrorListDblClick(ErrorList->row(item)) <= 0) return;
  QueryEditor->showErrorMarks(Ws->ErrorMarks);
  QueryEditor->showCulprit(Ws->MarkedCulprit);
  QueryEditor->setCaret(Ws->Caret);
  focusEditor();
}
