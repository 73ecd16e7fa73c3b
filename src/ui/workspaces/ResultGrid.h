#pragma once
// The "Data" page of a query tab: a read-only grid over the workspace's
// result set, with its context menu (copy, CSV, workbook).

#include <QFont>
#include <QTableView>

class TResultSet;

class TResultGrid : public QTableView {
  Q_OBJECT
 public:
  explicit TResultGrid(QWidget *parent = nullptr);
  // Shows `rs` (nullptr: an empty grid). The grid reads the set in place; the
  // caller keeps it alive until the next showResult.
  void showResult(const TResultSet *rs);
  void AutoSizeColumns(int MaxWidth);
  void applyFont(const QFont &font);
};
