// Whole-file writes: the bytes go to a temporary file beside the target, which is renamed over it
// only when every byte is written, so a crash or a full disk never leaves a half-written file.
#pragma once

#include <QByteArray>
#include <QString>

namespace SaveFile {

enum class Access { Default, OwnerOnly };

// Writes bytes to path. False, with the system's reason in *error when given, on any failure;
// the previous file is then unchanged. OwnerOnly sets the mode before a byte is written.
bool write(const QString &path, const QByteArray &bytes, Access access = Access::Default,
           QString *error = nullptr);

} // namespace SaveFile
