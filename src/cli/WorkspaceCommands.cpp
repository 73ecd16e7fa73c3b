#include "Cli.h"

QList<CliCommand> workspaceCommands() { return {}; }
