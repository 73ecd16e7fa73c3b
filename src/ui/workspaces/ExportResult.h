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

// A cell as the clipboard and the workbook show it, after its column's type.
QString formatExportCell(const TResultSet &rs, qint64 row, int column);

// The header row and every row (or only `rows`, in the order given), fields
// separated by ";" and rows by a line feed; a field holding ";", a quote or a
// line break is quoted.
QString resultAsClipboardText(const TResultSet &rs);
QString resultAsClipboardText(const TResultSet &rs, const QList<qint64> &rows);

// RFC 4180: a header row, fields separated by ",", records by CR LF, a field
// holding ",", a quote or a line break quoted with its quotes doubled; UTF-8,
// NULL as an empty field, BLOBs as hexadecimal. The file is replaced whole or
// not at all.
bool writeResultCsv(const TResultSet &rs, const QString &fileName, QString &error);

// One sheet "sheet1": the header row, then a row per result row; numbers,
// dates and times as such with their formats, everything in black Calibri.
// Fails with a message when the result does not fit a worksheet.
bool writeResultWorkbook(const TResultSet &rs, const QString &fileName, QString &error);

// The limits of one worksheet.
constexpr qint64 WorksheetRows = 1048576;
constexpr int WorksheetColumns = 16384;
constexpr int WorksheetCellChars = 32767;
