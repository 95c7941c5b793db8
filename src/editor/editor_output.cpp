// The editor's output file.
#include "editor/editor_output.h"

#include "common/codec.h"
#include "common/program_dir.h"

#include <QFileInfo>
#include <QSaveFile>

namespace EditorOutput {

QString path(const QString &programDir)
{
    return ProgramDir::file(programDir, QStringLiteral("已处理文本.txt"));
}

bool save(const QString &programDir, const QString &text, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo dir(programDir);
    if (!dir.exists())
        return fail(QStringLiteral("程序目录不存在"));
    if (!dir.isDir())
        return fail(QStringLiteral("程序目录不是文件夹"));

    QSaveFile file(path(programDir));
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    const QByteArray bytes = Codec::encodeAnsi(text + QStringLiteral("\r\n"));
    if (file.write(bytes) != bytes.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return fail(why);
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

} // namespace EditorOutput
