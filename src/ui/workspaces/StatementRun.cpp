#include "StatementRun.h"

#include "core/Hooks.h"
#include "project/Sqlite.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QWidget>

TStatementRun *TStatementRun::Active = nullptr;

TStatementRun::TStatementRun(QWidget *stop, std::function<void(qint64)> tick, std::function<bool()> escapeStops,
                             std::function<bool()> urgent)
    : Stop(stop), Tick(std::move(tick)), EscapeStops(std::move(escapeStops)), Urgent(std::move(urgent)) {
  Active = this;
  Clock.start();
  SinceEvents.start();
  qApp->installEventFilter(this);
  QApplication::setOverrideCursor(Qt::BusyCursor);
  if (Stop) {
    Stop->setEnabled(true);
    Stop->show();
  }
  // Called by the pipeline and while SQLite works on a statement.
  setProcessEventsHook([this] { pendingEvents(); });
  // Paint the Stop button and the cursor before the first statement starts.
  QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
}

TStatementRun::~TStatementRun() {
  setProcessEventsHook({});
  qApp->removeEventFilter(this);
  QApplication::restoreOverrideCursor();
  if (Stop) Stop->hide();
  Active = nullptr;
}

void TStatementRun::pendingEvents() {
  if (InEvents || (SinceEvents.elapsed() < IntervalMs && !(Urgent && Urgent()))) return;
  InEvents = true;
  if (Tick) Tick(Clock.elapsed());
  // Socket notifiers wait: a second start's hand-over would open another
  // project while this one's statement still runs.
  QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
  SinceEvents.restart();
  InEvents = false;
}

bool TStatementRun::isStopButton(QObject *watched) const {
  for (QObject *o = watched; o; o = o->parent())
    if (o == Stop) return true;
  return false;
}

bool TStatementRun::eventFilter(QObject *watched, QEvent *event) {
  // Input reaches a window first and its widgets after: the widgets decide.
  if (!watched->isWidgetType()) return false;
  // A message box that the work itself opens must stay answerable.
  QWidget *modal = QApplication::activeModalWidget();
  auto *widget = static_cast<QWidget *>(watched);
  if (modal && (widget == modal || modal->isAncestorOf(widget))) return false;
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto *key = static_cast<QKeyEvent *>(event);
      if (key->key() == Qt::Key_Escape) {
        if (!EscapeStops || EscapeStops()) {
          requestInterrupt();
          return true;
        }
        return false;  // the main window leaves full screen
      }
      return true;
    }
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
      return static_cast<QKeyEvent *>(event)->key() != Qt::Key_Escape;
    case QEvent::Shortcut:
      return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      return !isStopButton(watched);
    case QEvent::ContextMenu:
    case QEvent::Drop:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Wheel:
      return true;
    case QEvent::Close:
      event->ignore();
      return true;
    default: return false;
  }
}
