/*
 * Binds a file extension to an executable so that the desktop opens such files with it. Associe
 * does this in one of two builds: on Windows it writes registry keys, elsewhere a MIME package, a
 * desktop entry and, for the main handler, a line in mimeapps.list. In the second form
 * existingMimeType runs first, because its answer decides which type the other steps name. Files
 * are replaced only when their text differs, and that result decides whether the desktop's
 * databases are refreshed. Nothing is remembered between calls except what lies on disk or in the
 * registry.
 */
#include "Desktop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QXmlStreamReader>

QString installedDesktopEntry(const QString &executableFolder) {
  // The macros are string literals that the compiler joins with their neighbours. cleanPath then
  // resolves any ".." step in the joined path.
  return QDir::cleanPath(executableFolder + QStringLiteral("/" ZELQA_DATA_FROM_BIN "/applications/" ZELQA_APP_ID ".desktop"));
}

bool isInstalledWithDesktopEntry(const QString &executableFolder) {
  return QFileInfo(installedDesktopEntry(executableFolder)).isFile();
}

#ifdef Q_OS_WIN
#include <QSettings>

void EcritRegistre(const QString &key, const QString &name, const QString &value) {
  QSettings reg(QStringLiteral("HKEY_CLASSES_ROOT\\") + key, QSettings::NativeFormat);
  // QSettings uses the name "." for a registry key's default value.
  reg.setValue(name.isEmpty() ? QStringLiteral(".") : name, value);
  reg.sync();
}

QString existingMimeType(const QString &) { return {}; }

QString desktopExecLine(const QString &executable) { return QLatin1Char('"') + executable + QStringLiteral("\" %1"); }

void Associe(const QString &Extension, const QString &Executable, const QString &Description, const QString &Icon,
             const QString &Verb, bool Main) {
  const QString dotKey = QStringLiteral(".") + Extension;
  // A type key that the extension already names is reused, so verbs registered there by other
  // programs remain. Without one, "rap" gets "rap_file", and the command goes to
  // rap_file\shell\Open\command when no verb is given.
  QString typeKey = QSettings(QStringLiteral("HKEY_CLASSES_ROOT\\") + dotKey, QSettings::NativeFormat)
                        .value(QStringLiteral("."))
                        .toString();
  if (typeKey.isEmpty()) typeKey = Extension + QStringLiteral("_file");
  const QString verb = Verb.isEmpty() ? QStringLiteral("Open") : Verb;
  EcritRegistre(dotKey, QString(), typeKey);
  EcritRegistre(typeKey + QStringLiteral("\\shell\\") + verb + QStringLiteral("\\command"), QString(),
                desktopExecLine(Executable));
  // The default value of the shell key names the verb that a double click runs.
  if (Main) EcritRegistre(typeKey + QStringLiteral("\\shell"), QString(), verb);
  if (!Description.isEmpty()) EcritRegistre(typeKey + QStringLiteral("\\shell\\") + verb, QString(), Description);
  if (!Icon.isEmpty()) EcritRegistre(typeKey + QStringLiteral("\\DefaultIcon"), QString(), Icon);
}

#else

void EcritRegistre(const QString &, const QString &, const QString &) {}

namespace {
// The freedesktop rules treat an empty variable as unset and ignore a relative path, and both
// cases fall back to the folder in the user's home.
QString dataHome() {
  const QString env = qEnvironmentVariable("XDG_DATA_HOME");
  if (!env.isEmpty() && QDir::isAbsolutePath(env)) return env;
  return QDir::homePath() + QStringLiteral("/.local/share");
}

QStringList dataDirs() {
  QString env = qEnvironmentVariable("XDG_DATA_DIRS");
  if (env.isEmpty()) env = QStringLiteral("/usr/local/share:/usr/share");
  QStringList dirs;
  for (const QString &d : env.split(QLatin1Char(':'), Qt::SkipEmptyParts))
    if (QDir::isAbsolutePath(d)) dirs << d;
  return dirs;
}

// For "rap" this gives "application/x-rap_file". Associe compares against this name to tell its
// own type from a foreign one, so changing the pattern would make types declared earlier look
// foreign.
QString ownTypeName(const QString &extension) { return QStringLiteral("application/x-") + extension + QStringLiteral("_file"); }
QString packageFile(const QString &extension) { return QStringLiteral("zelqa-") + extension + QStringLiteral(".xml"); }
QString desktopFile(const QString &extension) { return QStringLiteral("zelqa-") + extension + QStringLiteral(".desktop"); }

// The type of "*.<ext>" in a globs2 file ("weight:type:glob" lines).
QString typeInGlobs(const QString &file, const QString &glob) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  while (!f.atEnd()) {
    const QString line = QString::fromUtf8(f.readLine()).trimmed();
    if (line.startsWith(QLatin1Char('#'))) continue;
    const QStringList parts = line.split(QLatin1Char(':'));
    // A line "50:application/x-rap_file:*.rap" splits into weight, type and glob, and the type is
    // returned. Lines with fewer than three fields are passed over, and the first match wins.
    if (parts.size() >= 3 && parts[2].compare(glob, Qt::CaseInsensitive) == 0) return parts[1];
  }
  return {};
}

