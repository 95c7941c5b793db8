// The update list and what the updater derives from it: any bytes parse into six lines without
// line breaks that, written back as a list, parse into the same fields; the checksum is 64 lower
// case hexadecimal digits or empty; the version test is a strict order; the install plan's
// arguments survive being quoted again; and every path of the plan that the confinement check lets
// through resolves inside the program directory, the way the system resolves it once the missing
// folders exist (symbolic links followed, also after ".." steps back into existing folders).
#include "fuzz_check.h"
#include "updates/confinement.h"
#include "updates/download_control.h"
#include "updates/update_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

// A program directory with a sub folder, links that stay inside and links that lead out, and
// folders beside it whose names begin like it.
struct Folders
{
    QTemporaryDir dir{QDir(QStringLiteral("/dev/shm")).exists()
                          ? QStringLiteral("/dev/shm/morvane-fuzz-XXXXXX")
                          : QDir::tempPath() + QStringLiteral("/morvane-fuzz-XXXXXX")};
    QString root;
    QString program;

    Folders()
    {
        root = QFileInfo(dir.path()).canonicalFilePath();
        program = root + QStringLiteral("/prog");
        QDir r(root);
        for (const char *d : {"prog/sub/deep", "prog/update", "progx", "outside/deep"})
            FUZZ_CHECK(r.mkpath(QString::fromLatin1(d)), root);
        const auto link = [this](const QString &target, const char *at) {
            FUZZ_CHECK(QFile::link(target, root + u'/' + QString::fromLatin1(at)), target);
        };
        link(QStringLiteral("sub"), "prog/in");                     // inside, relative
        link(program + QStringLiteral("/sub/deep"), "prog/absin");  // inside, absolute
        link(QStringLiteral("../outside"), "prog/out");             // outside, relative
        link(root + QStringLiteral("/outside/deep"), "prog/absout"); // outside, absolute
        link(QStringLiteral("../../outside"), "prog/sub/up");        // outside, from below
        link(QStringLiteral("../prog/sub"), "outside/back");          // back inside
    }
};

const Folders &folders()
{
    static const Folders f;
    return f;
}

QStringList components(const QString &path)
{
    return path.split(u'/', Qt::SkipEmptyParts);
}

// The path as the system resolves it once every missing folder on the way is created as a plain
// folder: "." dropped, ".." takes off the last component, and every component that exists as a
// symbolic link is replaced by its target. Empty when the answer depends on more than the
// fixture: a NUL (which no file name can hold) or a step outside the fixture's folder.
QString resolvedLikeTheSystem(const QString &path)
{
    if (path.contains(QChar(0)) || !path.startsWith(u'/'))
        return QString();
    const QString root = folders().root;
    QStringList done;
    QStringList todo = components(path);
    int links = 0;
    while (!todo.isEmpty()) {
        const QString c = todo.takeFirst();
        if (c == u".")
            continue;
        if (c == u"..") {
            if (!done.isEmpty())
                done.removeLast();
            continue;
        }
        done << c;
        const QString here = u'/' + done.join(u'/');
        if (!QFileInfo(here).isSymLink())
            continue;
        // Links outside the fixture (the system's own) are not followed here.
        if (!here.startsWith(root + u'/') || ++links > 40)
            return QString();
        char buffer[4096];
        const ssize_t n = ::readlink(QFile::encodeName(here).constData(), buffer, sizeof buffer);
        FUZZ_CHECK(n > 0 && size_t(n) < sizeof buffer, here);
        const QString target = QFile::decodeName(QByteArray(buffer, n));
        // The target is walked in place of the link: from the root, or from the link's folder.
        done.removeLast();
        if (target.startsWith(u'/'))
            done.clear();
        todo = components(target) + todo;
    }
    const QString out = u'/' + done.join(u'/');
    // Outside the fixture the system's own links would count, which are not followed here.
    if (out != root && !out.startsWith(root + u'/'))
        return QString();
    return out;
}

// Whether every component fits in a file name and the whole in a path: longer ones cannot be
// created, so refusing them is right whatever they would resolve to.
bool creatable(const QString &path)
{
    if (path.toUtf8().size() >= 4096)
        return false;
    for (const QString &c : components(path)) {
        if (c.toUtf8().size() > 255)
            return false;
    }
    return true;
}

void checkConfined(const QString &what, const QString &path)
{
    const QString program = folders().program;
    const bool allowed = Confinement::isInside(program, path);
    const QString real = resolvedLikeTheSystem(path);
    if (real.isEmpty())
        return;
    const bool inside = real == program || real.startsWith(program + u'/');
    const QString shown = what + u' ' + Fuzz::show(path) + QStringLiteral(" resolves to ")
                          + Fuzz::show(real);
    // Nothing outside passes the check; what is inside passes unless it cannot exist at all.
    FUZZ_CHECK(!allowed || inside, shown + QStringLiteral(" but passed the check"));
    if (creatable(path))
        FUZZ_CHECK(allowed || !inside, shown + QStringLiteral(" but was refused"));
}

// A word as line 3 would have to spell it to come back as itself: quoted with a quote it does
// not hold, in pieces when it holds both.
QString quoted(const QString &word)
{
    QString out;
    QString piece;
    QChar quote = u'"';
    for (const QChar c : word) {
        if (c == quote) {
            out += quote + piece + quote;
            piece.clear();
            quote = quote == u'"' ? u'\'' : u'"';
        }
        piece += c;
    }
    return out + quote + piece + quote;
}

