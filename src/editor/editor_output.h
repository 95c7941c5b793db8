// The editor's output file, 已处理文本.txt in the program directory: the text followed by CR LF,
// in GB18030, replaced whole and atomically on every save.
#pragma once

#include <QString>

namespace EditorOutput {

QString path(const QString &programDir);

// Writes the file. False, with the reason in error, when it could not be written; the previous
// file (if any) is then left as it was.
bool save(const QString &programDir, const QString &text, QString *error);

} // namespace EditorOutput
