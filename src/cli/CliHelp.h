#pragma once
// The command line's own documentation, made from the command declarations
// (Cli.h) so that the parser, `zelqa-cli help`, `CMD --help`, the man page and
// the shell completion cannot disagree.

#include "Cli.h"

#include <QString>

// "zelqa-cli 1.0.0.0"
QString versionText();
// `zelqa-cli help`: the synopsis, one line per command, the common options and exit statuses.
QString programHelp();
// `zelqa-cli help CMD` and `zelqa-cli CMD --help`: usage, summary, options, exit statuses.
QString commandHelp(const CliCommand &command);
// The options every command takes besides its own: --key, --help, --version.
QList<CliOption> commonOptions();
// What a value option shows after its name: "S", "table|json", nothing for a flag.
QString optionValue(const CliOption &option);
// A bash completion script for zelqa-cli: commands, options, option choices and files.
QString bashCompletion();
