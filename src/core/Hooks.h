#pragma once
// Seams the engine offers to its hosts: the desktop program lets pending
// interface events run while long steps work, and tests and `--seed` make the
// drawn sub-query names reproducible.

#include <QtGlobal>
#include <functional>

// Called by the pipeline where pending interface events may run. No-op by default.
void processPendingEvents();
void setProcessEventsHook(std::function<void()> hook);

// A pseudo-random integer in [0, bound). Seeded from the clock unless seedRandom was called.
int randomBelow(int bound);
void seedRandom(quint32 seed);
