// Start-up of relaypub.
#include "relaypub/startup.h"

#include "common/launch_token.h"
#include "relaypub/publish_window.h"
#include "ui/app_context.h"
#include "ui/skin.h"

namespace RelayPub {

std::unique_ptr<PublishWindow> startRelayPub(AppContext &context, const QStringList &arguments)
{
    if (!LaunchToken::acceptsPublisher(arguments)) {
        context.seams.messages->show(MessageIcon::Information, LaunchToken::refusalTitle(),
                                     LaunchToken::refusalMessage());
        return nullptr;
    }
    applyProgramSkin(context.programDir);
    auto window = std::make_unique<PublishWindow>(context);
    window->load();
    window->showMinimized();
    window->activateWindow();
    return window;
}

} // namespace RelayPub
