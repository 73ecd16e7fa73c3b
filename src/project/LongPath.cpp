/*
 * Resolves a path through Qt, whose empty answer for a missing file becomes a ZelqaError; an empty
 * path fails alike.
 */
#include "LongPath.h"

#include "core/ZelqaError.h"

#include <QFileInfo>

QString LongPathName(const QString &path) {
  const QString canonical = path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
  if (canonical.isEmpty()) throw ZelqaError(QStringLiteral("File not found: %1").arg(path));
  return canonical;
}
