#include "ExercisePanel.h"

#include "QueryEditor.h"
#include "QueryPage.h"
#include "StatementRun.h"

#include "project/Project.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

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
  t->clear();
  t->setColumnCount(int(columns.size()));
  t->setHorizontalHeaderLabels(columns);
  t->setRowCount(int(rows.size()));
  QList<QVariantList> left = highlighted;
  for (int r = 0; r < rows.size(); ++r) {
    const bool differs = left.removeOne(rows.at(r));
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
    for (int i : order) r << (i >= 0 && i < row.size() ? row.at(i) : QVariant());
    out << r;
  }
  return out;
}

struct Panel : QObject {
  TQueryPageBase *Page = nullptr;
  QString Name;
  std::function<void(const QString &, TExerciseState)> StateChanged;
  QLabel *Verdict = nullptr;
  QPushButton *Check = nullptr;
  QWidget *CounterTab = nullptr;
  QListWidget *Tables = nullptr;
  QTableWidget *TableRows = nullptr, *Expected = nullptr, *Yours = nullptr;
  QLabel *ExpectedLabel = nullptr, *YoursLabel = nullptr;
  TCounterexample Last;

  void showTable(int row) {
    if (row < 0 || row >= Last.Tables.size()) return;
    const TCounterexampleTable &t = Last.Tables.at(row);
    fill(TableRows, t.Columns, t.Rows);
  }

  void check() {
    if (TStatementRun::running()) return;
    TExercise exercise;
    TExerciseCheck result;
    QString problem;
    {
      TStatementRun run(Page->BStop, [](qint64) {}, [] { return true; });
      try {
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
    Verdict->setStyleSheet(result.Right ? QStringLiteral("background:#d4f4d4;padding:4px;")
                                        : QStringLiteral("background:#ffe0c0;padding:4px;"));
    Verdict->show();
    if (problem.isEmpty() && !result.ReferenceFails && StateChanged)
      StateChanged(Name, result.Right ? TExerciseState::Right : TExerciseState::Wrong);
    const int at = Page->PC->indexOf(CounterTab);
    if (!result.hasCounterexample()) {
      if (at >= 0) Page->PC->removeTab(at);
      return;
    }
    Last = result.Grade.Counterexample;
    Tables->clear();
    for (const TCounterexampleTable &t : Last.Tables)
      Tables->addItem(QStringLiteral("%1 (%2)").arg(t.Name, t.Rows.size() == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(t.Rows.size())));
    const QStringList columns = Last.Difference.Columns.isEmpty() ? Last.Reference.Columns : Last.Difference.Columns;
    fill(Expected, columns, inOrder(Last.Reference, columns), Last.Difference.Missing);
    fill(Yours, columns, inOrder(Last.Submission, columns), Last.Difference.Extra);
    ExpectedLabel->setText(QStringLiteral("Expected on these rows (%1)").arg(Last.Reference.Rows.size()));
    YoursLabel->setText(QStringLiteral("Your query on these rows (%1)").arg(Last.Submission.Rows.size()));
    Tables->setCurrentRow(0);
    showTable(0);
    if (at < 0) Page->PC->addTab(CounterTab, QStringLiteral("Counterexample"));
    Page->PC->setCurrentWidget(CounterTab);
  }
};
}  // namespace

void attachExercise(TQueryPageBase *page, const TExercise &exercise,
                    std::function<void(const QString &, TExerciseState)> stateChanged) {
  auto *panel = new Panel;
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
  panel->Tables->setMaximumHeight(90);
  leftLayout->addWidget(panel->Tables);
  panel->TableRows = rowsTable(left, QStringLiteral("Counterexample rows"));
  leftLayout->addWidget(panel->TableRows, 1);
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
  panel->CounterTab->hide();

  QObject::connect(panel->Tables, &QListWidget::currentRowChanged, panel, [panel](int row) { panel->showTable(row); });
  QObject::connect(panel->Check, &QPushButton::clicked, panel, [panel] { panel->check(); });
  auto *f6 = new QShortcut(QKeySequence(Qt::Key_F6), page);
  f6->setContext(Qt::WidgetWithChildrenShortcut);
  QObject::connect(f6, &QShortcut::activated, panel, [panel] { panel->check(); });
}
