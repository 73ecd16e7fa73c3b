#include "Startup.h"

#include "About.h"
#include "DesktopUsage.h"
#include "GuiDialogs.h"
#include "MainWindow.h"
#include "SingleInstance.h"
#include "SplashScreen.h"
#include "Trace.h"
#include "Version.h"

#include "core/Hooks.h"
#include "core/ZelqaError.h"
#include "ui/workspaces/QueryBuilder.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {
// No exception may unwind through Qt's event loop: whatever escapes a handler
// reaches the user as the error box and the program carries on.
class TZelqaApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject *receiver, QEvent *event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (...) {
      showCurrentError();
    }
    return false;
  }
};

// The pipeline calls this once per character of a long parameter list; painting
// more often than a screen refresh only slows it. User input waits, so a
// command cannot start a second compilation of the same tab meanwhile.
void letPendingEventsRun() {
  static QElapsedTimer since;
  if (since.isValid() && since.elapsed() < 40) return;
  since.start();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

int runDesktop(int argc, char *argv[]) {
  // Answered before any window or display connection exists, so they work on a bare terminal.
  for (int i = 1; i < argc; ++i)
    if (const TDesktopOption *option = desktopOption(argv[i])) {
      std::fputs(option->Output().toLocal8Bit().constData(), stdout);
      return 0;
    }

  TZelqaApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("ZELQA"));
  QCoreApplication::setApplicationName(QStringLiteral("ZELQA"));
  QCoreApplication::setApplicationVersion(QStringLiteral(ZELQA_VERSION));
  // The desktop matches the windows to the installed entry (its name and icon) by this.
  QGuiApplication::setDesktopFileName(QStringLiteral(ZELQA_APP_ID));
  QStringList arguments = QCoreApplication::arguments();
  arguments.removeFirst();

  // A second start hands its project to the running window and ends at once.
  // Its own current folder decides a relative path, so it sends the full one.
  TSingleInstance instance;
  const QString path = commandLinePath(arguments, QDir::currentPath());
  if (!instance.claim(path.isEmpty() ? QStringList() : QStringList{path})) {
    traceEvent(QStringLiteral("handed over"));
    return 0;
  }

  TGuiDialogs gui;
  setDialogService(&gui);
  setProcessEventsHook(letPendingEventsRun);

  auto splash = std::make_unique<TSplashScreen>();
  splash->showAndPaint();
  // The application's title names every window of the program in the task bar.
  app.setProperty("title", applicationTitle());
  splash->setWindowTitle(applicationTitle());
  splash->repaint();

  QString failure;
  try {
    FMain = new TFMain;
    gui.setMainWindow(FMain);
    FAbout = new TFAbout(FMain);
    FQueryBuilder = new TFQueryBuilder;
    FQueryBuilder->hide();
  } catch (const std::exception &e) {
    failure = QString::fromUtf8(e.what());
  }
  splash->hide();
  splash.reset();
  if (!failure.isEmpty()) {
    std::fprintf(stderr, "zelqa: %s\n", qPrintable(failure));
    QMessageBox::critical(nullptr, applicationTitle(), failure);
    return 1;
  }

  QObject::connect(&instance, &TSingleInstance::received, FMain, &TFMain::handOver);
  FMain->showMaximized();
  FMain->FormShow(arguments);

  // Once the window is shown with its project and every pending event ran.
  QTimer::singleShot(0, FMain, [] {
    traceEvent(QStringLiteral("ready"));
    // The start-up benchmark: the time at which the window was ready, then leave.
    if (qEnvironmentVariable("ZELQA_REPORT_READY") == QLatin1String("quit")) {
      std::printf("ready %lld\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
      std::fflush(stdout);
      QCoreApplication::exit(0);
    }
  });

  const int status = app.exec();
  setProcessEventsHook({});
  delete FQueryBuilder;
  FQueryBuilder = nullptr;
  delete FMain;  // the about box with it
  FAbout = nullptr;
  setDialogService(nullptr);
  return status;
}
