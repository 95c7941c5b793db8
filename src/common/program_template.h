// The program's own template of a program directory (the dictionary, the completion sound, the
// sample rules, the editing page, the local pages, the look), built into the program, and what
// fills a new program directory from it.
#pragma once

#include <QString>
#include <QStringList>

namespace ProgramTemplate {

// Every file of the template as a relative path with forward slashes ("data/dict.dict"), sorted.
QStringList files();
// Whether the template holds the file at relative.
bool provides(const QString &relative);

struct FillResult
{
    bool ok = true;
    QStringList created; // relative paths written by this fill, in the order of files()
    QStringList kept;    // relative paths that were there already and were left alone
    QString error;       // why the fill stopped, in Chinese, when ok is false
};

// Copies every template file that programDir lacks into it, making the folders it needs
// (programDir included). A file that is there, whatever it holds, is never replaced. Stops at
// the first file or folder that cannot be written.
FillResult fill(const QString &programDir);

// The command that fills programDir: "morvane-cli init DIR", DIR quoted for a POSIX shell when it
// needs it.
QString initCommand(const QString &programDir);

// When programDir lacks the template file at relative: "提示：程序目录缺少模板文件 …，运行
// morvane-cli init DIR 可以补上。" Otherwise the empty text.
QString missingFileHint(const QString &programDir, const QString &relative);

} // namespace ProgramTemplate
