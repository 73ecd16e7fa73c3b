#pragma once
// The exports of a result grid: text for the clipboard, a CSV file and an
// Excel workbook. Each reads the result set in place, row by row.
//
// The clipboard and the workbook show values as the grid's exporters always
// have: decimal comma, a no-break space between thousands, dates as
// dd/MM/yyyy, times as hh:mm, Booleans as true/false. The CSV file is for
// other programs, so it holds every value exactly as the database gave it.

#include "project/ResultSet.h"

#include <QString>
#include <functional>

// A cell as the clipboard and the workbook show it, after its column's type.
QString formatExportCell(const TResultSet &rs, qint64 row, int column);

// The header row and every row (or only `rows`, in the order given), fields
// separated by ";" and rows by a line feed; a field holding ";", a quote or a
// line break is quoted.
QString resultAsClipboardText(const TResultSet &rs);
QString resultAsClipboardText(const TResultSet &rs, const QList<qint64> &rows);

// Called now and then with the rows written so far; false stops the export,
// which then leaves nothing behind.
using TExportProgress = std::function<bool(qint64 done, qint64 total)>;

// What an export did, for the message the user gets.
struct TExportReport {
  qint64 Rows = 0;
  qint64 CutCells = 0;  // workbook cells longer than a cell holds
  bool Stopped = false;
};

// RFC 4180: a header row, fields separated by ",", records by CR LF, a field
// holding ",", a quote or a line break quoted with its quotes doubled; UTF-8,
// NULL as an empty field, BLOBs as hexadecimal. A cell is written as the
// database holds it, also when it starts with "=", "+", "-" or "@" (as the
// sqlite3 shell does): the workbook is the form for spreadsheets. The file is
// replaced whole or not at all, with the user's umask.
bool writeResultCsv(const TResultSet &rs, const QString &fileName, QString &error, TExportReport *report = nullptr,
                    const TExportProgress &progress = {});

// One sheet "sheet1": the header row, then a row per result row; numbers,
// dates and times as such with their formats, everything in black Calibri,
// every text a text (never a formula). A text longer than a cell holds is cut,
// ends with "…" and has a yellow background; the report counts them. Fails with
// a message when the result does not fit a worksheet or the disk is full. The
// file is replaced whole or not at all, with the user's umask; until then it
// has no name, so a killed export leaves nothing beside the target.
bool writeResultWorkbook(const TResultSet &rs, const QString &fileName, QString &error, TExportReport *report = nullptr,
                         const TExportProgress &progress = {});

// The message of a failed write, in the user's words ("the disk is full").
QString fileWriteError(int errorNumber);

// The limits of one worksheet.
constexpr qint64 WorksheetRows = 1048576;
constexpr int WorksheetColumns = 16384;
constexpr int WorksheetCellChars = 32767;
