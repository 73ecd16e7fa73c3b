/*
 * Keeps the process-wide state behind the engine's hooks: an events callback, a cancel test, a
 * random generator and a catalog pointer. Each sits in a function-local static built on first use,
 * which the exported functions read or replace.
 */
#include "Hooks.h"
#include "Catalog.h"
#include "ZelqaError.h"

#include <QRandomGenerator>

namespace {
std::function<void()> &eventsHook() {
  static std::function<void()> hook;
  return hook;
}
QRandomGenerator &generator() {
  static QRandomGenerator gen(QRandomGenerator::securelySeeded());
  return gen;
}
TCatalog *&installedCatalog() {
  static TCatalog *c = nullptr;
  return c;
}
}  // namespace

namespace {
std::function<bool()> &cancelCheck() {
  static std::function<bool()> check;
  return check;
}
}  // namespace

void processPendingEvents() {
  if (eventsHook()) eventsHook()();
}
void throwIfCancelled() {
  if (cancelRequested()) throw ZelqaError(QStringLiteral("interrupted"), TErrorKind::Interrupted);
}
bool cancelRequested() { return cancelCheck() && cancelCheck()(); }
void setCancelCheck(std::function<bool()> check) { cancelCheck() = std::move(check); }
void setProcessEventsHook(std::function<void()> hook) { eventsHook() = std::move(hook); }

// A bound of zero or less gives 0 without a draw, so the generator's sequence does not advance.
int randomBelow(int bound) { return bound <= 0 ? 0 : int(generator().bounded(bound)); }
void seedRandom(quint32 seed) { generator().seed(seed); }

TCatalog *catalog() { return installedCatalog(); }
void setCatalog(TCatalog *c) { installedCatalog() = c; }
