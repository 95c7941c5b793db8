// Address shapes of a list rule.
#include "discovery/link_shape.h"

#include <QUrl>

namespace {

// The host part of an absolute address or shape: between "://" and the next "/", "?" or "#".
QStringView hostPart(QStringView address)
{
    // Shapes can hold "*" in the host, so the text is split by hand and not parsed as a URL.
    const qsizetype scheme = address.indexOf(QStringLiteral("://"));
    if (scheme < 0)
        return {};
    QStringView rest = address.mid(scheme + 3);
    qsizetype end = rest.size();
    // The host ends at the earliest "/", "?" or "#".
    for (const QChar c : {u'/', u'?', u'#'}) {
        const qsizetype at = rest.indexOf(c);
        if (at >= 0 && at < end)
            end = at;
    }
    rest = rest.left(end);
    // User information before the last "@" is dropped.
    if (const qsizetype at = rest.lastIndexOf(u'@'); at >= 0)
        rest = rest.mid(at + 1);
    if (const qsizetype colon = rest.lastIndexOf(u':'); colon >= 0 && !rest.contains(u']'))
        rest = rest.left(colon);
    return rest;
}

} // namespace

// Each piece between stars is escaped. "a*b.html" becomes \Aa.*b\.html\z, which must match the
// whole address.
QString LinkShape::patternOf(const QString &shape)
{
    QString pattern = QStringLiteral("\\A");
    const QStringList parts = shape.split(u'*');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            pattern += QStringLiteral(".*");
        pattern += QRegularExpression::escape(parts.at(i));
    }
    return pattern + QStringLiteral("\\z");
}

LinkShape::LinkShape(const QString &shapes)
{
    for (const QString &part : shapes.split(u'|')) {
        const QString shape = part.trimmed();
        if (shape.isEmpty())
            continue;
        m_shapes << shape;
        // "*" matches across any character, line breaks included.
        QRegularExpression re(patternOf(shape), QRegularExpression::DotMatchesEverythingOption);
        re.optimize();
        m_patterns << re;
        const QStringView host = hostPart(shape);
        // m_hosts holds one entry per pattern. A shape without "://" gets an empty expression, and
        // allowsHost treats that as any host. Host patterns ignore case, so "*.Example.com" allows
        // "news.example.com".
        m_hosts << (host.isEmpty() ? QRegularExpression()
                                   : QRegularExpression(patternOf(host.toString()),
                                                        QRegularExpression::CaseInsensitiveOption));
    }
}

bool LinkShape::matches(const QString &address) const
{
    for (const QRegularExpression &re : m_patterns) {
        if (re.match(address).hasMatch())
            return true;
    }
    return false;
}

bool LinkShape::allowsHost(const QString &host) const
{
    for (const QRegularExpression &re : m_hosts) {
        // A shape with no host lets every host through.
        if (!re.isValid() || re.pattern().isEmpty() || re.match(host).hasMatch())
            return true;
    }
    return false;
}

bool LinkFilter::accepts(const QString &address, const QString &listHost) const
{
    // Exclusions are checked first and win over keep shapes.
    if (!exclude.isEmpty() && exclude.matches(address))
        return false;
    // With keep shapes, they alone decide; the list page's host no longer matters.
    if (!keep.isEmpty())
        return keep.matches(address);
    // Without keep shapes, only links on the list page's own host pass, ignoring case.
    return hostPart(address).compare(listHost, Qt::CaseInsensitive) == 0;
}

// A redirect on the same host is always followed. One to another host needs a keep shape whose
// host part allows it.
bool LinkFilter::allowsRedirect(const QString &host, const QString &listHost) const
{
    if (host.compare(listHost, Qt::CaseInsensitive) == 0)
        return true;
    return !keep.isEmpty() && keep.allowsHost(host);
}
