#include "Condition.h"

#include "Tools.h"

#include <QList>

namespace {

const QString Nocase = QStringLiteral(" COLLATE NOCASE");

bool isWordChar(QChar c) {
  const ushort u = c.unicode();
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '$' ||
         u >= 0x80;
}

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// One element of a stretch of condition read at its own nesting level.
struct Token {
  enum Kind { Word, Group, Other } kind = Other;
  int from = 0, to = 0;  // [from, to) in the stretch; a group includes its parentheses
  QString word;           // lower case, for words
};

// The stretch's tokens at depth 0: words, parenthesised groups, and single
// characters or quoted spans as Other.
QList<Token> tokens(const QString &s) {
  QList<Token> out;
  for (int i = 0; i < s.size();) {
    Token t;
    t.from = i;
    const int quoted = skipQuoted(s, i);
    if (quoted != i) {
      i = quoted;
    } else if (s.at(i) == QLatin1Char('(')) {
      int depth = 0;
      int j = i;
      for (; j < s.size(); ++j) {
        const int q = skipQuoted(s, j);
        if (q != j) {
          j = q - 1;
          continue;
        }
        if (s.at(j) == QLatin1Char('(')) ++depth;
        else if (s.at(j) == QLatin1Char(')') && --depth == 0) break;
      }
      i = j < s.size() ? j + 1 : int(s.size());
      t.kind = Token::Group;
    } else if (isWordChar(s.at(i))) {
      while (i < s.size() && isWordChar(s.at(i))) ++i;
      t.kind = Token::Word;
      t.word = lowerAscii(s.mid(t.from, i - t.from));
    } else {
      ++i;
    }
    t.to = i;
    out << t;
  }
  return out;
}

bool isComparisonChar(const QString &s, const Token &t) {
  if (t.kind != Token::Other || t.to - t.from != 1) return false;
  const QChar c = s.at(t.from);
  if (c == QLatin1Char('=') || c == QLatin1Char('<') || c == QLatin1Char('>')) return true;
  return c == QLatin1Char('!') && t.to < s.size() && s.at(t.to) == QLatin1Char('=');
}

// Where a comparison of the piece wants its collation: after its left
// operand (IN, BETWEEN: `at` is the end of that operand), or at its end.
enum class Collation { None, AfterLeft, AtEnd };

QString rewrite(const QString &s, bool topLevel);

// One piece between connectives, its groups rewritten, with its collation.
QString rewritePiece(const QString &piece, bool topLevel, bool atRawEnd) {
  const QList<Token> ts = tokens(piece);
  QString out;
  int at = -1;  // in `out`, where a left operand ends
  Collation collation = Collation::None;
  bool onlyGroup = true;  // NOT words and one parenthesised group
  int groups = 0;
  for (int k = 0; k < ts.size(); ++k) {
    const Token &t = ts.at(k);
    const QString text = piece.mid(t.from, t.to - t.from);
    if (t.kind == Token::Group) {
      ++groups;
      out += QLatin1Char('(') + rewrite(text.mid(1, text.size() - (text.endsWith(QLatin1Char(')')) ? 2 : 1)), false);
      if (text.endsWith(QLatin1Char(')'))) out += QLatin1Char(')');
      continue;
    }
    const bool blank = t.kind == Token::Other && isBlank(piece.at(t.from));
    if (!blank && !(t.kind == Token::Word && t.word == QLatin1String("not"))) onlyGroup = false;
    if (collation != Collation::AfterLeft && t.kind == Token::Word &&
        (t.word == QLatin1String("in") || t.word == QLatin1String("between"))) {
      // The left operand ends before this word, or before a NOT just before it.
      int end = int(out.size());
      while (end > 0 && isBlank(out.at(end - 1))) --end;
      if (end >= 3 && lowerAscii(out.mid(end - 3, 3)) == QLatin1String("not") &&
          (end == 3 || !isWordChar(out.at(end - 4)))) {
        end -= 3;
        while (end > 0 && isBlank(out.at(end - 1))) --end;
      }
      collation = Collation::AfterLeft;
      at = end;
    } else if (collation == Collation::None && isComparisonChar(piece, t)) {
      collation = Collation::AtEnd;
    }
    out += text;
  }
  if (collation == Collation::AfterLeft) {
    if (at > 0) out.insert(at, Nocase);
    return out;
  }
  // A piece without a comparison of its own gets the suffix only at the top
  // level, where the condition has always ended with it; a group alone
  // (after NOT) carries its own.
  if (collation == Collation::None && (!topLevel || (onlyGroup && groups == 1))) return out;
  if (atRawEnd) return out + Nocase;
  int end = int(out.size());
  while (end > 0 && isBlank(out.at(end - 1))) --end;
  if (end == 0) return out;
  out.insert(end, Nocase);
  return out;
}

// A stretch of condition: pieces between "&&", "||", AND, OR (and commas,
// inside a group), each rewritten.
QString rewrite(const QString &s, bool topLevel) {
  const QList<Token> ts = tokens(s);
  QString out;
  int pieceFrom = 0;
  bool betweenOpen = false;
  for (int k = 0; k <= ts.size(); ++k) {
    QString separator;  // as it goes into the SQL
    int skip = 0;       // tokens the separator takes
    bool rawEnd = true;
    if (k == ts.size()) {
      rawEnd = true;
    } else {
      const Token &t = ts.at(k);
      const QChar c = s.at(t.from);
      const bool pair = t.kind == Token::Other && k + 1 < ts.size() && ts.at(k + 1).kind == Token::Other &&
                        s.at(ts.at(k + 1).from) == c && (c == QLatin1Char('&') || c == QLatin1Char('|'));
      if (pair) {
        separator = c == QLatin1Char('&') ? QStringLiteral(" AND ") : QStringLiteral(" OR ");
        skip = 2;
      } else if (t.kind == Token::Word && t.word == QLatin1String("between")) {
        betweenOpen = true;
        continue;
      } else if (t.kind == Token::Word && t.word == QLatin1String("and") && betweenOpen) {
        betweenOpen = false;
        continue;
      } else if (t.kind == Token::Word && (t.word == QLatin1String("and") || t.word == QLatin1String("or"))) {
        separator = s.mid(t.from, t.to - t.from);
        skip = 1;
        rawEnd = false;
      } else if (!topLevel && t.kind == Token::Other && c == QLatin1Char(',')) {
        separator = QStringLiteral(",");
        skip = 1;
        rawEnd = false;
      } else {
        continue;
      }
    }
    const int pieceTo = k == ts.size() ? int(s.size()) : ts.at(k).from;
    out += rewritePiece(s.mid(pieceFrom, pieceTo - pieceFrom), topLevel, rawEnd);
    if (k == ts.size()) break;
    // The line's cleaning drops the blank between ")" and a word: the suffix
    // must not run into it.
    if (!separator.isEmpty() && isWordChar(separator.at(0)) && !out.isEmpty() && isWordChar(out.back()))
      out += QLatin1Char(' ');
    out += separator;
    pieceFrom = ts.at(k + skip - 1).to;
    k += skip - 1;
    betweenOpen = false;
  }
  return out;
}

}  // namespace

QString nocaseCondition(const QString &condition) { return rewrite(condition, true); }
