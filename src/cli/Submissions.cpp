/*
 * Lists a folder's submissions and reads each one as text, giving a reason for whatever it
 * refuses. The listing sorts the raw names, sorts out links and file types, and pairs each byte
 * path with an escaped name for display. Reading opens that byte path later, so it checks the type
 * again on the open descriptor instead of relying on the listing. Both report failure through
 * their return value and `why`, and no state is kept between calls.
 */
#include "Submissions.h"

#include "core/Parser.h"
#include "core/Tools.h"

#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString hexByte(unsigned char b) { return QStringLiteral("\\x%1").arg(uint(b), 2, 16, QLatin1Char('0')); }

bool escapeChar(QString &out, char32_t c) {
  if (c == '\n') out += QLatin1String("\\n");
  else if (c == '\t') out += QLatin1String("\\t");
  else if (c == '\r') out += QLatin1String("\\r");
  else if (c < 0x20 || c == 0x7f) out += hexByte(uchar(c));
  else if (c >= 0x80 && c < 0xa0) out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
  else if (c == 0x2028 || c == 0x2029 || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069))
    // Line separators and direction marks would make a report line lie about its text.
    out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
  else
    return false;
  return true;
}

QByteArray joinPath(const QByteArray &folder, const QByteArray &name) {
  return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// realpath resolves every link and "..", so two results can be compared as bytes. Empty means the
// path does not resolve.
QByteArray canonical(const QByteArray &path) {
  char buffer[PATH_MAX];
  return realpath(path.constData(), buffer) ? QByteArray(buffer) : QByteArray();
}
}  // namespace

QString escapedText(const QString &text) {
  QString out;
  out.reserve(text.size());
  // Going by code points keeps a surrogate pair together as one character.
  for (char32_t c : text.toUcs4())
    if (!escapeChar(out, c)) out += QString::fromUcs4(&c, 1);
  return out;
}

QString escapedName(const QByteArray &raw) {
  // Valid stretches decode as text; a byte that does not shows as \xNN.
  QString out;
  int i = 0;
  const int n = int(raw.size());
  while (i < n) {
    const uchar b = uchar(raw.at(i));
    // The lead byte gives the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4 is 14, so three. A
    // stray continuation byte such as 0x80 gives 0 and is invalid.
    int length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    bool valid = length > 0 && i + length <= n;
    for (int k = 1; valid && k < length; ++k) valid = (uchar(raw.at(i + k)) & 0xc0) == 0x80;
    if (valid && length > 1) {
      // The bit patterns alone would pass overlong forms such as C0 AF; the decoder refuses them.
      // A real U+FFFD in the name is also shown as its bytes.
      QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
      const QString piece = decoder.decode(raw.mid(i, length));
      valid = !decoder.hasError() && !piece.contains(QChar::ReplacementCharacter);
      if (valid) out += escapedText(piece);
    } else if (valid) {
      out += escapedText(QString(QLatin1Char(char(b))));
    }
    if (!valid) {
      out += hexByte(b);
      // Only the bad byte is consumed, so what follows gets its own chance: C3 41 becomes \xc3A.
      length = 1;
    }
    i += length;
  }
  return out;
}

