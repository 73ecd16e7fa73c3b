#include "ProjectKey.h"

#include "core/ZelqaError.h"

namespace {
// Any text the caller gives stands in, a too long one included: the cipher
// refuses that one with its own message rather than using another key.
QString &keyOverride() {
  static QString key;
  return key;
}
}  // namespace

QString projectKeySettingProblem() {
  if (!keyOverride().isEmpty()) return QString();
  const QString problem = settingProblem(TSetting::ProjectKey);
  if (problem.isEmpty()) return QString();
  return QStringLiteral("The setting %1 is not a valid key: %2").arg(settingName(TSetting::ProjectKey), problem);
}

QString projectKey() {
  const QString problem = projectKeySettingProblem();
  if (!problem.isEmpty()) throw ZelqaError(problem, TErrorKind::Refused);
  return keyOverride().isEmpty() ? settingText(TSetting::ProjectKey) : keyOverride();
}

void setProjectKeyOverride(const QString &key) { keyOverride() = key; }

void storeProjectKeySetting(const QString &key) { storeSetting(TSetting::ProjectKey, key); }

QString projectKeyProblem(const QString &key) {
  if (key.isEmpty()) return QStringLiteral("The project key must not be empty");
  if (key.toUtf8().size() > MaxProjectKeyBytes)
    return QStringLiteral("The project key is too long: at most %1 bytes").arg(MaxProjectKeyBytes);
  return QString();
}
