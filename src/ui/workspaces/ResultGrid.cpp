/*
 * Shows a query result as a table and passes it on to the clipboard, a CSV file or a workbook. The
 * grid does not own the result: showResult gives the model a pointer, and the owner must detach it
 * with null before the result is replaced or destroyed. Both exports share exportTo, which
 * receives the writing function as a parameter. The menu's copy takes the whole result, Ctrl+C
 * only the selected rows.
 */
#include "ResultGrid.h"

#include "ExportFile.h"
#include "ExportResult.h"
#include "project/Dialogs.h"
#include "project/Project.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QProgressDialog>
#include <QStatusBar>
#include <memory>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {

// NULL reads "NULL" in grey italics, so that it never looks like a text.
class TNullDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    // Comes after the base call, which fills in font and palette and would undo the change. Binary
    // cells get the same look as NULL.
    if (index.data(TResultModel::NullRole).toBool() || index.data(TResultModel::BlobRole).toBool()) {
      option->font.setItalic(true);
      option->palette.setColor(QPalette::Text, QColor(128, 128, 128));
    }
  }
};

// A font set in pixels reports a point size of -1; its pixels are then converted at 96 per inch,
// so 16 pixels count as 12 points.
qreal pointsOf(const QFont &font) {
  return font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / 96.0;
}

// Line breaks are measured one line at a time, since horizontalAdvance would add all the lines up
// into one long one.
int widestLine(const QFontMetrics &metrics, const QString &text) {
  int widest = 0;
  for (const QString &line : text.split(QLatin1Char('\n'))) widest = qMax(widest, metrics.horizontalAdvance(line));
  return widest;
}

}  // namespace

TResultGrid::TResultGrid(QWidget *parent) : QTableView(parent), model_(new TResultModel(this)) {
  setModel(model_);
  setItemDelegate(new TNullDelegate(this));
  setAccessibleName(QStringLiteral("Result grid"));
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setWordWrap(true);
  setAlternatingRowColors(true);
  QPalette p = palette();
  p.setColor(QPalette::AlternateBase, QColor(204, 204, 255));
  setPalette(p);
  // Fixed rows: the view never measures a row, so a million rows cost nothing.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(20);
  verticalHeader()->setMinimumSectionSize(1);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setMinimumSectionSize(8);
  QFont title = horizontalHeader()->font();
  title.setBold(true);
  horizontalHeader()->setFont(title);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

  PopupGrid = new QMenu(this);
  C1 = PopupGrid->addAction(QStringLiteral("Copy to Clipboard"), this, [this] { C1Click(); });
  E1 = PopupGrid->addAction(QStringLiteral("Export As CSV"), this, [this] { E1Click(); });
  E2 = PopupGrid->addAction(QStringLiteral("Export As Excel Workbook"), this, [this] { E2Click(); });
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    // Set at each opening, because the result may have come or gone since the last one.
    for (QAction *a : {C1, E1, E2}) a->setEnabled(hasResult());
    PopupGrid->popup(viewport()->mapToGlobal(at));
  });
}

void TResultGrid::showResult(const TResultSet *rs) { model_->setResult(rs); }

// A result with columns but no rows still counts, so an empty table can be copied and exported;
// one without columns does not.
bool TResultGrid::hasResult() const { return model_->result() && model_->result()->columnCount() > 0; }

// Fits each visible column to its title and its first MaxRows cells; zero or a negative number
// leaves only the titles. Returns the total width less the visible width: columns of 300 and 200
// in a view of 640 give -140, and a positive number tells how far the columns reach beyond the
// view.
int TResultGrid::AutoSizeColumns(int MaxRows) {
  const QFontMetrics cells(font());
  const QFontMetrics titles(horizontalHeader()->font());
  const int columns = model_->columnCount();
  QList<int> widths(columns, 0);
  for (int c = 0; c < columns; ++c) {
    if (isColumnHidden(c)) continue;
    // Measured in the titles' own bold font, so a title is never cut.
    widths[c] = titles.horizontalAdvance(model_->headerData(c, Qt::Horizontal).toString() + QStringLiteral("   "));
  }
  const int rows = qMin(model_->rowCount(), qMax(MaxRows, 0));
  // Cells get eight spaces of extra room, titles three.
  const int spaces = cells.horizontalAdvance(QStringLiteral("        "));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      if (!isColumnHidden(c))
        widths[c] = qMax(widths[c], widestLine(cells, model_->index(r, c).data().toString()) + spaces);
  int total = 0;
  for (int c = 0; c < columns; ++c) {
    if (isColumnHidden(c)) continue;
    setColumnWidth(c, widths[c]);
    total += widths[c];
  }
  return total - viewport()->width();
}

// Derives both fonts from the editor's, with a lower limit: 16 points give cells of 13 and titles
// of 14, while 12 points give 10 and 12. Rows and header are two text lines high, so wrapped text
// has room for a second line. Column widths are not fitted again here.
void TResultGrid::applyFont(const QFont &font) {
  const qreal s = pointsOf(font);
  QFont cells = this->font();
  cells.setPointSizeF(qMax(s - 3, 10.0));
  setFont(cells);
  QFont title = horizontalHeader()->font();
  title.setBold(true);
  title.setPointSizeF(qMax(s - 2, 12.0));
  horizontalHeader()->setFont(title);
  horizontalHeader()->setFixedHeight(2 * QFontMetrics(title).height());
  verticalHeader()->setDefaultSectionSize(2 * QFontMetrics(cells).height());
}

