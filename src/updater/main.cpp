// Update's entry: refuses to run without the launch token, then checks the update list and shows
// the window once the check has ended.
#include "common/desktop_seams.h"
#include "common/http.h"
#include "common/launch_token.h"
#include "common/process_launcher.h"
#include "common/program_dir.h"
#include "common/random.h"
#include "common/termination_signals.h"
#include "updater/update_window.h"
#include "ui/chinese_ui.h"
#include "ui/skin.h"
#include "updates/update_list.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Update"));
    ChineseUi::installTranslations(app);

    DesktopSeamSet desktop;
    if (!IsUpdaterLaunchToken(QCoreApplication::arguments().mid(1))) {
        desktop.messages.show(MessageIcon::Information, LaunchToken::refusalTitle(),
                      LaunchToken::refusalMessage());
        return 0;
    }
    // SIGTERM or SIGINT closes the window in order: a running download leaves no file behind.
    TerminationSignals termination;
    SeededRandom random;
    HttpClient http;

    Updater::Context context;
    context.programDir = ProgramDir::resolve();
    context.seams = desktop.seams(&random);
    context.hosts = ServiceHosts(context.programDir);
    context.http = &http;

    applyProgramSkin(context.programDir);
    Updater::FrmMain window(context);
    QObject::connect(&window, &Updater::FrmMain::loaded, &window, &QWidget::show);
    window.load();
    return app.exec();
}
