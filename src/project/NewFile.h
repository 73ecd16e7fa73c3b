#pragma once
// New files that appear whole or not at all. A project, an imported project or
// an exported copy is written under a temporary name beside its target and
// renamed into place at the end, refusing a target that exists by then; so a
// kill, a full disk or a second writer of the same name never leaves a
// half-written file, or a journal that would roll back another file put there
// later, under the target's name.

#include <QString>

#include <functional>

// Removes `path` with the -journal, -wal and -shm SQLite keeps beside it.
void removeDatabaseFiles(const QString &path);

// Creates `target` through `write`, which receives the temporary path (an
// empty file, made exclusively) and fills it; every connection it opened must
// be closed when it returns. On success the file is renamed to `target`; if
// `target` exists by then, or `write` throws, the temporary files are removed
// and ZelqaError is thrown ("The file already exists: ..." for the first).
void createFileAtomically(const QString &target, const std::function<void(const QString &temporary)> &write);

// Removes the temporary files of every createFileAtomically under way. Safe to
// call from a signal handler (a killed command leaves nothing behind).
void removePendingTemporaryFiles();
