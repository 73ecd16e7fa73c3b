#include "ProjectKey.h"

#include <QSettings>

namespace {
const char *const settingName = "Cipher/ProjectKey";
const char *const defaultKey = "9ZT80217k6p";

QString &keyOverride() {
  static QString key;
  return key;
}
}  // namespace

QString projectKey() {
  if (!keyOverride().isEmpty()) return keyOverride();
  QSettings settings(QStringLiteral("ZELQA"), QStringLiteral("ZELQA"));
  return settings.value(QLatin1String(settingName), QLatin1String(defaultKey)).toString();
}

void setProjectKeyOverride(const QString &key) { keyOverride() = key; }

void storeProjectKeySetting(const QString &key) {
  QSettings settings(QStringLiteral("ZELQA"), QStringLiteral("ZELQA"));
  settings.setValue(QLatin1String(settingName), key);
}

QString projectKeyProblem(const QString &key) {
  if (key.isEmpty()) return QStringLiteral("The project key must not be empty");
  if (key.toUtf8().size() > MaxProjectKeyBytes)
    return QStringLiteral("The project key is too long: at most %1 bytes").arg(MaxProjectKeyBytes);
  return QString();
}
