// The cutting rules of the site query tools and the traffic monitor. Every search runs once over
// the page through views: no copy of the page is made on the way to a figure.
#include "queries/query_rules.h"

namespace QueryRules {

namespace {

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
    return QStringLiteral("</pre>\r\n<p><tt><b>-- ") + serviceName
           + QStringLiteral(" Whois Systems --</b></tt></p>");
}

std::optional<QString> textBetween(QStringView page, QStringView a, QStringView b)
{
    const qsizetype ia = page.indexOf(a);
    const qsizetype ib = page.indexOf(b);
    // A missing start marker would otherwise cut from near the page's start.
    if (ia < 0 || ib < 0)
        return std::nullopt;
    const qsizetype start = ia + a.size();
    return cut(page, start, ib - start);
}

std::optional<QString> aizhanWeight(QStringView page)
{
    return textBetween(page, u"百度权重值为", u"，累计找到");
}

std::optional<QString> snapshot(QStringView page, QStringView domain, QStringView cachePrefix)
{
    const qsizetype marker = page.indexOf(snapshotMarker());
    const qsizetype cache = cachePrefix.isEmpty() ? -1 : page.indexOf(cachePrefix);
    if (marker < 0 || cache < 0)
        return std::nullopt;
    // 1-based positions as the rule states them.
    const qsizetype start = (marker + 1) + 25 + domain.size();
    const qsizetype end = (cache + 1) - 19;
    return cut(page, start - 1, end - start);
}

std::optional<QString> baiduIndex(QStringView page)
{
    if (page.contains(u"抱歉，没有找到与"))
        return QStringLiteral("0");
    if (page.contains(u"找到相关结果约"))
        return textBetween(page, u"找到相关结果约", u"个</span>");
    if (page.contains(u"找到相关结果数"))
        return textBetween(page, u"找到相关结果数", u"个。</strong>");
    return std::nullopt;
}

std::optional<QString> googleIndex(QStringView page)
{
    if (page.contains(u"找到约"))
        return textBetween(page, u"找到约", u"条结果");
    if (page.contains(u"找不到和您的查询"))
        return QStringLiteral("0");
    return std::nullopt;
}

std::optional<QString> yahooLinks(QStringView page)
{
    if (page.contains(u"No Results"))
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
    const qsizetype popularity = reply.indexOf(u"<POPULARITY URL=");
    if (popularity < 0)
        return std::nullopt;
    const QStringView rest = reply.mid(popularity + 1);
    const qsizetype text = rest.indexOf(u"TEXT=");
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
    const qsizetype a = page.indexOf(whoisStartMarker());
    const qsizetype b = endMarker.isEmpty() ? -1 : page.indexOf(endMarker);
    if (a < 0 || b < a)
        return QString();
    return page.mid(a, b - a).toString();
}

TrafficFigures trafficFigures(QStringView reply)
{
    TrafficFigures figures;
    const QStringView startMarker = u"<td>今";
    const qsizetype begin = reply.indexOf(startMarker);
    if (begin < 0)
        return figures;
    const qsizetype from = begin + startMarker.size();
    const qsizetype end = reply.indexOf(u"<td>本月合计</td>", from);
    if (end < 0)
        return figures;
    const QStringView section = reply.mid(from, end - from);
    // 1-based positions, 0 when absent.
    const qsizetype d = section.indexOf(u"日流量") + 1;
    const qsizetype i = section.indexOf(u"IP") + 1;
    const qsizetype p = section.indexOf(u"PV") + 1;
    const qsizetype u = section.indexOf(u"UV") + 1;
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
