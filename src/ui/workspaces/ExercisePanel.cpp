/*
 * Turns a query page into an exercise: the statement and a Check button go above the editor, and a
 * counterexample tab is shown when a check finds one. check() grades the editor's text, stores the
 * counterexample in Last, fills the tables from it and ends by calling runHere(), which runs the
 * same query on those rows and lists its steps; choosing a step goes through runStep(). These
 * three share one guard and do nothing while a TStatementRun is running. Panel holds the shared
 * state and belongs to the page.
 */
#include "ExercisePanel.h"

#include "QueryEditor.h"
#include "QueryPage.h"
#include "ResultGrid.h"
#include "StatementRun.h"

#include "project/Project.h"
#include "workspace/CounterexampleRun.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace {
QTableWidget *rowsTable(QWidget *parent, const QString &name) {
  auto *t = new QTableWidget(parent);
  t->setObjectName(name);
  t->setAccessibleName(name);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->verticalHeader()->hide();
  t->horizontalHeader()->setStretchLastSection(true);
  return t;
}

void fill(QTableWidget *t, const QStringList &columns, const QList<QVariantList> &rows,
          const QList<QVariantList> &highlighted = {}) {
  // This drops the old headers along with the cells, so the labels must be set afterwards.
  t->clear();
  t->setColumnCount(int(columns.size()));
  t->setHorizontalHeaderLabels(columns);
  t->setRowCount(int(rows.size()));
  // A working copy, used up as rows are matched, so duplicates are counted: for rows A, A, B with
  // one A highlighted, only the first A is coloured.
  QList<QVariantList> left = highlighted;
  for (int r = 0; r < rows.size(); ++r) {
    const bool differs = left.removeOne(rows.at(r));
    // Bounded by both sizes: a short row leaves cells empty, and surplus values are not shown.
    for (int c = 0; c < rows.at(r).size() && c < columns.size(); ++c) {
      auto *item = new QTableWidgetItem(cellText(rows.at(r).at(c)));
      if (differs) item->setBackground(QColor(255, 214, 153));
      t->setItem(r, c, item);
    }
  }
  t->resizeColumnsToContents();
}

// The submission's rows in the reference's column order, where the names match.
QList<QVariantList> inOrder(const TCompareRows &rows, const QStringList &columns) {
  // For each wanted column, the index of the first column of that name, or -1. Wanted (Id, Name)
  // against (name, id) gives 1, 0, so the row ("Ann", 7) becomes (7, "Ann").
  QList<int> order;
  for (const QString &c : columns) {
    int found = -1;
    for (int i = 0; i < rows.Columns.size() && found < 0; ++i)
      if (rows.Columns.at(i).compare(c, Qt::CaseInsensitive) == 0) found = i;
    order << found;
  }
  QList<QVariantList> out;
  for (const QVariantList &row : rows.Rows) {
    QVariantList r;
    // A column without a match gives an empty value, so the result rows all have as many cells as
    // there are wanted columns.
    for (int i : order) r << (i >= 0 && i < row.size() ? row.at(i) : QVariant());
    out << r;
  }
  return out;
}

// Mirrors the nodes recursively and stores in each item its path of child indexes from the root:
// {0, 2} is the third child of the first root. runStep() hands that path to the run, so the
// numbering must follow the order of the nodes. A null parent makes top-level items.
void addSteps(QTreeWidgetItem *parent, QTreeWidget *tree, const QList<TTreeNode> &nodes, const QList<int> &prefix) {
  for (int i = 0; i < nodes.size(); ++i) {
    const TTreeNode &node = nodes.at(i);
    QList<int> path = prefix;
    path << i;
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, stepLabel(node.Label.isEmpty() ? node.Text : node.Label));
    item->setToolTip(0, node.ToolTip.isEmpty() ? node.Text : node.ToolTip);
    item->setData(0, Qt::UserRole, QVariant::fromValue(path));
    addSteps(item, tree, node.Children, path);
  }
}

