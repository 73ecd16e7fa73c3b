#pragma once
// Seams the engine offers to its hosts: the desktop program lets pending
// interface events run while long steps work, and tests and `--seed` make the
// drawn sub-query names reproducible.

#include <QtGlobal>
#include <functional>

// Called by the pipeline where pending interface events may run. No-op by default.
void processPendingEvents();
void setProcessEventsHook(std::function<void()> hook);
// Asked at the same places: when it answers true (the user's Cancel, Ctrl+C)
// the work stops with ZelqaError("interrupted"), as an interrupted statement
// does, so a long compilation never ends as a success after a Cancel.
void setCancelCheck(std::function<bool()> check);
bool cancelRequested();

// A pseudo-random integer in [0, bound). Seeded from the clock unless seedRandom was called.
int randomBelow(int bound);
void seedRandom(quint32 seed);
