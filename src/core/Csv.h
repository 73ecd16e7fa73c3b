#pragma once
// The one RFC 4180 quoting of a CSV field, used by every CSV the program
// writes: the command line's results, the grading report and the grid's
// export. A field is quoted only when it holds the separator, a quote or a
// line break; a quote inside is doubled.

#include <QByteArrayView>
#include <QString>
#include <string>

QString csvField(const QString &field, QChar separator = QLatin1Char(','));
// The same on UTF-8 bytes, appended to `out`, for writers that never make a QString per cell.
void appendCsvField(std::string &out, QByteArrayView field, char separator = ',');
// The same written at `out`, which has room for 2 * size + 2 bytes; returns
// the end of what was written. For writers of a million rows.
char *writeCsvField(char *out, const char *data, size_t size, char separator = ',');
