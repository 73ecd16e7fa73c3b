#include "TimeLimit.h"
#include "core/Hooks.h"
#include "project/ResultSet.h"
#include "project/Sqlite.h"

#include "core/Hooks.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sqlite3.h>
#include <thread>

namespace {
// Fewer instructions than the usual handler's interval: the user's stop
// should end a statement within milliseconds.
constexpr int LimitInterval = 1000;

// The limit whose clock the pipeline's cancel checks read; one at a time.
std::atomic<TTimeLimit *> activeLimit{nullptr};
}  // namespace

// One thread for every limit of the process. Grading makes a limit or two
// per submission, and a thread of their own cost more to start and join
// (about 0.1 ms) than a small submission takes to grade.
class TWatchdog {
 public:
  using Clock = std::chrono::steady_clock;
  // Never destroyed: its thread may still wait when the process exits.
  static TWatchdog &instance() {
    static TWatchdog *watchdog = new TWatchdog;
    return *watchdog;
  }
  std::mutex Lock;

  void add(TTimeLimit *limit, Clock::time_point deadline) {
    std::lock_guard<std::mutex> guard(Lock);
    if (!Started) {
      // Started before the limit is listed: a thread that cannot start
      // leaves no limit behind that nobody would remove.
      std::thread([this] { run(); }).detach();
      Started = true;
    } else if (deadline < Sleeping) {
      Wake.notify_one();
    }
    Limits.emplace_back(deadline, limit);
  }
  // Once it returns, the thread no longer touches `limit`.
  void remove(TTimeLimit *limit) {
    std::lock_guard<std::mutex> guard(Lock);
    Limits.erase(std::remove_if(Limits.begin(), Limits.end(), [limit](const auto &l) { return l.second == limit; }),
                 Limits.end());
  }

 private:
  void run() {
    std::unique_lock<std::mutex> guard(Lock);
    for (;;) {
      const Clock::time_point now = Clock::now();
      Clock::time_point next = Clock::time_point::max();
      for (auto it = Limits.begin(); it != Limits.end();) {
        if (it->first <= now) {
          it->second->fire();
          it = Limits.erase(it);
          continue;
        }
        next = std::min(next, it->first);
        ++it;
      }
      // A limit that ended early leaves its deadline here: waking for it
      // costs one look, where a wake-up at every new limit would cost one
      // per limit.
      Sleeping = next;
      if (next == Clock::time_point::max()) Wake.wait(guard);
      else Wake.wait_until(guard, next);
      Sleeping = Clock::time_point::min();
    }
  }
  std::condition_variable Wake;
  std::vector<std::pair<Clock::time_point, TTimeLimit *>> Limits;
  Clock::time_point Sleeping = Clock::time_point::min();  // what the thread waits for; min() while it looks
  bool Started = false;
};

TTimeLimit::TTimeLimit(qint64 ms) : Ms(ms) {
  Clock.start();
  TTimeLimit *none = nullptr;
  if (activeLimit.compare_exchange_strong(none, this))
    setCancelCheck([] {
      TTimeLimit *limit = activeLimit.load();
      return interruptRequested() || (limit && limit->expired());
    });
  if (Ms > 0) TWatchdog::instance().add(this, TWatchdog::Clock::now() + std::chrono::milliseconds(Ms));
}

TTimeLimit::TTimeLimit(SqliteDatabase &db, qint64 ms) : TTimeLimit(ms) { watch(db); }

TTimeLimit::~TTimeLimit() {
  if (Ms > 0) TWatchdog::instance().remove(this);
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
  std::lock_guard<std::mutex> guard(TWatchdog::instance().Lock);
  for (SqliteDatabase *w : Watched)
    if (w == &db) return;
  Watched.push_back(&db);
  if (Fired.load()) sqlite3_interrupt(db.handle());
}

void TTimeLimit::unwatch(SqliteDatabase &db) {
  std::lock_guard<std::mutex> guard(TWatchdog::instance().Lock);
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

void TTimeLimit::fire() {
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
