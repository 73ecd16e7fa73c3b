#pragma once
// Every setting of the program, each declared once (name, default, range or
// rule) and read through setting(). They live in the user's settings file
// (~/.config/ZELQA/ZELQA.conf on Linux), which the user may edit by hand,
// also while the program runs: a value that is missing reads as the default;
// a value that breaks its rule reads as the default too, with one warning for
// that value, and never stops the program. The project key is the one exception: a broken key must
// not open files under another key, so projectKeySettingProblem() says why and
// the project is not opened.
//
// A process may override a setting (the command line's --key, tests); an
// override that breaks the setting's rule is not taken. Safe on any thread.

#include <QString>
#include <QStringList>
#include <QVariant>

// The longest project key the cipher's key derivation takes, in UTF-8 bytes.
constexpr int MaxProjectKeyBytes = 4096;

enum class TSetting {
  ProjectKey,               // Cipher/ProjectKey: the text every project file is enciphered under
  PageCacheMiB,             // Database/PageCacheMiB: the page cache of each project connection
  BusyTimeoutMs,            // Database/BusyTimeoutMs: how long a statement waits for a lock held elsewhere
  ModuleStatementBudgetMs,  // Database/ModuleStatementBudgetMs: the longest one catalog read may run
  ContactLinkedin,          // Contact/Linkedin, Contact/Youtube, Contact/WebSite, Contact/EMail:
  ContactYoutube,           //   the addresses the contact commands open
  ContactWebSite,
  ContactEMail,
  RecentProjects,           // Projects/Recent: the last projects opened, newest first
  ResultShareAlgebra,       // Layout/ResultShare/ALGEBRA, .../SQL: the percent of a tab's height its
  ResultShareSql,           //   results take at start, as the user last left it for that kind of tab
  ExerciseStates,           // Exercises/States: how the user's last check of each exercise of each project went
};

// The setting's key in the settings file ("Database/BusyTimeoutMs").
QString settingName(TSetting key);
// The one read: the override, else the valid value of the file, else the default.
QVariant setting(TSetting key);
int settingInt(TSetting key);
QString settingText(TSetting key);
QStringList settingList(TSetting key);
// Why the value in the settings file breaks the setting's rule; empty when it
// holds or when the file has none.
QString settingProblem(TSetting key);

// Writes the value into the settings file (or removes it) for this and later runs.
void storeSetting(TSetting key, const QVariant &value);
void removeSetting(TSetting key);
// Overrides the setting in this process only; an invalid QVariant drops the override.
void overrideSetting(TSetting key, const QVariant &value);

// Reads the settings from `path` (an INI file) instead of the user's file;
// an empty path goes back to the user's. Values read so far are forgotten.
void useSettingsFile(const QString &path);
// Forgets the values read so far and the warnings given: the file is read again.
void reloadSettings();
