#pragma once
// The algebraic query tab: the algebra styler and code blocks, the typing
// corrections, the assignment button and the "Algebraic Tree" page.

#include "QueryPage.h"

#include <functional>
#include <memory>

class TFQueryAlgebra;
struct TStepRows;

class TAlgebraQueryPage : public TQueryPageBase {
  Q_OBJECT
 public:
  explicit TAlgebraQueryPage(QWidget *parent = nullptr);
  ~TAlgebraQueryPage() override;
  TFQueryAlgebra &algebra();
  void BAssignClick();
  QToolButton *BAssign = nullptr;
  QLabel *Image1 = nullptr;

  // Every step's rows: a node of the tree (by its path) or a line of the
  // details shown in the grid under its caption; BWholeResult or Escape
  // brings the whole query's result back.
  void showNodeRows(const QList<int> &path);
  void showDetailRows(int index);
  void showWholeResult();
  bool showsStep() const { return ShownStep != nullptr; }
  QToolButton *BWholeResult = nullptr;

 protected:
  void render(const TRunOutcome &outcome) override;
  // The find dialog starts at the caret.
  bool findFromCursor() const override { return true; }
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void showStep(const std::function<TStepRows()> &step);
  void onDetailCursorMoved();
  std::unique_ptr<TStepRows> ShownStep;
  bool FillingDetails = false;
};
