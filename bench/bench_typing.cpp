// Keystroke to paint in the algebra tab on a query of 200 lines: the time
// from a key pressed in the editor to its line painted, without the check
// made after a pause in typing and with it. With it, every keystroke here
// also pays for one whole check, as if the pause had just ended before it:
// the worst a user can meet, since the check comes at most once per pause.
//
//   bench_typing [KEYS]      (default 200)
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise. Prints numbers; never
// fails on them.

#include "BenchSupport.h"

#include "project/Project.h"
#include "project/ProjectFile.h"
#include "ui/workspaces/AlgebraQueryPage.h"
#include "ui/workspaces/QueryEditor.h"
#include "ui/workspaces/QueryPages.h"
#include "workspace/AlgebraWorkspace.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {
// 200 lines over 20 tables: most lines stand alone, every tenth unites the
// line before it with a table, so variables are substituted as in a real query.
QString query200() {
  QStringList lines;
  for (int i = 0; i < 200; ++i) {
    const QString t = QStringLiteral("T%1").arg(i % 20, 4, 10, QLatin1Char('0'));
    if (i % 10 == 9)
      lines << QStringLiteral("r%1<-Union(r%2,Project(%3,id,name))").arg(i).arg(i - 1).arg(t);
    else
      lines << QStringLiteral("r%1<-Project(Restrict(%2,id>%1 && name<>'x'),id,name)").arg(i).arg(t);
  }
  return lines.join(QLatin1Char('\n'));
}

enum class TMode { Off, Armed, EachKey };

// Mean milliseconds per keystroke. Off: the pause's timer is stopped after
// each key; Armed: it is restarted by each key as in real typing (a key comes
// before the pause ends); EachKey: the check runs after each key.
double keystrokes(TAlgebraQueryPage &page, int keys, TMode mode) {
  TQueryEditor *editor = page.QueryEditor;
  editor->setCursorPosition(100, editor->text(100).size() - 1);
  QElapsedTimer clock;
  clock.start();
  for (int k = 0; k < keys; ++k) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(editor, &press);
    if (mode == TMode::EachKey) page.checkAsYouType();
    if (mode != TMode::Armed) page.TypingCheck->stop();
    editor->viewport()->repaint();
    QApplication::processEvents();
  }
  const double ms = clock.nsecsElapsed() / 1e6 / keys;
  page.TypingCheck->stop();
  return ms;
}
}  // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int keys = argc > 1 ? QByteArray(argv[1]).toInt() : 200;
  QTemporaryDir dir;
  const QString path = makeTablesProject(QDir(dir.path()).filePath(QStringLiteral("typing.rap")), 20);
  if (!OpenProject(path)) {
    std::fprintf(stderr, "cannot open the bench project\n");
    return 2;
  }
  {
    std::unique_ptr<TAlgebraQueryPage> page(
        static_cast<TAlgebraQueryPage *>(createQueryPage(QStringLiteral("ALGEBRA"), nullptr)));
    page->workspace().Connect(true);
    page->resize(1200, 800);
    page->show();
    page->setEditorText(query200());
    QApplication::processEvents();
    keystrokes(*page, 20, TMode::EachKey);  // warms up fonts, styles and the catalog
    QElapsedTimer clock;
    clock.start();
    page->checkAsYouType();
    const double checkMs = clock.nsecsElapsed() / 1e6;
    const double without = keystrokes(*page, keys, TMode::Off);
    const double armed = keystrokes(*page, keys, TMode::Armed);
    const double with = keystrokes(*page, keys, TMode::EachKey);
    std::printf("query: 200 lines, %d keystrokes each way; check alone %.2f ms, %d lines marked\n", keys, checkMs,
                int(page->TypingMessages.size()));
    std::printf("keystroke to paint without the check:      %8.3f ms\n", without);
    std::printf("keystroke to paint, check on (typing on):  %8.3f ms\n", armed);
    std::printf("keystroke to paint with a check each key:  %8.3f ms\n", with);
    std::printf("ratio check on / without: %.2f; a check each key / without: %.2f\n", armed / qMax(without, 0.001),
                with / qMax(without, 0.001));
  }
  CloseProject();
  return 0;
}
