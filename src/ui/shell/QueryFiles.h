#pragma once
// The query files .raq and .sql: plain text, one file line per editor line.
// Written as UTF-8 with CR LF after every line and no trailing blanks; read
// with a byte order mark honoured (UTF-8 or UTF-16) and CR LF, LF or CR
// accepted. Failures throw ZelqaError with a message for the user.

#include <QString>
#include <QStringList>

QStringList readQueryFile(const QString &path);
// Replaces the file as a whole: on failure an existing file is left as it was.
void writeQueryFile(const QString &path, const QStringList &lines);

// The bytes of a query file, and back; decodeQueryText throws for bytes that are not text.
QByteArray encodeQueryText(const QStringList &lines);
QStringList decodeQueryText(const QByteArray &bytes, const QString &fileName);

// Which workspace a file opens in, by its extension in any letter case:
// "ALGEBRA" for .raq, "SQL" for .sql, empty for any other.
QString queryFileKind(const QString &path);
// The caption of a tab for a query file: its name without directory and without its last four characters.
QString queryFileCaption(const QString &path);
