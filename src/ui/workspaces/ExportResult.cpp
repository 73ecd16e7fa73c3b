/*
 * Turns a result set into clipboard text, a CSV file or an Excel workbook. Values start as the
 * text of cellExportText: the CSV file takes it as it is, the clipboard reshapes it by the kind of
 * the column's type, and the workbook uses the same kinds and parsers to store real numbers and
 * dates. Text that does not parse as its column's kind goes out as text. Both file writers build
 * their output apart from the target and move it there as the last step. They return false for a
 * stop as well as for an error; the report's Stopped tells the two apart.
 */
#include "ExportResult.h"

#include "core/Csv.h"

#include "workspace/ResultModel.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTime>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <xlsxwriter.h>

#ifdef Q_OS_UNIX
#include <sys/statvfs.h>
#endif
#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

enum class TKind { Text, Integer, Decimal, Currency, Date, Time, DateTime, Boolean };

// A type that no case names becomes Text, so a new numeric type must be added here or the
// clipboard shows its values unformatted.
TKind kindOf(TFieldType type) {
  switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
    case ftLongWord: case ftShortint: case ftByte:
      return TKind::Integer;
    case ftFloat: case ftBCD: case ftFMTBcd: case ftExtended: case ftSingle:
      return TKind::Decimal;
    case ftCurrency: return TKind::Currency;
    case ftDate: return TKind::Date;
    case ftTime: return TKind::Time;
    case ftDateTime: case ftTimeStamp: return TKind::DateTime;
    case ftBoolean: return TKind::Boolean;
    default: return TKind::Text;
  }
}

const QChar NoBreakSpace(0x00A0);

// Takes bare digits without a sign, since it counts from the right: in "1234567" a space goes in
// before indexes 1 and 4, giving 1 234 567. The test on i keeps "123" from starting with a space.
QString groupThousands(const QString &digits) {
  QString out;
  const qsizetype n = digits.size();
  for (qsizetype i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += NoBreakSpace;
    out += digits.at(i);
  }
  return out;
}

QString formatInteger(qlonglong v) {
  // Negating after the cast to unsigned is defined for the smallest qlonglong too, where -v would
  // overflow.
  const QString digits = QString::number(v < 0 ? -static_cast<qulonglong>(v) : static_cast<qulonglong>(v));
  return (v < 0 ? QStringLiteral("-") : QString()) + groupThousands(digits);
}

// Rounds to two decimals first, then groups only the digits before the point: 1234.5 becomes 1
// 234,50.
QString formatDecimal(double v) {
  QString text = QString::number(std::fabs(v), 'f', 2);
  const qsizetype point = text.indexOf(QLatin1Char('.'));
  const QString whole = groupThousands(text.left(point));
  // The sign is decided on the rounded text, so -0.001 gives 0,00 and not -0,00.
  const bool negative = v < 0 && text != QLatin1String("0.00");
  return (negative ? QStringLiteral("-") : QString()) + whole + QLatin1Char(',') + text.mid(point + 1);
}

// Dates are held as ISO text by SQLite's date functions and by most scripts.
QDateTime parseDateTime(const QString &t) {
  QString iso = t.trimmed();
  // SQLite puts a space where ISO 8601 has a T: in "2024-03-05 14:30:00" it is at index 10, right
  // after the ten characters of the date.
  if (iso.size() > 10 && iso.at(10) == QLatin1Char(' ')) iso[10] = QLatin1Char('T');
  QDateTime dt = QDateTime::fromString(iso, Qt::ISODateWithMs);
  if (!dt.isValid()) dt = QDateTime::fromString(iso, Qt::ISODate);
  if (!dt.isValid()) {
    // A date alone counts as midnight. If this fails too, the invalid result tells the caller to
    // keep the text.
    const QDate d = QDate::fromString(iso, Qt::ISODate);
    if (d.isValid()) dt = QDateTime(d, QTime(0, 0));
  }
  return dt;
}

// Tries a bare time first, then the time part of a full date and time, so "2024-03-05 14:30:00" in
// a time column gives 14:30.
QTime parseTime(const QString &t) {
  QTime time = QTime::fromString(t.trimmed(), Qt::ISODateWithMs);
  if (!time.isValid()) time = QTime::fromString(t.trimmed(), Qt::ISODate);
  if (!time.isValid()) {
    const QDateTime dt = parseDateTime(t);
    if (dt.isValid()) time = dt.time();
  }
  return time;
}

