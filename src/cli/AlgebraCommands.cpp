#include "Cli.h"

QList<CliCommand> algebraCommands() { return {}; }
