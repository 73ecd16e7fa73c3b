/*
 * Describes the two query languages as settings records and turns text into style numbers with one
 * scanner for both. styleLine scans a single line and needs no editor; TQueryLexer::styleText
 * feeds it the lines of the document and passes the resulting runs to Scintilla. Only the number
 * of the open block comment goes from one line to the next, stored as Scintilla's line state.
 * Fonts are sized in pixels here, and scintillaFont gives them the point size Scintilla takes.
 */
#include "QueryLexer.h"

#include "core/Operators.h"

#include <Qsci/qsciscintilla.h>

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>

// The keyword file lives in this library's resources; a static library's
// resources are registered only when someone asks for them.
static void initWorkspaceResources() {
  // A static initialiser runs once, however often the function is called. Q_INIT_RESOURCE must not
  // be used inside a namespace, so the function stands outside the unnamed ones.
  static const bool done = [] {
    Q_INIT_RESOURCE(workspaces);
    return true;
  }();
  (void)done;
}

QStringList sqlKeywordList() {
  initWorkspaceResources();
  QFile f(QStringLiteral(":/zelqa/workspaces/sql_keywords.txt"));
  // Without the file the list is empty, and SQL text is styled with no keywords.
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList words;
  for (const QByteArray &line : f.readAll().split('\n')) {
    // Trimming also drops the carriage return of a file with "\r\n" breaks; blank lines are
    // skipped.
    const QByteArray w = line.trimmed();
    if (!w.isEmpty()) words << QString::fromLatin1(w);
  }
  return words;
}

namespace {
// styleLine looks words up as upper-cased UTF-8 bytes, and only ASCII letters change case there,
// so a keyword has to be plain ASCII to match.
QSet<QByteArray> upperSet(const QStringList &words) {
  QSet<QByteArray> set;
  for (const QString &w : words) set.insert(w.toLatin1().toUpper());
  return set;
}
}  // namespace

TStylerSettings raqStylerSettings() {
  TStylerSettings s;
  s.Name = QStringLiteral("RAQ");
  s.Filter = QStringLiteral("RAQ Files (*.raq)|*.raq");
  s.DefaultExtension = QStringLiteral(".raq");
  s.LineComments = {QByteArrayLiteral("//")};
  s.BlockComments = {{QByteArrayLiteral("{"), QByteArrayLiteral("}")}};
  s.Quote = '\'';
  // Braces are absent because they are comment markers; a "}" outside a comment keeps the default
  // style.
  s.Symbols = QByteArrayLiteral(",()=-*/+<>|&#:\r\n");
  // Beside the operations: the aggregate functions and two words of the
  // language's teaching material.
  const QStringList functions = {"avg", "count", "delta", "max", "min", "sum"};
  // Both lists start from the functions and then part: "references" is coloured but not offered,
  // and an operator that is no language operation is offered but not coloured.
  QStringList keywords = functions, completion = functions;
  keywords << QStringLiteral("references");
  for (const TOperator &o : operatorTable()) {
    if (o.isLanguageOperation()) keywords << o.Keyword;
    completion << o.Keyword;
  }
  s.Keywords = upperSet(keywords);
  completion.sort();
  s.CompletionWords = completion;
  return s;
}

TStylerSettings sqlStylerSettings() {
  TStylerSettings s;
  s.Name = QStringLiteral("SQL");
  s.Filter = QStringLiteral("SQL Files (*.sql)|*.sql");
  s.DefaultExtension = QStringLiteral(".sql");
  s.LineComments = {QByteArrayLiteral("--")};
  s.BlockComments = {{QByteArrayLiteral("/*"), QByteArrayLiteral("*/")}};
  s.Quote = '"';
  // Characters of the comment markers are listed too. styleLine looks for markers first, so "--"
  // opens a comment while a single "-" is a symbol.
  s.Symbols = QByteArrayLiteral(" ,;:.(){}[]=-*/^%<>#\r\n");
  s.Keywords = upperSet(sqlKeywordList());
  s.CompletionWords = {"SELECT", "WHERE"};
  return s;
}

namespace {
// Bytes from 0x80 up belong to non-ASCII UTF-8 characters, so an accented letter does not break a
// name in two.
bool isWordByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
// The length is checked before the comparison, so a marker cut off by the end of the line is not
// read past it.
bool startsWithAt(const char *text, int length, int at, const QByteArray &marker) {
  return !marker.isEmpty() && at + marker.size() <= length && memcmp(text + at, marker.constData(), size_t(marker.size())) == 0;
}
bool isLineBreak(char c) { return c == '\r' || c == '\n'; }
}  // namespace

