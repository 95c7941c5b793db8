// The legacy command group of morvane-cli.
#include "cli/command_groups.h"

namespace Cli {

QList<CliCommand> legacyCommands()
{
    return {};
}

} // namespace Cli
