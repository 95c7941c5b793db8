// publish.ini: the user's sites.
#include "publishing/publish_sites.h"

#include "common/chinese_reason.h"
#include "common/codec.h"
#include "common/program_dir.h"
#include "common/save_file.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

namespace PublishSites {

namespace {

// The keys as they appear in the file: parse matches them exactly against the trimmed text left of
// '=', and format writes them back, so a key spelled any other way is ignored on load and dropped
// on the next save.
const QString KeyKind = QStringLiteral("类型");
const QString KeyAddress = QStringLiteral("地址");
const QString KeyUser = QStringLiteral("用户");
const QString KeySecret = QStringLiteral("密码");
const QString KeyRaw = QStringLiteral("原样发布");
const QString KeyFeatured = QStringLiteral("特色图片");

// The file's text: UTF-8 when the bytes are valid UTF-8 (with or without a byte-order mark),
// else GB18030.
QString decodeFile(QByteArray bytes)
{
    // With the mark present, the rest is taken as UTF-8 without a validity check; any bad bytes
    // become replacement characters, which loadProblem then reports for the user and secret.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    // Stateless keeps nothing for a later call, so an incomplete sequence at the end of the bytes
    // counts as an error here and the file falls back to GB18030.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // One invalid byte anywhere sends the whole file to the GB18030 decoder, so a file that mixes
    // encodings is read entirely as GB18030.
    return Codec::decodeAnsi(bytes);
}

} // namespace

QString path(const QString &programDir)
{
    return ProgramDir::file(programDir, QStringLiteral("publish.ini"));
}

QString kindText(SiteKind kind)
{
    // Every kind other than WordPress is written as "metaweblog".
    return kind == SiteKind::WordPress ? QStringLiteral("wordpress") : QStringLiteral("metaweblog");
}

std::optional<SiteKind> parseKind(const QString &text)
{
    // Case and outer blanks are ignored, so " WordPress " parses as WordPress.
    const QString t = text.trimmed().toLower();
    if (t == u"wordpress")
        return SiteKind::WordPress;
    if (t == u"metaweblog")
        return SiteKind::MetaWeblog;
    return std::nullopt;
}

// Works in two passes: first lines are gathered into sections with the 类型 text kept as written,
// then each section's kind is resolved. A 类型 line may therefore stand anywhere in its section, and
// a later one overrides an earlier one.
QList<PublishSite> parse(const QString &text, QStringList *skipped)
{
    struct Section
    {
        PublishSite site;
        QString kind;
    };
    QList<Section> sections;
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        // Each header starts a new section even when the name repeats, so duplicate names give two
        // sites; find returns the first.
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            sections.append(Section{});
            sections.last().site.name = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Lines without '=' and key lines before the first header are dropped.
        if (eq < 0 || sections.isEmpty())
            continue;
        // Splitting at the first '=' keeps later ones in the value: "密码 = a=b" gives the value
        // "a=b".
        const QString key = line.left(eq).trimmed();
        // Values keep inner blanks (application passwords have them); only the ends are trimmed.
        const QString value = line.mid(eq + 1).trimmed();
        Section &s = sections.last();
        if (key == KeyKind)
            s.kind = value;
        else if (key == KeyAddress)
            s.site.address = value;
        else if (key == KeyUser)
            s.site.user = value;
        else if (key == KeySecret)
            s.site.secret = value;
        else if (key == KeyRaw)
            s.site.raw = value == u"1";
        else if (key == KeyFeatured)
            s.site.featuredImage = value == u"1";
    }
    QList<PublishSite> sites;
    for (Section &s : sections) {
        // A section with no 类型 line, or an empty value, is taken as WordPress.
        const auto kind = parseKind(s.kind.isEmpty() ? QStringLiteral("wordpress") : s.kind);
        // Sections with an unknown kind are left out and named; unreadSections uses this same list
        // to decide which sections to carry over on save.
        if (!kind) {
            if (skipped)
                skipped->append(s.site.name);
            continue;
        }
        s.site.kind = *kind;
        sites.append(s.site);
    }
    return sites;
}

bool load(const QString &programDir, QList<PublishSite> &sites, QString *error,
          QStringList *skipped)
{
    sites.clear();
    const QString file = path(programDir);
    // A missing file is not an error: the list stays empty and the result is true.
    if (!QFileInfo::exists(file))
        return true;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = ChineseReason::file(in);
        return false;
    }
    const QByteArray bytes = in.readAll();
    // A read failure after a successful open is caught separately, so a partly read file never
    // gets parsed.
    if (in.error() != QFileDevice::NoError) {
        if (error)
            *error = ChineseReason::file(in);
        return false;
    }
    // Names of skipped sections are appended to *skipped; the caller's list is not cleared first.
    sites = parse(decodeFile(bytes), skipped);
    return true;
}

