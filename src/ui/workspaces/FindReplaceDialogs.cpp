/*
 * Two dialogs that search a QScintilla editor and replace text in it. The editor carries the state
 * between searches: a match is selected there, and the next search goes on from that place. Find
 * can begin at the top, Replace works from the cursor, and Replace All covers the whole text; none
 * of them wraps round at the end.
 */
#include "FindReplaceDialogs.h"

#include "project/Dialogs.h"

#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QPushButton *addButton(QDialogButtonBox *box, const QString &text, QDialogButtonBox::ButtonRole role) {
  QPushButton *b = box->addButton(text, role);
  // Without auto-default, a focused button does not become the default, so Enter in the text
  // fields stays with Find Next.
  b->setAutoDefault(false);
  return b;
}

bool sameText(const QString &a, const QString &b, bool caseSensitive) {
  return a.compare(b, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

void stackDialog(QDialog *dialog, QFormLayout *form, QHBoxLayout *options, QDialogButtonBox *box) {
  auto *layout = new QVBoxLayout(dialog);
  layout->addLayout(form);
  layout->addLayout(options);
  layout->addWidget(box);
}

// A one-line selection is what the user wants to find.
void startWithSelection(QsciScintilla *editor, QLineEdit *findEdit) {
  if (editor->hasSelectedText() && !editor->selectedText().contains(QLatin1Char('\n')))
    findEdit->setText(editor->selectedText());
  // Selected in full, so that typing replaces it.
  findEdit->selectAll();
  findEdit->setFocus();
}
}  // namespace

TFindDialog::TFindDialog(QsciScintilla *editor, bool findNext, QWidget *parent)
    : QDialog(parent), Editor(editor), FindEdit(new QLineEdit(this)), MatchCase(new QCheckBox(QStringLiteral("Match case"), this)),
      WholeWord(new QCheckBox(QStringLiteral("Whole word"), this)), FromCursor(new QCheckBox(QStringLiteral("From cursor"), this)) {
  setWindowTitle(QStringLiteral("Find"));
  FromCursor->setChecked(findNext);
  auto *form = new QFormLayout;
  form->addRow(QStringLiteral("Text to find :"), FindEdit);
  auto *options = new QHBoxLayout;
  options->addWidget(MatchCase);
  options->addWidget(WholeWord);
  options->addWidget(FromCursor);
  auto *box = new QDialogButtonBox(this);
  QPushButton *next = addButton(box, QStringLiteral("Find Next"), QDialogButtonBox::ActionRole);
  next->setDefault(true);
  QPushButton *close = addButton(box, QStringLiteral("Close"), QDialogButtonBox::RejectRole);
  // The constructor's parameter findNext hides the method, hence this->.
  connect(next, &QPushButton::clicked, this, [this] { this->findNext(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  stackDialog(this, form, options, box);
  startWithSelection(Editor, FindEdit);
}

bool TFindDialog::findNext() {
  const QString what = FindEdit->text();
  if (what.isEmpty()) return false;
  // Only the first search can start at the top; if later ones did, Find Next would give the first
  // match again and again. A first search that finds nothing counts too.
  const bool fromTop = !Searched && !FromCursor->isChecked();
  Searched = true;
  const bool found = fromTop ? Editor->findFirst(what, false, MatchCase->isChecked(), WholeWord->isChecked(), false, true, 0, 0)
                             : Editor->findFirst(what, false, MatchCase->isChecked(), WholeWord->isChecked(), false, true);
  if (!found) Alert(QStringLiteral("Text ") + what + QStringLiteral(" not found"));
  return found;
}

TReplaceDialog::TReplaceDialog(QsciScintilla *editor, QWidget *parent)
    : QDialog(parent), Editor(editor), FindEdit(new QLineEdit(this)), ReplaceEdit(new QLineEdit(this)),
      MatchCase(new QCheckBox(QStringLiteral("Match case"), this)), WholeWord(new QCheckBox(QStringLiteral("Whole word"), this)) {
  setWindowTitle(QStringLiteral("Replace"));
  auto *form = new QFormLayout;
  form->addRow(QStringLiteral("Text to find :"), FindEdit);
  form->addRow(QStringLiteral("Replace with :"), ReplaceEdit);
  auto *options = new QHBoxLayout;
  options->addWidget(MatchCase);
  options->addWidget(WholeWord);
  options->addStretch();
  auto *box = new QDialogButtonBox(this);
  QPushButton *next = addButton(box, QStringLiteral("Find Next"), QDialogButtonBox::ActionRole);
  next->setDefault(true);
  QPushButton *one = addButton(box, QStringLiteral("Replace"), QDialogButtonBox::ActionRole);
  QPushButton *all = addButton(box, QStringLiteral("Replace All"), QDialogButtonBox::ActionRole);
  QPushButton *close = addButton(box, QStringLiteral("Close"), QDialogButtonBox::RejectRole);
  connect(next, &QPushButton::clicked, this, [this] { findNext(); });
  connect(one, &QPushButton::clicked, this, [this] { replaceOne(); });
  connect(all, &QPushButton::clicked, this, [this] { replaceAll(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  stackDialog(this, form, options, box);
  startWithSelection(Editor, FindEdit);
}

bool TReplaceDialog::findNext() {
  const QString what = FindEdit->text();
  if (what.isEmpty()) return false;
  const bool found = Editor->findFirst(what, false, MatchCase->isChecked(), WholeWord->isChecked(), false, true);
  if (!found) Alert(QStringLiteral("Text not found"));
  return found;
}

// Keeps replaceOne from overwriting a selection that is not the text to find; case counts only
// when Match case is checked.
bool TReplaceDialog::selectionMatches() const {
  return Editor->hasSelectedText() && sameText(Editor->selectedText(), FindEdit->text(), MatchCase->isChecked());
}

// Replaces the selected match, if there is one, and moves to the next. With "a a", the cursor at
// the start and nothing selected, the first click only selects an "a" and the second replaces it.
// The result is that of the search, so it is false once the last match is replaced.
bool TReplaceDialog::replaceOne() {
  if (FindEdit->text().isEmpty()) return false;
  if (selectionMatches()) Editor->replaceSelectedText(ReplaceEdit->text());
  return findNext();
}

int TReplaceDialog::replaceAll() {
  const QString what = FindEdit->text();
  if (what.isEmpty()) return 0;
  int count = 0;
  // Groups all replacements into one undo step; a return before endUndoAction would leave the
  // group open.
  Editor->beginUndoAction();
  // Wrapping must stay off: with "a" replaced by "aa", the search would come round to its own
  // output and never end.
  bool found = Editor->findFirst(what, false, MatchCase->isChecked(), WholeWord->isChecked(), false, true, 0, 0, false);
  while (found) {
    // This also moves the search past the new text, so findNext does not match inside it.
    Editor->replace(ReplaceEdit->text());
    ++count;
    found = Editor->findNext();
  }
  Editor->endUndoAction();
  if (count == 0) Alert(QStringLiteral("Text not found"));
  return count;
}
