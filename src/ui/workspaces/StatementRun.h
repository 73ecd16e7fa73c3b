#pragma once
// While a tab's Compile or Execute runs on the UI thread, the window keeps
// painting (the engine's pending-events hooks, throttled), the cursor shows
// work, the time label counts up and the Stop button (or Escape) interrupts
// the statement. Every other input is held back until the run ends: a second
// command, closing the tab or the window would pull the workspace away from
// under the statement that is running.

#include <QElapsedTimer>
#include <QObject>
#include <functional>

class QWidget;

class TStatementRun : public QObject {
  Q_OBJECT
 public:
  // `stop` is the button that stays usable; `tick` gets the elapsed
  // milliseconds a few times a second; `escapeStops` tells whether Escape
  // belongs to the run (it leaves full screen otherwise).
  // `urgent` tells whether something waits to be shown at once (the first
  // rows of a result), without waiting for the next turn.
  TStatementRun(QWidget *stop, std::function<void(qint64)> tick, std::function<bool()> escapeStops,
                std::function<bool()> urgent = {});
  ~TStatementRun() override;
  TStatementRun(const TStatementRun &) = delete;
  TStatementRun &operator=(const TStatementRun &) = delete;

  static bool running() { return Active != nullptr; }
  // How often pending events run while a statement works.
  static constexpr int IntervalMs = 40;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void pendingEvents();
  bool isStopButton(QObject *watched) const;

  QWidget *Stop;
  std::function<void(qint64)> Tick;
  std::function<bool()> EscapeStops;
  std::function<bool()> Urgent;
  QElapsedTimer Clock, SinceEvents;
  bool InEvents = false;
  static TStatementRun *Active;
};
