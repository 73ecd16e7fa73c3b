#pragma once
// Texts from the project, a file or the database shown where Qt would guess
// rich text (tool tips): escaped, so a name like "<img src=...>" reads as it
// is written and never loads a picture or becomes a link.

#include <QString>

inline QString plainToolTip(const QString &text) {
  if (text.isEmpty()) return text;
  return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}
