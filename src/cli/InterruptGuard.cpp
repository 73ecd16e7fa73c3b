/*
 * Sends the first SIGINT to requestInterrupt() while a guard lives; SA_RESETHAND then restores the
 * default action, and the destructor reinstates the saved one.
 */
#include "InterruptGuard.h"

#include "project/Sqlite.h"

namespace {
extern "C" void onInterruptSignal(int) { requestInterrupt(); }
}  // namespace

TInterruptOnSigint::TInterruptOnSigint() {
  struct sigaction action {};
  action.sa_handler = onInterruptSignal;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &Previous);
}

TInterruptOnSigint::~TInterruptOnSigint() { sigaction(SIGINT, &Previous, nullptr); }
