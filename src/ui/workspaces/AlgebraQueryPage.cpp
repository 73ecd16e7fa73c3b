/*
 * Gives the query page its algebra side: the assign button, completion, a check after a pause in
 * typing, and the rows of single steps. A click on a plan node or a cursor move in the details
 * leads to showStep(), which runs the step and lets the grid read its rows in place. ShownStep
 * owns those rows and is set only while a step is shown; showWholeResult() returns to the
 * workspace's own result. The workspace is shared, so the check, the assign button and showStep()
 * hold back during a run.
 */
#include "AlgebraQueryPage.h"

#include "AlgebraTreeView.h"
#include "CompletionWords.h"
#include "QueryEditor.h"
#include "ResultGrid.h"
#include "StatementRun.h"

#include "workspace/AlgebraCompletion.h"
#include "workspace/AlgebraWorkspace.h"
#include "workspace/CodeBlocks.h"
#include "workspace/StepRows.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>

TAlgebraQueryPage::TAlgebraQueryPage(QWidget *parent) : TQueryPageBase(std::make_unique<TFQueryAlgebra>(), parent) {
  setupKind(RAQStyle, algebraCodeBlocks(), 60, true);
  Image1 = addKindPicture(QStringLiteral("algebra"), QStringLiteral("Algebraic query"));
  BAssign = addKindButton(QStringLiteral("assign"), QStringLiteral("Assign (r<-)"));
  BAssign->setObjectName(QStringLiteral("BAssign"));
  connect(BAssign, &QToolButton::clicked, this, &TAlgebraQueryPage::BAssignClick);
  addOperationsMenu(algebraOperationEntries(), true);
  QueryEditor->setEmptyHint(QStringLiteral(
      "F4 Compile \u00b7 F5 Execute \u00b7 Ctrl+Space completion \u00b7 Operations button for templates \u00b7 "
      "HELP \u2192 Help: the language guide"));
  if (TCompletionWords *words = QueryEditor->completion()) {
    words->OperationTips = true;
    // Reads the text and the caret when it is called, so the words fit the place where completion
    // was asked for.
    words->ContextWords = [this] {
      const TCaret at = QueryEditor->caret();
      return algebraCompletionWords(QueryEditor->editorLines(), at.Line, at.Column);
    };
  }
  BWholeResult = new QToolButton(InformationPanel);
  BWholeResult->setObjectName(QStringLiteral("BWholeResult"));
  BWholeResult->setText(QStringLiteral("Whole result (Esc)"));
  BWholeResult->setAccessibleName(QStringLiteral("Whole result"));
  BWholeResult->setToolTip(QStringLiteral("Back to the whole query's result"));
  BWholeResult->hide();
  if (auto *info = qobject_cast<QBoxLayout *>(InformationPanel->layout())) info->insertWidget(3, BWholeResult);
  connect(BWholeResult, &QToolButton::clicked, this, &TAlgebraQueryPage::showWholeResult);
  connect(Plan, &TOrgChart::nodeClicked, this, &TAlgebraQueryPage::showNodeRows);
  connect(MDetail, &QPlainTextEdit::cursorPositionChanged, this, &TAlgebraQueryPage::onDetailCursorMoved);
  // A key press goes to the widget with the focus, so each of these needs the filter for Escape to
  // leave a step from there.
  for (QWidget *w : {static_cast<QWidget *>(Grid), static_cast<QWidget *>(Plan), static_cast<QWidget *>(MDetail),
                     static_cast<QWidget *>(QueryEditor)})
    w->installEventFilter(this);

  TypingCheck = new QTimer(this);
  TypingCheck->setSingleShot(true);
  TypingCheck->setInterval(TypingPauseMs);
  connect(TypingCheck, &QTimer::timeout, this, &TAlgebraQueryPage::checkAsYouType);
  connect(QueryEditor, &QsciScintilla::textChanged, this, &TAlgebraQueryPage::onTextEdited);
}

void TAlgebraQueryPage::onTextEdited() {
  TypingCheck->start();  // restarted by every edit: the check waits for a pause
}

void TAlgebraQueryPage::checkAsYouType() {
  // A run under way owns the workspace, and any statement that runs (an
  // exercise's check, too) its connection: the check comes after it.
  if (isRunning() || TStatementRun::running()) {
    // The timer is single-shot, so without this restart the postponed check would wait for the
    // next edit.
    TypingCheck->start();
    return;
  }
  TypingMessages = algebra().checkAsYouType();
  // Messages with Row 0 or less get no mark, and a row is marked once: rows 3, 0, 3, 5 give 3 and
  // 5.
  QList<int> rows;
  for (const TMessage &m : TypingMessages)
    if (m.Row > 0 && !rows.contains(m.Row)) rows << m.Row;
  // The marks and tooltips of a Compile, from the text as it stands now.
  QueryEditor->showErrorMarks(rows);
  QueryEditor->showCulprit(TMessage());
  QueryEditor->showMessages(TypingMessages);
}

