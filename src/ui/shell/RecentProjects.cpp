#include "RecentProjects.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {
const QString Key = QStringLiteral("Projects/Recent");

void store(const QStringList &paths) { QSettings().setValue(Key, paths); }
}  // namespace

QStringList recentProjects() {
  // A garbage value (another type, empty entries) reads as what it can give.
  QStringList out;
  for (const QString &p : QSettings().value(Key).toStringList())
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
    if (info.dir().exists()) return info.absolutePath();
  }
  return {};
}
