/*
 * Turns the raw bytes of a hand-over into lines, and the lines into one project path. Both steps
 * test for control characters, so the second also holds for lines that did not come from the
 * first.
 */
#include "HandOver.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace {
bool hasControlCharacter(const QString &text) {
  for (const QChar c : text)
    if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
        c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
      return true;
  return false;
}
}  // namespace

bool decodeHandOverMessage(const QByteArray &bytes, QStringList &lines) {
  lines.clear();
  QStringDecoder decoder(QStringConverter::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(bytes);
  if (decoder.hasError()) return false;
  QStringList parts = text.split(QLatin1Char('\n'));
  // The line feed that ends the last argument leaves an empty piece behind it: "a\n" splits into
  // "a" and "".
  if (!parts.isEmpty() && parts.last().isEmpty()) parts.removeLast();
  for (const QString &part : std::as_const(parts))
    if (hasControlCharacter(part)) return false;
  lines = parts;
  return true;
}

QString handOverProjectPath(const QStringList &lines, const QString &ownExecutable) {
  QString text;
  for (const QString &line : lines) {
    if (hasControlCharacter(line)) return {};
    text += QLatin1Char(' ') + line;
  }
  const QString own = QLatin1Char('"') + ownExecutable + QLatin1Char('"');
  // An empty executable path gives just the two quotes, size 2, and nothing is searched for or
  // removed.
  const qsizetype at = own.size() > 2 ? text.indexOf(own) : -1;
  if (at >= 0) text.remove(at, own.size());
  text = text.trimmed();
  if (text.isEmpty()) return {};
  // A relative path would be read against this process's folder, not the
  // sender's; the sender always sends the full one.
  const QFileInfo file(text);
  if (!file.isAbsolute() || !file.isFile()) return {};
  return file.absoluteFilePath();
}
