#pragma once
// What a second start sends over the single-instance socket, checked before
// the running window acts on it. The socket is reachable by any program of the
// same user, so a message is outside input: anything but a plain path to an
// existing regular file is ignored and leaves the open project alone.

#include <QByteArray>
#include <QString>
#include <QStringList>

// The lines of a message (one argument per line, each ended by a line feed).
// False, with no lines, for bytes that are not valid UTF-8 or that hold a NUL
// or another control character besides the line feeds.
bool decodeHandOverMessage(const QByteArray &bytes, QStringList &lines);

// The project path the lines name: rejoined at single spaces (a path split at
// its spaces), this program's own quoted path removed, trimmed. Empty unless
// the text is free of control characters and names an existing regular file.
QString handOverProjectPath(const QStringList &lines, const QString &ownExecutable);
