#pragma once
// The "Data" page of a query tab: a read-only grid over the workspace's
// result set, with its context menu (copy, CSV, workbook).

#include "workspace/ResultModel.h"

#include <QFont>
#include "ExportResult.h"

#include <QTableView>

class QAction;
class QMenu;
class TResultSet;

class TResultGrid : public QTableView {
  Q_OBJECT
 public:
  explicit TResultGrid(QWidget *parent = nullptr);
  // Shows `rs` (nullptr: an empty grid). The grid reads the set in place; the
  // caller keeps it alive until the next showResult.
  void showResult(const TResultSet *rs);
  const TResultSet *result() const { return model_->result(); }
  TResultModel *resultModel() const { return model_; }
  // The name the exports propose, without its suffix (the tab's title);
  // "result" when empty.
  void setExportName(const QString &name) { ExportName = name; }

  // Sizes every column to its title and its cells in the first `MaxRows`
  // rows; returns the columns' total width minus the grid's inner width.
  int AutoSizeColumns(int MaxRows);
  // The tab's font of points s: cells take max(s - 3, 10), titles
  // max(s - 2, 12), and rows twice the height of their font.
  void applyFont(const QFont &font);

  // The context menu's commands; each does nothing without a result.
  void C1Click();  // "Copy to Clipboard"
  void E1Click();  // "Export As CSV"
  void E2Click();  // "Export As Excel Workbook"

  QMenu *PopupGrid = nullptr;
  QAction *C1 = nullptr;
  QAction *E1 = nullptr;
  QAction *E2 = nullptr;
  // What the last export said in the status line.
  QString LastExportMessage;
  // Results of more rows show a progress window with Stop while they are exported.
  static constexpr qint64 ProgressFromRows = 20000;

 protected:
  void keyPressEvent(QKeyEvent *event) override;

 private:
  bool hasResult() const;
  using TWriter = bool (*)(const TResultSet &, const QString &, QString &, TExportReport *, const TExportProgress &);
  void exportTo(const QString &caption, const QString &filter, const QString &suffix, TWriter write);
  void showStatus(const QString &message);
  TResultModel *model_;
  QString ExportName;
};
