// The look of every program's windows.
#include "ui/skin.h"

#include "common/program_dir.h"

#include <QApplication>
#include <QFile>

void applyProgramSkin(const QString &programDir)
{
    QFile skin(ProgramDir::file(programDir, QStringLiteral("skinh.she")));
    if (skin.open(QIODevice::ReadOnly))
        qApp->setStyleSheet(QString::fromUtf8(skin.readAll()));
}
