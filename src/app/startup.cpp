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

QString missingTemplateQuestion()
{
    return QStringLiteral("程序目录缺少模板文件，是否现在补上？");
}

std::unique_ptr<FrmMain> startMorvane(AppContext &context, SingleInstance &instance)
{
    if (!instance.tryAcquire()) {
        context.seams.messages->show(MessageIcon::Information, QStringLiteral("提示"),
                                     QStringLiteral("程序已经运行了，请勿重复运行..."));
        return nullptr;
    }
    // A program directory without the template's files (a new, empty MORVANE_HOME) is offered
    // the fill `morvane-cli init` does; 否 keeps the dictionary's message and the end below.
    const QString dictionary = QStringLiteral("data/dict.dict");
    if (!ProgramTemplate::missingFileHint(context.programDir, dictionary).isEmpty()
        && context.seams.messages->ask(QStringLiteral("提示"), missingTemplateQuestion(),
                                       DefaultAnswer::Yes)) {
        const ProgramTemplate::FillResult filled = ProgramTemplate::fill(context.programDir);
        if (!filled.ok)
            context.seams.messages->show(MessageIcon::Error, QStringLiteral("提示"),
                                         QStringLiteral("模板文件没能补全：") + filled.error);
    }
    applyProgramSkin(context.programDir);
    auto window = std::make_unique<FrmMain>(context);
    if (!window->load()) {
        // A new program directory without the template: say, for whoever started the program
        // from a shell, which command fills it.
        const QString hint = ProgramTemplate::missingFileHint(context.programDir, dictionary);
        if (!hint.isEmpty())
            qWarning().noquote() << hint;
        return nullptr;
    }
    FrmMain *w = window.get();
    QObject::connect(w, &FrmMain::loaded, w, &FrmMain::show, Qt::SingleShotConnection);
    return window;
}
