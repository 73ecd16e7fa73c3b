/*
 * Finds contact addresses in the settings, decides which may be opened, and hands those to the
 * desktop. It also holds the single opener for the program's help, which is empty until
 * setProgramHelp is called.
 */
#include "Contacts.h"

#include "project/Dialogs.h"
#include "project/Settings.h"

#include <QDesktopServices>

QStringList contactKeys() {
  return {QStringLiteral("Linkedin"), QStringLiteral("WebSite"), QStringLiteral("Youtube"), QStringLiteral("EMail")};
}

// Matches the key against the setting names, so "Youtube" finds "Contact/Youtube". An unknown key
// gives an empty string.
QString contactAddress(const QString &key) {
  for (TSetting s : {TSetting::ContactLinkedin, TSetting::ContactYoutube, TSetting::ContactWebSite, TSetting::ContactEMail})
    if (settingName(s) == QStringLiteral("Contact/") + key) return settingText(s);
  return QString();
}

bool hasContactAddress(const QString &key) {
  const QString address = contactAddress(key).trimmed();
  return !address.isEmpty() && isOpenableContact(QUrl(address, QUrl::StrictMode));
}

namespace {
// A static inside a function exists from its first use, so an opener can be installed at any point
// of start-up.
std::function<void()> &programHelp() {
  static std::function<void()> open;
  return open;
}
}  // namespace

void setProgramHelp(std::function<void()> open) { programHelp() = std::move(open); }
bool hasProgramHelp() { return bool(programHelp()); }
void openProgramHelp() {
  if (programHelp()) programHelp()();
}

// An address typed without a scheme is refused, and so are a web address without a host and a
// mailto without a recipient.
bool isOpenableContact(const QUrl &url) {
  const QString scheme = url.scheme().toLower();
  if (!url.isValid()) return false;
  if (scheme == QLatin1String("mailto")) return !url.path().isEmpty();
  return (scheme == QLatin1String("https") || scheme == QLatin1String("http")) && !url.host().isEmpty();
}

void openContactAddress(const QString &key) {
  const QString address = contactAddress(key);
  const QUrl url(address, QUrl::StrictMode);
  if (!isOpenableContact(url)) {
    dialogs().ShowError(QStringLiteral("The address %1 is not a web or mail address.").arg(address));
    return;
  }
  if (!QDesktopServices::openUrl(url))
    dialogs().ShowError(QStringLiteral("No program could open %1.").arg(address));
}