// The type of "*.<ext>" declared by a MIME package file (not yet compiled into globs2).
QString typeInPackage(const QString &file, const QString &glob) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QXmlStreamReader xml(&f);
  QString type;
  // Remembers the latest mime-type element, so a matching glob gives the type that encloses it.
  // Malformed XML also makes atEnd() true, so the loop ends and the result is empty.
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    if (xml.name() == QLatin1String("mime-type")) type = xml.attributes().value(QLatin1String("type")).toString();
    if (xml.name() == QLatin1String("glob") &&
        xml.attributes().value(QLatin1String("pattern")).toString().compare(glob, Qt::CaseInsensitive) == 0)
      return type;
  }
  return {};
}

// Writes the file only when its text changes; true when it was written.
bool writeIfChanged(const QString &path, const QByteArray &content) {
  QFile current(path);
  // False stands for "unchanged" and, further down, for "could not be written". Both mean the same
  // to the caller: there is nothing to refresh.
  if (current.open(QIODevice::ReadOnly) && current.readAll() == content) return false;
  current.close();
  if (!QDir().mkpath(QFileInfo(path).path())) return false;
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
  // leaves the old file whole.
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly)) return false;
  out.write(content);
  return out.commit();
}

QString escapeXml(QString s) {
  // The ampersand goes first. Replaced later, it would escape the entities made by the other
  // steps, turning "&lt;" into "&amp;lt;".
  return s.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
      .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
      .replace(QLatin1Char('>'), QStringLiteral("&gt;"))
      .replace(QLatin1Char('"'), QStringLiteral("&quot;"));
}

// A desktop entry value keeps to one line.
QString oneLine(QString s) {
  // Backslashes are doubled first, so that those added for line breaks are not doubled as well.
  return s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
      .replace(QLatin1Char('\n'), QStringLiteral("\\n"))
      .replace(QLatin1Char('\r'), QStringLiteral("\\r"));
}

// Sets "<type>=<entry>" in the [Default Applications] group of a mimeapps.list, keeping every other line.
QByteArray withDefaultApplication(const QByteArray &existing, const QString &type, const QString &entry) {
  QStringList lines = QString::fromUtf8(existing).split(QLatin1Char('\n'));
  // A final newline yields one empty last element. It is dropped here and the newline added back
  // at the end, so repeated runs do not grow the file.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  const QString wanted = type + QLatin1Char('=') + entry + QLatin1Char(';');
  int group = -1;
  // If the group header occurs more than once, the last one is used.
  for (int i = 0; i < lines.size(); ++i)
    if (lines[i].trimmed() == QLatin1String("[Default Applications]")) group = i;
  if (group < 0) {
    if (!lines.isEmpty()) lines << QString();
    lines << QStringLiteral("[Default Applications]") << wanted;
  } else {
    int end = group + 1;
    bool replaced = false;
    // Walks to the next group header or the end of the file. Only the part before "=" is compared,
    // so an existing line for the type is replaced whole, with its former list of programs. If
    // there is none, end is the place for the new line, still inside the group.
    for (; end < lines.size() && !lines[end].trimmed().startsWith(QLatin1Char('[')); ++end)
      if (lines[end].section(QLatin1Char('='), 0, 0).trimmed() == type) {
        lines[end] = wanted;
        replaced = true;
      }
    if (!replaced) lines.insert(end, wanted);
  }
  return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

// Runs only after a file changed, so it costs nothing on an ordinary start.
void refresh(const QString &tool, const QString &folder) {
  const QString program = QStandardPaths::findExecutable(tool);
  // A desktop without the tool is no error, and the files simply stay without a refresh.
  if (program.isEmpty()) return;
  QProcess run;
  run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  run.setStandardOutputFile(QProcess::nullDevice());
  run.start(program, {folder});
  // Blocks the caller for at most five seconds. A tool still running then is killed when the
  // QProcess is destroyed.
  run.waitForFinished(5000);
}
}  // namespace

