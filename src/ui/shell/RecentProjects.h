#pragma once
// The last projects opened, newest first, kept in the settings ("Projects/Recent")
// for the ZELQA menu and for the folder Open Project starts in.

#include <QString>
#include <QStringList>

constexpr int RecentProjectCount = 6;

QStringList recentProjects();
// Puts `path` first; the list keeps RecentProjectCount paths, each once.
void rememberProject(const QString &path);
void forgetProject(const QString &path);
// The folder of the newest project, or empty when there is none.
QString lastProjectFolder();
