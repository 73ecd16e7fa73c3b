#pragma once
// The project key: the secret every project file is enciphered under. It is a
// setting (Cipher/ProjectKey, default 9ZT80217k6p) that a process may
// override (the command line's --key, tests). Never log or show it.

#include "Settings.h"

#include <QString>

// The key in force: the override, else the setting. Throws ZelqaError when
// the setting is not a valid key: a file must not be opened, or made, under
// another key than the one the user set.
QString projectKey();
// Overrides the setting for this process; an empty text drops the override.
void setProjectKeyOverride(const QString &key);
// Stores a new key in the settings.
void storeProjectKeySetting(const QString &key);

// Why `key` cannot be a project key (empty, or too long); empty when it can.
QString projectKeyProblem(const QString &key);
// Why the key setting cannot be used ("The setting Cipher/ProjectKey is not a
// valid key: it is empty"); empty when it can or when an override stands in.
QString projectKeySettingProblem();
