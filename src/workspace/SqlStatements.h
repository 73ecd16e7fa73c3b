#pragma once
// The statements of an SQL text as places in the editor: where each begins,
// where its first word stands and where it ends, in characters of the text.
// SQLite decides where a statement ends (a ";" outside quotes, comments and
// trigger bodies), so a statement that does not prepare still has an end and
// the ones after it can be checked too.

#include <QList>
#include <QString>

struct TSqlStatement {
  int Begin = 0;  // just after the statement before it
  int Token = 0;  // its first character that is no blank and no comment
  int End = 0;    // just after its ";", or the end of the text
  QString text(const QString &all) const { return all.mid(Begin, End - Begin); }
};

// Every statement that holds more than blanks and comments, in order.
QList<TSqlStatement> splitSqlStatements(const QString &text);

// The position of the first character of `text` from `from` on that is no
// blank and no part of a "--" or "/* */" comment; text.size() when none.
int skipBlanksAndComments(const QString &text, int from);

// Row (from 1) and column (from 0) of a character of `text`.
struct TTextPlace {
  int Row = 1;
  int Column = 0;
};
TTextPlace placeOf(const QString &text, int position);

// The statement a caret at `position` stands in: the one whose text holds it,
// the one it ends on the caret's line when the caret stands after its ";",
// else the next one; the last one after the end of the text. -1 when none.
int statementAt(const QList<TSqlStatement> &statements, const QString &text, int position);
