/*
 * Converts between editor lines and file bytes, with checks around the disk access. Reading limits
 * the size in bytes first, then decodes, then limits the length in characters, because only
 * decoded text shows how many characters the bytes hold. The functions share no state, and a
 * failed read, decode or write leaves as an exception, so a caller never receives partial lines.
 */
#include "QueryFiles.h"

#include "core/Parser.h"
#include "core/Tools.h"
#include "core/ZelqaError.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
// A query file holds no more than a user may type; four bytes per character
// is the most UTF-8 takes, so a larger file cannot be one.
constexpr qint64 MaxQueryFileBytes = 4 * qint64(MAX_QUERY_TEXT_LENGTH) + 4;

QString tooLarge(const QString &name) {
  return QStringLiteral("The file %1 is too large for a query (more than %2 characters).")
      .arg(name)
      .arg(MAX_QUERY_TEXT_LENGTH);
}

QString trimTrailingBlanks(const QString &line) {
  int end = line.size();
  while (end > 0 && (line[end - 1] == QLatin1Char(' ') || line[end - 1] == QLatin1Char('\t'))) --end;
  return line.left(end);
}
}  // namespace

// Does not round-trip exactly: trailing blanks are lost, and an empty list gives no bytes, which
// decodeQueryText returns as one empty line.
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
  // Stateless makes an incomplete sequence at the end an error, so a file cut off inside a
  // character is rejected.
  QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(QByteArrayView(bytes).sliced(skip));
  // Zero characters need their own test because they are valid UTF-8: the letter a in UTF-16
  // without a mark is the bytes 61 00, which decode without error.
  if (decoder.hasError() || text.contains(QChar(0)))
    throw ZelqaError(QStringLiteral("The file %1 is not a UTF-8 text file.").arg(fileName));

  QStringList lines;
  QString current;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      lines << current;
      current.clear();
      // Steps over the LF of a CR LF pair so that it counts as one break: "a", CR LF, CR LF, "b"
      // gives "a", "" and "b".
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
  const QString notRegular = QStringLiteral("The file %1 is not a regular file.").arg(name);
#ifdef Q_OS_UNIX
  // A FIFO or a device would block the window until someone writes to it:
  // opened without waiting, and read only when it is a regular file.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw ZelqaError(QStringLiteral("Cannot read the file %1: %2").arg(name, QString::fromLocal8Bit(strerror(errno))));
  struct stat st {};
  // The test looks at the opened descriptor, not the path, so the file examined is the one read
  // even if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw ZelqaError(notRegular);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Once this succeeds the QFile owns the descriptor and closes it on every later throw; until
  // then each failure branch has to close it.
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    throw ZelqaError(QStringLiteral("Cannot read the file %1: %2").arg(name, file.errorString()));
  }
#else
  if (!QFileInfo(path).isFile()) throw ZelqaError(notRegular);
  if (!file.open(QIODevice::ReadOnly))
    throw ZelqaError(QStringLiteral("Cannot read the file %1: %2").arg(name, file.errorString()));
#endif
  if (file.size() > MaxQueryFileBytes) throw ZelqaError(tooLarge(name));
  // Read with a bound of its own: the size a file reports is not always what it holds.
  const QByteArray bytes = file.read(MaxQueryFileBytes + 1);
  if (file.error() != QFileDevice::NoError)
    throw ZelqaError(QStringLiteral("Cannot read the file %1: %2").arg(name, file.errorString()));
  // The read asked for one byte beyond the limit, so a longer result proves that the file holds
  // too much.
  if (bytes.size() > MaxQueryFileBytes) throw ZelqaError(tooLarge(name));
  const QStringList lines = decodeQueryText(bytes, name);
  qint64 characters = 0;
  for (const QString &l : lines) characters += l.size() + 1;
  // Each line was counted with one break, but the last has none: "ab" and "c" sum to 5 and make 4
  // characters.
  if (characters - 1 > MAX_QUERY_TEXT_LENGTH) throw ZelqaError(tooLarge(name));
  return lines;
}

void writeQueryFile(const QString &path, const QStringList &lines) {
  QSaveFile file(path);
  const QString name = QFileInfo(path).fileName();
  if (!file.open(QIODevice::WriteOnly))
    throw ZelqaError(QStringLiteral("Cannot write the file %1: %2").arg(name, file.errorString()));
  const QByteArray bytes = encodeQueryText(lines);
  // A short write skips commit, and the uncommitted QSaveFile then discards its temporary file
  // when destroyed.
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
  // Whatever the last four characters are, they go: "notes.text" becomes "notes.". The lower bound
  // of 0 matters for shorter names, since left() with a negative length returns the whole string.
  return name.left(qMax(0, name.size() - 4));
}
