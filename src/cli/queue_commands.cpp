// The queue command group of morvane-cli.
#include "cli/command_groups.h"

namespace Cli {

QList<CliCommand> queueCommands()
{
    return {};
}

} // namespace Cli
