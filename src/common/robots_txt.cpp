// robots.txt parsing and path matching (RFC 9309).
#include "common/robots_txt.h"

#include <cmath>

namespace {

bool isProductTokenChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u'-';
}

// The leading run of letters, '_' and '-', lower-cased: "ExampleBot/1.0" -> "examplebot".
QString leadingToken(QStringView text)
{
    qsizetype end = 0;
    while (end < text.size() && isProductTokenChar(text[end]))
        ++end;
    return text.left(end).toString().toLower();
}

// Our own token from a product token or a whole User-Agent header. Browser-like headers name the
// crawler after "compatible;", so that name wins over the leading "Mozilla".
QString crawlerToken(const QString &userAgent)
{
    const QString trimmed = userAgent.trimmed();
    const qsizetype compatible = trimmed.indexOf(u"compatible;", 0, Qt::CaseInsensitive);
    if (compatible >= 0) {
        const QString named =
            leadingToken(QStringView(trimmed).mid(compatible + 11).trimmed());
        if (!named.isEmpty())
            return named;
    }
    return leadingToken(trimmed);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void appendEscaped(QByteArray &out, unsigned char byte)
{
    static const char digits[] = "0123456789ABCDEF";
    out.append('%');
    out.append(digits[byte >> 4]);
    out.append(digits[byte & 0x0f]);
}

// One spelling for every way of writing the same path: printable ASCII plain (an escape such as
// "%62" or "%2F" is decoded, so "/a%2Fb" equals "/a/b" and a query value "https%3A%2F%2Fx"
// equals "https://x"), everything else as an upper-case escape ("%e3" -> "%E3", a raw byte
// 0xE3 -> "%E3", a blank -> "%20", a '%' that starts no escape -> "%25").
QByteArray normalised(const QByteArray &in)
{
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(in[i]);
        if (byte == '%' && i + 2 < in.size() && hexValue(in[i + 1]) >= 0
            && hexValue(in[i + 2]) >= 0) {
            byte = static_cast<unsigned char>(hexValue(in[i + 1]) * 16 + hexValue(in[i + 2]));
            i += 2;
            if (byte > 0x20 && byte < 0x7f && byte != '%')
                out.append(char(byte));
            else
                appendEscaped(out, byte);
        } else if (byte > 0x20 && byte < 0x7f && byte != '%') {
            out.append(char(byte));
        } else {
            appendEscaped(out, byte);
        }
    }
    return out;
}

// Drops a trailing line that the size bound cut in two, so that a rule is never read shortened.
QByteArray boundedBody(const QByteArray &body)
{
    if (body.size() <= RobotsTxt::MaxBodyBytes)
        return body;
    const QByteArray head = body.left(RobotsTxt::MaxBodyBytes);
    const char next = body[RobotsTxt::MaxBodyBytes];
    if (next == '\n' || next == '\r')
        return head;
    const qsizetype lastBreak = std::max(head.lastIndexOf('\n'), head.lastIndexOf('\r'));
    return lastBreak < 0 ? QByteArray() : head.left(lastBreak + 1);
}

} // namespace

RobotsTxt RobotsTxt::allowAll()
{
    return RobotsTxt();
}

RobotsTxt RobotsTxt::disallowAll()
{
    RobotsTxt robots;
    robots.m_rules.append(*makeRule(false, QByteArrayLiteral("/")));
    return robots;
}

std::optional<RobotsTxt::Rule> RobotsTxt::makeRule(bool allow, const QByteArray &pattern)
{
    if (pattern.isEmpty())
        return std::nullopt; // "Disallow:" with no path allows everything: no rule
    QByteArray text = pattern;
    if (!text.startsWith('/') && !text.startsWith('*'))
        text.prepend('/');
    Rule rule;
    rule.allow = allow;
    if (text.endsWith('$')) {
        rule.anchored = true;
        text.chop(1);
    }
    const QList<QByteArray> raw = text.split('*');
    rule.specificity = (raw.size() - 1) + (rule.anchored ? 1 : 0);
    for (const QByteArray &piece : raw) {
        rule.pieces.append(normalised(piece));
        rule.specificity += rule.pieces.constLast().size();
    }
    return rule;
}

