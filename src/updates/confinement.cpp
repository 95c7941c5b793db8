// Paths that must stay inside a folder.
#include "updates/confinement.h"

#include <filesystem>
#include <system_error>

namespace Confinement {

QString resolve(const QString &path)
{
    if (path.isEmpty())
        return QString();
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path.toStdString(), ec);
    if (ec)
        return QString();
    // weakly_canonical follows links for the part that exists; ".." after a missing folder is
    // then taken lexically, which is what the file system would do once the folder exists.
    p = std::filesystem::weakly_canonical(p, ec);
    if (ec)
        return QString();
    QString out = QString::fromStdString(p.lexically_normal().string());
    while (out.size() > 1 && out.endsWith(u'/'))
        out.chop(1);
    return out;
}

bool isInside(const QString &root, const QString &path)
{
    const QString r = resolve(root);
    const QString p = resolve(path);
    if (r.isEmpty() || p.isEmpty())
        return false;
    if (p == r)
        return true;
    return p.startsWith(r == u"/" ? r : r + u'/');
}

} // namespace Confinement
