#pragma once
// The long form of a file path. On Linux there are no short names, so this is
// the canonical absolute path (symbolic links resolved).

#include <QString>

// Throws ZelqaError when the file does not exist.
QString LongPathName(const QString &path);
