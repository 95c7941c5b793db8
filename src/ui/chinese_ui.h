// What every program's windows share for a Chinese interface: Qt's own Chinese texts for
// standard buttons and dialogs, and the local page shown when a web address cannot be loaded.
#pragma once

#include <QString>

class QCoreApplication;

namespace ChineseUi {

// Installs Qt's Chinese translations (standard buttons, file dialogs, the web engine's menus) with
// the texts Debian's catalogue lacks, makes Chinese the default locale, and has Qt's own file and
// colour dialogs used instead of the desktop's (which speak the machine's language). Called right
// after the application object is made, before any window. False when Qt's translation files are
// not installed.
bool installTranslations(QCoreApplication &app);

// The local page a web view shows instead of the web engine's error page.
QString offlinePage(const QString &programDir);

} // namespace ChineseUi
