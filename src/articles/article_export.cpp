// Export of articles as text files.
#include "articles/article_export.h"

#include "common/chinese_reason.h"
#include "common/codec.h"
#include "common/text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ArticleExport {

namespace {

bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E)
           || (c >= 0x2066 && c <= 0x2069);
}

QString systemError(int code)
{
    return reasonText(code);
}

const QString temporaryPrefix = QStringLiteral(".morvane-");

} // namespace

QString reasonText(int code)
{
    // Files are written into the chosen folder: a missing entry is the folder.
    return code == ENOENT ? QStringLiteral("目录不存在") : ChineseReason::system(code);
}

bool createFolder(const QString &folder, QString *error)
{
    // One level at a time, so that the failing level gives its own reason.
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    QString at;
    for (const QString &part : parts) {
        at += u'/' + part;
        const QByteArray bytes = QFile::encodeName(at);
        if (::mkdir(bytes.constData(), 0777) == 0 || errno == EEXIST) {
            struct stat st;
            if (::stat(bytes.constData(), &st) == 0 && S_ISDIR(st.st_mode))
                continue;
            if (error)
                *error = reasonText(ENOTDIR);
            return false;
        }
        if (error)
            *error = reasonText(errno);
        return false;
    }
    return true;
}

QString trimBlanks(const QString &text)
{
    return TrimChars(text, u" ").toString();
}

std::optional<QString> fileName(const QString &title, int number)
{
    QString name = trimBlanks(title);
    if (name == u"." || name == u"..")
        return std::nullopt;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate() || isControl(c.unicode()))
            return std::nullopt;
        // "2012/04 股市" is still an article: the characters a file name cannot hold (here or
        // on the systems the files may be copied to) become "_".
        if (QStringView(u"\\/:*?\"<>|").contains(c))
            name[i] = u'_';
    }
    const QString suffix = number > 1 ? u'(' + QString::number(number) + QStringLiteral(").txt")
                                      : QStringLiteral(".txt");
    if (QFile::encodeName(name + suffix).size() <= MaxNameBytes)
        return name + suffix;
    // Too long for a file name: keep the whole characters (graphemes, so that no accent or
    // emoji sequence is split) that fit with the suffix.
    const qsizetype room = MaxNameBytes - QFile::encodeName(suffix).size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    qsizetype bytes = 0;
    qsizetype kept = 0;
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
        bytes += QFile::encodeName(name.mid(kept, at - kept)).size();
        if (bytes > room)
            break;
        kept = at;
    }
    const QString shortened = name.left(kept);
    if (shortened.isEmpty() || shortened == u"." || shortened == u"..")
        return std::nullopt;
    return shortened + suffix;
}

QByteArray fileBytes(const QString &content)
{
    return Codec::encodeAnsi(u'"' + trimBlanks(content) + QStringLiteral("\"\r\n"));
}

QString visibleTitle(const QString &title)
{
    QString out;
    out.reserve(title.size());
    for (const char32_t c : title.toUcs4()) {
        if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c < 0x100 && isControl(c))
            out += QStringLiteral("\\x") + QString::number(uint(c), 16).rightJustified(2, u'0');
        else if (isControl(c))
            out += QStringLiteral("\\u") + QString::number(uint(c), 16).rightJustified(4, u'0');
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

Result write(const QString &folder, const QString &title, const QString &content, QString *error,
             QString *nameUsed)
{
    const std::optional<QString> name = fileName(title);
    if (!name)
        return Result::Skipped;
    if (nameUsed)
        *nameUsed = *name;
    return writeFile(folder, *name, content, error);
}

Result writeFile(const QString &folder, const QString &name, const QString &content,
                 QString *error, bool *replaced)
{    // Written beside its final name and renamed over it, so that an interrupted export never
    // leaves a half-written file; the temporary name carries the process id, so that the next
    // export can tell a leftover from a file still being written. Exports are not synced to disk
    // one by one: a hundred thousand syncs would make the export crawl, and the files can always
    // be written again. Plain system calls, so that a failure is told with the system's reason
    // (a full disk says so).
    const QDir dir(folder);
    const QString target = dir.filePath(name);
    const QString temporary = dir.filePath(
        temporaryPrefix + QString::number(::getpid()) + u'-'
        + QString::number(QRandomGenerator::global()->generate64(), 36) + QStringLiteral(".tmp"));
    const QByteArray temporaryPath = QFile::encodeName(temporary);
    const auto fail = [&](int code) {
        if (error)
            *error = systemError(code);
        ::unlink(temporaryPath.constData());
        return Result::Failed;
    };
    const int fd = ::open(temporaryPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int code = errno;
        if (error)
            *error = systemError(code);
        return Result::Failed;
    }
    const QByteArray bytes = fileBytes(content);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int code = n < 0 ? errno : ENOSPC;
            ::close(fd);
            return fail(code);
        }
        done += n;
    }
    if (::close(fd) != 0)
        return fail(errno);
    const QByteArray targetPath = QFile::encodeName(target);
    struct stat before;
    const bool existed = ::lstat(targetPath.constData(), &before) == 0;
    if (std::rename(temporaryPath.constData(), targetPath.constData()) != 0)
        return fail(errno);
    if (replaced)
        *replaced = existed;
    return Result::Written;
}

