// The publish command group of morvane-cli.
#include "cli/command_groups.h"

namespace Cli {

QList<CliCommand> publishCommands()
{
    return {};
}

} // namespace Cli
