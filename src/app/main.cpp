/*
 * Passes the program's arguments to runDesktop and returns its exit status.
 */
#include "ui/shell/Startup.h"

int main(int argc, char *argv[]) { return runDesktop(argc, argv); }
