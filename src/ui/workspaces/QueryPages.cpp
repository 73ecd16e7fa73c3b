#include "QueryPages.h"

#include "workspace/AlgebraWorkspace.h"
#include "workspace/SqlWorkspace.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <memory>

namespace {

// A plain editor over the workspace until the real query tab lands.
class TPlainQueryPage : public TQueryPage {
 public:
  TPlainQueryPage(std::unique_ptr<TFQuery> ws, QWidget *parent)
      : TQueryPage(parent), ws_(std::move(ws)), editor_(new QPlainTextEdit(this)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(editor_);
  }
  TFQuery &workspace() override { return *ws_; }
  void setEditorText(const QString &text) override {
    editor_->setPlainText(text);
    ws_->setText(text);
  }
  QStringList editorLines() const override { return editor_->toPlainText().split(QLatin1Char('\n')); }
  void focusEditor() override { editor_->setFocus(); }
  void applyFont(const QFont &font) override { editor_->setFont(font); }
  bool Compiler() override {
    ws_->setText(editor_->toPlainText());
    return ws_->Compiler();
  }
  void Executer() override {
    ws_->setText(editor_->toPlainText());
    ws_->Executer();
  }
  void Save() override {
    ws_->setText(editor_->toPlainText());
    ws_->Save();
  }
  void getOperation(const QString &Op) override {
    ws_->getOperation(Op);
    editor_->setPlainText(ws_->text());
  }
  void fullScreenLeft() override {}

 private:
  std::unique_ptr<TFQuery> ws_;
  QPlainTextEdit *editor_;
};

}  // namespace

TQueryPage *createQueryPage(const QString &kind, TWorkbench *, QWidget *parent) {
  std::unique_ptr<TFQuery> ws;
  if (kind == QLatin1String("SQL"))
    ws = std::make_unique<TFQuerySQL>();
  else
    ws = std::make_unique<TFQueryAlgebra>();
  return new TPlainQueryPage(std::move(ws), parent);
}
