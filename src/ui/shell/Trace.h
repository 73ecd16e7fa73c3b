#pragma once
// A line on stderr for each step a driver of the real window waits for
// (project opened, tab opened), written only when ZELQA_TRACE is set.

#include <QString>
#include <cstdio>

inline void traceEvent(const QString &what) {
  static const bool on = qEnvironmentVariableIsSet("ZELQA_TRACE");
  if (!on) return;
  std::fprintf(stderr, "zelqa: %s\n", what.toUtf8().constData());
  std::fflush(stderr);
}