void TResultGrid::C1Click() {
  if (!hasResult()) return;
  QGuiApplication::clipboard()->setText(resultAsClipboardText(*model_->result()));
}

// Asks for a file, lets `write` fill it and reports one of three ends: stopped, failed or written.
// Without a result, or when the user cancels the file dialog, nothing happens.
void TResultGrid::exportTo(const QString &caption, const QString &filter, const QString &suffix, TWriter write) {
  if (!hasResult()) return;
  TSaveRequest request;
  request.Caption = caption;
  const QString name = ExportName.trimmed().isEmpty() ? QStringLiteral("result") : safeFileName(ExportName);
  request.FileName = name + QLatin1Char('.') + suffix;
  // Beside the project, where the user's work lives.
  if (CurrentProject.Exists) request.FileName = QFileInfo(CurrentProject.Path).absoluteDir().filePath(request.FileName);
  request.Filters = QStringList{filter};
  request.DefaultSuffix = suffix;
  const QString fileName = askSaveFileName(this, request);
  if (fileName.isEmpty()) return;
  const TResultSet &rs = *model_->result();
  QString error;
  TExportReport report;
  // A long export shows how far it is and can be stopped; the window waits
  // meanwhile (the dialog is modal), so the result cannot go away under it.
  std::unique_ptr<QProgressDialog> progress;
  TExportProgress onProgress;
  // For a smaller result no dialog is made and `write` receives an empty progress function.
  if (rs.rowCount() >= ProgressFromRows) {
    progress = std::make_unique<QProgressDialog>(QStringLiteral("Exporting %1 rows…").arg(rs.rowCount()),
                                                 QStringLiteral("Stop"), 0, 1000, this);
    progress->setObjectName(QStringLiteral("ExportProgress"));
    progress->setWindowTitle(caption);
    progress->setWindowModality(Qt::ApplicationModal);
    // A quick export ends before the dialog would appear.
    progress->setMinimumDuration(300);
    // Left on, these would reset and hide the dialog as soon as its value reaches the maximum,
    // though the writer may still have work to do.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    onProgress = [&](qint64 done, qint64 total) {
      // Progress runs in thousandths, not rows, so the value fits an int: 250000 of 2000000 rows
      // give 125. The lower limit of 1 avoids a division by zero for a total of 0.
      progress->setValue(int(done * 1000 / qMax<qint64>(total, 1)));
      // Lets the click on Stop arrive while the writer occupies this thread; the next line then
      // turns it into false.
      QCoreApplication::processEvents();
      return !progress->wasCanceled();
    };
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool written = write(rs, fileName, error, &report, onProgress);
  QApplication::restoreOverrideCursor();
  // Removed before any message below, so that the modal progress dialog does not stand beside an
  // alert.
  progress.reset();
  // Tested before `written`, so that a stop the user asked for is not reported as a failure.
  if (report.Stopped) {
    showStatus(QStringLiteral("The export to %1 was stopped; nothing was written.").arg(fileName));
    return;
  }
  if (!written) {
    // Both texts go into one arg call: with two calls, a "%2" inside the file name would be taken
    // for the place of the error.
    Alert(QStringLiteral("The result could not be exported to %1: %2").arg(fileName, error));
    return;
  }
  showStatus(QStringLiteral("%1 %2 written to %3")
                 .arg(report.Rows)
                 .arg(report.Rows == 1 ? QStringLiteral("row") : QStringLiteral("rows"), fileName));
  if (report.CutCells > 0)
    Alert(QStringLiteral("%1 %2 longer than %3 characters, the most a workbook cell holds: %4 cut and marked "
                         "with \u2026 on a yellow background. The CSV export keeps every character.")
              .arg(report.CutCells)
              .arg(report.CutCells == 1 ? QStringLiteral("cell was") : QStringLiteral("cells were"))
              .arg(WorksheetCellChars)
              .arg(report.CutCells == 1 ? QStringLiteral("it was") : QStringLiteral("they were")));
}

// The message is kept even if the grid's window is not a QMainWindow and has no status bar to show
// it.
void TResultGrid::showStatus(const QString &message) {
  LastExportMessage = message;
  if (auto *main = qobject_cast<QMainWindow *>(window())) main->statusBar()->showMessage(message, 20000);
}

void TResultGrid::E1Click() {
  exportTo(QStringLiteral("Export As CSV"), QStringLiteral("CSV File (*.csv)"), QStringLiteral("csv"), &writeResultCsv);
}

void TResultGrid::E2Click() {
  exportTo(QStringLiteral("Export As Excel Workbook"), QStringLiteral("Excel File (*.xlsx)"), QStringLiteral("xlsx"),
           &writeResultWorkbook);
}

void TResultGrid::keyPressEvent(QKeyEvent *event) {
  // Ctrl+C copies the selected rows in the clipboard's format.
  if (event->matches(QKeySequence::Copy) && hasResult() && selectionModel()->hasSelection()) {
    QList<qint64> rows;
    for (const QModelIndex &i : selectionModel()->selectedRows()) rows << i.row();
    // The selection lists rows in the order they were picked: row 7 and then row 3 are still
    // copied as 3, 7, as on screen.
    std::sort(rows.begin(), rows.end());
    if (!rows.isEmpty()) {
      QGuiApplication::clipboard()->setText(resultAsClipboardText(*model_->result(), rows));
      // The base class must not see this key: its own copy would replace the clipboard with the
      // current cell alone.
      event->accept();
      return;
    }
  }
  QTableView::keyPressEvent(event);
}
