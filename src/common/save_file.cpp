// Whole-file writes through QSaveFile.
#include "common/save_file.h"
#include "common/chinese_reason.h"

#include <QSaveFile>

namespace SaveFile {

bool write(const QString &path, const QByteArray &bytes, Access access, QString *error)
{
    QSaveFile file(path);
    const auto fail = [&] {
        if (error)
            *error = ChineseReason::file(file);
        file.cancelWriting();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail();
    if (access == Access::OwnerOnly)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size())
        return fail();
    if (!file.commit()) {
        if (error)
            *error = ChineseReason::file(file);
        return false;
    }
    return true;
}

} // namespace SaveFile