int removeStaleTemporaries(const QString &folder)
{
    static const QRegularExpression pattern(QStringLiteral("^\\.morvane-(?:(\\d+)-)?[0-9a-z]+\\.tmp$"));
    const QDir dir(folder);
    int removed = 0;
    const QStringList names = dir.entryList({temporaryPrefix + QStringLiteral("*.tmp")},
                                            QDir::Files | QDir::Hidden | QDir::System
                                                | QDir::NoSymLinks);
    for (const QString &name : names) {
        const QRegularExpressionMatch m = pattern.match(name);
        if (!m.hasMatch())
            continue;
        if (m.hasCaptured(1)) {
            // A file of a process that still runs is being written now.
            const pid_t pid = pid_t(m.captured(1).toLongLong());
            if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno == EPERM)
                continue;
        }
        if (QFile::remove(dir.filePath(name)))
            ++removed;
    }
    return removed;
}

namespace {

size_t nameKey(const QString &name)
{
    return qHash(name, size_t(0x9e3779b97f4a7c15ULL));
}

} // namespace

qint64 countReplaced(const QString &folder, const QStringList &titles)
{
    // The names the export gives, as Session::add gives them with Existing::Replace.
    const QDir dir(folder);
    QSet<size_t> names;
    qint64 count = 0;
    for (const QString &title : titles) {
        std::optional<QString> name = fileName(title);
        for (int number = 2; name && names.contains(nameKey(*name)); ++number)
            name = fileName(title, number);
        if (!name)
            continue;
        names.insert(nameKey(*name));
        if (QFileInfo::exists(dir.filePath(*name)))
            ++count;
    }
    return count;
}

Session::Session(const QString &folder) : m_folder(folder)
{
    removeStaleTemporaries(folder);
}

Result Session::add(const QString &title, const QString &content)
{
    // Every article gets a file of its own: a name this export has used already takes the
    // next free number ("标题(2).txt"), so no article replaces another.
    // Kept files of the folder count as taken too.
    const auto taken = [this](const QString &n) {
        return m_names.contains(nameKey(n))
               || (m_existing == Existing::KeepBoth && QFileInfo::exists(QDir(m_folder).filePath(n)));
    };
    std::optional<QString> name = fileName(title);
    for (int number = 2; name && taken(*name); ++number)
        name = fileName(title, number);
    if (!name) {
        m_skipped << title;
        return Result::Skipped;
    }
    m_lastName = *name;
    QString error;
    bool replaced = false;
    const Result result = writeFile(m_folder, *name, content, &error, &replaced);
    switch (result) {
    case Result::Written:
        m_names.insert(nameKey(*name));
        ++m_written;
        // The names of this export are its own, so a file already there was the user's.
        if (replaced)
            ++m_overwritten;
        break;
    case Result::Skipped:
        m_skipped << title;
        break;
    case Result::Failed:
        m_failed.append({title, error});
        break;
    }
    return result;
}

} // namespace ArticleExport
