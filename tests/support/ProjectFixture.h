#pragma once
// Project files for tests, built from SQL text in a temporary folder. They
// are made on a connection of their own, so building one leaves DM and
// CurrentProject untouched.

#include "TempDir.h"

#include <QString>

// Creates `name` in `dir` as an encrypted project under the current project
// key, with the system tables, then runs `sql` in it. Returns the file's path.
// Throws ZelqaError when the script fails.
QString makeProject(const TempDir &dir, const QString &sql, const QString &name = QStringLiteral("test.rap"));

// The same under an explicit key.
QString makeProjectWithKey(const TempDir &dir, const QString &sql, const QString &key,
                           const QString &name = QStringLiteral("test.rap"));

// A plain (unencrypted) SQLite file made from `sql`.
QString makePlainDatabase(const TempDir &dir, const QString &sql, const QString &name = QStringLiteral("plain.db"));

// Every row of `sql` run on the project at `path`, each row's cells joined by
// "|", NULL as "<null>". Throws ZelqaError when the statement fails.
QStringList projectRows(const QString &path, const QString &sql);