bool RobotsTxt::matches(const Rule &rule, const QByteArray &path)
{
    const QList<QByteArray> &pieces = rule.pieces;
    if (pieces.size() == 1)
        return rule.anchored ? path == pieces[0] : path.startsWith(pieces[0]);
    if (!path.startsWith(pieces[0]))
        return false;
    // Each '*' takes as little as it can: the earliest place of every middle piece leaves the
    // most room for the rest, so a greedy scan finds a match whenever one exists.
    qsizetype pos = pieces[0].size();
    for (qsizetype i = 1; i + 1 < pieces.size(); ++i) {
        const qsizetype at = path.indexOf(pieces[i], pos);
        if (at < 0)
            return false;
        pos = at + pieces[i].size();
    }
    const QByteArray &last = pieces.constLast();
    if (rule.anchored)
        return path.size() - last.size() >= pos && path.endsWith(last);
    return path.indexOf(last, pos) >= 0;
}

RobotsTxt RobotsTxt::parse(const QByteArray &body, const QString &userAgent)
{
    const QString ourToken = crawlerToken(userAgent);

    struct Chosen
    {
        QList<Rule> rules;
        std::optional<double> crawlDelay;
    };
    Chosen forUs;
    Chosen forAll;
    bool anyGroupForUs = false;

    // The group being read: which crawlers its user-agent lines named so far. A user-agent line
    // after a rule starts a new group; rules before the first user-agent line belong to none.
    bool inGroup = false;
    bool readingAgents = false;
    bool groupForUs = false;
    bool groupForAll = false;

    QByteArray text = boundedBody(body);
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);

    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        QByteArray line = text.mid(start, end - start);
        start = end + 1;

        const qsizetype hash = line.indexOf('#');
        if (hash >= 0)
            line.truncate(hash);
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray key = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();

        if (key == "user-agent") {
            if (!readingAgents) {
                inGroup = true;
                readingAgents = true;
                groupForUs = false;
                groupForAll = false;
            }
            if (value == "*") {
                groupForAll = true;
            } else {
                const QString token = leadingToken(QString::fromLatin1(value));
                if (!token.isEmpty() && token == ourToken) {
                    groupForUs = true;
                    anyGroupForUs = true;
                }
            }
            continue;
        }

        const bool isAllow = key == "allow";
        const bool isDisallow = key == "disallow";
        const bool isDelay = key == "crawl-delay";
        if (!isAllow && !isDisallow && !isDelay)
            continue; // Sitemap and anything unknown: no effect on groups
        readingAgents = false;
        if (!inGroup || (!groupForUs && !groupForAll))
            continue;

        if (isDelay) {
            bool ok = false;
            const double seconds = value.toDouble(&ok);
            if (!ok || !std::isfinite(seconds) || seconds < 0)
                continue;
            if (groupForUs && !forUs.crawlDelay)
                forUs.crawlDelay = seconds;
            if (groupForAll && !forAll.crawlDelay)
                forAll.crawlDelay = seconds;
            continue;
        }
        const std::optional<Rule> rule = makeRule(isAllow, value);
        if (!rule)
            continue;
        if (groupForUs)
            forUs.rules.append(*rule);
        if (groupForAll)
            forAll.rules.append(*rule);
    }

    const Chosen &chosen = anyGroupForUs ? forUs : forAll;
    RobotsTxt robots;
    robots.m_rules = chosen.rules;
    robots.m_crawlDelay = chosen.crawlDelay;
    return robots;
}

bool RobotsTxt::isAllowed(const QString &pathAndQuery) const
{
    QByteArray path = normalised(pathAndQuery.toUtf8());
    if (path.isEmpty())
        path = "/";
    const qsizetype queryAt = path.indexOf('?');
    if ((queryAt < 0 ? path : path.left(queryAt)) == "/robots.txt")
        return true;

    const Rule *best = nullptr;
    for (const Rule &rule : m_rules) {
        if (best && (rule.specificity < best->specificity
                     || (rule.specificity == best->specificity && !rule.allow)))
            continue;
        if (matches(rule, path))
            best = &rule;
    }
    return !best || best->allow;
}

std::optional<double> RobotsTxt::crawlDelaySeconds() const
{
    return m_crawlDelay;
}