std::optional<PublishSite> find(const QList<PublishSite> &sites, const QString &name)
{
    // Names are compared exactly (case included); with duplicates, the earlier section wins.
    for (const PublishSite &s : sites) {
        if (s.name == name)
            return s;
    }
    return std::nullopt;
}

QString format(const QList<PublishSite> &sites)
{
    QString text;
    for (const PublishSite &s : sites) {
        // A blank line separates sections; there is none before the first section or after the
        // last one.
        if (!text.isEmpty())
            text += QStringLiteral("\r\n");
        text += u'[' + s.name + QStringLiteral("]\r\n");
        text += KeyKind + QStringLiteral(" = ") + kindText(s.kind) + QStringLiteral("\r\n");
        text += KeyAddress + QStringLiteral(" = ") + s.address + QStringLiteral("\r\n");
        text += KeyUser + QStringLiteral(" = ") + s.user + QStringLiteral("\r\n");
        text += KeySecret + QStringLiteral(" = ") + s.secret + QStringLiteral("\r\n");
        // The flags are written only when set; parse reads an absent key as false, so the round
        // trip holds.
        if (s.raw)
            text += KeyRaw + QStringLiteral(" = 1\r\n");
        if (s.featuredImage)
            text += KeyFeatured + QStringLiteral(" = 1\r\n");
    }
    return text;
}

QString skippedReason()
{
    return QStringLiteral("类型只能是 wordpress 或 metaweblog");
}

QString loadProblem(const PublishSite &site)
{
    // A replacement character shows that the file's bytes did not decode. Only the user and the
    // secret are checked, since those are sent to the site.
    if (site.secret.contains(QChar::ReplacementCharacter) || site.user.contains(QChar::ReplacementCharacter))
        return QStringLiteral("网站“") + site.name
               + QStringLiteral("”的用户名或密码含有无法识别的字符（publish.ini 的编码有误），请重新填写");
    return QString();
}

namespace {

// The sections of the file that could not be read as sites (an unknown 类型), as written, unless
// a site of that name replaces them: saving the list must not drop what the user wrote there.
QString unreadSections(const QString &programDir, const QList<PublishSite> &sites)
{
    // When the file cannot be opened (for instance, it does not exist), nothing is carried over.
    QFile in(path(programDir));
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    const QString text = decodeFile(in.readAll());
    QStringList skipped;
    // The parsed sites are discarded; only the names of unreadable sections are needed.
    parse(text, &skipped);
    for (const PublishSite &s : sites)
        skipped.removeAll(s.name);
    if (skipped.isEmpty())
        return QString();
    QString kept;
    bool keeping = false;
    // A second pass over the raw lines. keeping is set at each header, so a kept section keeps its
    // comments and blank lines. Lines before the first header are never kept, because keeping
    // starts false.
    for (const QString &raw : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            keeping = skipped.contains(line.mid(1, line.size() - 2).trimmed());
            if (keeping)
                kept += QStringLiteral("\r\n");
        }
        if (keeping)
            kept += raw + QStringLiteral("\r\n");
    }
    return kept;
}

} // namespace

bool save(const QString &programDir, const QList<PublishSite> &sites, QString *error)
{
    QString text = format(sites);
    const QString unread = unreadSections(programDir, sites);
    if (!unread.isEmpty())
        text = text.isEmpty() ? unread.mid(2) : text + unread;
    // The text is always encoded as GB18030, so a file that was read as UTF-8 is rewritten in
    // GB18030.
    return SaveFile::write(path(programDir), Codec::encodeAnsi(text), SaveFile::Access::OwnerOnly,
                           error);
}

QString problem(const PublishSite &site, const QList<PublishSite> &others)
{
    const QString name = site.name.trimmed();
    if (name.isEmpty())
        return QStringLiteral("请填写网站名称");
    // parse trims section names, so a name with outer blanks would not come back the same; a line
    // break would split the header across lines.
    if (name != site.name || name.contains(u'[') || name.contains(u']')
        || name.contains(u'\r') || name.contains(u'\n'))
        return QStringLiteral("网站名称不能包含方括号、换行或首尾空格");
    // The comparison is exact; the caller must leave the edited site out of others, or it is
    // reported as its own duplicate.
    for (const PublishSite &o : others) {
        if (o.name == site.name)
            return QStringLiteral("已有同名网站：") + site.name;
    }
    const QUrl url(site.address.trimmed());
    if (site.address.trimmed().isEmpty())
        return QStringLiteral("请填写网站地址");
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https")
        || url.host().isEmpty())
        return QStringLiteral("网站地址必须以 http:// 或 https:// 开头");
    // A line break would end the value's line in the file, and the rest would be read as a new
    // line.
    for (const QString &v : {site.user, site.secret, site.address}) {
        if (v.contains(u'\r') || v.contains(u'\n'))
            return QStringLiteral("地址、用户名和密码不能包含换行");
    }
    // Only the user is required; an empty secret passes.
    if (site.user.trimmed().isEmpty())
        return QStringLiteral("请填写用户名");
    return QString();
}

} // namespace PublishSites
