// Start-up of the main program.
#include "app/startup.h"

#include "ui/app_context.h"
#include "app/main_window.h"
#include "common/program_dir.h"
#include "common/program_template.h"
#include "common/single_instance.h"
#include "ui/skin.h"

#include <QApplication>
#include <QDebug>
#include <QFile>

std::unique_ptr<FrmMain> startMorvane(AppContext &context, SingleInstance &instance)
{
    if (!instance.tryAcquire()) {
        context.seams.messages->show(MessageIcon::Information, QStringLiteral("提示"),
                                     QStringLiteral("程序已经运行了，请勿重复运行..."));
        return nullptr;
    }
    applyProgramSkin(context.programDir);
    auto window = std::make_unique<FrmMain>(context);
    if (!window->load()) {
        // A new program directory without the template: say, for whoever started the program
        // from a shell, which command fills it.
        const QString hint = ProgramTemplate::missingFileHint(context.programDir,
                                                              QStringLiteral("data/dict.dict"));
        if (!hint.isEmpty())
            qWarning().noquote() << hint;
        return nullptr;
    }
    FrmMain *w = window.get();
    QObject::connect(w, &FrmMain::loaded, w, &FrmMain::show, Qt::SingleShotConnection);
    return window;
}
