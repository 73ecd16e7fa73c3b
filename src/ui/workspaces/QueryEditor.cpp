/*
 * Runs the editor of a query on top of QScintilla: text and caret access, error and warning marks,
 * the hint of an empty editor, completion, typing corrections and drag and drop. Rows of messages
 * and marks count from 1 and editor lines from 0, so a row loses one on its way to a marker or an
 * underline. replaceTextKeepingUndo and dropEvent talk to Scintilla in UTF-8 byte positions
 * instead. A typed character passes through onCharAdded, first to the correction, then to the
 * column list. Error underlines and the culprit share one indicator that showCulprit clears, so
 * showMessages has to follow it for both to show.
 */
#include "QueryEditor.h"

#include "workspace/CodeBlocks.h"

#include "CodeList.h"
#include "CompletionWords.h"
#include "QueryLexer.h"

#include "workspace/ColumnCompletion.h"

#include <QDragEnterEvent>
#include <QLabel>
#include <QToolTip>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>

namespace {
// Marker numbers double as bit positions in marker masks: 1 << ErrorSignMarker is 4.
constexpr int ErrorLineMarker = 1;  // the whole line
constexpr int ErrorSignMarker = 2;  // the sign in the margin
// Indicators are numbered apart from markers; those below 8 are left to lexers.
constexpr int CulpritIndicator = 8;  // under the culprit of an error
constexpr int WarningIndicator = 9;  // under the culprit of a warning
constexpr int WarningLineMarker = 3;
const QColor WarningColour(190, 110, 0);
constexpr int ColumnListId = 1;      // the list of columns after a dot
constexpr int LineNumberMarginIndex = 0;
constexpr int SignMarginIndex = 1;

// QsciScintilla::text(line) includes the line break, so a column limit taken from it without this
// would lie past the visible end of the line.
QString withoutLineBreak(QString line) {
  while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r'))) line.chop(1);
  return line;
}
}  // namespace

TQueryEditor::TQueryEditor(QWidget *parent) : QsciScintilla(parent) {
  // Byte offsets of UTF-8 text are document positions only in this mode; replaceTextKeepingUndo
  // and dropEvent depend on it.
  setUtf8(true);
  setEolMode(EolUnix);
  setWrapMode(WrapNone);
  QWidget::setFont(editorFont());
  QsciScintilla::setFont(scintillaFont(editorFont()));
  setMarginsFont(scintillaFont(editorFont()));
  setCaretLineVisible(true);
  setCaretWidth(2);
  setBraceMatching(SloppyBraceMatch);
  setTabWidth(4);
  setIndentationsUseTabs(false);
  setAutoIndent(true);

  setMarginType(LineNumberMarginIndex, NumberMargin);
  setMarginLineNumbers(LineNumberMarginIndex, true);
  // Room for five digits, measured in the margin font set above.
  setMarginWidth(LineNumberMarginIndex, QStringLiteral("00000"));
  applyColours();
  setMarginType(SignMarginIndex, SymbolMargin);
  setMarginWidth(SignMarginIndex, 14);
  // A marker that is in no margin's mask colours the background of its whole line. That is how the
  // error and warning line markers show, while the sign margin takes the round sign alone.
  setMarginMarkerMask(LineNumberMarginIndex, 0);
  setMarginMarkerMask(SignMarginIndex, 1 << ErrorSignMarker);
  markerDefine(Background, ErrorLineMarker);
  setMarkerBackgroundColor(QColor(255, 196, 196), ErrorLineMarker);
  markerDefine(Circle, ErrorSignMarker);
  setMarkerBackgroundColor(QColor(210, 30, 30), ErrorSignMarker);
  setMarkerForegroundColor(QColor(140, 0, 0), ErrorSignMarker);
  indicatorDefine(SquiggleIndicator, CulpritIndicator);
  setIndicatorForegroundColor(QColor(200, 0, 0), CulpritIndicator);
  indicatorDefine(SquiggleIndicator, WarningIndicator);
  setIndicatorForegroundColor(WarningColour, WarningIndicator);
  markerDefine(Background, WarningLineMarker);
  setMarkerBackgroundColor(QColor(255, 236, 190), WarningLineMarker);
  // A message's tooltip opens when the mouse rests on its row.
  SendScintilla(SCI_SETMOUSEDWELLTIME, 400);
  connect(this, &QsciScintillaBase::SCN_DWELLSTART, this, &TQueryEditor::onDwellStart);
  connect(this, &QsciScintillaBase::SCN_DWELLEND, this, [] { QToolTip::hideText(); });
  EmptyHint = new QLabel(viewport());
  EmptyHint->setObjectName(QStringLiteral("EmptyHint"));
  // A click on the hint goes through to the editor and places the caret.
  EmptyHint->setAttribute(Qt::WA_TransparentForMouseEvents);
  QPalette hp = EmptyHint->palette();
  hp.setColor(QPalette::WindowText, QColor(140, 140, 140));
  EmptyHint->setPalette(hp);
  EmptyHint->hide();
  connect(this, &QsciScintilla::textChanged, this, &TQueryEditor::updateEmptyHint);

  // The list opens on Ctrl+Space only: popping up by itself it would take
  // the Return that ends a line whose last word is also a name.
  setAutoCompletionSource(AcsAPIs);
  // A negative threshold turns off opening by itself; autoCompleteFromAPIs in keyPressEvent still
  // opens the list.
  setAutoCompletionThreshold(-1);
  setAutoCompletionCaseSensitivity(false);
  setAutoCompletionReplaceWord(true);
  // When a list asked for has a single match, that match is inserted without showing the list.
  setAutoCompletionUseSingle(AcusExplicit);

  connect(this, &QsciScintillaBase::SCN_CHARADDED, this, &TQueryEditor::onCharAdded);
  // Scintilla inserts nothing itself for a user list, so the chosen column is put in here. The id
  // tells this list from another user list.
  connect(this, &QsciScintilla::userListActivated, this, [this](int id, const QString &column) {
    if (id == ColumnListId) insertAtCaret(column);
  });
}

