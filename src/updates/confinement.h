// Paths that must stay inside a folder: resolved the way the system resolves them once the missing
// folders exist ("." and ".." segments, and every existing symbolic link on the way followed, also
// after ".." leads back from a missing folder), and compared by whole components.
#pragma once

#include <QString>

namespace Confinement {

// The path with every existing symbolic link on the way followed and the rest normalised; empty
// when it cannot be resolved (a NUL, a name too long, a loop of links, no permission).
QString resolve(const QString &path);

// True when path is root itself or lies below it, after resolving both.
bool isInside(const QString &root, const QString &path);

} // namespace Confinement