// The exercise's state and actions for one page. As a QObject it is also the context of the signal
// connections, which therefore end when it is deleted.
struct Panel : QObject {
  TQueryPageBase *Page = nullptr;
  QString Name;
  std::function<void(const QString &, TExerciseState)> StateChanged;
  QLabel *Verdict = nullptr;
  QPushButton *Check = nullptr;
  // Sits in the page's tab widget only between a check that gave a counterexample and a later one
  // that gave none.
  QWidget *CounterTab = nullptr;
  QListWidget *Tables = nullptr;
  QTableWidget *TableRows = nullptr, *Expected = nullptr, *Yours = nullptr;
  QLabel *ExpectedLabel = nullptr, *YoursLabel = nullptr;
  // The counterexample on show. The row numbers of Tables index its tables, so the two must change
  // together.
  TCounterexample Last;
  // The student's query on the counterexample alone: the steps of its tree
  // (algebra), and the rows of the step chosen under their caption.
  QPushButton *RunHere = nullptr;
  QTreeWidget *Steps = nullptr;
  QLabel *StepCaption = nullptr;
  // Owned by the widgets of the tab, which may be destroyed before this object; the QPointer then
  // turns null, which the destructor tests.
  QPointer<TResultGrid> StepGrid;
  // Made by the first runHere() on a counterexample and kept for its steps; check() discards it
  // when a new counterexample arrives.
  std::unique_ptr<TCounterexampleRun> Run;
  std::unique_ptr<TStepRows> Shown;  // the grid reads its rows in place
  // Set while the step tree is rebuilt, so that the changes of current item this causes do not
  // start runs.
  bool FillingSteps = false;

  ~Panel() override {
    // The grid may outlive the rows it reads in place.
    if (StepGrid) StepGrid->showResult(nullptr);
  }

  void showTable(int row) {
    // The row is -1 when the list has no current item, as after it is cleared.
    if (row < 0 || row >= Last.Tables.size()) return;
    const TCounterexampleTable &t = Last.Tables.at(row);
    fill(TableRows, t.Columns, t.Rows);
  }

  // Swaps the grid to new rows without leaving it pointing at freed ones: the grid is given the
  // new rows, or none on failure, before the old ones in Shown are released. The copy is made
  // first, so the caller's rows may go out of scope.
  void showStepRows(const TStepRows &step) {
    auto shown = std::make_unique<TStepRows>(step);
    if (!shown->Succeeded) {
      StepGrid->showResult(nullptr);
      Shown.reset();
      StepCaption->setText(shown->Caption + QStringLiteral(": ") + shown->Error);
      return;
    }
    StepGrid->showResult(&shown->Rows);
    // Moving the pointer leaves the rows at the same address, so what the grid was just given
    // stays valid.
    Shown = std::move(shown);
    StepGrid->AutoSizeColumns(25);
    const qint64 n = Shown->Rows.rowCount();
    StepCaption->setText(QStringLiteral("%1 (%2)").arg(Shown->Caption, n == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(n)));
  }

  // Runs the editor's query on the counterexample alone, and lists its steps.
  void runHere() {
    if (TStatementRun::running() || !Last.Found) return;
    const bool algebra = exerciseKindOf() == TQueryKind::Algebra;
    TStepRows rows;
    {
      // The block limits this object to the query itself; it is destroyed before the widgets are
      // filled.
      TStatementRun run(Page->BStop, [](qint64) {}, [] { return true; });
      if (!Run) Run = std::make_unique<TCounterexampleRun>();
      rows = Run->run(Page->workspace().connection(), Last, algebra ? TQueryKind::Algebra : TQueryKind::Sql,
                      Page->editorLines().join(QLatin1Char('\n')));
    }
    FillingSteps = true;
    Steps->clear();
    // An SQL query lists no steps, so the tree stays empty for it.
    if (algebra) addSteps(nullptr, Steps, Run->tree(), {});
    Steps->expandAll();
    // The first step is marked without being run, because FillingSteps is still set; the rows
    // shown are those the run above returned.
    if (Steps->topLevelItemCount() > 0) Steps->setCurrentItem(Steps->topLevelItem(0));
    FillingSteps = false;
    showStepRows(rows);
  }

