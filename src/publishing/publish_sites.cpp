// publish.ini: the user's sites.
#include "publishing/publish_sites.h"

#include "common/codec.h"
#include "common/program_dir.h"
#include "common/save_file.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace PublishSites {

namespace {

const QString KeyKind = QStringLiteral("类型");
const QString KeyAddress = QStringLiteral("地址");
const QString KeyUser = QStringLiteral("用户");
const QString KeySecret = QStringLiteral("密码");

} // namespace

QString path(const QString &programDir)
{
    return ProgramDir::file(programDir, QStringLiteral("publish.ini"));
}

QString kindText(SiteKind kind)
{
    return kind == SiteKind::WordPress ? QStringLiteral("wordpress") : QStringLiteral("metaweblog");
}

std::optional<SiteKind> parseKind(const QString &text)
{
    const QString t = text.trimmed().toLower();
    if (t == u"wordpress")
        return SiteKind::WordPress;
    if (t == u"metaweblog")
        return SiteKind::MetaWeblog;
    return std::nullopt;
}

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
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            sections.append(Section{});
            sections.last().site.name = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || sections.isEmpty())
            continue;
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
    }
    QList<PublishSite> sites;
    for (Section &s : sections) {
        const auto kind = parseKind(s.kind.isEmpty() ? QStringLiteral("wordpress") : s.kind);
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
    if (!QFileInfo::exists(file))
        return true;
    // GB18030, unless a byte-order mark says otherwise (some editors add one).
    QFile probe(file);
    if (!probe.open(QIODevice::ReadOnly)) {
        if (error)
            *error = probe.errorString();
        return false;
    }
    probe.close();
    QStringList lines;
    if (!Codec::readTextLines(file, lines)) {
        if (error)
            *error = QStringLiteral("read error");
        return false;
    }
    sites = parse(lines.join(u'\n'), skipped);
    return true;
}

std::optional<PublishSite> find(const QList<PublishSite> &sites, const QString &name)
{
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
        if (!text.isEmpty())
            text += QStringLiteral("\r\n");
        text += u'[' + s.name + QStringLiteral("]\r\n");
        text += KeyKind + QStringLiteral(" = ") + kindText(s.kind) + QStringLiteral("\r\n");
        text += KeyAddress + QStringLiteral(" = ") + s.address + QStringLiteral("\r\n");
        text += KeyUser + QStringLiteral(" = ") + s.user + QStringLiteral("\r\n");
        text += KeySecret + QStringLiteral(" = ") + s.secret + QStringLiteral("\r\n");
    }
    return text;
}

bool save(const QString &programDir, const QList<PublishSite> &sites, QString *error)
{
    return SaveFile::write(path(programDir), Codec::encodeAnsi(format(sites)),
                           SaveFile::Access::OwnerOnly, error);
}

QString problem(const PublishSite &site, const QList<PublishSite> &others)
{
    const QString name = site.name.trimmed();
    if (name.isEmpty())
        return QStringLiteral("请填写网站名称");
    if (name != site.name || name.contains(u'[') || name.contains(u']')
        || name.contains(u'\r') || name.contains(u'\n'))
        return QStringLiteral("网站名称不能包含方括号、换行或首尾空格");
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
    for (const QString &v : {site.user, site.secret, site.address}) {
        if (v.contains(u'\r') || v.contains(u'\n'))
            return QStringLiteral("地址、用户名和密码不能包含换行");
    }
    if (site.user.trimmed().isEmpty())
        return QStringLiteral("请填写用户名");
    return QString();
}

} // namespace PublishSites
