#include "AlgebraQueryPage.h"

#include "AlgebraTreeView.h"
#include "CompletionWords.h"
#include "QueryEditor.h"

#include "workspace/AlgebraCompletion.h"
#include "workspace/AlgebraWorkspace.h"
#include "workspace/CodeBlocks.h"

#include <QLabel>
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
    words->ContextWords = [this] {
      const TCaret at = QueryEditor->caret();
      return algebraCompletionWords(QueryEditor->editorLines(), at.Line, at.Column);
    };
  }
}

TFQueryAlgebra &TAlgebraQueryPage::algebra() { return static_cast<TFQueryAlgebra &>(*Ws); }

void TAlgebraQueryPage::BAssignClick() {
  if (isRunning()) return;
  syncToWorkspace();
  algebra().BAssignClick();
  renderEditor();
  focusEditor();
}

void TAlgebraQueryPage::render(const TRunOutcome &outcome) {
  TQueryPageBase::render(outcome);
  Plan->showTree(outcome.Tree, Ws->Title);
}