QString existingMimeType(const QString &extension) {
  const QString glob = QStringLiteral("*.") + extension;
  const QString home = dataHome();
  // Our own package is found first: a second start then keeps the type it chose before.
  QDir packages(home + QStringLiteral("/mime/packages"));
  const QString own = packages.filePath(packageFile(extension));
  if (QFileInfo::exists(own)) {
    const QString t = typeInPackage(own, glob);
    if (!t.isEmpty()) return t;
  }
  // Looks through the user's other packages in name order, so the choice does not vary with the
  // order of the folder on disk.
  for (const QString &name : packages.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
    const QString t = typeInPackage(packages.filePath(name), glob);
    if (!t.isEmpty()) return t;
  }
  // The user's folder comes before the system ones, so a binding made by the user wins.
  for (const QString &dir : QStringList{home} + dataDirs()) {
    const QString t = typeInGlobs(dir + QStringLiteral("/mime/globs2"), glob);
    if (!t.isEmpty()) return t;
  }
  return {};
}

QString desktopExecLine(const QString &executable) {
  // A quoted argument escapes ", `, $ and \ with a backslash, and % is doubled.
  QString quoted;
  // For /opt/a$b the result is "/opt/a\$b" %f, quotes included. The file placeholder stays outside
  // the quotes, where the desktop replaces it with the path.
  for (const QChar c : executable) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
      quoted += QLatin1Char('\\');
    quoted += c;
    if (c == QLatin1Char('%')) quoted += QLatin1Char('%');
  }
  return QLatin1Char('"') + quoted + QStringLiteral("\" %f");
}

void Associe(const QString &Extension, const QString &Executable, const QString &Description, const QString &Icon,
             const QString &Verb, bool Main) {
  try {
    const QString home = dataHome();
    QString type = existingMimeType(Extension);
    const bool ours = type.isEmpty() || type == ownTypeName(Extension);
    if (type.isEmpty()) type = ownTypeName(Extension);
    // A desktop entry has one default action, its Exec line: that is the verb.
    (void)Verb;

    bool mimeChanged = false;
    // Only our own type is declared. When another package already binds the extension, its type is
    // used as it stands and no MIME file is written.
    if (ours) {
      // The three texts go into one arg() call, which fills all places at once. With chained
      // calls, a "%2" inside the description would be taken for a place marker.
      const QString xml =
          QStringLiteral(
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
              "  <mime-type type=\"%1\">\n"
              "    <comment>%2</comment>\n"
              "    <glob pattern=\"*.%3\"/>\n"
              "  </mime-type>\n"
              "</mime-info>\n")
              .arg(escapeXml(type), escapeXml(Description), escapeXml(Extension));
      mimeChanged = writeIfChanged(home + QStringLiteral("/mime/packages/") + packageFile(Extension), xml.toUtf8());
    }

    // NoDisplay keeps the entry out of the menus while it still counts as a handler for the type.
    // The Exec line is escaped twice, once as a quoted argument and once as an entry value, so a
    // "\$" in it becomes "\\$" in the file.
    QString entry = QStringLiteral(
                        "[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=ZELQA\n"
                        "Comment=%1\n"
                        "Exec=%2\n"
                        "MimeType=%3;\n"
                        "Terminal=false\n"
                        "NoDisplay=true\n"
                        "Categories=Education;Database;\n")
                        .arg(oneLine(Description), oneLine(desktopExecLine(Executable)), oneLine(type));
    if (!Icon.isEmpty()) entry += QStringLiteral("Icon=%1\n").arg(oneLine(Icon));
    const QString applications = home + QStringLiteral("/applications");
    const bool desktopChanged = writeIfChanged(applications + QLatin1Char('/') + desktopFile(Extension), entry.toUtf8());

    if (Main) {
      // This file also holds the defaults of other types, so it is read, changed in one line and
      // written back.
      const QString list = applications + QStringLiteral("/mimeapps.list");
      QFile current(list);
      QByteArray existing;
      if (current.open(QIODevice::ReadOnly)) existing = current.readAll();
      writeIfChanged(list, withDefaultApplication(existing, type, desktopFile(Extension)));
    }
    // The tools compile what the folders hold, so they run after the files are in place, each only
    // if its own input changed.
    if (mimeChanged) refresh(QStringLiteral("update-mime-database"), home + QStringLiteral("/mime"));
    if (desktopChanged) refresh(QStringLiteral("update-desktop-database"), applications);
  } catch (...) {
    // The association is a convenience; the program starts without it.
  }
}

#endif
