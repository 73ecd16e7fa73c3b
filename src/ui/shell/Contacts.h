#pragma once
// The addresses the contact commands and the about box's links open, kept as
// settings ("Contact/Linkedin", "Contact/Youtube", "Contact/WebSite",
// "Contact/EMail") with our own defaults.

#include <QString>
#include <QUrl>

QString contactAddress(const QString &key);
// Only web and mail addresses are handed to the desktop: a setting must not
// be able to make the program open a local file or run a handler of another scheme.
bool isOpenableContact(const QUrl &url);
// Opens the address with the desktop's default handler; a refused or failed one gets an error box.
void openContactAddress(const QString &key);
