#pragma once
// The algebraic query tab: the algebra styler and code blocks, the typing
// corrections, the assignment button and the "Algebraic Tree" page.

#include "QueryPage.h"

#include <functional>
#include <memory>

class QTimer;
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

  // Checking as the user types: a pause of TypingPauseMs after the last edit
  // runs the workspace's check on the text and marks the lines at fault, their
  // messages as tooltips; the pages stay as they are.
  static constexpr int TypingPauseMs = 500;
  QTimer *TypingCheck = nullptr;
  QList<TMessage> TypingMessages;
  void checkAsYouType();

 protected:
  void render(const TRunOutcome &outcome) override;
  // The find dialog starts at the caret.
  bool findFromCursor() const override { return true; }
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void showStep(const std::function<TStepRows()> &step);
  void onDetailCursorMoved();
  void onTextEdited();
  std::unique_ptr<TStepRows> ShownStep;
  bool FillingDetails = false;
};
