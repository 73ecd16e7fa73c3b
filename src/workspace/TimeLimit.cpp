#include "TimeLimit.h"
#include "core/Hooks.h"
#include "project/ResultSet.h"
#include "project/Sqlite.h"

#include <sqlite3.h>

namespace {
// Fewer instructions than the usual handler's interval: a time limit should
// end a statement within milliseconds of its end.
constexpr int LimitInterval = 1000;
}  // namespace

TTimeLimit::TTimeLimit(SqliteDatabase &db, qint64 ms) : Db(db), Ms(ms) {
  Clock.start();
  if (Db.handle()) sqlite3_progress_handler(Db.handle(), LimitInterval, &TTimeLimit::onProgress, this);
}

TTimeLimit::~TTimeLimit() {
  if (!Db.handle()) return;
  sqlite3_progress_handler(Db.handle(), 0, nullptr, nullptr);
  makeInterruptible(Db);
}

int TTimeLimit::onProgress(void *limit) {
  auto *self = static_cast<TTimeLimit *>(limit);
  if (interruptRequested()) return 1;
  if (self->expired()) {
    self->Hit = true;
    return 1;
  }
  return 0;
}
