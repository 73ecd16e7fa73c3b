/*
 * Cleans, cuts and compares the text of query lines; the functions share no changing state. A raw
 * line goes through cleanQueryLine, which first lets Trim cut the comment and collapse spaces,
 * then drops the blanks that carry no meaning. skipQuoted is the common step for quoted text:
 * cleanQueryLine and indexOutsideQuotes jump over whole spans with it, and splitRelation relies on
 * it through the latter. getSubString and SplitString do not look at quotes, so a separator inside
 * a constant cuts there too.
 */
#include "Tools.h"

namespace {
const QChar Space = QLatin1Char(' ');
const QChar Quote = QLatin1Char('\'');

bool isAsciiUpper(QChar c) { return c.unicode() >= 'A' && c.unicode() <= 'Z'; }
QChar foldAscii(QChar c) { return isAsciiUpper(c) ? QChar(c.unicode() + ('a' - 'A')) : c; }
}  // namespace

bool isVide(const QString &Expression) { return Expression.isEmpty(); }

bool isComment(const QString &Expression) { return Expression.startsWith(QLatin1String("//")); }

// Quotes give no protection on purpose: a "//" inside a constant starts a
// comment too, and stored queries rely on lines being cut that way.
QString RemoveLineComments(const QString &Line) {
  if (Line.isEmpty() || isComment(Line)) return QString();
  const int at = Line.indexOf(QLatin1String("//"));
  return at >= 0 ? Line.left(at) : Line;
}

QString Trim(const QString &S) {
  const QString line = RemoveLineComments(S);
  if (line.isEmpty()) return line;
  QString out;
  out.reserve(line.size());
  bool inQuotes = false;
  for (int i = 0; i < line.size(); ++i) {
    const QChar c = line.at(i);
    // Only the single quote switches this state; a doubled one switches it twice and so leaves it
    // unchanged.
    if (c == Quote) {
      inQuotes = !inQuotes;
      out.append(c);
    } else if (c == Space) {
      // The first character counts as its own predecessor, so a leading space
      // is dropped here already.
      const QChar before = i == 0 ? c : line.at(i - 1);
      if (before != Space || inQuotes) out.append(c);
    } else {
      out.append(c);
    }
  }
  return trimSpaces(out);
}

// Counts pieces, not separators: "a,b" gives 2 and an empty text 0. A separator that is not
// exactly one character is not counted, so any non-empty text is then one piece.
int getSubStringCount(const QString &S, const QString &Separateur) {
  int count = 0;
  if (Separateur.size() == 1) count = int(S.count(Separateur.at(0)));
  return S.isEmpty() ? count : count + 1;
}

// Pieces are numbered from 1; an index outside the count gives an empty string. For "a,b,c" and 2,
// the first round takes "a" and leaves "b,c", the second takes "b".
QString getSubString(const QString &S, int index, const QString &Separator) {
  if (index <= 0 || getSubStringCount(S, Separator) < index) return QString();
  QString rest = S, piece;
  for (int i = 0; i < index; ++i) {
    // An empty separator would be found at 0 forever without shortening the rest, so it is treated
    // as absent and the whole text is the piece.
    const int at = Separator.isEmpty() ? -1 : int(rest.indexOf(Separator));
    if (at >= 0) {
      piece = rest.left(at);
      rest = rest.mid(at + Separator.size());
    } else {
      piece = rest;
    }
  }
  return piece;
}

// The parenthesis flag is one on/off state, not a depth: the language has
// always split nested calls this way and stored queries depend on it.
TStringParts SplitString(const QString &S, const QString &Separator) {
  // The added separator closes the last piece, which the loop would otherwise never append.
  const QString text = S + Separator;
  const bool single = Separator.size() == 1;
  TStringParts parts;
  QString piece;
  bool inParentheses = false;
  for (const QChar c : text) {
    // "A,f(b,c),d" gives "A", "f(b,c)" and "d", but "f(g(a),b)" is cut after "g(a)", because the
    // first ")" already clears the flag.
    if (single && c == Separator.at(0) && !inParentheses) {
      parts.append(piece);
      piece.clear();
      continue;
    }
    piece.append(c);
    if (c == QLatin1Char('(')) inParentheses = true;
    else if (c == QLatin1Char(')')) inParentheses = false;
  }
  return parts;
}

QString DeleteSpecChar(const QString &avalue) {
  static const QString kept = QStringLiteral(" '(),-/0123456789;_");
  QString out;
  out.reserve(avalue.size());
  for (const QChar c : avalue) {
    const ushort u = c.unicode();
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || kept.contains(c)) out.append(c);
  }
  return out;
}

