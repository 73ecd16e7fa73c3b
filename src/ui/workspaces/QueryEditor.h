#pragma once
// The editor of a query tab (QueryEditor): QScintilla with the tab's styler,
// completion, error-line marks, the drop rules of the help panel and the
// typing corrections. The workspace layer sees it as lines and a caret.

#include "workspace/QueryWorkspace.h"

#include <Qsci/qsciscintilla.h>

class TQueryLexer;
class TCompletionWords;

class TQueryEditor : public QsciScintilla {
  Q_OBJECT
 public:
  explicit TQueryEditor(QWidget *parent = nullptr);

  // The styler and its word list for completion (the open project's names are added).
  void useStyler(TQueryLexer *lexer);
  TQueryLexer *styler() const { return Styler; }
  TCompletionWords *completion() const { return Completion; }
  // The corrections of applyAutoCorrection while typing.
  void setAutoCorrection(bool on) { AutoCorrect = on; }

  // Editor text as the workspace reads it: one entry per line.
  QStringList editorLines() const;
  TCaret caret() const;
  void setCaret(const TCaret &caret);
  // Makes the text `text` by replacing only what differs, as one undoable step.
  void replaceTextKeepingUndo(const QString &text);
  // Marks exactly `rows` (from 1) as error lines.
  void showErrorMarks(const QList<int> &rows);
  QList<int> errorMarks() const;
  // Underlines the culprit of a message (its Range on its Row); a message
  // without a row or range underlines nothing.
  void showCulprit(const TMessage &message);
  // The underlined culprit as row (from 1) and columns; Row 0 when none.
  TMessage culprit() const;
  // Every message of a run where the student looks: each ranged one
  // underlined (warnings in their own colour), each warning's row marked,
  // and each row's messages as the tooltip of that row.
  void showMessages(const QList<TMessage> &messages);
  // The tooltip of editor row `row` (from 1): its messages, one a line.
  QString messageTip(int row) const;
  // The one-line hint an empty editor shows.
  void setEmptyHint(const QString &hint);
  QString emptyHint() const;
  bool isEmptyHintShown() const;

  void setEditorFont(const QFont &font);

 Q_SIGNALS:
  void findRequested();
  void replaceRequested();

 protected:
  void keyPressEvent(QKeyEvent *event) override;
  void changeEvent(QEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dropEvent(QDropEvent *event) override;
  QMimeData *toMimeData(const QByteArray &text, bool rectangular) const override;

 private:
  void onCharAdded(int ch);
  void correctTyping();
  void insertAtCaret(const QString &text);
  // The name just before a dot typed at the caret, or an empty text.
  QString wordBeforeDot() const;
  void applyColours();
  TQueryLexer *Styler = nullptr;
  TCompletionWords *Completion = nullptr;
  bool AutoCorrect = false;
  void onDwellStart(int position, int x, int y);
  void updateEmptyHint();
  TMessage Culprit;
  QList<TMessage> Messages;
  class QLabel *EmptyHint = nullptr;
};