// Returns whether the text was understood; the answer is in value, which stays untouched on
// failure. Any integer counts, with zero as false: "2" is true, "yes" is refused.
bool parseBoolean(const QString &t, bool &value) {
  const QString v = t.trimmed().toLower();
  if (v == QLatin1String("true")) return value = true, true;
  if (v == QLatin1String("false")) return value = false, true;
  bool ok = false;
  const qlonglong n = v.toLongLong(&ok);
  if (ok) value = n != 0;
  return ok;
}

}  // namespace

// The declared type picks the format, but an SQLite cell may hold something else, so each parse is
// checked and a failure gives the text back unchanged. NULL becomes an empty string.
QString formatExportCell(const TResultSet &rs, qint64 row, int column) {
  if (rs.isNull(row, column)) return QString();
  const QString text = cellExportText(rs, row, column);
  // A BLOB leaves before the switch, because its text could happen to parse as a number.
  if (isBlobCell(rs, row, column)) return text;
  bool ok = false;
  switch (kindOf(rs.fields().at(column).DataType)) {
    case TKind::Integer: {
      const qlonglong v = text.toLongLong(&ok);
      if (ok) return formatInteger(v);
      // Text such as "2.5" in an integer column is no qlonglong but still a number, so it is shown
      // as 2,50.
      const double d = text.toDouble(&ok);
      return ok ? formatDecimal(d) : text;
    }
    case TKind::Decimal: {
      const double d = text.toDouble(&ok);
      return ok ? formatDecimal(d) : text;
    }
    case TKind::Currency: {
      const double d = text.toDouble(&ok);
      return ok ? formatDecimal(d) + QStringLiteral(" €") : text;
    }
    case TKind::Date: {
      const QDateTime dt = parseDateTime(text);
      return dt.isValid() ? dt.date().toString(QStringLiteral("dd/MM/yyyy")) : text;
    }
    case TKind::Time: {
      const QTime t = parseTime(text);
      return t.isValid() ? t.toString(QStringLiteral("hh:mm")) : text;
    }
    case TKind::DateTime: {
      const QDateTime dt = parseDateTime(text);
      return dt.isValid() ? dt.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) : text;
    }
    case TKind::Boolean: {
      bool b = false;
      return parseBoolean(text, b) ? (b ? QStringLiteral("true") : QStringLiteral("false")) : text;
    }
    case TKind::Text: break;
  }
  return text;
}

namespace {
// Writes the header and leaves the choice of rows to eachRow, which receives a function to call
// with each row index. Both overloads go through it, so their quoting and separators agree.
template <class EachRow>
QString clipboardText(const TResultSet &rs, EachRow eachRow) {
  const QChar separator(QLatin1Char(';'));
  QString out;
  for (int c = 0; c < rs.columnCount(); ++c) {
    if (c) out += separator;
    out += csvField(rs.fields().at(c).Name, separator);
  }
  out += QLatin1Char('\n');
  eachRow([&](qint64 r) {
    // Indexes outside the result are skipped without an empty line; one listed twice is written
    // twice.
    if (r < 0 || r >= rs.rowCount()) return;
    for (int c = 0; c < rs.columnCount(); ++c) {
      if (c) out += separator;
      out += csvField(formatExportCell(rs, r, c), separator);
    }
    out += QLatin1Char('\n');
  });
  return out;
}
}  // namespace

QString resultAsClipboardText(const TResultSet &rs) {
  return clipboardText(rs, [&](auto row) {
    for (qint64 r = 0; r < rs.rowCount(); ++r) row(r);
  });
}

QString resultAsClipboardText(const TResultSet &rs, const QList<qint64> &rows) {
  return clipboardText(rs, [&](auto row) {
    for (qint64 r : rows) row(r);
  });
}

QString fileWriteError(int errorNumber) {
  // A used-up quota stops writes as a full disk does, so both get the same words.
  if (errorNumber == ENOSPC || errorNumber == EDQUOT) return QStringLiteral("the disk is full");
  return QString::fromLocal8Bit(std::strerror(errorNumber));
}

namespace {
// How often an export reports its progress, in rows.
constexpr qint64 ProgressEvery = 2000;
}  // namespace

