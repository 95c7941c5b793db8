// Update's entry: refuses to run without the launch token, then checks the update list and shows
// the window once the check has ended.
#include "common/desktop_seams.h"
#include "common/http.h"
#include "common/process_launcher.h"
#include "common/program_dir.h"
#include "common/random.h"
#include "updater/update_window.h"
#include "updates/update_list.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Update"));

    QtMessageBoxes messages;
    if (!IsUpdaterLaunchToken(QCoreApplication::arguments().mid(1))) {
        messages.show(MessageIcon::Information, QStringLiteral("运行错误"),
                      QStringLiteral("请通过主程序启动本程序！"));
        return 0;
    }
    DesktopBrowser browser;
    QtProcessLauncher launcher;
    QtSoundPlayer sound;
    QtFileDialogs dialogs;
    SeededRandom random;
    HttpClient http;

    Updater::Context context;
    context.programDir = ProgramDir::resolve();
    context.seams = {&messages, &browser, &launcher, &sound, &dialogs, &random};
    context.hosts = ServiceHosts(context.programDir);
    context.http = &http;

    Updater::FrmMain window(context);
    QObject::connect(&window, &Updater::FrmMain::loaded, &window, &QWidget::show);
    window.load();
    return app.exec();
}
