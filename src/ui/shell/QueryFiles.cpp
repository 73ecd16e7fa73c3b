#include "QueryFiles.h"

#include "core/Tools.h"
#include "core/ZelqaError.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace {
// A query is text a user typed; anything this large is not one.
constexpr qint64 MaxQueryFileBytes = 64 * 1024 * 1024;

QString trimTrailingBlanks(const QString &line) {
  int end = line.size();
  while (end > 0 && (line[end - 1] == QLatin1Char(' ') || line[end - 1] == QLatin1Char('\t'))) --end;
  return line.left(end);
}
}  // namespace

QByteArray encodeQueryText(const QStringList &lines) {
  QByteArray out;
  for (const QString &line : lines) {
    out += trimTrailingBlanks(line).toUtf8();
    out += "\r\n";
  }
  return out;
}

QStringList decodeQueryText(const QByteArray &bytes, const QString &fileName) {
  QStringConverter::Encoding encoding = QStringConverter::Utf8;
  qsizetype skip = 0;
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    skip = 3;
  } else if (bytes.startsWith("\xFF\xFE")) {
    encoding = QStringConverter::Utf16LE;
    skip = 2;
  } else if (bytes.startsWith("\xFE\xFF")) {
    encoding = QStringConverter::Utf16BE;
    skip = 2;
  }
  QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(QByteArrayView(bytes).sliced(skip));
  if (decoder.hasError() || text.contains(QChar(0)))
    throw ZelqaError(QStringLiteral("The file %1 is not a UTF-8 text file.").arg(fileName));

  QStringList lines;
  QString current;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      lines << current;
      current.clear();
      if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
    } else {
      current += c;
    }
  }
  // A line break ends a line; text after the last one is a last line of its own.
  if (!current.isEmpty() || lines.isEmpty()) lines << current;
  return lines;
}

QStringList readQueryFile(const QString &path) {
  QFile file(path);
  const QString name = QFileInfo(path).fileName();
  if (!file.open(QIODevice::ReadOnly))
    throw ZelqaError(QStringLiteral("Cannot read the file %1: %2").arg(name, file.errorString()));
  if (file.size() > MaxQueryFileBytes)
    throw ZelqaError(QStringLiteral("The file %1 is too large for a query.").arg(name));
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw ZelqaError(QStringLiteral("Cannot read the file %1: %2").arg(name, file.errorString()));
  return decodeQueryText(bytes, name);
}

void writeQueryFile(const QString &path, const QStringList &lines) {
  QSaveFile file(path);
  const QString name = QFileInfo(path).fileName();
  if (!file.open(QIODevice::WriteOnly))
    throw ZelqaError(QStringLiteral("Cannot write the file %1: %2").arg(name, file.errorString()));
  const QByteArray bytes = encodeQueryText(lines);
  if (file.write(bytes) != bytes.size() || !file.commit())
    throw ZelqaError(QStringLiteral("Cannot write the file %1: %2").arg(name, file.errorString()));
}

QString queryFileKind(const QString &path) {
  const QString suffix = QFileInfo(path).fileName().right(4);
  if (sameTextAscii(suffix, QStringLiteral(".raq"))) return QStringLiteral("ALGEBRA");
  if (sameTextAscii(suffix, QStringLiteral(".sql"))) return QStringLiteral("SQL");
  return {};
}

QString queryFileCaption(const QString &path) {
  const QString name = QFileInfo(path).fileName();
  return name.left(qMax(0, name.size() - 4));
}
