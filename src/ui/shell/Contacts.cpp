#include "Contacts.h"

#include "project/Dialogs.h"

#include <QDesktopServices>
#include <QSettings>

QString contactAddress(const QString &key) {
  static const struct {
    const char *key, *address;
  } defaults[] = {{"Linkedin", "https://www.linkedin.com/"},
                  {"Youtube", "https://www.youtube.com/"},
                  {"WebSite", "https://zelqa.example.org/"},
                  {"EMail", "mailto:contact@zelqa.example.org"}};
  QString fallback;
  for (const auto &d : defaults)
    if (key == QLatin1String(d.key)) fallback = QLatin1String(d.address);
  return QSettings().value(QStringLiteral("Contact/") + key, fallback).toString();
}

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
