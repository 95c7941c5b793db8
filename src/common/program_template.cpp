// The built-in template of a program directory.
#include "common/program_template.h"

#include "common/folders.h"
#include "common/program_dir.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

const QString resourceRoot = QStringLiteral(":/template");

QString resourcePath(const QString &relative)
{
    return resourceRoot + u'/' + relative;
}

// Anything at path, a link that leads nowhere included.
bool somethingAt(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

namespace ProgramTemplate {

QStringList files()
{
    QStringList out;
    QDirIterator it(resourceRoot, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next().mid(resourceRoot.size() + 1);
    std::sort(out.begin(), out.end());
    return out;
}

bool provides(const QString &relative)
{
    return !relative.isEmpty() && QFileInfo(resourcePath(relative)).isFile();
}

FillResult fill(const QString &programDir)
{
    FillResult result;
    QString reason;
    if (!Folders::make(programDir, &reason)) {
        result.ok = false;
        result.error = Folders::failureText(programDir, reason);
        return result;
    }
    for (const QString &relative : files()) {
        const QString target = ProgramDir::file(programDir, relative);
        if (somethingAt(target)) {
            result.kept << relative;
            continue;
        }
        const QString folder = QFileInfo(target).absolutePath();
        if (!Folders::make(folder, &reason)) {
            result.ok = false;
            result.error = Folders::failureText(folder, reason);
            return result;
        }
        QFile source(resourcePath(relative));
        if (!source.open(QIODevice::ReadOnly)) {
            result.ok = false;
            result.error = QStringLiteral("无法读取程序自带的模板文件 ") + relative;
            return result;
        }
        const QByteArray bytes = source.readAll();
        // NewOnly: a file that appeared meanwhile is still never replaced.
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (somethingAt(target)) {
                result.kept << relative;
                continue;
            }
            result.ok = false;
            result.error = QStringLiteral("无法创建文件“") + target + QStringLiteral("”：") +
                           out.errorString();
            return result;
        }
        if (out.write(bytes) != bytes.size() || !out.flush()) {
            const QString why = out.errorString();
            out.close();
            out.remove(); // no half-written template file is left to be taken as the user's
            result.ok = false;
            result.error = QStringLiteral("无法写入文件“") + target + QStringLiteral("”：") + why;
            return result;
        }
        out.close();
        result.created << relative;
    }
    return result;
}

QString initCommand(const QString &programDir)
{
    static const QRegularExpression plain(QStringLiteral("^[\\w@%+=:,./-]+$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    QString dir = programDir;
    if (!plain.match(dir).hasMatch())
        dir = u'\'' + dir.replace(u'\'', QStringLiteral("'\\''")) + u'\'';
    return QStringLiteral("morvane-cli init ") + dir;
}

QString missingFileHint(const QString &programDir, const QString &relative)
{
    if (!provides(relative) || somethingAt(ProgramDir::file(programDir, relative)))
        return QString();
    return QStringLiteral("提示：程序目录缺少模板文件 ") + relative + QStringLiteral("，运行 ") +
           initCommand(programDir) + QStringLiteral(" 可以补上。");
}

} // namespace ProgramTemplate
