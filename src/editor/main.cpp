// The editor program's entry: wires the real seams and runs start-up.
#include "common/desktop_seams.h"
#include "common/http.h"
#include "common/process_launcher.h"
#include "common/program_dir.h"
#include "common/seams.h"
#include "editor/frm_main.h"
#include "editor/startup.h"
#include "ui/app_context.h"
#include "ui/chinese_ui.h"

#include "common/web_engine_env.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The web engine's diagnostics stay out of the terminal (MORVANE_DEBUG_WEBENGINE=1 keeps them).
    WebEngineEnv::quietForThisProcess();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); // the web engine needs it
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("editor"));
    ChineseUi::installTranslations(app);

    DesktopSeamSet desktop;
    // Not seeded from the clock: every run starts from the same state.
    std::unique_ptr<RandomSource> random = Editor::newRandom();
    HttpClient http;

    AppContext context;
    context.programDir = ProgramDir::resolve();
    context.seams = desktop.seams(random.get());
    context.hosts = ServiceHosts(context.programDir);
    context.http = &http;

    std::unique_ptr<Editor::FrmMain> window =
        Editor::startEditor(context, QCoreApplication::arguments().mid(1));
    if (!window)
        return 0;
    return app.exec();
}