// Installs the lexer first and then hands it the editor's font, so a font set before the styler
// reaches its styles too. A null lexer leaves the editor without a styler.
void TQueryEditor::useStyler(TQueryLexer *lexer) {
  Styler = lexer;
  setLexer(lexer);
  if (lexer) {
    // The lexer owns its word list; a second styler gets its own.
    if (!lexer->apis()) Completion = new TCompletionWords(lexer, lexer->settings().CompletionWords);
    lexer->setBaseFont(font());
  }
  // Setting a lexer resets the colours the lexer does not know about.
  applyColours();
}

// Called again after whatever resets these colours: a new lexer, or a palette or font change.
void TQueryEditor::applyColours() {
  setSelectionForegroundColor(Qt::white);
  setSelectionBackgroundColor(QColor(0, 0, 128));
  // Translucent, so that an error or warning row the caret stands on after a
  // Compile still shows its own colour through it.
  setCaretLineBackgroundColor(QColor(150, 180, 255, 56));
  setMarginsForegroundColor(QColor(110, 110, 110));
  setMarginsBackgroundColor(QColor(244, 244, 244));
}

void TQueryEditor::changeEvent(QEvent *event) {
  QsciScintilla::changeEvent(event);
  // A palette or font that reaches the editor from the window it is put in
  // resets Scintilla's margin and selection colours.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) applyColours();
}

void TQueryEditor::setEditorFont(const QFont &font) {
  // QsciScintilla::setFont sets Scintilla's default style only; the widget keeps the font too.
  QWidget::setFont(font);
  QsciScintilla::setFont(scintillaFont(font));
  // With a lexer set, each style has its own font, so the change has to go through the lexer to
  // reach the text.
  if (Styler) Styler->setBaseFont(font);
  setMarginsFont(scintillaFont(font));
  // The width is measured in the margin font, so it is set again after that font.
  setMarginWidth(LineNumberMarginIndex, QStringLiteral("00000"));
}

QStringList TQueryEditor::editorLines() const {
  QString t = text();
  // The pair goes first; otherwise a "\r\n" would count as two breaks. "a\r\nb\rc" gives three
  // entries, an empty text gives one empty entry, and a final break adds an empty last entry.
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return t.split(QLatin1Char('\n'));
}

TCaret TQueryEditor::caret() const {
  int line = 0, index = 0;
  getCursorPosition(&line, &index);
  return TCaret{line, index};
}

void TQueryEditor::setCaret(const TCaret &caret) {
  const int line = qBound(0, caret.Line, qMax(0, lines() - 1));
  const int length = int(withoutLineBreak(text(line)).size());
  setCursorPosition(line, qBound(0, caret.Column, length));
  ensureCursorVisible();
}

