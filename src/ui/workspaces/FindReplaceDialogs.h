#pragma once
// The find (Ctrl+F) and replace (Ctrl+H) dialogs of a query editor. Both
// search downwards from the caret and do not wrap; what is not found is
// reported through Alert with the editor's own texts.

#include <QDialog>

class QsciScintilla;
class QLineEdit;
class QCheckBox;

class TFindDialog : public QDialog {
  Q_OBJECT
 public:
  // `findNext` presets the "From cursor" option: the first search starts at
  // the caret instead of at the top of the text.
  TFindDialog(QsciScintilla *editor, bool findNext, QWidget *parent = nullptr);
  QLineEdit *findEdit() const { return FindEdit; }
  QCheckBox *fromCursor() const { return FromCursor; }
  // One step of "Find Next"; false (and the message) when nothing more is found.
  bool findNext();

 private:
  QsciScintilla *Editor;
  QLineEdit *FindEdit;
  QCheckBox *MatchCase, *WholeWord, *FromCursor;
  bool Searched = false;
};

class TReplaceDialog : public QDialog {
  Q_OBJECT
 public:
  TReplaceDialog(QsciScintilla *editor, QWidget *parent = nullptr);
  QLineEdit *findEdit() const { return FindEdit; }
  QLineEdit *replaceEdit() const { return ReplaceEdit; }
  bool findNext();
  // Replaces the found text under the selection, then finds the next one.
  bool replaceOne();
  // The number of replacements, made as one undoable step.
  int replaceAll();

 private:
  bool selectionMatches() const;
  QsciScintilla *Editor;
  QLineEdit *FindEdit, *ReplaceEdit;
  QCheckBox *MatchCase, *WholeWord;
};
