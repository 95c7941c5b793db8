// Paths that must stay inside a folder: resolved with "." and ".." segments and symbolic links
// followed as far as the path exists, and compared by whole components.
#pragma once

#include <QString>

namespace Confinement {

// The path with its existing part resolved through symbolic links and the rest normalised;
// empty when it cannot be resolved.
QString resolve(const QString &path);

// True when path is root itself or lies below it, after resolving both.
bool isInside(const QString &root, const QString &path);

} // namespace Confinement