// Finds the common start and the common end of both texts and replaces only the bytes between
// them. From "SELECT a" to "SELECT b" the common start is 7 bytes and only byte 7 is replaced.
// Equal texts return early and leave no undo step.
void TQueryEditor::replaceTextKeepingUndo(const QString &newText) {
  const QByteArray before = text().toUtf8(), after = newText.toUtf8();
  if (before == after) return;
  qsizetype prefix = 0;
  // Neither the common start nor the common end can be longer than the shorter text.
  const qsizetype common = qMin(before.size(), after.size());
  while (prefix < common && before.at(prefix) == after.at(prefix)) ++prefix;
  // Never split a UTF-8 sequence: back up to the start of its character.
  while (prefix > 0 && prefix < after.size() && (static_cast<unsigned char>(after.at(prefix)) & 0xC0) == 0x80) --prefix;
  // The end may not overlap the start already counted. From "aa" to "aaa" the start takes 2 bytes,
  // which leaves 0 for the end, and one "a" is inserted at 2.
  qsizetype suffix = 0;
  while (suffix < common - prefix && before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix)) ++suffix;
  while (suffix > 0 && (static_cast<unsigned char>(after.at(after.size() - suffix)) & 0xC0) == 0x80) --suffix;
  // From "é" (C3 A9) to "è" (C3 A8) the first byte matches, but the back-up above returns the
  // start to 0, so both bytes are replaced together.
  const QByteArray middle = after.mid(prefix, after.size() - prefix - suffix);
  SendScintilla(SCI_SETTARGETSTART, static_cast<unsigned long>(prefix));
  SendScintilla(SCI_SETTARGETEND, static_cast<unsigned long>(before.size() - suffix));
  SendScintilla(SCI_REPLACETARGET, static_cast<unsigned long>(middle.size()), middle.constData());
}

// Replaces the marks of the previous call; rows outside the text are skipped. Each row gets two
// markers, the coloured line and the margin sign, and errorMarks reads back only the first.
void TQueryEditor::showErrorMarks(const QList<int> &rows) {
  markerDeleteAll(ErrorLineMarker);
  markerDeleteAll(ErrorSignMarker);
  for (int row : rows) {
    if (row < 1 || row > lines()) continue;
    markerAdd(row - 1, ErrorLineMarker);
    markerAdd(row - 1, ErrorSignMarker);
  }
}

void TQueryEditor::showCulprit(const TMessage &message) {
  // Clears the indicator over the whole text, which also removes the error underlines drawn by
  // showMessages.
  clearIndicatorRange(0, 0, qMax(0, lines() - 1), int(text(qMax(0, lines() - 1)).size()), CulpritIndicator);
  // Reset before the checks, so a message that cannot be underlined leaves culprit() empty rather
  // than at the previous one.
  Culprit = TMessage();
  if (message.Row < 1 || message.Row > lines() || !message.Range.isValid()) return;
  const int line = message.Row - 1;
  const int length = int(withoutLineBreak(text(line)).size());
  if (message.Range.From >= length) return;
  // The end is clipped to the line: with 10 characters, a range from 7 to 15 is underlined from 7
  // to 10. The stored culprit keeps its range as given.
  fillIndicatorRange(line, message.Range.From, line, qMin(message.Range.To, length), CulpritIndicator);
  Culprit = message;
}

TMessage TQueryEditor::culprit() const { return Culprit; }

void TQueryEditor::showMessages(const QList<TMessage> &messages) {
  // Kept for messageTip, which looks the messages up by row when the mouse rests.
  Messages = messages;
  const int last = qMax(0, lines() - 1);
  clearIndicatorRange(0, 0, last, int(text(last).size()), WarningIndicator);
  markerDeleteAll(WarningLineMarker);
  for (const TMessage &m : messages) {
    if (m.Row < 1 || m.Row > lines()) continue;
    const int line = m.Row - 1;
    const bool warning = m.Kind == TMessageKind::Warning;
    // A warning marks its row even when it has no range to underline.
    if (warning) markerAdd(line, WarningLineMarker);
    // Notes get no underline, and messageTip leaves them out as well.
    if (!m.Range.isValid() || m.Kind == TMessageKind::Note) continue;
    const int length = int(withoutLineBreak(text(line)).size());
    if (m.Range.From >= length) continue;
    fillIndicatorRange(line, m.Range.From, line, qMin(m.Range.To, length), warning ? WarningIndicator : CulpritIndicator);
  }
}

