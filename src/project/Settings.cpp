/*
 * Resolves a setting from the process's override, then the settings file, then the declared
 * default, and tests file values and overrides against one table of declarations. setting() takes
 * the lock, looks in Overrides and falls back to readLocked(), which keeps checked results until
 * the file's time or size changes. The functions that store or remove a setting write the file
 * under that same lock and drop the cached entry, so the next read sees the new value.
 */
#include "Settings.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QSettings>
#include <QtGlobal>
#include <memory>
#include <mutex>

namespace {
enum class TValueKind { Text, Integer, List };

// Min and Max are inclusive and read for Integer alone, Rule for Text alone. Default is handed out
// without passing through check(), so a new row must declare one that fits its own limits.
struct TSettingDeclaration {
  TSetting Key;
  const char *Name;
  TValueKind Kind;
  QVariant Default;
  qint64 Min = 0, Max = 0;                    // integers
  QString (*Rule)(const QString &) = nullptr;  // texts: why a text cannot be the value
  bool Secret = false;                        // never named in a warning, value or default
};

QString keyRule(const QString &key) {
  if (key.isEmpty()) return QStringLiteral("it is empty");
  // The limit counts UTF-8 bytes, not characters: 2049 letters "é" take 4098 bytes and are
  // refused.
  if (key.toUtf8().size() > MaxProjectKeyBytes)
    return QStringLiteral("it is longer than %1 bytes").arg(MaxProjectKeyBytes);
  return QString();
}

const QList<TSettingDeclaration> &declarations() {
  // The limits keep a hand-edited value from freezing the window: one UI
  // thread waits for every lock and every catalog read.
  static const QList<TSettingDeclaration> table = {
      {TSetting::ProjectKey, "Cipher/ProjectKey", TValueKind::Text, QStringLiteral("9ZT80217k6p"), 0, 0, keyRule, true},
      {TSetting::PageCacheMiB, "Database/PageCacheMiB", TValueKind::Integer, 64, 1, 4096},
      {TSetting::BusyTimeoutMs, "Database/BusyTimeoutMs", TValueKind::Integer, 5000, 0, 60000},
      {TSetting::ModuleStatementBudgetMs, "Database/ModuleStatementBudgetMs", TValueKind::Integer, 5000, 10, 600000},
      // No address is ours to give: a contact without one is not offered.
      {TSetting::ContactLinkedin, "Contact/Linkedin", TValueKind::Text, QString()},
      {TSetting::ContactYoutube, "Contact/Youtube", TValueKind::Text, QString()},
      {TSetting::ContactWebSite, "Contact/WebSite", TValueKind::Text, QString()},
      {TSetting::ContactEMail, "Contact/EMail", TValueKind::Text, QString()},
      {TSetting::RecentProjects, "Projects/Recent", TValueKind::List, QStringList()},
      {TSetting::ResultShareAlgebra, "Layout/ResultShare/ALGEBRA", TValueKind::Integer, 40, 33, 85},
      {TSetting::ResultShareSql, "Layout/ResultShare/SQL", TValueKind::Integer, 40, 33, 85},
      {TSetting::ExerciseStates, "Exercises/States", TValueKind::List, QStringList()},
  };
  return table;
}

// Each TSetting needs a row in declarations(): a key without one runs into Q_UNREACHABLE(), which
// is undefined behaviour. The reference stays valid because the table is a static that is never
// changed.
const TSettingDeclaration &declarationOf(TSetting key) {
  for (const TSettingDeclaration &s : declarations())
    if (s.Key == key) return s;
  Q_UNREACHABLE();
  return declarations().first();
}

bool isList(const QVariant &v) { return v.typeId() == QMetaType::QStringList || v.typeId() == QMetaType::QVariantList; }

// The value `raw` stands for, or why it cannot be the setting's value.
QString check(const TSettingDeclaration &declared, const QVariant &raw, QVariant &value) {
  switch (declared.Kind) {
    case TValueKind::Integer: {
      // QSettings returns an INI value with unquoted commas as a list, so "1,2" is refused here
      // with its own message.
      if (isList(raw)) return QStringLiteral("a list is not a whole number");
      bool ok = false;
      const QString text = raw.toString().trimmed();
      const qint64 n = text.toLongLong(&ok);
      if (!ok) return QStringLiteral("\"%1\" is not a whole number").arg(text.left(40));
      if (n < declared.Min || n > declared.Max)
        return QStringLiteral("%1 is outside %2 to %3").arg(n).arg(declared.Min).arg(declared.Max);
      // The range test comes first, so the narrowing loses nothing as long as the declared limits
      // fit an int: 5000000000 parses as a qint64 and is refused above instead of wrapping.
      value = int(n);
      return QString();
    }
    case TValueKind::Text: {
      if (isList(raw)) return QStringLiteral("it is a list, not one text");
      // Nothing is converted to text: an override given as a number is refused for a Text setting.
      if (raw.typeId() != QMetaType::QString) return QStringLiteral("it is not a text");
      const QString text = raw.toString();
      if (declared.Rule) {
        const QString problem = declared.Rule(text);
        if (!problem.isEmpty()) return problem;
      }
      value = text;
      return QString();
    }
    case TValueKind::List:
      // One text reads as a list of one, as the settings file writes it.
      if (raw.typeId() == QMetaType::QString) {
        value = QStringList{raw.toString()};
        return QString();
      }
      if (!isList(raw)) return QStringLiteral("it is not a list of texts");
      value = raw.toStringList();
      return QString();
  }
  return QStringLiteral("it has no known kind");
}

// Value can be used in either case: when Problem is not empty it holds the default.
struct TRead {
  QVariant Value;
  QString Problem;
};

// Lock guards all the other members; the hashes are keyed by the setting's enum value.
struct TState {
  std::mutex Lock;
  QString File;  // empty: the user's settings file
  QString Path;  // the file QSettings reads, once known
  // A missing file stamps as {0, 0}, so {-1, -1} stands for "nothing read yet" and forces the
  // first comparison to differ.
  QPair<qint64, qint64> Stamp{-1, -1};  // its modification time and size when Read was filled
  QHash<int, TRead> Read;
  QHash<int, QVariant> Overrides;
  QHash<int, QString> Warned;  // the problem each setting was last warned about
};

TState &state() {
  static TState s;
  return s;
}

std::unique_ptr<QSettings> openSettings(const QString &file) {
  if (file.isEmpty()) return std::make_unique<QSettings>(QStringLiteral("ZELQA"), QStringLiteral("ZELQA"));
  return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

// The file's value of `key`, read again only when the file changed (a user
// who mends the file need not restart); the caller holds the lock.
const TRead &readLocked(TState &s, const TSettingDeclaration &declared) {
  if (s.Path.isEmpty()) s.Path = openSettings(s.File)->fileName();
  const QFileInfo info(s.Path);
  const QPair<qint64, qint64> stamp{info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0, info.size()};
  // Warned is left alone here, so an edit elsewhere in the file does not repeat a warning already
  // given.
  if (stamp != s.Stamp) {
    s.Read.clear();
    s.Stamp = stamp;
  }
  const int k = int(declared.Key);
  auto found = s.Read.find(k);
  // The reference points into s.Read and lasts only until that hash changes, so callers copy what
  // they need before releasing the lock.
  if (found != s.Read.end()) return *found;
  TRead read;
  read.Value = declared.Default;
  const auto settings = openSettings(s.File);
  const QString name = QLatin1String(declared.Name);
  if (settings->contains(name)) {
    QVariant value;
    read.Problem = check(declared, settings->value(name), value);
    if (read.Problem.isEmpty()) read.Value = value;
  }
  // A BusyTimeoutMs of 70000 gives "70000 is outside 0 to 60000", warns once and reads as 5000;
  // changing it to 80000 changes the problem text and so warns again.
  if (!read.Problem.isEmpty() && !declared.Secret && s.Warned.value(k) != read.Problem) {
    s.Warned.insert(k, read.Problem);
    const QString fallback = declared.Kind == TValueKind::List ? QStringLiteral("(none)") : declared.Default.toString();
    qWarning("The setting %s is not valid (%s); the default %s is used", declared.Name, qUtf8Printable(read.Problem),
             qUtf8Printable(fallback));
  }
  return *s.Read.insert(k, read);
}
}  // namespace

QString settingName(TSetting key) { return QLatin1String(declarationOf(key).Name); }

QVariant setting(TSetting key) {
  const TSettingDeclaration &declared = declarationOf(key);
  TState &s = state();
  std::lock_guard<std::mutex> guard(s.Lock);
  const auto overridden = s.Overrides.constFind(int(key));
  if (overridden != s.Overrides.constEnd()) return *overridden;
  return readLocked(s, declared).Value;
}

int settingInt(TSetting key) { return setting(key).toInt(); }
QString settingText(TSetting key) { return setting(key).toString(); }
QStringList settingList(TSetting key) { return setting(key).toStringList(); }

// Overrides are not consulted: a bad value in the file is reported even while an override hides it
// from setting().
QString settingProblem(TSetting key) {
  const TSettingDeclaration &declared = declarationOf(key);
  TState &s = state();
  std::lock_guard<std::mutex> guard(s.Lock);
  return readLocked(s, declared).Problem;
}

void storeSetting(TSetting key, const QVariant &value) {
  TState &s = state();
  std::lock_guard<std::mutex> guard(s.Lock);
  // The temporary QSettings writes its change out when it is destroyed at the end of this
  // statement, still under the lock. The value is not checked here but when it is next read from
  // the file.
  openSettings(s.File)->setValue(QLatin1String(declarationOf(key).Name), value);
  s.Read.remove(int(key));
}

void removeSetting(TSetting key) {
  TState &s = state();
  std::lock_guard<std::mutex> guard(s.Lock);
  openSettings(s.File)->remove(QLatin1String(declarationOf(key).Name));
  s.Read.remove(int(key));
}

// A value that fails check() also drops any earlier override, so reads go back to the file. What
// is kept is the checked form: the text "250" for an Integer setting is stored as the number 250.
void overrideSetting(TSetting key, const QVariant &value) {
  const TSettingDeclaration &declared = declarationOf(key);
  TState &s = state();
  std::lock_guard<std::mutex> guard(s.Lock);
  QVariant checked;
  if (value.isValid() && check(declared, value, checked).isEmpty())
    s.Overrides.insert(int(key), checked);
  else
    s.Overrides.remove(int(key));
}

void useSettingsFile(const QString &path) {
  TState &s = state();
  std::lock_guard<std::mutex> guard(s.Lock);
  s.File = path;
  // readLocked() looks the path up only while Path is empty, so without this it would go on
  // watching the old file's stamp. Overrides stay in force across the switch.
  s.Path.clear();
  s.Stamp = {-1, -1};
  s.Read.clear();
  s.Warned.clear();
}

void reloadSettings() {
  TState &s = state();
  std::lock_guard<std::mutex> guard(s.Lock);
  // Stamp can stay as it is: with the cache empty, each setting is read from the file again at its
  // next use.
  s.Read.clear();
  s.Warned.clear();
}
