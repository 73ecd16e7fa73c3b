#pragma once
// The desktop's binding of the project file type to this program, refreshed
// at every start. On Linux it is the freedesktop form in the user's data
// folder ($XDG_DATA_HOME, else ~/.local/share): a MIME type for "*.<ext>" and a
// desktop entry that runs the executable with the file. On Windows it is the
// registry form below HKEY_CLASSES_ROOT. Every failure is ignored.

#include <QString>

// Writes a string value below HKEY_CLASSES_ROOT (Windows only; elsewhere nothing).
void EcritRegistre(const QString &key, const QString &name, const QString &value);

// extension without dot; an empty verb means "Open"; `Main` makes this program the default handler.
void Associe(const QString &Extension, const QString &Executable, const QString &Description, const QString &Icon,
             const QString &Verb, bool Main);

// The MIME type already bound to "*.<ext>" in the user's or the system's MIME
// data, empty when none: it is reused instead of declaring a second one.
QString existingMimeType(const QString &extension);

// The Exec line of a desktop entry running `executable` with one file.
QString desktopExecLine(const QString &executable);

// The desktop entry an installation puts beside the program (cmake --install, the package).
QString installedDesktopEntry(const QString &executableFolder);
// True when the program in `executableFolder` was installed with its desktop
// entry and MIME type: the desktop then binds project files through those, so
// the program writes no binding of its own in the user's folder. A program run
// from its build folder has none and keeps binding the files to itself.
bool isInstalledWithDesktopEntry(const QString &executableFolder);