bool listSubmissions(const QString &folder, const QString &exclude, QList<TSubmissionFile> &files,
                     QList<TSkippedFile> &skipped, QString &why) {
  const QByteArray dirPath = folder.toUtf8();
  const QByteArray root = canonical(dirPath);
  DIR *dir = opendir(dirPath.constData());
  if (!dir || root.isEmpty()) {
    why = QStringLiteral("Cannot read the folder %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    if (dir) closedir(dir);
    return false;
  }
  QList<QByteArray> names;
  while (dirent *entry = readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (name == "." || name == "..") continue;
    names << name;
  }
  closedir(dir);
  std::sort(names.begin(), names.end(), [](const QByteArray &a, const QByteArray &b) {
    const QByteArray la = a.toLower(), lb = b.toLower();
    // Names differing only in case fall back to byte order, so the result does not depend on the
    // order readdir gives.
    return la != lb ? la < lb : a < b;
  });
  const QByteArray excluded = exclude.toUtf8();
  for (const QByteArray &name : names) {
    const QByteArray path = joinPath(dirPath, name);
    const QString shown = escapedName(name);
    struct stat link {};
    // lstat describes the link itself; with stat, links would never reach their own branch below.
    if (lstat(path.constData(), &link) != 0) {
      skipped << TSkippedFile{shown, QStringLiteral("cannot be read: ") + QString::fromLocal8Bit(std::strerror(errno))};
      continue;
    }
    if (S_ISDIR(link.st_mode)) continue;  // a folder is not a submission (a student's folder of an assignment)
    TQueryKind kind;
    const QString suffixName = QString::fromLatin1(name);  // the suffix is ASCII when it is one of ours
    const bool known = queryKindOfFile(suffixName, kind);
    if (S_ISLNK(link.st_mode)) {
      const QByteArray target = canonical(path);
      if (target.isEmpty()) {
        skipped << TSkippedFile{shown, QStringLiteral("a link to nothing")};
        continue;
      }
      // The slash matters: without it, a target in /a/sub2 would pass as inside /a/sub.
      if (!target.startsWith(root + '/')) {
        skipped << TSkippedFile{shown, QStringLiteral("a link that leaves the folder")};
        continue;
      }
      struct stat info {};
      if (stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        skipped << TSkippedFile{shown, QStringLiteral("a link to what is not a regular file")};
        continue;
      }
    } else if (!S_ISREG(link.st_mode)) {
      skipped << TSkippedFile{shown, QStringLiteral("not a regular file (a FIFO, a device or a socket)")};
      continue;
    }
    // Tested after the link and type checks, so a broken link or a FIFO is reported as such
    // whatever its suffix.
    if (!known) {
      skipped << TSkippedFile{shown, QStringLiteral("not a .raq or .sql file")};
      continue;
    }
    // Comparing resolved paths also leaves out a link to the excluded file. It goes into neither
    // list.
    if (!excluded.isEmpty() && canonical(path) == excluded) continue;
    files << TSubmissionFile{path, shown, kind};
  }
  return true;
}

bool readSubmissionFile(const QByteArray &path, QString &text, QString &why) {
  // O_NONBLOCK: a FIFO put in place of the file since the folder was listed
  // must not hang the batch (and fstat refuses it).
  const int fd = open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = QStringLiteral("Cannot read the file: ") + QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    why = QStringLiteral("Cannot read the file: not a regular file");
    return false;
  }
  // UTF-8 takes at most four bytes a character (and three for a BOM).
  const qint64 maxBytes = qint64(MAX_QUERY_TEXT_LENGTH) * 4 + 3;
  QByteArray bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      why = QStringLiteral("Cannot read the file: ") + QString::fromLocal8Bit(std::strerror(errno));
      return false;
    }
    if (n == 0) break;
    bytes.append(buffer, n);
    // Stopping just past the limit bounds memory to maxBytes plus one buffer, however large the
    // file is or grows.
    if (bytes.size() > maxBytes) break;
  }
  close(fd);
  if (bytes.size() > maxBytes) {
    why = QUERY_TOO_LONG;
    return false;
  }
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The conversion happens on this assignment, so hasError() is meaningful only after it. `text`
  // may already be changed when a later check returns false.
  text = decoder.decode(bytes);
  if (decoder.hasError()) {
    why = QStringLiteral("The file is not UTF-8 text");
    return false;
  }
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  // The byte limit only bounded the reading: an ASCII file one character too long passes it and is
  // caught here. Each CRLF still counts as two.
  if (text.size() > MAX_QUERY_TEXT_LENGTH) {
    why = QUERY_TOO_LONG;
    return false;
  }
  // CRLF goes first; replacing lone CRs before it would turn each CRLF into two line breaks.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return true;
}
