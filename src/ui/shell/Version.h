#pragma once
// The program's version, the four numbers of the build, as every window shows it.

#include <QString>

inline QString fileVersion() { return QStringLiteral(ZELQA_VERSION); }
inline QString applicationTitle() { return QStringLiteral("ZELQA : Database Learning Platform"); }
