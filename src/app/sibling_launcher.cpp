// The launch table of the programs that live beside Morvane.
#include "app/sibling_launcher.h"

#include "common/launch_token.h"
#include "common/program_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

// Maps each sibling program to its executable name, launch token, window mode and the message
// shown when it is missing. launchSibling looks that entry up, looks for the executable in the
// program directory and then beside the running application, shows the entry's message when
// neither file exists, and otherwise starts the program.
SiblingEntry siblingEntry(Sibling which)
{
    switch (which) {
    case Sibling::Editor:
        return {QStringLiteral("editor"), LaunchToken::token(),
                WindowMode::NormalNoFocus, QStringLiteral("文件已经损坏或不存在")};
    case Sibling::Update:
        return {QStringLiteral("Update"), LaunchToken::token(),
                WindowMode::NormalNoFocus, QStringLiteral("升级程序已经损坏或不存在")};
    case Sibling::RelayPub:
        // RelayPub leaves the switch for the return below, so any value not matched above also
        // gets the relaypub entry.
        break;
    }
    return {QStringLiteral("relaypub"), LaunchToken::publisherToken(), WindowMode::MinimizedFocus,
            QStringLiteral("CMS发布程式已经损坏或不存在")};
}

void launchSibling(Sibling which, const QString &programDir, ProcessLauncher &launcher,
                   MessageBoxes &messages)
{
    const SiblingEntry entry = siblingEntry(which);
    QString path = ProgramDir::file(programDir, entry.executable);
    if (!QFileInfo(path).isFile()) {
        // A program directory made with `init` holds the data, not the programs: those live
        // beside this one.
        const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(entry.executable);
        if (QFileInfo(beside).isFile())
            path = beside;
    }
    if (!QFileInfo(path).isFile()) {
        messages.show(MessageIcon::Error, QStringLiteral("提示"), entry.missingMessage);
        return;
    }
    // The entry's token is the only argument passed to the program.
    launcher.start(path, {entry.token}, entry.mode);
}