bool isLowerHex64(const QString &s)
{
    if (s.size() != 64)
        return false;
    for (const QChar c : s) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

void checkRoundTrip(const UpdateList &list)
{
    // Written back as UTF-8 with a byte-order mark, which holds any text the parser can give,
    // every line ended by CR LF, the fields come back.
    QString text;
    for (const QString &line : list.TxtInfo)
        text += line + QStringLiteral("\r\n");
    if (!list.sha256.isEmpty())
        text += list.sha256 + QStringLiteral("\r\n");
    const QByteArray bytes = "\xEF\xBB\xBF" + text.toUtf8();
    const UpdateList again = UpdateList::parse(bytes);
    // The decoder takes one byte-order mark off the front of the text: a first line beginning with
    // one more cannot come back as it was.
    const bool leadingMark = list.TxtInfo[0].startsWith(QChar(0xFEFF));
    for (int i = leadingMark ? 1 : 0; i < 6; ++i)
        FUZZ_CHECK(again.TxtInfo[i] == list.TxtInfo[i],
                   QStringLiteral("line %1: ").arg(i + 1) + Fuzz::show(list.TxtInfo[i])
                       + QStringLiteral(" read back as ") + Fuzz::show(again.TxtInfo[i]));
    FUZZ_CHECK(again.sha256 == list.sha256, Fuzz::show(again.sha256));
    FUZZ_CHECK(again.runAfterDownload() == list.runAfterDownload(), QStringLiteral("line 6"));
}

void checkVersions(const QString &a, const QString &b, const QString &c)
{
    FUZZ_CHECK(!IsNewerVersion(a, a), Fuzz::show(a));
    FUZZ_CHECK(!(IsNewerVersion(a, b) && IsNewerVersion(b, a)), Fuzz::show(a) + u' ' + Fuzz::show(b));
    // Different versions are always ordered one way or the other.
    if (a != b)
        FUZZ_CHECK(IsNewerVersion(a, b) || IsNewerVersion(b, a), Fuzz::show(a) + u' ' + Fuzz::show(b));
    if (IsNewerVersion(a, b) && IsNewerVersion(b, c))
        FUZZ_CHECK(IsNewerVersion(a, c), Fuzz::show(a) + u' ' + Fuzz::show(c));
}

void checkPlan(const UpdateList &list)
{
    const QString program = folders().program;
    const InstallPlan plan = InstallPlan::make(program + u'/', list);
    FUZZ_CHECK(plan.fileUrl == list.fileUrl(), Fuzz::show(plan.fileUrl));
    FUZZ_CHECK(plan.sha256 == list.sha256, Fuzz::show(plan.sha256));
    FUZZ_CHECK(plan.run == list.runAfterDownload(), QStringLiteral("run"));
    FUZZ_CHECK(plan.saveFilePath.startsWith(program), Fuzz::show(plan.saveFilePath));
    FUZZ_CHECK(plan.program.startsWith(plan.saveFilePath), Fuzz::show(plan.program));
    FUZZ_CHECK(!plan.saveFilePath.contains(u'\\') && !plan.program.contains(u'\\'),
               Fuzz::show(plan.program));

    // The arguments, quoted again behind a program word, come back as they were.
    if (!plan.arguments.isEmpty()) {
        QStringList words{QStringLiteral("p")};
        for (const QString &argument : plan.arguments)
            words << quoted(argument);
        UpdateList requoted;
        requoted.TxtInfo[2] = words.join(u' ');
        const InstallPlan again = InstallPlan::make(program, requoted);
        FUZZ_CHECK(again.arguments == plan.arguments,
                   Fuzz::show(requoted.TxtInfo[2]) + QStringLiteral(" split as ")
                       + Fuzz::show(again.arguments.join(QChar(0x2016))));
    }

    // What the download would write and what it would start pass the confinement check only
    // when they are inside the program directory.
    checkConfined(QStringLiteral("save folder"), plan.saveFilePath);
    checkConfined(QStringLiteral("program"), plan.program);
    FUZZ_CHECK(plan.wholeProgram.isEmpty() || plan.wholeProgram.startsWith(plan.saveFilePath),
               Fuzz::show(plan.wholeProgram));
    if (!plan.wholeProgram.isEmpty())
        checkConfined(QStringLiteral("program named by the whole line"), plan.wholeProgram);
    const QString target = bkDLControl::deriveFileName(plan.saveFilePath, plan.fileUrl);
    if (!target.isEmpty())
        checkConfined(QStringLiteral("download"), target);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const UpdateList list = UpdateList::parse(bytes);
    FUZZ_CHECK(list.bytes == bytes, QStringLiteral("bytes"));
    for (const QString &line : list.TxtInfo)
        FUZZ_CHECK(!line.contains(u'\n'), Fuzz::show(line));
    FUZZ_CHECK(list.sha256.isEmpty() || isLowerHex64(list.sha256), Fuzz::show(list.sha256));
    if (list.TxtGet.isEmpty()) {
        for (const QString &line : list.TxtInfo)
            FUZZ_CHECK(line.isEmpty(), Fuzz::show(line));
    }
    checkRoundTrip(list);
    checkVersions(list.version(), list.TxtInfo[0], list.TxtInfo[1]);
    checkPlan(list);
    return 0;
}