  // Shows the rows of one step of the last run. The editor's text is not read again, so edits made
  // since then count only after another runHere(). The item is null when the tree loses its
  // current item.
  void runStep(QTreeWidgetItem *item) {
    if (FillingSteps || !item || !Run || TStatementRun::running()) return;
    const QList<int> path = item->data(0, Qt::UserRole).value<QList<int>>();
    TStepRows rows;
    {
      TStatementRun run(Page->BStop, [](qint64) {}, [] { return true; });
      rows = Run->nodeRows(path);
    }
    showStepRows(rows);
  }

  // Anything but exactly "SQL" counts as algebra.
  TQueryKind exerciseKindOf() const { return Page->workspace().Kind == QLatin1String("SQL") ? TQueryKind::Sql : TQueryKind::Algebra; }

  // Grades the editor's text and shows the verdict. A missing exercise or a ZelqaError becomes the
  // text shown instead, and the state is then not reported.
  void check() {
    if (TStatementRun::running()) return;
    TExercise exercise;
    TExerciseCheck result;
    QString problem;
    {
      // The block must close before the counterexample is shown, since runHere(), called at the
      // end, declines while a statement is running.
      TStatementRun run(Page->BStop, [](qint64) {}, [] { return true; });
      try {
        // Looked up by name at each check, because the project may have changed since the page was
        // opened.
        if (!findProjectExercise(Name, exercise)) {
          problem = QStringLiteral("The exercise %1 is no longer in the project").arg(Name);
        } else {
          TGradingSession session;
          session.connect();
          result = checkExercise(session, exercise, Page->editorLines().join(QLatin1Char('\n')), exerciseCheckOptions());
        }
      } catch (const ZelqaError &e) {
        problem = e.message();
      }
    }
    exercise = TExercise();  // the reference leaves with the check
    const QString text = problem.isEmpty() ? result.Verdict : problem;
    Verdict->setText(text);
    Verdict->setAccessibleName(text);
    // Right is tested first, then stopped; everything else gets the third colour.
    Verdict->setStyleSheet(result.Right     ? QStringLiteral("background:#d4f4d4;padding:4px;")
                           : result.Stopped ? QStringLiteral("background:#e4e4e4;padding:4px;")
                                            : QStringLiteral("background:#ffe0c0;padding:4px;"));
    Verdict->show();
    // A stopped check tells nothing: the state stays what the last finished check said.
    if (problem.isEmpty() && !result.ReferenceFails && !result.Stopped && StateChanged)
      StateChanged(Name, result.Right ? TExerciseState::Right : TExerciseState::Wrong);
    // -1 when the tab is not in the page's tab widget.
    const int at = Page->PC->indexOf(CounterTab);
    if (!result.hasCounterexample()) {
      // QTabWidget only takes the page out and does not delete it, so CounterTab can be added
      // again by a later check.
      if (at >= 0) Page->PC->removeTab(at);
      return;
    }
    // Assigned before the list is touched, because clearing and filling it can call showTable(),
    // which reads Last.
    Last = result.Grade.Counterexample;
    // The old run belongs to the previous counterexample; runHere() makes a new one.
    Run.reset();
    Tables->clear();
    for (const TCounterexampleTable &t : Last.Tables)
      Tables->addItem(QStringLiteral("%1 (%2)").arg(t.Name, t.Rows.size() == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(t.Rows.size())));
    // Both results are laid out in these same columns, so that the missing and extra rows can be
    // found in them by whole-row comparison in fill().
    const QStringList columns = Last.Difference.Columns.isEmpty() ? Last.Reference.Columns : Last.Difference.Columns;
    fill(Expected, columns, inOrder(Last.Reference, columns), Last.Difference.Missing);
    fill(Yours, columns, inOrder(Last.Submission, columns), Last.Difference.Extra);
    ExpectedLabel->setText(QStringLiteral("Expected on these rows (%1)").arg(Last.Reference.Rows.size()));
    YoursLabel->setText(QStringLiteral("Your query on these rows (%1)").arg(Last.Submission.Rows.size()));
    Tables->setCurrentRow(0);
    // Called directly as well, so the rows are filled whether or not the line above changed the
    // current row.
    showTable(0);
    // Added only when absent; a second counterexample reuses the tab already there.
    if (at < 0) Page->PC->addTab(CounterTab, QStringLiteral("Counterexample"));
    Page->PC->setCurrentWidget(CounterTab);
    // The answer checked, on these rows alone, step by step.
    runHere();
  }
};
}  // namespace

