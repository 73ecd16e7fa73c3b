#include "SqlStatements.h"

#include "project/Sqlite.h"

int skipBlanksAndComments(const QString &text, int from) {
  int i = from;
  const int n = int(text.size());
  while (i < n) {
    const QChar c = text.at(i);
    if (c.isSpace()) {
      ++i;
    } else if (c == QLatin1Char('-') && i + 1 < n && text.at(i + 1) == QLatin1Char('-')) {
      while (i < n && text.at(i) != QLatin1Char('\n')) ++i;
    } else if (c == QLatin1Char('/') && i + 1 < n && text.at(i + 1) == QLatin1Char('*')) {
      const int close = int(text.indexOf(QLatin1String("*/"), i + 2));
      i = close < 0 ? n : close + 2;
    } else {
      break;
    }
  }
  return i;
}

QList<TSqlStatement> splitSqlStatements(const QString &text) {
  QList<TSqlStatement> out;
  int begin = 0;
  const int n = int(text.size());
  auto add = [&](int end) {
    const int token = skipBlanksAndComments(text, begin);
    // A lone ";" ends an empty statement, which is no statement.
    if (token < end && !(end - token == 1 && text.at(token) == QLatin1Char(';')))
      out << TSqlStatement{begin, token, end};
    begin = end;
  };
  for (int semicolon = int(text.indexOf(QLatin1Char(';'))); semicolon >= 0;
       semicolon = int(text.indexOf(QLatin1Char(';'), semicolon + 1))) {
    // Only the statement's own text is looked at, so a long script costs
    // about its length, not its length times its statements.
    if (isCompleteSql(text.mid(begin, semicolon + 1 - begin).toUtf8())) add(semicolon + 1);
  }
  if (begin < n) add(n);
  return out;
}

TTextPlace placeOf(const QString &text, int position) {
  TTextPlace p;
  const int upTo = qBound(0, position, int(text.size()));
  int lineStart = 0;
  for (int i = 0; i < upTo; ++i) {
    if (text.at(i) == QLatin1Char('\n')) {
      ++p.Row;
      lineStart = i + 1;
    }
  }
  p.Column = upTo - lineStart;
  return p;
}

int statementAt(const QList<TSqlStatement> &statements, const QString &text, int position) {
  if (statements.isEmpty()) return -1;
  for (int k = 0; k < statements.size(); ++k) {
    const TSqlStatement &s = statements.at(k);
    if (position >= s.End) continue;
    if (position >= s.Token) return k;
    // In the blanks before the statement: the caret right after the one
    // before it, on that one's last line, means that one.
    if (k > 0 && !text.mid(statements.at(k - 1).End, position - statements.at(k - 1).End).contains(QLatin1Char('\n')) &&
        position >= statements.at(k - 1).Begin)
      return k - 1;
    return k;
  }
  return int(statements.size()) - 1;
}
