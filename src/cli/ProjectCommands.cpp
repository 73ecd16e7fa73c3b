#include "Cli.h"

QList<CliCommand> projectCommands() { return {}; }
