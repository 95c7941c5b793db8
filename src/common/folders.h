// Making the folders the program keeps its files in (data/ of a new program directory, and any
// folder below it), with a reason in Chinese when the system refuses.
#pragma once

#include <QString>

namespace Folders {

// Makes folder and every missing folder above it, each owner-readable, -writable and -searchable
// (the rest of the mode as the umask leaves it). True when the folder exists afterwards; false
// with the reason in *reason when it could not be made (a file in its place, no permission, a
// read-only medium, ...).
bool make(const QString &folder, QString *reason);

// "无法创建文件夹“FOLDER”：REASON"
QString failureText(const QString &folder, const QString &reason);

// The reason for a failed system call on a file or folder, in Chinese.
QString systemReason(int errorNumber);

} // namespace Folders
