// Qt's Chinese translations and the offline page.
#include "ui/chinese_ui.h"

#include "common/program_dir.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace ChineseUi {

bool installTranslations(QCoreApplication &app)
{
    // Every text the user reads is Chinese, whatever the machine's locale.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    bool any = false;
    for (const char *catalogue : {"qtbase", "qtmultimedia", "qtwebengine"}) {
        auto *translator = new QTranslator(&app);
        if (translator->load(QLocale(QLocale::Chinese, QLocale::China),
                             QString::fromLatin1(catalogue), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
            any = true;
        } else {
            delete translator;
        }
    }
    return any;
}

QString offlinePage(const QString &programDir)
{
    return ProgramDir::file(programDir, QStringLiteral("html/offline.html"));
}

} // namespace ChineseUi
