// The editor's output file.
#include "editor/editor_output.h"
#include "common/save_file.h"

#include "common/codec.h"
#include "common/program_dir.h"

#include <QFileInfo>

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

    QString why;
    if (!SaveFile::write(path(programDir), Codec::encodeAnsi(text + QStringLiteral("\r\n")),
                         SaveFile::Access::Default, &why))
        return fail(why);
    return true;
}

} // namespace EditorOutput
