// The single-instance socket carries whatever bytes a program of the same user
// sends. Each input goes through the checks of the message and then to the
// running window's hand-over, with a project open. A message that names no
// existing regular file must leave that project as it is; nothing may crash,
// hang or act on a path holding a control character.

#include "project/Dialogs.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "ui/shell/HandOver.h"
#include "ui/shell/MainWindow.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
// Every question is answered No and every message dropped: the fuzzer has no user.
class TSilentDialogs : public TDialogService {
 public:
  bool Ask(const QString &) override { return false; }
  TAnswer AskYesNoCancel(const QString &) override { return TAnswer::No; }
  void Alert(const QString &) override {}
  void ShowError(const QString &) override {}
  bool PromptText(const QString &, const QString &, QString &) override { return false; }
};

QApplication *App = nullptr;
TFMain *Window = nullptr;
QTemporaryDir *Folder = nullptr;
QString Project;
TSilentDialogs Silent;

void ensureProjectOpen() {
  if (CurrentProject.Exists && CurrentProject.Path == Project) return;
  if (!Window->OpenProject(Project)) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  Folder = new QTemporaryDir;
  qputenv("XDG_CONFIG_HOME", Folder->filePath(QStringLiteral("config")).toUtf8());
  App = new QApplication(*argc, *argv);
  setDialogService(&Silent);
  Project = Folder->filePath(QStringLiteral("project.rap"));
  if (!CreateProject(Project)) std::abort();
  Window = new TFMain;
  ensureProjectOpen();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  ensureProjectOpen();
  const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
  QStringList lines;
  const bool decoded = decodeHandOverMessage(bytes, lines);
  if (!decoded && !lines.isEmpty()) std::abort();
  const QString path = decoded ? handOverProjectPath(lines, QCoreApplication::applicationFilePath()) : QString();
  for (const QChar c : path)
    if (c.category() == QChar::Other_Control) std::abort();
  if (!path.isEmpty() && !QFileInfo(path).isFile()) std::abort();
  if (decoded) Window->handOver(lines);
  QCoreApplication::processEvents();
  // Ignored: the project stays open, untouched.
  if (path.isEmpty() && !(CurrentProject.Exists && CurrentProject.Path == Project)) std::abort();
  return 0;
}
