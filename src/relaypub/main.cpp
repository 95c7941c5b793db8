// relaypub's entry: wires the real seams and runs start-up.
#include "common/desktop_seams.h"
#include "common/http.h"
#include "common/program_dir.h"
#include "common/random.h"
#include "relaypub/publish_window.h"
#include "relaypub/startup.h"
#include "ui/app_context.h"
#include "ui/chinese_ui.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("relaypub"));
    ChineseUi::installTranslations(app);

    DesktopSeamSet desktop;
    SeededRandom random;
    HttpClient http;

    AppContext context;
    context.programDir = ProgramDir::resolve();
    context.seams = desktop.seams(&random);
    context.hosts = ServiceHosts(context.programDir);
    context.http = &http;

    std::unique_ptr<RelayPub::PublishWindow> window =
        RelayPub::startRelayPub(context, QCoreApplication::arguments().mid(1));
    if (!window)
        return 0;
    return app.exec();
}
