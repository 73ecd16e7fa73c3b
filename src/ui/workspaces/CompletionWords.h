#pragma once
// Completion for a query editor: the styler's words and the names of the open
// project's tables, views and columns, read from the model when the list
// opens so that a reload is seen at once.

#include <Qsci/qsciabstractapis.h>

#include <QStringList>

class TCompletionWords : public QsciAbstractAPIs {
  Q_OBJECT
 public:
  TCompletionWords(QsciLexer *lexer, QStringList words);

  // Every word the list may offer, without duplicates (ASCII case folded), sorted.
  QStringList allWords() const;

  void updateAutoCompletionList(const QStringList &context, QStringList &list) override;
  QStringList callTips(const QStringList &context, int commas, QsciScintilla::CallTipsStyle style,
                       QList<int> &shifts) override;

 private:
  QStringList Words;
};

// The open project's table, view and column names.
QStringList projectNames();