// ShownStep is destroyed before the base class destructor runs, so a grid still alive then would
// point at freed rows.
TAlgebraQueryPage::~TAlgebraQueryPage() {
  // The grid may read the step's rows in place.
  if (Grid) Grid->showResult(nullptr);
}

// The cast holds because the constructor hands the base a TFQueryAlgebra.
TFQueryAlgebra &TAlgebraQueryPage::algebra() { return static_cast<TFQueryAlgebra &>(*Ws); }

void TAlgebraQueryPage::BAssignClick() {
  if (isRunning()) return;
  // The operation works on the workspace's text, so the editor is copied in first and the changed
  // text is rendered back after it.
  syncToWorkspace();
  algebra().BAssignClick();
  renderEditor();
  focusEditor();
}

void TAlgebraQueryPage::render(const TRunOutcome &outcome) {
  // A new Compile or Execute: the pages show the whole query again.
  if (ShownStep) showWholeResult();
  // Filling the details can move their cursor; without the flag, onDetailCursorMoved() would take
  // that for the user's choice and run a step.
  FillingDetails = true;
  TQueryPageBase::render(outcome);
  FillingDetails = false;
  Plan->showTree(outcome.Tree, Ws->Title);
}

// The step is passed on as a function, not as rows, so showStep() can refuse it during a run or
// execute it under runStatement().
void TAlgebraQueryPage::showNodeRows(const QList<int> &path) {
  showStep([this, path] { return algebra().nodeRows(path); });
}

void TAlgebraQueryPage::showDetailRows(int index) {
  showStep([this, index] { return algebra().detailRows(index); });
}

void TAlgebraQueryPage::onDetailCursorMoved() {
  if (FillingDetails || isRunning()) return;
  // The heading and the empty line under it come before the first details line.
  const int index = MDetail->textCursor().blockNumber() - 2;
  // Blocks 0 and 1 give -2 and -1 and are ignored. With three plans, blocks 2 to 4 give 0 to 2,
  // and block 5 gives 3, which is past the end.
  if (index < 0 || index >= algebra().DetailPlans.size()) return;
  showDetailRows(index);
}

// Runs the step into a fresh TStepRows and swaps it in only on success, so after a failure the
// grid and an earlier shown step stay as they were.
void TAlgebraQueryPage::showStep(const std::function<TStepRows()> &step) {
  if (isRunning()) return;
  auto shown = std::make_unique<TStepRows>();
  // A step not run yet runs now, with Stop and the time counting as Execute has them.
  runStatement([&] {
    *shown = step();
    // The rows leave through `shown`; the empty outcome is not used here.
    return TRunOutcome();
  });
  if (!shown->Succeeded) {
    // A failure without an error text clears the status instead of showing a bare caption.
    LStatus->setText(shown->Error.isEmpty() ? QString() : shown->Caption + QStringLiteral(": ") + shown->Error);
    LTemps->setText(Ws->LTemps);
    return;
  }
  // Comes before the assignment below, which frees the previous step's rows that the grid may
  // still be reading. Moving the pointer leaves the new rows at the same address, so the grid's
  // pointer stays valid.
  Grid->showResult(&shown->Rows);
  ShownStep = std::move(shown);
  Grid->AutoSizeColumns(25);
  PC->setTabText(0, ShownStep->Caption);
  LLignes->setText(ShownStep->LLignes);
  LColonnes->setText(ShownStep->LColonnes);
  LTemps->setText(ShownStep->LTemps);
  LSize->setText(ShownStep->LSize);
  LStatus->clear();
  BWholeResult->show();
  PC->setCurrentWidget(DataTab);
}

void TAlgebraQueryPage::showWholeResult() {
  if (!ShownStep) return;
  // The grid is changed only if it still reads this step's rows, and before reset() frees them.
  // With no open result it is emptied.
  if (Grid->result() == &ShownStep->Rows) {
    Grid->showResult(Ws->RQueryOpen ? &Ws->RQuery : nullptr);
    if (Ws->RQueryOpen) Grid->AutoSizeColumns(25);
  }
  ShownStep.reset();
  PC->setTabText(0, QStringLiteral("Data"));
  LLignes->setText(Ws->LLignes);
  LColonnes->setText(Ws->LColonnes);
  LTemps->setText(Ws->LTemps);
  LSize->setText(Ws->LSize);
  LStatus->setText(Ws->Status);
  BWholeResult->hide();
}

bool TAlgebraQueryPage::eventFilter(QObject *watched, QEvent *event) {
  // With no step shown, or during a run, Escape goes on to the base class like any other key.
  if (event->type() == QEvent::KeyPress && ShownStep && !isRunning() &&
      static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
    // Escape closes the editor's completion list first.
    if (watched == QueryEditor && QueryEditor->isListActive()) return false;
    showWholeResult();
    return true;
  }
  return TQueryPageBase::eventFilter(watched, event);
}
