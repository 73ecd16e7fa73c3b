#pragma once
// The algebraic query tab: the algebra styler and code blocks, the typing
// corrections, the assignment button and the "Algebraic Tree" page.

#include "QueryPage.h"

class TFQueryAlgebra;

class TAlgebraQueryPage : public TQueryPageBase {
  Q_OBJECT
 public:
  explicit TAlgebraQueryPage(QWidget *parent = nullptr);
  TFQueryAlgebra &algebra();
  void BAssignClick();
  QToolButton *BAssign = nullptr;
  QLabel *Image1 = nullptr;

 protected:
  void render(const TRunOutcome &outcome) override;
  // The find dialog starts at the caret.
  bool findFromCursor() const override { return true; }
};
