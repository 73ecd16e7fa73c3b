#pragma once
// While a command does its work, Ctrl+C stops the running statement and the
// pipeline's checks, as Stop does in the window; a second Ctrl+C ends the
// program as usual. The previous handling comes back when the guard ends.

#include <csignal>

class TInterruptOnSigint {
 public:
  TInterruptOnSigint();
  ~TInterruptOnSigint();
  TInterruptOnSigint(const TInterruptOnSigint &) = delete;
  TInterruptOnSigint &operator=(const TInterruptOnSigint &) = delete;

 private:
  struct sigaction Previous {};
};
