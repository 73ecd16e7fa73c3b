#pragma once
// The life cycle of the open project: create, open, reload and close the
// project file for CurrentProject. The schema loader reads the file into a
// new model value; that value replaces CurrentProject only once the whole
// load succeeded, so a failed open or reload leaves the model it found.

#include <QString>

class SqliteDatabase;

// OpenProject throws ZelqaError when the file does not exist or the key
// setting is not a valid key; every other failure is the result false, with
// DM.lastError() telling why.
bool OpenProject(const QString &Path);
// The same for a command that runs queries only: the file is checked and its
// stored queries read, but no tables or views are loaded (the model's lists
// stay empty), which on a project of many tables is most of the work.
bool OpenProjectForQueries(const QString &Path);
// The same, handing the connection it opened over to `connection` (a
// workspace's) instead of closing it, so a command that runs one query opens
// and reads the file once. On failure `connection` is left as it was.
bool OpenProjectForQueries(const QString &Path, SqliteDatabase &connection);
// For a command that only runs SQL statements on `connection`: the project
// is opened there without reading its catalog (no stored queries, no check
// of the program's own tables, which SQL needs neither of), so a statement
// that names no table reads nothing of a large schema. A file that is no
// project under the key fails here; a damaged or locked catalog fails the
// first statement that reads it.
bool OpenProjectForStatements(const QString &Path, SqliteDatabase &connection);
// Whether the catalog of the project on `connection` can be read, which an
// open checks; false with DM.lastError() telling why (a lock held elsewhere
// is reported as the project being in use).
bool ProjectCatalogReadable(SqliteDatabase &connection);
// Errors while loading propagate to the caller.
bool ReloadProject();
bool CreateProject(const QString &Path);
bool CloseProject();
