// Temporary stand-in: opens without encryption until the cipher VFS lands.
#include "CipherVfs.h"
#include "ProjectKey.h"
#include "Sqlite.h"

#include <sqlite3.h>

const char *cipherVfsName() { return nullptr; }

void openProjectConnection(SqliteDatabase &db, const QString &path, bool create, const QString &) {
  int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
  db.open(path, flags, cipherVfsName());
  db.exec(QStringLiteral("PRAGMA temp_store=MEMORY"));
}

void openProjectConnection(SqliteDatabase &db, const QString &path, bool create) {
  openProjectConnection(db, path, create, projectKey());
}