// Builds the widgets around an existing page and connects them. The page must already have its
// splitter, query editor and tab widget. From the exercise, the name and the statement's text are
// taken over here, so the caller's object is not needed later; stateChanged may be empty, as
// check() tests it.
void attachExercise(TQueryPageBase *page, const TExercise &exercise,
                    std::function<void(const QString &, TExerciseState)> stateChanged) {
  auto *panel = new Panel;
  // The page deletes the panel with itself, so nobody has to keep the pointer.
  panel->setParent(page);
  panel->Page = page;
  panel->Name = exercise.Name;
  panel->StateChanged = std::move(stateChanged);

  // The statement and the check above the editor, in the splitter's first pane.
  auto *top = new QWidget(page);
  auto *column = new QVBoxLayout(top);
  column->setContentsMargins(0, 0, 0, 0);
  auto *statement = new QPlainTextEdit(top);
  statement->setObjectName(QStringLiteral("ExerciseStatement"));
  statement->setAccessibleName(QStringLiteral("Exercise statement"));
  statement->setReadOnly(true);
  statement->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  statement->setPlainText(exercise.Statement);
  // A longer statement scrolls, leaving the height to the editor.
  statement->setMaximumHeight(80);
  column->addWidget(statement);
  auto *bar = new QHBoxLayout;
  panel->Check = new QPushButton(QStringLiteral("Check"), top);
  panel->Check->setObjectName(QStringLiteral("BCheck"));
  panel->Check->setToolTip(QStringLiteral("Check (F6)"));
  bar->addWidget(panel->Check);
  panel->Verdict = new QLabel(top);
  panel->Verdict->setObjectName(QStringLiteral("ExerciseVerdict"));
  panel->Verdict->setWordWrap(true);
  panel->Verdict->setTextInteractionFlags(Qt::TextSelectableByMouse);
  panel->Verdict->hide();
  bar->addWidget(panel->Verdict, 1);
  column->addLayout(bar);
  // Replacing comes before the editor is moved, because taking a widget out of a splitter shifts
  // the indexes of those after it.
  page->Splitter->replaceWidget(0, top);
  column->addWidget(page->QueryEditor, 1);

  // The counterexample: its tables at the left, both results on it at the right.
  panel->CounterTab = new QWidget(page);
  panel->CounterTab->setObjectName(QStringLiteral("CounterexampleTab"));
  auto *split = new QSplitter(Qt::Horizontal, panel->CounterTab);
  auto *left = new QWidget(split);
  auto *leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->addWidget(new QLabel(QStringLiteral("The smallest database found"), left));
  panel->Tables = new QListWidget(left);
  panel->Tables->setAccessibleName(QStringLiteral("Counterexample tables"));
  panel->Tables->setToolTip(QStringLiteral("Click a table to see its rows; double-click or Enter runs your query on these rows"));
  panel->Tables->setMaximumHeight(90);
  leftLayout->addWidget(panel->Tables);
  panel->TableRows = rowsTable(left, QStringLiteral("Counterexample rows"));
  leftLayout->addWidget(panel->TableRows, 1);
  // The student's own query on these rows alone, and each step of its tree
  // above the rows of the step chosen.
  auto *middle = new QSplitter(Qt::Vertical, split);
  // Neither the steps nor their rows can be dragged down to nothing.
  middle->setChildrenCollapsible(false);
  auto *stepsPane = new QWidget(middle);
  auto *stepsLayout = new QVBoxLayout(stepsPane);
  stepsLayout->setContentsMargins(0, 0, 0, 0);
  panel->RunHere = new QPushButton(QStringLiteral("Run your query on these rows"), stepsPane);
  panel->RunHere->setObjectName(QStringLiteral("BRunOnCounterexample"));
  panel->RunHere->setToolTip(QStringLiteral(
      "Runs the query in the editor on the counterexample's rows alone: the project's rows are left out"));
  stepsLayout->addWidget(panel->RunHere);
  panel->Steps = new QTreeWidget(stepsPane);
  panel->Steps->setObjectName(QStringLiteral("CounterexampleSteps"));
  panel->Steps->setAccessibleName(QStringLiteral("Steps of your query"));
  panel->Steps->setAccessibleDescription(QStringLiteral("Choose a step to see its rows on the counterexample"));
  panel->Steps->setToolTip(QStringLiteral("Choose a step of your query to see its rows on the counterexample"));
  panel->Steps->setHeaderHidden(true);
  // Hidden for SQL, whose queries list no steps.
  panel->Steps->setVisible(exerciseKind(exercise) == TQueryKind::Algebra);
  stepsLayout->addWidget(panel->Steps, 1);
  auto *rowsPane = new QWidget(middle);
  auto *rowsLayout = new QVBoxLayout(rowsPane);
  rowsLayout->setContentsMargins(0, 0, 0, 0);
  panel->StepCaption = new QLabel(rowsPane);
  panel->StepCaption->setObjectName(QStringLiteral("CounterexampleStepCaption"));
  panel->StepCaption->setWordWrap(true);
  panel->StepCaption->setTextInteractionFlags(Qt::TextSelectableByMouse);
  rowsLayout->addWidget(panel->StepCaption);
  panel->StepGrid = new TResultGrid(rowsPane);
  panel->StepGrid->setObjectName(QStringLiteral("CounterexampleStepRows"));
  panel->StepGrid->setAccessibleName(QStringLiteral("Rows on the counterexample"));
  panel->StepGrid->setExportName(exercise.Name);
  rowsLayout->addWidget(panel->StepGrid, 1);
  middle->setStretchFactor(0, 1);
  middle->setStretchFactor(1, 1);
  auto *right = new QWidget(split);
  auto *rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  panel->ExpectedLabel = new QLabel(right);
  rightLayout->addWidget(panel->ExpectedLabel);
  panel->Expected = rowsTable(right, QStringLiteral("Expected result"));
  rightLayout->addWidget(panel->Expected, 1);
  panel->YoursLabel = new QLabel(right);
  rightLayout->addWidget(panel->YoursLabel);
  panel->Yours = rowsTable(right, QStringLiteral("Your result"));
  rightLayout->addWidget(panel->Yours, 1);
  auto *tabLayout = new QVBoxLayout(panel->CounterTab);
  tabLayout->addWidget(split);
  // Until a check adds it to the tab widget it is a plain child of the page and would otherwise be
  // drawn over it.
  panel->CounterTab->hide();

  QObject::connect(panel->Tables, &QListWidget::currentRowChanged, panel, [panel](int row) { panel->showTable(row); });
  // Activation is the double-click or Enter that the tooltip promises; a mere change of row shows
  // the table's rows.
  QObject::connect(panel->Tables, &QListWidget::itemActivated, panel, [panel] { panel->runHere(); });
  QObject::connect(panel->RunHere, &QPushButton::clicked, panel, [panel] { panel->runHere(); });
  // Following the current item rather than clicks lets the arrow keys walk through the steps as
  // well.
  QObject::connect(panel->Steps, &QTreeWidget::currentItemChanged, panel,
                   [panel](QTreeWidgetItem *item) { panel->runStep(item); });
  QObject::connect(panel->Check, &QPushButton::clicked, panel, [panel] { panel->check(); });
  auto *f6 = new QShortcut(QKeySequence(Qt::Key_F6), page);
  // F6 works while the focus is on this page or a widget inside it, so several exercise pages can
  // each have their own.
  f6->setContext(Qt::WidgetWithChildrenShortcut);
  QObject::connect(f6, &QShortcut::activated, panel, [panel] { panel->check(); });
}
