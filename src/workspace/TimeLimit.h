#pragma once
// A time limit on the statements of one or more connections. While a
// TTimeLimit lives, the process's one watchdog thread calls sqlite3_interrupt
// on every watched connection when the limit has passed (the one call SQLite
// allows from another thread), so a statement of few, expensive rows ends
// within one row's time of the limit; SQLite's progress handler also ends a statement
// when the user asked to stop (requestInterrupt). The pipeline's cancel
// checks answer to the limit too, so a long compilation stops as well.
// The statement fails with "interrupted" and the caller asks hit() or
// expired() whether the clock did it; a run that ends past the limit is a
// run that was stopped, whatever it returned.
//
// One limit at a time per connection; the connection's usual handler
// (makeInterruptible) is put back when the limit ends. The watched
// connections must outlive the limit.

#include "project/Sqlite.h"

#include <QElapsedTimer>
#include <atomic>
#include <vector>

class TTimeLimit {
 public:
  // `ms` <= 0: no limit of time, only the user's interrupt.
  explicit TTimeLimit(qint64 ms);
  TTimeLimit(SqliteDatabase &db, qint64 ms);
  ~TTimeLimit();
  TTimeLimit(const TTimeLimit &) = delete;
  TTimeLimit &operator=(const TTimeLimit &) = delete;

  // Interrupts `db` too when the time is up (at once when it is up already).
  void watch(SqliteDatabase &db);
  void unwatch(SqliteDatabase &db);

  // The time is up (checked now, whether or not a statement noticed).
  bool expired() const { return Ms > 0 && (Fired.load() || Clock.hasExpired(Ms)); }
  // The watchdog stopped a statement, or a statement noticed the time was up.
  bool hit() const { return Fired.load(); }
  qint64 elapsedMs() const { return Clock.elapsed(); }
  qint64 limitMs() const { return Ms; }
  // Milliseconds left (0 when up); a large number without a limit.
  qint64 remainingMs() const;

 private:
  friend class TWatchdog;
  static int onProgress(void *limit);
  // The watchdog's, under its lock: the time is up.
  void fire();
  qint64 Ms;
  QElapsedTimer Clock;
  std::atomic<bool> Fired{false};
  std::vector<SqliteDatabase *> Watched;  // under the watchdog's lock
};
