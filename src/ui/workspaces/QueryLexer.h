#pragma once
// The two syntax stylers of a query tab, RAQStyle (the algebra) and SQLStyle.
// One lexer class configured by a settings record: the comment markers, the
// quote, the symbol characters and the keywords are data, so both kinds share
// one scanner and the help panel can paint its code blocks with it.

#include <Qsci/qscilexercustom.h>

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

// The styles both stylers set, in Scintilla's style numbers.
enum TQueryStyle : int {
  StyleDefault = 0,
  StyleLineComment = 1,
  StyleBlockComment = 2,
  StyleNumber = 3,
  StyleKeyword = 4,
  StyleString = 5,
  StyleSymbol = 6,
  StyleCount = 7
};

struct TStylerSettings {
  QString Name;         // also the description
  QString Filter;       // "RAQ Files (*.raq)|*.raq"
  QString DefaultExtension;
  QList<QByteArray> LineComments;
  QList<QPair<QByteArray, QByteArray>> BlockComments;  // opening and closing marker
  char Quote = '\'';
  QByteArray Symbols;        // carriage return and line feed included
  QSet<QByteArray> Keywords;  // upper-cased: keywords match in any letter case
  QStringList CompletionWords;
};

// The algebra: "//" comments, "{ }" block comments, apostrophe strings, the 18 keywords.
TStylerSettings raqStylerSettings();
// SQL: "--" and "/* */" comments, double-quoted text, the keywords of the data file.
TStylerSettings sqlStylerSettings();
// The SQL keywords as the data file lists them, one per line, in its order.
QStringList sqlKeywordList();

// Styles one line of UTF-8 text (its line break included) into `styles`, one
// entry per byte. `state` is the block comment open at the line's start (0
// for none, k + 1 for BlockComments[k]) and comes back as the one open at its end.
void styleLine(const TStylerSettings &settings, const char *text, int length, int &state, unsigned char *styles);

// `font` sized in points: Scintilla takes point sizes only, and a font
// given in pixels would reach it as size -1.
QFont scintillaFont(const QFont &font);
// The colours and fonts of a style on the default font `base`.
QColor styleColor(int style);
QFont styleFont(int style, const QFont &base);

class TQueryLexer : public QsciLexerCustom {
  Q_OBJECT
 public:
  TQueryLexer(TStylerSettings settings, QObject *parent = nullptr);

  const char *language() const override { return LanguageName.constData(); }
  QString description(int style) const override;
  void styleText(int start, int end) override;
  QColor defaultColor(int style) const override { return styleColor(style); }
  QFont defaultFont(int style) const override { return scintillaFont(styleFont(style, BaseFont)); }
  QColor defaultPaper(int) const override { return Qt::white; }
  bool caseSensitive() const override { return false; }

  const TStylerSettings &settings() const { return Settings; }
  // The editor's font: every style but the keywords follows it.
  void setBaseFont(const QFont &font);
  const QFont &baseFont() const { return BaseFont; }

 private:
  TStylerSettings Settings;
  QByteArray LanguageName;
  QFont BaseFont;
  std::vector<unsigned char> Buffer;
};

// Courier New at `pixels`, or the machine's fixed-pitch family when it lacks it.
QFont editorFont(int pixels = 16);
// `family` when the machine has it, else a family of the same kind.
QFont fontOrFallback(const QString &family, int pixels, bool fixedPitch);
