#pragma once
// The fonts the windows are drawn in. The families named by the design are
// Windows fonts; where the machine lacks one, a family of the same kind
// (monospace, sans-serif, serif) that it has takes its place.

#include <QFont>
#include <QString>

enum class TFontKind { Monospace, Sans, Serif };

// `family` at `pixelSize`, or the first installed family of the same kind.
QFont pickFont(const QString &family, int pixelSize, TFontKind kind);

// The default workspace font: "Courier New", 16 px, black, no style.
QFont defaultWorkspaceFont();
