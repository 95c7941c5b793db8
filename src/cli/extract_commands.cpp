// The extract command group of morvane-cli.
#include "cli/command_groups.h"

namespace Cli {

QList<CliCommand> extractCommands()
{
    return {};
}

} // namespace Cli
