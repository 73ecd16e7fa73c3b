#pragma once
// The desktop program's start-up, from main() to the event loop.

// Runs the program; returns its exit status.
int runDesktop(int argc, char *argv[]);
