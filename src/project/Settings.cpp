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

struct TSettingSpec {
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
  if (key.toUtf8().size() > MaxProjectKeyBytes)
    return QStringLiteral("it is longer than %1 bytes").arg(MaxProjectKeyBytes);
  return QString();
}

const QList<TSettingSpec> &specs() {
  // The limits keep a hand-edited value from freezing the window: one UI
  // thread waits for every lock and every catalog read.
  static const QList<TSettingSpec> table = {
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

const TSettingSpec &specOf(TSetting key) {
  for (const TSettingSpec &s : specs())
    if (s.Key == key) return s;
  Q_UNREACHABLE();
  return specs().first();
}

bool isList(const QVariant &v) { return v.typeId() == QMetaType::QStringList || v.typeId() == QMetaType::QVariantList; }

// The value `raw` stands for, or why it cannot be the setting's value.
QString check(const TSettingSpec &spec, const QVariant &raw, QVariant &value) {
  switch (spec.Kind) {
    case TValueKind::Integer: {
      if (isList(raw)) return QStringLiteral("a list is not a whole number");
      bool ok = false;
      const QString text = raw.toString().trimmed();
      const qint64 n = text.toLongLong(&ok);
      if (!ok) return QStringLiteral("\"%1\" is not a whole number").arg(text.left(40));
      if (n < spec.Min || n > spec.Max)
        return QStringLiteral("%1 is outside %2 to %3").arg(n).arg(spec.Min).arg(spec.Max);
      value = int(n);
      return QString();
    }
    case TValueKind::Text: {
      if (isList(raw)) return QStringLiteral("it is a list, not one text");
      if (raw.typeId() != QMetaType::QString) return QStringLiteral("it is not a text");
      const QString text = raw.toString();
      if (spec.Rule) {
        const QString problem = spec.Rule(text);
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

struct TRead {
  QVariant Value;
  QString Problem;
};

struct TState {
  std::mutex Lock;
  QString File;  // empty: the user's settings file
  QString Path;  // the file QSettings reads, once known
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
const TRead &readLocked(TState &s, const TSettingSpec &spec) {
  if (s.Path.isEmpty()) s.Path = openSettings(s.File)->fileName();
  const QFileInfo info(s.Path);
  const QPair<qint64, qint64> stamp{info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0, info.size()};
  if (stamp != s.Stamp) {
    s.Read.clear();
    s.Stamp = stamp;
  }
  const int k = int(spec.Key);
  auto found = s.Read.find(k);
  if (found != s.Read.end()) return *found;
  TRead read;
  read.Value = spec.Default;
  const auto settings = openSettings(s.File);
  const QString name = QLatin1String(spec.Name);
  if (settings->contains(name)) {
    QVariant value;
    read.Problem = check(spec, settings->value(name), value);
    if (read.Problem.isEmpty()) read.Value = value;
  }
  if (!read.Problem.isEmpty() && !spec.Secret && s.Warned.value(k) != read.Problem) {
    s.Warned.insert(k, read.Problem);
    const QString fallback = spec.Kind == TValueKind::List ? QStringLiteral("(none)") : spec.Default.toString();
    qWarning("The setting %s is not valid (%s); the default %s is used", spec.Name, qUtf8Printable(read.Problem),
             qUtf8Printable(fallback));
  }
  return *s.Read.insert(k, read);
}
}  // namespace

QString settingName(TSetting key) { return QLatin1String(specOf(key).Name); }

QVariant setting(TSetting key) {
  const TSettingSpec &spec = specOf(key);
  TState &s = state();
  std::lock_guard<std::mutex> guard(s.Lock);
  const auto overridden = s.Overrides.constFind(int(key));
  if (overridden != s.Overrides.constEnd()) return *overridden;
  return readLocked(s, spec).Value;
}

int settingInt(TSetting key) { return setting(key).toInt(); }
QString settingText(TSetting key) { return setting(key).toString(); }
QStringList settingList(TSetting key) { return setting(key).toStringList(); }

QString settingProblem(TSetting key) {
  const TSettingSpec &spec = specOf(key);
  TState &s = state();
  std::lock_guard<std::mutex> guard(s.Lock);
  return readLocked(s, spec).Problem;
}

void storeSetting(TSetting key, const QVariant &value) {
  TState &s = state();
  std::lock_guard<std::mutex> guard(s.Lock);
  openSettings(s.File)->setValue(QLatin1String(specOf(key).Name), value);
  s.Read.remove(int(key));
}

void removeSetting(TSetting key) {
  TState &s = state();
  std::lock_guard<std::mutex> guard(s.Lock);
  openSettings(s.File)->remove(QLatin1String(specOf(key).Name));
  s.Read.remove(int(key));
}

void overrideSetting(TSetting key, const QVariant &value) {
  const TSettingSpec &spec = specOf(key);
  TState &s = state();
  std::lock_guard<std::mutex> guard(s.Lock);
  QVariant checked;
  if (value.isValid() && check(spec, value, checked).isEmpty())
    s.Overrides.insert(int(key), checked);
  else
    s.Overrides.remove(int(key));
}

void useSettingsFile(const QString &path) {
  TState &s = state();
  std::lock_guard<std::mutex> guard(s.Lock);
  s.File = path;
  s.Path.clear();
  s.Stamp = {-1, -1};
  s.Read.clear();
  s.Warned.clear();
}

void reloadSettings() {
  TState &s = state();
  std::lock_guard<std::mutex> guard(s.Lock);
  s.Read.clear();
  s.Warned.clear();
}