QString TQueryEditor::messageTip(int row) const {
  QStringList tips;
  for (const TMessage &m : Messages)
    if (m.Row == row && m.Kind != TMessageKind::Note) tips << m.Text;
  return tips.join(QLatin1Char('\n'));
}

void TQueryEditor::onDwellStart(int position, int x, int y) {
  // A negative position means the mouse rests on no character, as to the right of a short line.
  // The nearest position still gives the row.
  if (position < 0) position = int(SendScintilla(SCI_POSITIONFROMPOINT, static_cast<unsigned long>(x), long(y)));
  if (position < 0) return;
  int line = 0, index = 0;
  lineIndexFromPosition(position, &line, &index);
  // Lines count from 0 here, message rows from 1.
  const QString tip = messageTip(line + 1);
  if (tip.isEmpty()) return;
  QToolTip::showText(viewport()->mapToGlobal(QPoint(x, y)), tip, viewport());
}

// The label's own text is the only store of the hint, so it is set before updateEmptyHint decides
// whether to show it.
void TQueryEditor::setEmptyHint(const QString &hint) {
  EmptyHint->setText(hint);
  EmptyHint->adjustSize();
  updateEmptyHint();
}

QString TQueryEditor::emptyHint() const { return EmptyHint->text(); }

// Asks whether the label itself is hidden, so the answer also holds while the editor's window is
// not shown.
bool TQueryEditor::isEmptyHintShown() const { return !EmptyHint->isHidden(); }

void TQueryEditor::updateEmptyHint() {
  const bool show = !EmptyHint->text().isEmpty() && length() == 0;
  if (show) {
    // Beside the caret of the first line, in the editor's own font.
    EmptyHint->setFont(font());
    // The size follows the font just set, and the vertical centring below needs the new height.
    EmptyHint->adjustSize();
    const int lineHeight = int(SendScintilla(SCI_TEXTHEIGHT, 0UL));
    // Where the text starts, right of the margins.
    int left = int(SendScintilla(SCI_GETMARGINLEFT));
    for (int m = 0; m < int(SendScintilla(SCI_GETMARGINS)); ++m) left += marginWidth(m);
    // Centred on the first line: a line of 20 pixels and a label of 16 give y = 2. A label taller
    // than the line stays at 0.
    EmptyHint->move(left + 2, qMax(0, (lineHeight - EmptyHint->height()) / 2));
  }
  EmptyHint->setVisible(show);
}

QList<int> TQueryEditor::errorMarks() const {
  QList<int> rows;
  // The search goes on from the line after each hit and ends at -1, so a row marked twice is
  // listed once.
  for (int line = markerFindNext(0, 1 << ErrorLineMarker); line >= 0; line = markerFindNext(line + 1, 1 << ErrorLineMarker))
    rows << line + 1;
  return rows;
}

void TQueryEditor::keyPressEvent(QKeyEvent *event) {
  // The modifiers must be exactly Ctrl; Ctrl+Shift+F goes on to Scintilla. The shortcuts handled
  // here return before Scintilla sees the key.
  if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_F) {
    Q_EMIT findRequested();
    return;
  }
  if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_H) {
    Q_EMIT replaceRequested();
    return;
  }
  if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_Space) {
    autoCompleteFromAPIs();
    return;
  }
  // Return always ends the line: an open list is closed, never chosen from.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isListActive()) cancelList();
  QsciScintilla::keyPressEvent(event);
}

void TQueryEditor::insertAtCaret(const QString &text) {
  int line = 0, index = 0;
  getCursorPosition(&line, &index);
  insertAt(text, line, index);
  // The caret is set past the inserted text on the same line, so the text must not contain a line
  // break.
  setCursorPosition(line, index + int(text.size()));
}

// Walks back from the dot over letters, digits and underscores. With "r = client." before the
// caret it starts at 10, stops at 4 and returns "client"; a dot with no name before it gives an
// empty text.
QString TQueryEditor::wordBeforeDot() const {
  int line = 0, index = 0;
  getCursorPosition(&line, &index);
  const QString before = withoutLineBreak(text(line)).left(index);
  if (!before.endsWith(QLatin1Char('.'))) return QString();
  int start = int(before.size()) - 1;
  while (start > 0 && (before.at(start - 1).isLetterOrNumber() || before.at(start - 1) == QLatin1Char('_'))) --start;
  return before.mid(start, before.size() - 1 - start);
}

