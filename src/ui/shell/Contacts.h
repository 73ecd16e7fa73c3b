#pragma once
// The addresses the contact commands and the about box's links open, kept as
// settings ("Contact/Linkedin", "Contact/Youtube", "Contact/WebSite",
// "Contact/EMail"). None is set by default: a command or link whose setting
// holds no web or mail address is not shown at all, rather than open a page
// that is not ours.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

// The keys, in the order the about box shows their links.
QStringList contactKeys();
QString contactAddress(const QString &key);
// Whether the setting of `key` holds an address that would be opened.
bool hasContactAddress(const QString &key);
// Only web and mail addresses are handed to the desktop: a setting must not
// be able to make the program open a local file or run a handler of another scheme.
bool isOpenableContact(const QUrl &url);
// Opens the address with the desktop's default handler; a refused or failed one gets an error box.
void openContactAddress(const QString &key);

// The program's own help (the guide to the algebra language) plugs in here:
// once a window installs its opener, the Help command and the about box's
// help link open it; until then Help stays disabled and the link is not shown.
void setProgramHelp(std::function<void()> open);
bool hasProgramHelp();
void openProgramHelp();