// Gathers one record at a time in line, which flush writes out and empties for the next. When
// progress stops the export, error is left untouched and the report, if given, has Stopped set.
bool writeResultCsv(const TResultSet &rs, const QString &fileName, QString &error, TExportReport *report,
                    const TExportProgress &progress) {
  TExportReport done;
  // QSaveFile writes beside the target and gives the result the user's umask.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) {
    error = file.errorString();
    return false;
  }
  const QChar separator(QLatin1Char(','));
  QString line;
  bool failed = false;
  // Ends each record with CR LF, the last one included. A short write only sets failed; the row
  // loop and the check before commit act on it.
  auto flush = [&] {
    line += QLatin1String("\r\n");
    const QByteArray bytes = line.toUtf8();
    if (file.write(bytes) != bytes.size()) failed = true;
    line.clear();
  };
  for (int c = 0; c < rs.columnCount(); ++c) {
    if (c) line += separator;
    line += csvField(rs.fields().at(c).Name, separator);
  }
  flush();
  for (qint64 r = 0; r < rs.rowCount() && !failed; ++r) {
    for (int c = 0; c < rs.columnCount(); ++c) {
      if (c) line += separator;
      line += csvField(cellExportText(rs, r, c), separator);
    }
    flush();
    if (progress && (r + 1) % ProgressEvery == 0 && !progress(r + 1, rs.rowCount())) {
      file.cancelWriting();
      done.Stopped = true;
      if (report) *report = done;
      return false;
    }
  }
  // errno says something only after a failed write, so it is used only together with failed. In
  // that case the || ends early and commit is not called.
  const int writeErrno = errno;
  if (failed || !file.commit()) {
    error = failed && (writeErrno == ENOSPC || writeErrno == EDQUOT) ? fileWriteError(writeErrno) : file.errorString();
    // Buffered data may reach the disk only in commit, where a full disk shows in the error
    // string; it is matched here to give the same message as above.
    if (error.contains(QLatin1String("No space left"))) error = fileWriteError(ENOSPC);
    file.cancelWriting();
    return false;
  }
  done.Rows = rs.rowCount();
  if (report) *report = done;
  return true;
}

namespace {

// The workbook's formats, one per kind of column, all in black Calibri 15 px.
struct TWorkbookFormats {
  // The workbook owns these formats and frees them with itself, so the pointers must not be used
  // after it is closed.
  lxw_format *header = nullptr;
  lxw_format *text = nullptr, *integer = nullptr, *decimal = nullptr, *currency = nullptr;
  lxw_format *date = nullptr, *time = nullptr, *dateTime = nullptr;

  explicit TWorkbookFormats(lxw_workbook *wb) {
    auto make = [wb](const char *numFormat) {
      lxw_format *f = workbook_add_format(wb);
      format_set_font_name(f, "Calibri");
      format_set_font_size(f, 11.25);  // 15 pixels at 96 dots per inch
      format_set_font_color(f, LXW_COLOR_BLACK);
      if (numFormat) format_set_num_format(f, numFormat);
      return f;
    };
    header = make(nullptr);
    format_set_bold(header);
    text = make(nullptr);
    // Number patterns use the file format's own notation, comma for thousands and point for
    // decimals; the spreadsheet program shows them by its locale.
    integer = make("#,###,##0");
    decimal = make("#,###,##0.00");
    currency = make("#,###,##0.00 €");
    date = make("dd/mm/yyyy");
    time = make("hh:mm");
    dateTime = make("dd/mm/yyyy hh:mm:ss");
  }
};

// The workbook while it is written. On Linux it is an unnamed file in the
// target's folder, named only once it is complete, so an export that is
// killed or fails leaves nothing; elsewhere a ".part" file beside the target.
// Either way the file gets the user's umask, as every file the program writes.
class TWorkbookOutput {
 public:
  // Closing the last descriptor of an unnamed file that was never linked frees it, so the failure
  // paths need no cleanup of their own. Part is empty unless a named part is still waiting.
  ~TWorkbookOutput() {
#ifdef Q_OS_LINUX
    if (Fd >= 0) ::close(Fd);
    if (DirFd >= 0) ::close(DirFd);
#endif
    if (!Part.isEmpty()) QFile::remove(Part);
  }

