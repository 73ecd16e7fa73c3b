#include "ProjectFile.h"

#include "CipherVfs.h"
#include "Dm.h"
#include "LongPath.h"
#include "Project.h"
#include "ProjectKey.h"
#include "SchemaLoader.h"
#include "Sqlite.h"
#include "core/Tools.h"
#include "core/ZelqaError.h"

#include <QDir>
#include <QFileInfo>

namespace {
// Runs `steps`; an error becomes the result false, its text kept as the
// module's last error for callers that can show it.
template <typename Steps>
bool succeeds(Steps steps) {
  try {
    steps();
    return true;
  } catch (const ZelqaError &e) {
    DM.setLastError(e.message(), e.kind());
  } catch (const std::exception &e) {
    DM.setLastError(QString::fromUtf8(e.what()));
  }
  return false;
}

// The project's display name keeps only the characters a name may show.
QString displayName(const QString &fileName) {
  return DeleteSpecChar(fileName.left(qMax(0, int(fileName.size()) - 4)));
}

// The whole model of the file DM is connected to, or only its stored
// queries. The connection is closed again whatever happens, or once the
// model is read handed over to `handTo`; a file that cannot be read throws.
TProject readModel(bool checkSystemTables, bool schema = true, SqliteDatabase *handTo = nullptr) {
  try {
    if (checkSystemTables) DM.CheckZelqaTables();
    TProject model;
    if (schema) {
      model = LoadProjectModel();
    } else {
      LoadRequetes(model);
    }
    if (handTo)
      handTo->takeOver(DM.ZDB);
    else
      DM.Disconnect();
    return model;
  } catch (...) {
    DM.Disconnect();
    throw;
  }
}
}  // namespace

namespace {
// The file name DM connects to: throws for a missing file, and for a key
// setting that is not a key, which is the user's to mend, not a damaged file.
QString projectFileName(const QFileInfo &info) {
  const QString file = LongPathName(QDir::toNativeSeparators(info.path() + QLatin1Char('/')) + info.fileName());
  const QString keyProblem = projectKeySettingProblem();
  if (!keyProblem.isEmpty()) throw ZelqaError(keyProblem, TErrorKind::Refused);
  return file;
}

void becomeOpen(TProject &model, const QFileInfo &info, const QString &Path) {
  model.Name = displayName(info.fileName());
  model.Path = Path;
  model.Modified = false;
  model.Exists = true;
  CurrentProject = std::move(model);
}

bool openProject(const QString &Path, bool schema, SqliteDatabase *handTo = nullptr) {
  const QFileInfo info(Path);
  const QString file = projectFileName(info);

  DM.Disconnect();
  const QString previous = DM.database();
  DM.setDatabase(file);
  if (!DM.Connect(true)) {
    DM.setDatabase(previous);
    return false;
  }
  TProject model;
  const bool loaded = succeeds([&] { model = readModel(true, schema, handTo); });
  if (!loaded) {
    // The open project, if any, stays what it was, and DM with it.
    DM.setDatabase(previous);
    return false;
  }
  becomeOpen(model, info, Path);
  return true;
}
}  // namespace

bool OpenProject(const QString &Path) { return openProject(Path, true); }

bool OpenProjectForQueries(const QString &Path) { return openProject(Path, false); }

bool OpenProjectForQueries(const QString &Path, SqliteDatabase &connection) {
  return openProject(Path, false, &connection);
}

bool OpenProjectForStatements(const QString &Path, SqliteDatabase &connection) {
  const QFileInfo info(Path);
  const QString file = projectFileName(info);
  DM.Disconnect();
  SqliteDatabase opened;
  const bool ok = succeeds([&] { openProjectConnectionUnread(opened, file); });
  if (!ok) return false;
  // DM stays closed, set to the file for what the statements may ask of it
  // (a reload of the model after a schema change).
  DM.setDatabase(file);
  // The module's budget is read as every other open reads it, so a bad
  // value of the setting is warned about by every command alike.
  DM.statementBudgetMs();
  connection.takeOver(opened);
  TProject model;
  becomeOpen(model, info, Path);
  return true;
}

bool ProjectCatalogReadable(SqliteDatabase &connection) {
  return succeeds([&] {
    try {
      SqliteStatement schema(connection, QStringLiteral("SELECT count(*) FROM sqlite_master"));
      schema.step();
    } catch (const ZelqaError &) {
      if (isBusyError(connection.handle())) throw ZelqaError(projectInUseMessage(), TErrorKind::Busy);
      throw;
    }
  });
}

bool ReloadProject() {
  if (!DM.Connect(true)) return false;
  TProject model = readModel(false);
  model.Name = CurrentProject.Name;
  model.Path = CurrentProject.Path;
  model.Modified = CurrentProject.Modified;
  model.Exists = CurrentProject.Exists;
  CurrentProject = std::move(model);
  return true;
}

bool CreateProject(const QString &Path) {
  const bool created = succeeds([&] {
    DM.Disconnect();
    DM.CreateEncryptedDatabase(Path);
    OpenProject(Path);
  });
  if (!created) DM.Disconnect();
  return created;
}

bool CloseProject() {
  CurrentProject.Exists = false;
  CurrentProject.Path.clear();
  CurrentProject.Modified = false;
  ClearTables();
  ClearViews();
  ClearRequetes();
  return true;
}
