#pragma once
// A time limit on the statements of one connection. While a TTimeLimit lives,
// SQLite's progress handler on that connection ends the running statement
// once the limit has passed, or when the user asked to stop
// (requestInterrupt). Nothing moves to another thread: the statement fails
// with "interrupted" and the caller asks hit() whether the clock did it.
//
// One limit per connection at a time; the connection's usual handler
// (makeInterruptible) is put back when the limit ends.

#include "project/Sqlite.h"

#include <QElapsedTimer>

class TTimeLimit {
 public:
  // `ms` <= 0: no limit of time, only the user's interrupt.
  TTimeLimit(SqliteDatabase &db, qint64 ms);
  ~TTimeLimit();
  TTimeLimit(const TTimeLimit &) = delete;
  TTimeLimit &operator=(const TTimeLimit &) = delete;

  // The time is up (checked now, whether or not a statement noticed).
  bool expired() const { return Ms > 0 && Clock.hasExpired(Ms); }
  // A statement was stopped because the time was up.
  bool hit() const { return Hit; }
  qint64 elapsedMs() const { return Clock.elapsed(); }
  qint64 limitMs() const { return Ms; }

 private:
  static int onProgress(void *limit);
  SqliteDatabase &Db;
  qint64 Ms;
  QElapsedTimer Clock;
  bool Hit = false;
};
