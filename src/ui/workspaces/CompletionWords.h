#pragma once
// Completion for a query editor: the styler's words, the names of the open
// project's tables, views and columns, read from the model when the list
// opens so that a reload is seen at once, and the words the tab adds for the
// caret's place (an algebra tab: its variables and the attributes at hand).
// Typing "(" after an operation shows its parameters as a call tip.

#include <Qsci/qsciabstractapis.h>

#include <QStringList>
#include <functional>

class TCompletionWords : public QsciAbstractAPIs {
  Q_OBJECT
 public:
  TCompletionWords(QsciLexer *lexer, QStringList words);

  // Every word the list may offer, without duplicates (ASCII case folded), sorted.
  QStringList allWords() const;

  void updateAutoCompletionList(const QStringList &context, QStringList &list) override;
  QStringList callTips(const QStringList &context, int commas, QsciScintilla::CallTipsStyle style,
                       QList<int> &shifts) override;

  // The tab's words for the caret's place, asked each time the list opens.
  std::function<QStringList()> ContextWords;
  // Whether "(" after an operation's name shows its parameters (algebra tabs).
  bool OperationTips = false;

 private:
  QStringList Words;
};

// The open project's table, view and column names.
QStringList projectNames();
