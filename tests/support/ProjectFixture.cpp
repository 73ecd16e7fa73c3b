/*
 * Builds SQLite files for tests and reads them back, each call on a local connection. The project
 * builders end in makeProjectWithKey, which makes the system tables before running the script, so
 * a script may fill them.
 */
#include "ProjectFixture.h"

#include "project/CipherVfs.h"
#include "project/Dm.h"
#include "project/ProjectKey.h"
#include "project/Sqlite.h"

#include <QStringList>
#include <sqlite3.h>

QString makeProjectWithKey(const TempDir &dir, const QString &sql, const QString &key, const QString &name) {
  const QString path = dir.path(name);
  SqliteDatabase db;
  openProjectConnection(db, path, true, key);
  db.exec(TDM::QCreateZelqaQueriesTable);
  db.exec(TDM::QCreateZelqaPositionsTable);
  if (!sql.isEmpty()) db.exec(sql);
  return path;
}

QString makeProject(const TempDir &dir, const QString &sql, const QString &name) {
  return makeProjectWithKey(dir, sql, projectKey(), name);
}

QString makePlainDatabase(const TempDir &dir, const QString &sql, const QString &name) {
  const QString path = dir.path(name);
  SqliteDatabase db;
  db.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // SQLite writes nothing to a new file until something is stored, so an empty script still sets a
  // header field to make it a real database.
  db.exec(sql.isEmpty() ? QStringLiteral("PRAGMA user_version=1") : sql);
  return path;
}

QStringList projectRows(const QString &path, const QString &sql) {
  SqliteDatabase db;
  openProjectConnection(db, path, false);
  SqliteStatement st(db, sql);
  QStringList rows;
  while (st.step()) {
    QStringList cells;
    for (int c = 0; c < st.columnCount(); ++c) cells << (st.isNull(c) ? QStringLiteral("<null>") : st.text(c));
    rows << cells.join(QLatin1Char('|'));
  }
  return rows;
}
