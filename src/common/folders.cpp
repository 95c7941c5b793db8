// Making folders with their reasons.
#include "common/folders.h"

#include "common/chinese_reason.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace Folders {

QString systemReason(int errorNumber)
{
    // Folders are made one level at a time: a missing entry is the level above.
    return errorNumber == ENOENT ? QStringLiteral("目录不存在") : ChineseReason::system(errorNumber);
}

QString failureText(const QString &folder, const QString &reason)
{
    return QStringLiteral("无法创建文件夹“") + QDir::toNativeSeparators(folder) +
           QStringLiteral("”：") + reason;
}

bool make(const QString &folder, QString *reason)
{
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (QFileInfo(absolute).isDir())
        return true;
    // The missing folders from the top down, so that each failure names the folder and its
    // system reason (QDir::mkpath says neither).
    QStringList missing;
    for (QString path = absolute; !QFileInfo::exists(path) && !QFileInfo(path).isSymLink();) {
        missing.prepend(path);
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            break;
        path = parent;
    }
    if (missing.isEmpty()) {
        // Something that is not a folder stands in its place.
        if (reason)
            *reason = systemReason(QFileInfo(absolute).isSymLink() ? ENOENT : EEXIST);
        return false;
    }
    for (const QString &path : std::as_const(missing)) {
        const QByteArray name = QFile::encodeName(path);
        if (::mkdir(name.constData(), 0777) != 0 && errno != EEXIST) {
            if (reason)
                *reason = systemReason(errno);
            return false;
        }
        struct stat st;
        if (::stat(name.constData(), &st) != 0) {
            if (reason)
                *reason = systemReason(errno);
            return false;
        }
        if (!S_ISDIR(st.st_mode)) {
            if (reason)
                *reason = systemReason(EEXIST);
            return false;
        }
        // A umask that takes the owner's own rights would leave a folder nothing can be put in.
        if ((st.st_mode & S_IRWXU) != S_IRWXU)
            ::chmod(name.constData(), (st.st_mode & 07777) | S_IRWXU);
    }
    return true;
}

} // namespace Folders
