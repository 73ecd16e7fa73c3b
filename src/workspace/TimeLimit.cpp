#include "TimeLimit.h"
#include "core/Hooks.h"
#include "project/ResultSet.h"
#include "project/Sqlite.h"

#include "core/Hooks.h"

#include <chrono>
#include <sqlite3.h>

namespace {
// Fewer instructions than the usual handler's interval: the user's stop
// should end a statement within milliseconds.
constexpr int LimitInterval = 1000;

// The limit whose clock the pipeline's cancel checks read; one at a time.
std::atomic<TTimeLimit *> activeLimit{nullptr};
}  // namespace

TTimeLimit::TTimeLimit(qint64 ms) : Ms(ms) {
  Clock.start();
  TTimeLimit *none = nullptr;
  if (activeLimit.compare_exchange_strong(none, this))
    setCancelCheck([] {
      TTimeLimit *limit = activeLimit.load();
      return interruptRequested() || (limit && limit->expired());
    });
  if (Ms > 0) Watchdog = std::thread([this] { watchdog(); });
}

TTimeLimit::TTimeLimit(SqliteDatabase &db, qint64 ms) : TTimeLimit(ms) { watch(db); }

TTimeLimit::~TTimeLimit() {
  {
    std::lock_guard<std::mutex> guard(Lock);
    Ending = true;
  }
  Wake.notify_all();
  if (Watchdog.joinable()) Watchdog.join();
  for (SqliteDatabase *db : Watched) {
    if (!db->handle()) continue;
    sqlite3_progress_handler(db->handle(), 0, nullptr, nullptr);
    makeInterruptible(*db);
  }
  TTimeLimit *self = this;
  if (activeLimit.compare_exchange_strong(self, nullptr)) setCancelCheck([] { return interruptRequested(); });
}

void TTimeLimit::watch(SqliteDatabase &db) {
  if (!db.handle()) return;
  sqlite3_progress_handler(db.handle(), LimitInterval, &TTimeLimit::onProgress, this);
  std::lock_guard<std::mutex> guard(Lock);
  for (SqliteDatabase *w : Watched)
    if (w == &db) return;
  Watched.push_back(&db);
  if (Fired.load()) sqlite3_interrupt(db.handle());
}

void TTimeLimit::unwatch(SqliteDatabase &db) {
  std::lock_guard<std::mutex> guard(Lock);
  for (auto it = Watched.begin(); it != Watched.end(); ++it)
    if (*it == &db) {
      Watched.erase(it);
      if (db.handle()) {
        sqlite3_progress_handler(db.handle(), 0, nullptr, nullptr);
        makeInterruptible(db);
      }
      return;
    }
}

qint64 TTimeLimit::remainingMs() const {
  if (Ms <= 0) return std::numeric_limits<qint64>::max() / 4;
  return qMax<qint64>(0, Ms - Clock.elapsed());
}

void TTimeLimit::watchdog() {
  std::unique_lock<std::mutex> guard(Lock);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms - Clock.elapsed());
  if (Wake.wait_until(guard, deadline, [this] { return Ending; })) return;
  Fired.store(true);
  // SQLite forgets an interrupt once no statement of the connection runs;
  // the progress handler and the callers' expired() checks cover the
  // statements that start later.
  for (SqliteDatabase *db : Watched)
    if (db->handle()) sqlite3_interrupt(db->handle());
}

int TTimeLimit::onProgress(void *limit) {
  auto *self = static_cast<TTimeLimit *>(limit);
  // This handler stands in for the connection's usual one, which lets the
  // window's pending events run: without them no Stop could reach a
  // statement under a limit.
  if (!interruptRequested()) processPendingEvents();
  if (interruptRequested()) return 1;
  if (self->expired()) {
    self->Fired.store(true);
    return 1;
  }
  return 0;
}
