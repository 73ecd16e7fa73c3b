#pragma once
// The project key: the secret every project file is enciphered under. It is a
// setting (QSettings "Cipher/ProjectKey", default 9ZT80217k6p) that a process
// may override (the command line's --key, tests). Never log or show it.

#include <QString>

QString projectKey();
// Overrides the setting for this process; an empty text drops the override.
void setProjectKeyOverride(const QString &key);
// Stores a new key in the settings.
void storeProjectKeySetting(const QString &key);

// The longest key the cipher's key derivation takes, in UTF-8 bytes.
constexpr int MaxProjectKeyBytes = 4096;
// Why `key` cannot be a project key (empty, or too long); empty when it can.
QString projectKeyProblem(const QString &key);
