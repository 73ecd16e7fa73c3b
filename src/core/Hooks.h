#pragma once
// Seams the engine offers to its hosts: the desktop program lets pending
// interface events run while long steps work, and tests and `--seed` make the
// drawn sub-query names reproducible.

#include <QtGlobal>
#include <functional>

// Called by the pipeline where pending interface events may run. No-op by default.
void processPendingEvents();
void setProcessEventsHook(std::function<void()> hook);
// The user's Cancel (Ctrl+C) as the pipeline sees it between its steps.
void setCancelCheck(std::function<bool()> check);
bool cancelRequested();
// Throws ZelqaError("interrupted"), as an interrupted statement ends, when a
// Cancel was asked for, so a long compilation never ends as a success after
// one. Never called from inside SQLite (processPendingEvents may be).
void throwIfCancelled();

// A pseudo-random integer in [0, bound). Seeded from the clock unless seedRandom was called.
int randomBelow(int bound);
void seedRandom(quint32 seed);