void TQueryEditor::onCharAdded(int ch) {
  // Goes first because it may rewrite the line and move the caret; the steps below read both
  // afresh.
  if (AutoCorrect) correctTyping();
  if (ch == '.') {
    // By itself the list opens only here, where no line ends: what follows
    // a name and a dot is one of its columns.
    const QStringList columns = columnsAfterDot(text(), wordBeforeDot());
    if (!columns.isEmpty()) showUserList(ColumnListId, columns);
  }
}

// applyAutoCorrection works on copies of the line and the column, and the editor is touched only
// when it reports a change.
void TQueryEditor::correctTyping() {
  int line = 0, index = 0;
  getCursorPosition(&line, &index);
  const QString before = withoutLineBreak(text(line));
  QString corrected = before;
  int column = index;
  if (!applyAutoCorrection(corrected, column)) return;
  // An open list belongs to text that is about to be replaced.
  if (isListActive()) cancelList();
  // Grouped, so that one undo takes the whole correction back.
  beginUndoAction();
  // The selection ends before the line break, so the replacement leaves the break in place.
  setSelection(line, 0, line, int(before.size()));
  replaceSelectedText(corrected);
  endUndoAction();
  setCursorPosition(line, column);
}

namespace {
// A block of the help panel is known by its MIME format, not by the widget it comes from.
bool fromHelpPanel(const QDropEvent *event) { return event->mimeData()->hasFormat(QLatin1String(codeBlockMimeType())); }
}  // namespace

// Adds a format of its own to copied or dragged text, so that a receiver can recognise editor text
// by the presence of that format.
QMimeData *TQueryEditor::toMimeData(const QByteArray &text, bool rectangular) const {
  QMimeData *mime = QsciScintilla::toMimeData(text, rectangular);
  mime->setData(QLatin1String(editorTextMimeType()), QByteArray());
  return mime;
}

void TQueryEditor::dragEnterEvent(QDragEnterEvent *event) {
  if (event->source() == this || fromHelpPanel(event)) {
    QsciScintilla::dragEnterEvent(event);
    event->acceptProposedAction();
    return;
  }
  // Anything else may hover (the cursor shows a drop is possible) but drops nothing.
  event->acceptProposedAction();
}

void TQueryEditor::dragMoveEvent(QDragMoveEvent *event) {
  if (event->source() == this || fromHelpPanel(event)) {
    QsciScintilla::dragMoveEvent(event);
    if (fromHelpPanel(event)) {
      // Set after the base class has chosen its action: a block is copied, not moved out of the
      // panel.
      event->setDropAction(Qt::CopyAction);
      event->accept();
    }
    return;
  }
  event->acceptProposedAction();
}

// A drag within the editor is left to Scintilla, which moves or copies the text. A help block is
// inserted here, and everything else is refused, even though the cursor allowed it while hovering.
void TQueryEditor::dropEvent(QDropEvent *event) {
  if (event->source() == this) {
    QsciScintilla::dropEvent(event);
    return;
  }
  if (!fromHelpPanel(event)) {
    event->ignore();
    return;
  }
  const QPoint at = event->position().toPoint();
  long pos = SendScintilla(SCI_POSITIONFROMPOINT, static_cast<unsigned long>(at.x()), long(at.y()));
  // Without a position for the point, the block goes to the end of the text.
  if (pos < 0) pos = SendScintilla(SCI_GETLENGTH);
  int line = 0, index = 0;
  lineIndexFromPosition(int(pos), &line, &index);
  // droppedCode also gets the part of the line left of the drop point. The result is turned into
  // UTF-8 because its size is used as a byte count below.
  const QByteArray code =
      droppedCode(text(line).left(index),
                  QString::fromUtf8(event->mimeData()->data(QLatin1String(codeBlockMimeType()))))
          .toUtf8();
  SendScintilla(SCI_INSERTTEXT, static_cast<unsigned long>(pos), code.constData());
  // Inserting at a position does not put the caret after the new text, so it is moved there in
  // bytes; an "é" counts as two.
  SendScintilla(SCI_GOTOPOS, static_cast<unsigned long>(pos + code.size()));
  event->setDropAction(Qt::CopyAction);
  event->accept();
  // The drag began in another widget; with the focus here, typing goes on after the block.
  setFocus();
}
