#pragma once
// Whole-file encryption of project files: a VFS of ours wrapping SQLite's
// default one, Blowfish in counter mode at the byte offset of the file.

#include <QString>

class SqliteDatabase;

// Name under which the cipher VFS is registered (never as the default).
// Registers it on first use.
const char *cipherVfsName();

// Opens `path` as a project file enciphered under `key`, with the settings every
// project connection has (temp_store=MEMORY). `create` makes a missing file.
// A wrong key, a plain SQLite file or a damaged file fail with ZelqaError
// ("file is not a database").
void openProjectConnection(SqliteDatabase &db, const QString &path, bool create, const QString &key);
void openProjectConnection(SqliteDatabase &db, const QString &path, bool create);  // with projectKey()
