// The rule-file reader: any bytes as a rule file read into values that keep the reader's rules
// (no line breaks, no NUL, at most 253 GB18030 bytes), and a rule read, written to a
// new file and read again comes back the same.
#include "collector/collection_rule.h"
#include "collector/profile_file.h"
#include "common/codec.h"
#include "fuzz_check.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

struct Field
{
    const char *name;
    QString CollectionRule::*member;
};

const Field fields[] = {
    {"UrlPattern", &CollectionRule::UrlPattern},     {"NumStart", &CollectionRule::NumStart},
    {"NumEnd", &CollectionRule::NumEnd},             {"TitleStart", &CollectionRule::TitleStart},
    {"TitleEnd", &CollectionRule::TitleEnd},         {"ContentStart", &CollectionRule::ContentStart},
    {"ContentEnd", &CollectionRule::ContentEnd},     {"Interval", &CollectionRule::Interval},
};

const QTemporaryDir &folder()
{
    // In memory when the system has it: the harness writes a file for every input.
    static const QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                       ? QStringLiteral("/dev/shm/morvane-fuzz-XXXXXX")
                                       : QDir::tempPath() + QStringLiteral("/morvane-fuzz-XXXXXX"));
    return dir;
}

void checkValue(const char *name, const QString &value)
{
    const QString what = QString::fromLatin1(name) + u' ' + Fuzz::show(value);
    FUZZ_CHECK(!value.contains(u'\r') && !value.contains(u'\n'), what);
    FUZZ_CHECK(!value.contains(QChar(0)), what);
    // Lone surrogates (from a UTF-16 file) are counted apart, by the cut's own rule.
    FUZZ_CHECK(Codec::encodeAnsi(value).size() <= ProfileFile::MaxValueBytes
                   || Fuzz::hasLoneSurrogate(value),
               what);
}

// A value written as it is reads back as itself unless the reader would take something off:
// blanks or a pair of quotes around it, or text GB18030 cannot hold.
bool survivesWriting(const QString &value)
{
    if (Fuzz::hasLoneSurrogate(value))
        return false;
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    if (!value.isEmpty() && (blank(value.front()) || blank(value.back())))
        return false;
    if (value.size() >= 2
        && ((value.startsWith(u'"') && value.endsWith(u'"'))
            || (value.startsWith(u'\'') && value.endsWith(u'\''))))
        return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString dir = folder().path();
    const QString input = dir + QStringLiteral("/input.Rule");
    const QString copy = dir + QStringLiteral("/copy.Rule");
    {
        QFile f(input);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate), input);
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    const CollectionRule first = Rules::read(input);
    for (const Field &f : fields)
        checkValue(f.name, first.*f.member);

    QFile::remove(copy);
    FUZZ_CHECK(Rules::write(copy, first), copy);
    const CollectionRule second = Rules::read(copy);
    for (const Field &f : fields) {
        const QString &was = first.*f.member;
        const QString &now = second.*f.member;
        if (survivesWriting(was))
            FUZZ_CHECK(now == was, QString::fromLatin1(f.name) + u' ' + Fuzz::show(was)
                                       + QStringLiteral(" read back as ") + Fuzz::show(now));
    }
    // Writing what was read back changes nothing any more.
    FUZZ_CHECK(Rules::write(copy, second), copy);
    const CollectionRule third = Rules::read(copy);
    for (const Field &f : fields) {
        if (survivesWriting(second.*f.member))
            FUZZ_CHECK(third.*f.member == second.*f.member, QString::fromLatin1(f.name));
    }
    return 0;
}
