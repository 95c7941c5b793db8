// The cutting rules of the site query tools and the traffic monitor. Every search runs once over
// the page through views: no copy of the page is made on the way to a figure.
#include "queries/query_rules.h"

namespace QueryRules {

namespace {

// The character of a marker to look for first: its first non-ASCII character, else its first
// capital letter; -1 when it has neither (a marker of ordinary markup).
qsizetype anchorIndex(QStringView needle)
{
    for (qsizetype i = 0; i < needle.size(); ++i) {
        if (needle[i].unicode() >= 0x80)
            return i;
    }
    for (qsizetype i = 0; i < needle.size(); ++i) {
        if (needle[i].unicode() >= u'A' && needle[i].unicode() <= u'Z')
            return i;
    }
    return -1;
}

// The first occurrence of needle at or after from, -1 when none. A marker's rare character is
// found with the vectorised single-character search and the marker compared around each hit,
// which passes over a long page several times faster than a plain substring search.
qsizetype find(QStringView hay, QStringView needle, qsizetype from = 0)
{
    const qsizetype m = needle.size();
    const qsizetype a = anchorIndex(needle);
    if (a < 0)
        return hay.indexOf(needle, from);
    const QChar anchor = needle[a];
    for (qsizetype pos = from + a;; ++pos) {
        pos = hay.indexOf(anchor, pos);
        if (pos < 0 || pos - a + m > hay.size())
            return -1;
        if (hay.sliced(pos - a, m) == needle)
            return pos - a;
    }
}

std::optional<QString> cut(QStringView page, qsizetype start, qsizetype count)
{
    if (count < 0)
        return std::nullopt;
    return page.mid(start, count).toString();
}

} // namespace

QString snapshotMarker()
{
    return QStringLiteral("<span class=\"g\">");
}

QString yahooEndMarker()
{
    return QStringLiteral(")</span></li></ul></div><div id=\"inlink-options\"");
}

QString whoisStartMarker()
{
    return QStringLiteral("Whois Server Version 2.0");
}

QString whoisEndMarker(const QString &serviceName)
{
    return QStringLiteral("</pre>\r\n<p><tt><b>-- ") + serviceName +
           QStringLiteral(" Whois Systems --</b></tt></p>");
}

// textBetween with the first a already found at ia.
std::optional<QString> between(QStringView page, qsizetype ia, QStringView a, QStringView b)
{
    const qsizetype ib = find(page, b);
    // A missing start marker would otherwise cut from near the page's start.
    if (ia < 0 || ib < 0)
        return std::nullopt;
    const qsizetype start = ia + a.size();
    return cut(page, start, ib - start);
}

std::optional<QString> textBetween(QStringView page, QStringView a, QStringView b)
{
    return between(page, find(page, a), a, b);
}

std::optional<QString> aizhanWeight(QStringView page)
{
    return textBetween(page, u"百度权重值为", u"，累计找到");
}

std::optional<QString> snapshot(QStringView page, QStringView domain, QStringView cachePrefix)
{
    const qsizetype marker = find(page, snapshotMarker());
    const qsizetype cache = cachePrefix.isEmpty() ? -1 : find(page, cachePrefix);
    if (marker < 0 || cache < 0)
        return std::nullopt;
    // 1-based positions as the rule states them.
    const qsizetype start = (marker + 1) + 25 + domain.size();
    const qsizetype end = (cache + 1) - 19;
    return cut(page, start - 1, end - start);
}

std::optional<QString> baiduIndex(QStringView page)
{
    if (find(page, u"抱歉，没有找到与") >= 0)
        return QStringLiteral("0");
    if (const qsizetype about = find(page, u"找到相关结果约"); about >= 0)
        return between(page, about, u"找到相关结果约", u"个</span>");
    if (const qsizetype exact = find(page, u"找到相关结果数"); exact >= 0)
        return between(page, exact, u"找到相关结果数", u"个。</strong>");
    return std::nullopt;
}

std::optional<QString> googleIndex(QStringView page)
{
    if (const qsizetype about = find(page, u"找到约"); about >= 0)
        return between(page, about, u"找到约", u"条结果");
    if (find(page, u"找不到和您的查询") >= 0)
        return QStringLiteral("0");
    return std::nullopt;
}

std::optional<QString> yahooLinks(QStringView page)
{
    if (find(page, u"No Results") >= 0)
        return QStringLiteral("没有记录！");
    return textBetween(page, u"Inlinks (", yahooEndMarker());
}

QString pageRank(QStringView reply)
{
    return reply.size() > 3 ? reply.mid(1, 1).toString() : QStringLiteral("0");
}

bool isPageRankDomain(const QString &text)
{
    return !text.isEmpty() && text.contains(u'.');
}

std::optional<QString> alexaRank(QStringView reply)
{
    const qsizetype popularity = find(reply, u"<POPULARITY URL=");
    if (popularity < 0)
        return std::nullopt;
    const QStringView rest = reply.mid(popularity + 1);
    const qsizetype text = find(rest, u"TEXT=");
    if (text < 0)
        return std::nullopt;
    const QStringView value = rest.mid(text + 5 + 1); // behind "TEXT=" and the opening quote
    const qsizetype quote = value.indexOf(u'"');
    if (quote < 0)
        return std::nullopt;
    return value.left(quote).toString();
}

QString stripWhoisPrefix(QString text)
{
    return text.remove(QStringLiteral("http://www."), Qt::CaseSensitive);
}

QString whoisRecord(QStringView page, QStringView endMarker)
{
    const qsizetype a = find(page, whoisStartMarker());
    const qsizetype b = endMarker.isEmpty() ? -1 : find(page, endMarker);
    if (a < 0 || b < a)
        return QString();
    return page.mid(a, b - a).toString();
}

TrafficFigures trafficFigures(QStringView reply)
{
    TrafficFigures figures;
    const QStringView startMarker = u"<td>今";
    const qsizetype begin = find(reply, startMarker);
    if (begin < 0)
        return figures;
    const qsizetype from = begin + startMarker.size();
    const qsizetype end = find(reply, u"<td>本月合计</td>", from);
    if (end < 0)
        return figures;
    const QStringView section = reply.mid(from, end - from);
    // 1-based positions, 0 when absent.
    const qsizetype d = find(section, u"日流量") + 1;
    const qsizetype i = find(section, u"IP") + 1;
    const qsizetype p = find(section, u"PV") + 1;
    const qsizetype u = find(section, u"UV") + 1;
    // A missing marker counts like one out of order: that figure stays as it was.
    const auto figure = [section](qsizetype a, qsizetype b, qsizetype offset) {
        if (a == 0 || b == 0)
            return std::optional<QString>();
        return cut(section, a + offset - 1, b - a - offset);
    };
    figures.ip = figure(d, i, 15);
    figures.pv = figure(i, p, 14);
    figures.uv = figure(p, u, 14);
    return figures;
}

} // namespace QueryRules