// `styles` needs room for `length` entries, and `state` must lie between 0 and the number of block
// comment kinds. With "{" and "}", the line "a {b" ends in state 1; the next line "c} d" styles
// "c}" as comment and ends in state 0.
void styleLine(const TStylerSettings &s, const char *text, int length, int &state, unsigned char *styles) {
  int i = 0;
  // Styles from i up to `to` and leaves i there; the scan advances only through this, so each
  // branch has to fill at least one byte.
  auto fill = [&](int to, int style) {
    for (; i < to; ++i) styles[i] = static_cast<unsigned char>(style);
  };
  // Closes the open block comment, or reaches the end of the line inside it.
  auto inBlock = [&] {
    const QByteArray &close = s.BlockComments.at(state - 1).second;
    int j = i;
    while (j < length && !startsWithAt(text, length, j, close)) ++j;
    if (j < length) {
      fill(j + int(close.size()), StyleBlockComment);
      state = 0;
    } else {
      fill(length, StyleBlockComment);
    }
  };
  // A comment left open by the line before is finished first; the loop below then starts in plain
  // text or at the end of the line.
  if (state > 0) inBlock();
  while (i < length) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    bool matched = false;
    for (int k = 0; k < s.BlockComments.size() && !matched; ++k) {
      if (!startsWithAt(text, length, i, s.BlockComments.at(k).first)) continue;
      matched = true;
      const int open = int(s.BlockComments.at(k).first.size());
      fill(i + open, StyleBlockComment);
      state = k + 1;
      inBlock();
    }
    if (matched) continue;
    for (const QByteArray &marker : s.LineComments) {
      if (!startsWithAt(text, length, i, marker)) continue;
      // Stops before the line break, whose bytes then go through the loop like other characters.
      int end = i;
      while (end < length && !isLineBreak(text[end])) ++end;
      fill(end, StyleLineComment);
      matched = true;
      break;
    }
    if (matched) continue;
    if (c == static_cast<unsigned char>(s.Quote)) {
      // A doubled quote stands for the quote itself; an unclosed text ends with its line.
      int j = i + 1;
      while (j < length && !isLineBreak(text[j])) {
        if (text[j] == s.Quote) {
          // For 'it''s' the pair at 3 and 4 is skipped, the quote at 6 closes, and 7 bytes are
          // styled.
          if (j + 1 < length && text[j + 1] == s.Quote) {
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        ++j;
      }
      fill(j, StyleString);
      continue;
    }
    if (isDigit(c) && (i == 0 || !isWordByte(static_cast<unsigned char>(text[i - 1])))) {
      int j = i;
      while (j < length && isDigit(static_cast<unsigned char>(text[j]))) ++j;
      // A point belongs to the number only when a digit follows: "12.5" is one number, while "12."
      // is the number "12" and a separate point.
      if (j + 1 < length && text[j] == '.' && isDigit(static_cast<unsigned char>(text[j + 1]))) {
        ++j;
        while (j < length && isDigit(static_cast<unsigned char>(text[j]))) ++j;
      }
      // "2nd" is a name, not a number followed by letters.
      if (j < length && isWordByte(static_cast<unsigned char>(text[j]))) {
        while (j < length && isWordByte(static_cast<unsigned char>(text[j]))) ++j;
        fill(j, StyleDefault);
      } else {
        fill(j, StyleNumber);
      }
      continue;
    }
    if (isWordByte(c)) {
      int j = i;
      while (j < length && isWordByte(static_cast<unsigned char>(text[j]))) ++j;
      // Upper-cased for the lookup only, so "Select" finds "SELECT".
      const QByteArray word = QByteArray(text + i, j - i).toUpper();
      fill(j, s.Keywords.contains(word) ? StyleKeyword : StyleDefault);
      continue;
    }
    // Non-ASCII bytes were taken as word bytes above, so one byte here is one whole character.
    fill(i + 1, s.Symbols.contains(char(c)) ? StyleSymbol : StyleDefault);
  }
}

QColor styleColor(int style) {
  switch (style) {
    case StyleLineComment:
    case StyleBlockComment: return QColor(0, 0, 128);  // navy
    case StyleNumber: return QColor(255, 0, 255);      // fuchsia
    case StyleKeyword: return QColor(0, 128, 0);       // green
    case StyleString: return QColor(0, 0, 255);        // blue
    case StyleSymbol: return QColor(0, 128, 128);      // teal
    default: return Qt::black;
  }
}

// The result has the size of `base`, in pixels if that was, so it still goes through scintillaFont
// before it is given to Scintilla.
QFont styleFont(int style, const QFont &base) {
  QFont f = base;
  switch (style) {
    case StyleLineComment:
    case StyleBlockComment: f.setItalic(true); break;
    case StyleNumber: f.setBold(true); break;
    case StyleKeyword:
      // One size per editor: a keyword smaller than the names beside it reads
      // as a different line height and a ragged text.
      f.setBold(true);
      break;
    default: break;
  }
  return f;
}

// LanguageName reads the member Settings, not the parameter, which has been moved from by then.
// This relies on Settings being declared before LanguageName.
TQueryLexer::TQueryLexer(TStylerSettings settings, QObject *parent)
    : QsciLexerCustom(parent), Settings(std::move(settings)), LanguageName(Settings.Name.toLatin1()),
      BaseFont(editorFont()) {
  setDefaultFont(BaseFont);
  setDefaultPaper(Qt::white);
  setDefaultColor(Qt::black);
  setBaseFont(BaseFont);
}

// QScintilla takes an empty description as a style that does not exist, so a new style needs a
// case here.
QString TQueryLexer::description(int style) const {
  switch (style) {
    case StyleDefault: return QStringLiteral("Default");
    case StyleLineComment: return QStringLiteral("Comment");
    case StyleBlockComment: return QStringLiteral("Block comment");
    case StyleNumber: return QStringLiteral("Number");
    case StyleKeyword: return QStringLiteral("Keyword");
    case StyleString: return QStringLiteral("Quoted text");
    case StyleSymbol: return QStringLiteral("Symbol");
    default: return QString();
  }
}

void TQueryLexer::setBaseFont(const QFont &font) {
  // Stored as given, in pixels; defaultFont derives its answer from it, and only the fonts set
  // below are converted.
  BaseFont = font;
  setDefaultFont(scintillaFont(font));
  for (int style = 0; style < StyleCount; ++style) {
    setFont(scintillaFont(styleFont(style, font)), style);
    setColor(styleColor(style), style);
    setPaper(Qt::white, style);
  }
}

void TQueryLexer::styleText(int start, int end) {
  QsciScintilla *ed = editor();
  if (!ed) return;
  const int lines = int(ed->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT));
  const int docLength = int(ed->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
  int line = int(ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, start));
  // styleLine needs whole lines, so styling begins at the start of the line that contains `start`.
  int pos = int(ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line));
  int state = line > 0 ? int(ed->SendScintilla(QsciScintillaBase::SCI_GETLINESTATE, line - 1)) : 0;
  // styleLine uses the state as an index into BlockComments, so a value that does not fit these
  // settings counts as no open comment.
  if (state < 0 || state > Settings.BlockComments.size()) state = 0;
  startStyling(pos);
  // A line whose end state changed restyles the lines after it, as far as the
  // change reaches: opening "{" on line 1 turns the rest of the text into comment.
  for (; line < lines; ++line) {
    // The last line has no successor and ends with the document.
    const int next = line + 1 < lines ? int(ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line + 1)) : docLength;
    const int length = next - pos;
    if (length > 0) {
      // The pointer goes straight into Scintilla's text and is used up by styleLine before the
      // next message is sent.
      const char *text = reinterpret_cast<const char *>(
          ed->SendScintilla(QsciScintillaBase::SCI_GETRANGEPOINTER, pos, long(length)));
      Buffer.resize(size_t(length));
      styleLine(Settings, text, length, state, Buffer.data());
      int runStart = 0;
      // Equal neighbours are sent as one run: styles 4 4 0 1 become runs of 2, 1 and 1. k goes one
      // past the last entry to send the final run, and the length test comes first so that the
      // entry there is not read.
      for (int k = 1; k <= length; ++k) {
        if (k == length || Buffer[size_t(k)] != Buffer[size_t(runStart)]) {
          setStyling(k - runStart, Buffer[size_t(runStart)]);
          runStart = k;
        }
      }
    }
    // The old state is read before it is overwritten; comparing the two shows whether the next
    // line still starts as it did.
    const int before = int(ed->SendScintilla(QsciScintillaBase::SCI_GETLINESTATE, line));
    ed->SendScintilla(QsciScintillaBase::SCI_SETLINESTATE, line, long(state));
    pos = next;
    // Past the requested range, an unchanged end state means the lines below were styled from the
    // same start, so the work can stop.
    if (pos >= end && before == state) break;
  }
}

QFont fontOrFallback(const QString &family, int pixels, bool fixedPitch) {
  QFont f;
  if (QFontDatabase::hasFamily(family))
    f = QFont(family);
  else if (fixedPitch)
    f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  else
    f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  // The hint lets Qt pick a font of the same kind if it has to substitute one.
  f.setStyleHint(fixedPitch ? QFont::Monospace : QFont::SansSerif);
  // Set last, so a system fallback font gets the requested size as well.
  f.setPixelSize(pixels);
  return f;
}

QFont scintillaFont(const QFont &font) {
  // A font sized in points reports a pixel size of -1 and needs no conversion.
  if (font.pixelSize() <= 0) return font;
  QFont f = font;
  // Setting a point size replaces the pixel size. At 96 dots per inch, 16 pixels become 16 * 72 /
  // 96 = 12 points.
  f.setPointSizeF(QFontInfo(font).pointSizeF());
  return f;
}

QFont editorFont(int pixels) { return fontOrFallback(QStringLiteral("Courier New"), pixels, true); }
