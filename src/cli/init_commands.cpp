// The init command group of morvane-cli.
#include "cli/command_groups.h"

namespace Cli {

QList<CliCommand> initCommands()
{
    return {};
}

} // namespace Cli
