// The cutting rules of the query tools: on any page every figure is a piece of the page (or one
// of the rule's fixed texts), no rule reads outside the page (the page lies in a buffer of exactly
// its size, so AddressSanitizer sees any read beyond it), and each rule gives what the same rule
// gives when written with plain substring searches, which the rules' own marker search must match.
#include "fuzz_check.h"
#include "queries/query_rules.h"

#include <QStringList>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

using Figure = std::optional<QString>;

QString shown(const Figure &f)
{
    return f ? Fuzz::show(*f) : QStringLiteral("<none>");
}

// The plain substring search the rules are written against: first occurrence, case-sensitive.
qsizetype at(QStringView hay, QStringView needle, qsizetype from = 0)
{
    return QString::fromRawData(hay.data(), hay.size()).indexOf(needle, from, Qt::CaseSensitive);
}

Figure cut(QStringView page, qsizetype start, qsizetype count)
{
    if (count < 0)
        return std::nullopt;
    return page.mid(start, count).toString();
}

Figure between(QStringView page, QStringView a, QStringView b)
{
    const qsizetype ia = at(page, a);
    const qsizetype ib = at(page, b);
    if (ia < 0 || ib < 0)
        return std::nullopt;
    return cut(page, ia + a.size(), ib - (ia + a.size()));
}

Figure snapshot(QStringView page, QStringView domain, QStringView cachePrefix)
{
    const qsizetype marker = at(page, QueryRules::snapshotMarker());
    const qsizetype cache = cachePrefix.isEmpty() ? -1 : at(page, cachePrefix);
    if (marker < 0 || cache < 0)
        return std::nullopt;
    const qsizetype start = marker + 1 + 25 + domain.size();
    const qsizetype end = cache + 1 - 19;
    return cut(page, start - 1, end - start);
}

Figure baiduIndex(QStringView page)
{
    if (at(page, u"抱歉，没有找到与") >= 0)
        return QStringLiteral("0");
    if (at(page, u"找到相关结果约") >= 0)
        return between(page, u"找到相关结果约", u"个</span>");
    if (at(page, u"找到相关结果数") >= 0)
        return between(page, u"找到相关结果数", u"个。</strong>");
    return std::nullopt;
}

Figure googleIndex(QStringView page)
{
    if (at(page, u"找到约") >= 0)
        return between(page, u"找到约", u"条结果");
    if (at(page, u"找不到和您的查询") >= 0)
        return QStringLiteral("0");
    return std::nullopt;
}

Figure yahooLinks(QStringView page)
{
    if (at(page, u"No Results") >= 0)
        return QStringLiteral("没有记录！");
    return between(page, u"Inlinks (", QueryRules::yahooEndMarker());
}

Figure alexaRank(QStringView reply)
{
    const qsizetype popularity = at(reply, u"<POPULARITY URL=");
    if (popularity < 0)
        return std::nullopt;
    const qsizetype text = at(reply, u"TEXT=", popularity + 1);
    if (text < 0)
        return std::nullopt;
    const qsizetype open = text + 5 + 1;
    const qsizetype quote = open >= reply.size() ? -1 : at(reply, u"\"", open);
    if (quote < 0)
        return std::nullopt;
    return reply.mid(open, quote - open).toString();
}

QString whoisRecord(QStringView page, QStringView endMarker)
{
    const qsizetype a = at(page, QueryRules::whoisStartMarker());
    const qsizetype b = endMarker.isEmpty() ? -1 : at(page, endMarker);
    if (a < 0 || b < a)
        return QString();
    return page.mid(a, b - a).toString();
}

QueryRules::TrafficFigures trafficFigures(QStringView reply)
{
    QueryRules::TrafficFigures figures;
    const QStringView startMarker = u"<td>今";
    const qsizetype begin = at(reply, startMarker);
    if (begin < 0)
        return figures;
    const qsizetype from = begin + startMarker.size();
    const qsizetype end = at(reply, u"<td>本月合计</td>", from);
    if (end < 0)
        return figures;
    const QStringView section = reply.mid(from, end - from);
    const qsizetype d = at(section, u"日流量") + 1;
    const qsizetype i = at(section, u"IP") + 1;
    const qsizetype p = at(section, u"PV") + 1;
    const qsizetype u = at(section, u"UV") + 1;
    const auto figure = [section](qsizetype a, qsizetype b, qsizetype offset) -> Figure {
        if (a == 0 || b == 0)
            return std::nullopt;
        return cut(section, a + offset - 1, b - a - offset);
    };
    figures.ip = figure(d, i, 15);
    figures.pv = figure(i, p, 14);
    figures.uv = figure(p, u, 14);
    return figures;
}

// The page, and the rule's name for the failure message.
void same(const char *rule, QStringView page, const Figure &got, const Figure &expected,
          const QStringList &fixed = {})
{
    const QString what = QString::fromLatin1(rule) + QStringLiteral(": ") + shown(got)
                         + QStringLiteral(" instead of ") + shown(expected);
    FUZZ_CHECK(got == expected, what);
    if (got && !fixed.contains(*got))
        FUZZ_CHECK(QString::fromRawData(page.data(), page.size()).contains(*got),
                   QString::fromLatin1(rule) + QStringLiteral(": not from the page: ") + shown(got));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The page, then U+0001 and a first marker or domain, U+0001 and a second marker or prefix.
    const QStringList parts =
        Fuzz::text(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size))).split(QChar(1));
    const QString text = parts.value(0);
    const QString one = parts.value(1);
    const QString two = parts.value(2);

    // The page in a buffer of exactly its length.
    const std::unique_ptr<char16_t[]> buffer(new char16_t[std::max<qsizetype>(text.size(), 1)]);
    std::copy(text.utf16(), text.utf16() + text.size(), buffer.get());
    const QStringView page(buffer.get(), text.size());

    same("textBetween", page, QueryRules::textBetween(page, one, two), between(page, one, two));
    same("aizhanWeight", page, QueryRules::aizhanWeight(page),
         between(page, u"百度权重值为", u"，累计找到"));
    same("snapshot", page, QueryRules::snapshot(page, one, two), snapshot(page, one, two));
    same("baiduIndex", page, QueryRules::baiduIndex(page), baiduIndex(page), {QStringLiteral("0")});
    same("googleIndex", page, QueryRules::googleIndex(page), googleIndex(page), {QStringLiteral("0")});
    same("yahooLinks", page, QueryRules::yahooLinks(page), yahooLinks(page),
         {QStringLiteral("没有记录！")});
    same("alexaRank", page, QueryRules::alexaRank(page), alexaRank(page));
    same("whoisRecord", page, QueryRules::whoisRecord(page, one), whoisRecord(page, one));
    same("whoisRecord", page, QueryRules::whoisRecord(page, QueryRules::whoisEndMarker(one)),
         whoisRecord(page, QueryRules::whoisEndMarker(one)));

    const QString rank = QueryRules::pageRank(page);
    FUZZ_CHECK(page.size() > 3 ? rank == page.mid(1, 1) : rank == u"0", Fuzz::show(rank));

    const QueryRules::TrafficFigures got = QueryRules::trafficFigures(page);
    const QueryRules::TrafficFigures expected = trafficFigures(page);
    same("traffic IP", page, got.ip, expected.ip);
    same("traffic PV", page, got.pv, expected.pv);
    same("traffic UV", page, got.uv, expected.uv);
    FUZZ_CHECK(got.any() == (got.ip || got.pv || got.uv), QStringLiteral("any"));
    return 0;
}
