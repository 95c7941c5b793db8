// Paths that must stay inside a folder.
#include "updates/confinement.h"

#include <deque>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace Confinement {

QString resolve(const QString &path)
{
    // No file name holds a NUL; the system calls would stop at it.
    if (path.isEmpty() || path.contains(QChar(0)))
        return QString();
    std::error_code ec;
    const fs::path absolute = fs::absolute(path.toStdString(), ec);
    if (ec)
        return QString();
    // Walked component by component as the system walks it once the missing folders exist: ".."
    // takes off the last resolved component, and every component that exists as a symbolic link
    // is replaced by its target, also after ".." has led back from a missing folder into existing
    // ones. Components that do not exist are kept as they are.
    std::deque<fs::path> todo(absolute.begin(), absolute.end());
    fs::path result = absolute.root_path();
    int links = 0;
    while (!todo.empty()) {
        const fs::path c = todo.front();
        todo.pop_front();
        if (c.has_root_directory()) {
            result = c;
            continue;
        }
        if (c.empty() || c == ".")
            continue;
        if (c == "..") {
            result = result.parent_path();
            continue;
        }
        fs::path next = result / c;
        const fs::file_status st = fs::symlink_status(next, ec);
        if (st.type() == fs::file_type::not_found) {
            result = std::move(next);
            continue;
        }
        if (ec)
            return QString();
        if (!fs::is_symlink(st)) {
            result = std::move(next);
            continue;
        }
        if (++links > 40)
            return QString();
        const fs::path target = fs::read_symlink(next, ec);
        if (ec)
            return QString();
        // An absolute target starts again at the root; a relative one from the link's folder.
        todo.insert(todo.begin(), target.begin(), target.end());
    }
    QString out = QString::fromStdString(result.string());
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