  // Chooses where to write and sets Path, which the workbook library then opens itself. The file
  // is in the target's folder because a hard link or rename(2) cannot cross file systems.
  bool open(const QString &target, QString &error) {
    Target = QFileInfo(target).absoluteFilePath();
    const QString folder = QFileInfo(Target).absolutePath();
#ifdef Q_OS_LINUX
    const QByteArray dir = QFile::encodeName(folder);
    DirFd = ::open(dir.constData(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    if (DirFd >= 0) Fd = ::openat(DirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (Fd >= 0) {
      // An unnamed file has no path, but its entry under /proc/self/fd can be opened like one,
      // while Fd keeps the file alive.
      Path = "/proc/self/fd/" + QByteArray::number(Fd);
      return true;
    }
    // These four errors can mean that unnamed files are not supported, and lead to the named part
    // below. Others, such as EACCES, are final, as is a folder that did not open.
    if (DirFd < 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)) {
      error = QStringLiteral("The folder %1 cannot be written: %2").arg(folder, fileWriteError(errno));
      return false;
    }
    // A file system without unnamed files: a named part, removed on failure.
#endif
    QTemporaryFile part(folder + QLatin1Char('/') + QFileInfo(Target).fileName() + QStringLiteral(".XXXXXX.part"));
    // The part must outlive this local object, so its removal is left to the destructor of
    // TWorkbookOutput.
    part.setAutoRemove(false);
    if (!part.open()) {
      error = part.errorString();
      return false;
    }
    Part = part.fileName();
    Path = QFile::encodeName(Part);
    return true;
  }

  // What the writer opens.
  const QByteArray &path() const { return Path; }
  QString folder() const { return QFileInfo(Target).absolutePath(); }

  // Call this only after the workbook is closed, since data still held by the writer would be
  // missing from the file.
  bool commit(QString &error) {
#ifdef Q_OS_LINUX
    if (Fd >= 0) {
      // The contents go to disk before the file gets a name, so a crash cannot leave the target's
      // name on unwritten data.
      if (::fsync(Fd) != 0) {
        error = fileWriteError(errno);
        return false;
      }
      // A file that is replaced keeps its mode, as the CSV export's does.
      struct stat existing {};
      if (::stat(QFile::encodeName(Target).constData(), &existing) == 0) ::fchmod(Fd, existing.st_mode & 07777);
      // A name of our own first, then over the target in one step.
      const QString named = Target + QStringLiteral(".%1.part").arg(QString::number(::getpid()));
      const QByteArray namedPath = QFile::encodeName(named);
      ::unlink(namedPath.constData());
      // linkat fails when the new name exists, so it cannot replace the target itself; rename can.
      // AT_SYMLINK_FOLLOW links the file behind the /proc entry, not the entry.
      if (::linkat(AT_FDCWD, Path.constData(), AT_FDCWD, namedPath.constData(), AT_SYMLINK_FOLLOW) != 0) {
        error = fileWriteError(errno);
        return false;
      }
      if (::rename(namedPath.constData(), QFile::encodeName(Target).constData()) != 0) {
        error = fileWriteError(errno);
        ::unlink(namedPath.constData());
        return false;
      }
      return true;
    }
#endif
    // The part was made 0600; the workbook gets what the umask gives a new file.
#ifdef Q_OS_UNIX
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(Path.constData(), 0666 & ~mask);
#endif
    QFile::remove(Target);
    if (!QFile::rename(Part, Target)) {
      error = QStringLiteral("The workbook could not be moved to %1.").arg(Target);
      return false;
    }
    // With the name cleared, the destructor has nothing left to remove.
    Part.clear();
    return true;
  }

 private:
  QString Target, Part;
  QByteArray Path;
#ifdef Q_OS_LINUX
  int Fd = -1, DirFd = -1;
#endif
};

// The zip layer may lose errno on its way out; the folder's free space tells.
bool diskIsFull(const QString &folder) {
#ifdef Q_OS_UNIX
  struct statvfs fs {};
  if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0) return false;
  // Less than 64 KiB available to ordinary users counts as full. This only helps to word an error
  // that has already happened.
  return qint64(fs.f_bavail) * qint64(fs.f_frsize) < 64 * 1024;
#else
  (void)folder;
  return false;
#endif
}

// At most `limit` UTF-16 units, never half of a surrogate pair.
QString cutText(const QString &t, qsizetype limit) {
  qsizetype n = qMin(limit, t.size());
  // A high surrogate at the end has lost its partner: with a limit of 5 and a pair at indexes 4
  // and 5, the cut moves back to 4 units.
  if (n > 0 && n < t.size() && t.at(n - 1).isHighSurrogate()) --n;
  return t.left(n);
}

lxw_datetime toLxw(const QDateTime &dt) {
  lxw_datetime v;
  v.year = dt.date().year();
  v.month = dt.date().month();
  v.day = dt.date().day();
  v.hour = dt.time().hour();
  v.min = dt.time().minute();
  // Milliseconds become a fraction: 30 s and 250 ms give 30.25.
  v.sec = dt.time().second() + dt.time().msec() / 1000.0;
  return v;
}

}  // namespace

// Checks the size limits first, so a result that cannot fit creates no file. Later, a cell error
// ends the loops through status, and the workbook is still closed to free it.
bool writeResultWorkbook(const TResultSet &rs, const QString &fileName, QString &error, TExportReport *report,
                         const TExportProgress &progress) {
  TExportReport done;
  // The header takes one row: 1,048,575 result rows just fit, one more does not.
  if (rs.rowCount() + 1 > WorksheetRows) {
    error = QStringLiteral("The result has %1 rows; a worksheet holds at most %2 rows below its header.")
                .arg(rs.rowCount())
                .arg(WorksheetRows - 1);
    return false;
  }
  if (rs.columnCount() > WorksheetColumns) {
    error = QStringLiteral("The result has %1 columns; a worksheet holds at most %2.")
                .arg(rs.columnCount())
                .arg(WorksheetColumns);
    return false;
  }
  // A failed export never leaves half a workbook in place of the old file.
  TWorkbookOutput output;
  if (!output.open(fileName, error)) return false;
  // The rows wait in temporary files of the same folder: one disk to be full,
  // and none left by a killed export (they are unlinked as they are made).
  const QByteArray tmpdir = QFile::encodeName(output.folder());

  // In constant memory mode a row is out of reach once a later one is begun, so rows must be
  // written in rising order, as the loops below do.
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;  // rows go to disk as they are written
  options.tmpdir = const_cast<char *>(tmpdir.constData());
  lxw_workbook *wb = workbook_new_opt(output.path().constData(), &options);
  if (!wb) {
    error = QStringLiteral("The workbook could not be created.");
    return false;
  }
  lxw_worksheet *ws = workbook_add_worksheet(wb, "sheet1");
  const TWorkbookFormats formats(wb);

  QList<TKind> kinds;
  for (int c = 0; c < rs.columnCount(); ++c) {
    kinds << kindOf(rs.fields().at(c).DataType);
    // Wide enough for the title and the first rows.
    qint64 width = rs.fields().at(c).Name.size() + 2;
    for (qint64 r = 0; r < qMin<qint64>(rs.rowCount(), 25); ++r)
      width = qMax(width, qint64(formatExportCell(rs, r, c).size()) + 2);
    // In characters, held between 8 and 60: a column "id" with one-digit values asks for 4 and
    // gets 8, one with a text of 200 gets 60.
    worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), double(qBound(qint64(8), width, qint64(60))), nullptr);
  }
  worksheet_freeze_panes(ws, 1, 0);

  lxw_error status = LXW_NO_ERROR;
  // A cell holds 32,767 characters: a longer text is cut, ends with "…" and
  // stands out, and the export says how many were cut.
  lxw_format *cutFormat = workbook_add_format(wb);
  format_set_font_name(cutFormat, "Calibri");
  format_set_font_size(cutFormat, 11.25);
  format_set_bg_color(cutFormat, 0xFFFF99);
  // One unit is kept for the ellipsis: 32,766 units and "…" make 32,767. Titles go through here
  // too, so a cut title counts as a cut cell.
  auto writeText = [&](lxw_row_t r, lxw_col_t c, const QString &t, lxw_format *f) {
    if (t.size() <= WorksheetCellChars) return worksheet_write_string(ws, r, c, t.toUtf8().constData(), f);
    ++done.CutCells;
    const QByteArray utf8 = (cutText(t, WorksheetCellChars - 1) + QChar(0x2026)).toUtf8();
    return worksheet_write_string(ws, r, c, utf8.constData(), cutFormat);
  };
  for (int c = 0; c < rs.columnCount() && !status; ++c)
    status = writeText(0, lxw_col_t(c), rs.fields().at(c).Name, formats.header);
  for (qint64 r = 0; r < rs.rowCount() && !status; ++r) {
    // Row r is not written yet, so r is the number of finished rows; the first report comes at
    // 2000.
    if (progress && r > 0 && r % ProgressEvery == 0 && !progress(r, rs.rowCount())) {
      // Nothing is written: the unnamed file goes with the output.
      lxw_workbook_free(wb);
      done.Stopped = true;
      if (report) *report = done;
      return false;
    }
    const lxw_row_t row = lxw_row_t(r + 1);
    for (int c = 0; c < rs.columnCount() && !status; ++c) {
      if (rs.isNull(r, c)) continue;
      const lxw_col_t col = lxw_col_t(c);
      const QString t = cellExportText(rs, r, c);
      if (isBlobCell(rs, r, c)) {
        status = writeText(row, col, t, formats.text);
        continue;
      }
      bool ok = false;
      // A case that has written its cell uses continue to reach the next column. One that could
      // not uses break, which leads to writeText below the switch, so a value that does not suit
      // its column is still written.
      switch (kinds[c]) {
        case TKind::Integer:
        case TKind::Decimal:
        case TKind::Currency: {
          const double d = t.toDouble(&ok);
          // Beyond 2^53 a double no longer holds every integer: keep the digits.
          const bool exact = !(kinds[c] == TKind::Integer && std::fabs(d) > 9007199254740992.0);
          if (ok && std::isfinite(d) && exact) {
            // toLongLong gives 0 for text that is no plain integer, so "2.5" or "5.0" in an
            // integer column differs from d and gets the decimal format, while "5" gets the
            // integer one.
            lxw_format *f = kinds[c] == TKind::Currency ? formats.currency
                            : kinds[c] == TKind::Decimal || t.toLongLong() != d ? formats.decimal
                                                                                : formats.integer;
            status = worksheet_write_number(ws, row, col, d, f);
            continue;
          }
          break;
        }
        case TKind::Date:
        case TKind::DateTime: {
          const QDateTime dt = parseDateTime(t);
          // Worksheet dates count from 1900, so an earlier one such as 1815-12-10 is written as
          // text.
          if (dt.isValid() && dt.date().year() >= 1900) {
            lxw_datetime v = toLxw(dt);
            status = worksheet_write_datetime(ws, row, col, &v, kinds[c] == TKind::Date ? formats.date : formats.dateTime);
            continue;
          }
          break;
        }
        case TKind::Time: {
          const QTime tm = parseTime(t);
          if (tm.isValid()) {
            // Zeros for year, month and day make it a bare time, stored as a fraction of a day:
            // 12:00 is 0.5.
            lxw_datetime v{0, 0, 0, tm.hour(), tm.minute(), tm.second() + tm.msec() / 1000.0};
            status = worksheet_write_datetime(ws, row, col, &v, formats.time);
            continue;
          }
          break;
        }
        case TKind::Boolean: {
          bool b = false;
          if (parseBoolean(t, b)) {
            status = writeText(row, col, b ? QStringLiteral("true") : QStringLiteral("false"), formats.text);
            continue;
          }
          break;
        }
        case TKind::Text: {
          // A number in a column of no numeric type still goes in as a number.
          const TStorage storage = rs.storage(r, c);
          // The storage decides, not the look: a text "007" keeps its zeros, while a stored
          // integer 7 becomes a number.
          if (storage == TStorage::Integer || storage == TStorage::Float) {
            const double d = t.toDouble(&ok);
            if (ok && std::isfinite(d) && std::fabs(d) <= 9007199254740992.0) {
              status = worksheet_write_number(ws, row, col, d, formats.text);
              continue;
            }
          }
          break;
        }
      }
      status = writeText(row, col, t, formats.text);
    }
  }
  // Without columns the last column would be -1, which the cast would turn into a large index.
  if (rs.columnCount() > 0 && !status)
    status = worksheet_autofilter(ws, 0, 0, lxw_row_t(rs.rowCount()), lxw_col_t(rs.columnCount() - 1));
  // Cleared so that an older error is not taken for one of the close.
  errno = 0;
  // workbook_close assembles the file and frees wb, so it runs after a cell error too, and wb must
  // not be used afterwards. An earlier error is kept over the one from closing.
  const lxw_error closed = workbook_close(wb);
  const int closeErrno = errno;
  if (!status) status = closed;
  if (status) {
    // The zip layer names only itself ("ZIP_ERRNO"); the system says why.
    error = closeErrno == ENOSPC || closeErrno == EDQUOT || diskIsFull(output.folder())
                ? fileWriteError(ENOSPC)
                : QString::fromUtf8(lxw_strerror(status));
    return false;
  }
  if (!output.commit(error)) return false;
  done.Rows = rs.rowCount();
  if (report) *report = done;
  return true;
}
