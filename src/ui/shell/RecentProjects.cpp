/*
 * Each change reads the stored list through recentProjects(), edits that copy and writes the whole
 * list back, so a write also drops blank, repeated and surplus entries.
 */
#include "RecentProjects.h"

#include "project/Settings.h"

#include <QDir>
#include <QFileInfo>

namespace {
void store(const QStringList &paths) { storeSetting(TSetting::RecentProjects, paths); }
}  // namespace

QStringList recentProjects() {
  // A garbage value (another type, empty entries) reads as what it can give.
  QStringList out;
  for (const QString &p : settingList(TSetting::RecentProjects))
    if (!p.trimmed().isEmpty() && !out.contains(p) && out.size() < RecentProjectCount) out << p;
  return out;
}

void rememberProject(const QString &path) {
  QStringList paths = recentProjects();
  paths.removeAll(path);
  paths.prepend(path);
  while (paths.size() > RecentProjectCount) paths.removeLast();
  store(paths);
}

void forgetProject(const QString &path) {
  QStringList paths = recentProjects();
  paths.removeAll(path);
  store(paths);
}

QString lastProjectFolder() {
  for (const QString &p : recentProjects()) {
    const QFileInfo info(p);
    // The folder is tested, not the project file, so a deleted project still yields its folder
    // while that exists.
    if (info.dir().exists()) return info.absolutePath();
  }
  return {};
}
