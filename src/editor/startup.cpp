// Start-up of the editor program.
#include "editor/startup.h"
#include "common/launch_token.h"

#include "common/random.h"
#include "editor/frm_main.h"
#include "ui/app_context.h"
#include "ui/skin.h"

namespace Editor {

namespace {

// Any fixed value does; it only has to be the same in every run.
constexpr quint64 FixedSeed = 20120411;

} // namespace

QString launchToken()
{
    return LaunchToken::token();
}

bool acceptsLaunchToken(const QStringList &arguments)
{
    return LaunchToken::accepts(arguments);
}

std::unique_ptr<RandomSource> newRandom()
{
    return std::make_unique<SeededRandom>(FixedSeed);
}

std::unique_ptr<FrmMain> startEditor(AppContext &context, const QStringList &arguments)
{
    if (!acceptsLaunchToken(arguments)) {
        context.seams.messages->show(MessageIcon::Information, LaunchToken::refusalTitle(),
                                     LaunchToken::refusalMessage());
        return nullptr;
    }
    applyProgramSkin(context.programDir);
    auto window = std::make_unique<FrmMain>(context);
    if (!window->load())
        return nullptr;
    FrmMain *w = window.get();
    QObject::connect(w, &FrmMain::loaded, w, &FrmMain::show, Qt::SingleShotConnection);
    return window;
}

} // namespace Editor
