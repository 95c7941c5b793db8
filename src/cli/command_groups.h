// The rows each command group adds to morvane-cli's command table.
#pragma once

#include "cli/command_table.h"

namespace Cli {

QList<CliCommand> harvestCommands();
QList<CliCommand> articleCommands();
QList<CliCommand> rewritingCommands();
QList<CliCommand> textCommands();
QList<CliCommand> updateCommands();
QList<CliCommand> queryCommands();
QList<CliCommand> inferCommands();
QList<CliCommand> keywordCommands();
QList<CliCommand> queueCommands();
QList<CliCommand> extractCommands();
QList<CliCommand> publishCommands();
QList<CliCommand> legacyCommands();
QList<CliCommand> initCommands();
QList<CliCommand> discoveryCommands();
QList<CliCommand> planCommands();

} // namespace Cli
