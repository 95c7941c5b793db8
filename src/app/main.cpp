// Morvane's entry: wires the real seams and runs start-up.
#include "ui/app_context.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "common/desktop_seams.h"
#include "common/http.h"
#include "common/process_launcher.h"
#include "common/program_dir.h"
#include "common/random.h"
#include "common/single_instance.h"
#include "pictures/picture_view.h"
#include "plans/plan_background.h"
#include "plans/plan_log.h"
#include "queue/queue_worker.h"
#include "ui/chinese_ui.h"

#include "common/web_engine_env.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The web engine's diagnostics stay out of the terminal (MORVANE_DEBUG_WEBENGINE=1 keeps them).
    WebEngineEnv::quietForThisProcess();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); // the web engine needs it
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Morvane"));
    ChineseUi::installTranslations(app);

    DesktopSeamSet desktop;
    SeededRandom random; // seeded from the clock, once per run
    HttpClient http;

    AppContext context;
    context.programDir = ProgramDir::resolve();
    context.seams = desktop.seams(&random);
    context.hosts = ServiceHosts(context.programDir);
    context.http = &http;
    context.showPictures = PictureView::withKeptPictures;

    SingleInstance instance(QStringLiteral("Morvane"), context.programDir);
    std::unique_ptr<FrmMain> window = startMorvane(context, instance);
    if (!window)
        return 0;
    // Due plans run while the program is open and no daemon runs them; their lines go to the
    // day's log file.
    PlanDaemonOptions plans;
    plans.kind = QStringLiteral("app");
    plans.name = QueueWorker::defaultName() + QStringLiteral("/Morvane");
    plans.alwaysWork = false;
    plans.yieldToDaemons = true;
    PlanBackground planRunner(context.programDir, plans);
    PlanLog planLog(context.programDir);
    QObject::connect(&planRunner, &PlanBackground::log, &planRunner,
                     [&planLog](const QString &m) { planLog.write(m); });
    planRunner.start();
    return app.exec();
}