QString lowerAscii(const QString &s) {
  QString out = s;
  for (QChar &c : out) c = foldAscii(c);
  return out;
}

bool sameTextAscii(const QString &a, const QString &b) {
  // Equal sizes also keep b.at(i) in range below.
  if (a.size() != b.size()) return false;
  for (int i = 0; i < a.size(); ++i)
    if (foldAscii(a.at(i)) != foldAscii(b.at(i))) return false;
  return true;
}

QString quoteIdentifier(const QString &name) {
  QString quoted = name;
  quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString trimSpaces(const QString &s) {
  int from = 0, to = s.size();
  while (from < to && s.at(from) == Space) ++from;
  while (to > from && s.at(to - 1) == Space) --to;
  return s.mid(from, to - from);
}

namespace {
bool isBlank(QChar c) { return c == Space || c == QLatin1Char('\t'); }
// Blanks next to these carry no meaning; an alias colon is one of them, so
// «Member :M» reads as «Member:M».
bool isSeparator(QChar c) {
  return c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char(',') || c == QLatin1Char(':');
}
}  // namespace

// "V <- Join( R , S )" becomes "V<-Join(R,S)", while the blanks in "A = 1" stay, as "=" is no
// separator.
QString cleanQueryLine(const QString &line) {
  const QString t = Trim(line);
  QString out;
  out.reserve(t.size());
  for (int i = 0; i < t.size(); ++i) {
    const QChar c = t.at(i);
    const int quoted = skipQuoted(t, i);
    if (quoted != i) {
      out += QStringView(t).mid(i, quoted - i);
      // The loop's own increment then lands just after the span.
      i = quoted - 1;
      continue;
    }
    if (!isBlank(c)) {
      out.append(c);
      continue;
    }
    int next = i;
    while (next < t.size() && isBlank(t.at(next))) ++next;
    // The left neighbour is read from the output, where dropped blanks no longer stand between it
    // and this run.
    const bool afterSeparator =
        !out.isEmpty() && (isSeparator(out.back()) || out.endsWith(QLatin1String("<-")));
    const bool beforeSeparator =
        next < t.size() && (isSeparator(t.at(next)) || QStringView(t).mid(next).startsWith(QLatin1String("<-")));
    if (!out.isEmpty() && next < t.size() && !afterSeparator && !beforeSeparator)
      out.append(QStringView(t).mid(i, next - i));
    i = next - 1;
  }
  return out;
}

int skipQuoted(const QString &s, int i) {
  if (i < 0 || i >= s.size()) return i;
  const QChar open = s.at(i);
  QChar close;
  if (open == Quote || open == QLatin1Char('"') || open == QLatin1Char('`')) close = open;
  else if (open == QLatin1Char('[')) close = QLatin1Char(']');
  else return i;
  const int end = s.indexOf(close, i + 1);
  return end < 0 ? int(s.size()) : end + 1;
}

// The match is tested before the depth changes, so a search for "(" finds the outermost one and a
// search for ")" only one left unmatched. In "f(a,b),c" the first comma found is at 6, not 3.
int indexOutsideQuotes(const QString &s, QChar c, int from) {
  int depth = 0;
  for (int i = qMax(from, 0); i < s.size(); ++i) {
    const int after = skipQuoted(s, i);
    if (after != i) {
      i = after - 1;
      continue;
    }
    const QChar x = s.at(i);
    if (x == c && depth == 0) return i;
    if (x == QLatin1Char('(')) ++depth;
    else if (x == QLatin1Char(')')) --depth;
  }
  return -1;
}

QString unquoteName(const QString &name) {
  const QString t = trimSpaces(name);
  // A lone quote character must not count as both the opening and the closing one.
  if (t.size() < 2) return t;
  const QChar open = t.front(), close = t.back();
  if ((open == QLatin1Char('"') || open == QLatin1Char('`')) && close == open) {
    QString inner = t.mid(1, t.size() - 2);
    return inner.replace(QString(2, open), QString(open));
  }
  // Brackets have no doubling rule here, so the inner text is taken as it stands.
  if (open == QLatin1Char('[') && close == QLatin1Char(']')) return t.mid(1, t.size() - 2);
  return t;
}

void splitRelation(const QString &text, QString &table, QString &alias) {
  const int colon = indexOutsideQuotes(text, QLatin1Char(':'));
  table = unquoteName(colon < 0 ? text : text.left(colon));
  alias = colon < 0 ? QString() : unquoteName(text.mid(colon + 1));
}
