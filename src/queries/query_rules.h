// The cutting rules of the site query tools and the traffic monitor: each takes the service's page
// text and returns the figure, or nothing when the page does not hold one. No fetching here, so
// the windows and the command-line tool share the rules and tests feed page texts directly.
// Positions are those of the first occurrence of a marker in the whole page, case-sensitive.
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace QueryRules {

// The snapshot's start marker (FrmShoulu's Text1) and the Yahoo links' end marker (its Text2).
QString snapshotMarker();
QString yahooEndMarker();
// FrmWhois's Text1: where the record starts.
QString whoisStartMarker();
// FrmWhois's Text2: the end of the whois service's record block, with the service's own name.
QString whoisEndMarker(const QString &serviceName);

// From just after the first a to the first b (both searched from the page's start). Nothing when
// a is missing or when the count is negative (b missing, or b before the end of a).
std::optional<QString> textBetween(QStringView page, QStringView a, QStringView b);

// FrmShoulu's five figures.
std::optional<QString> aizhanWeight(QStringView page);
// start = pos(snapshotMarker) + 25 + domain length, end = pos(cachePrefix) - 19 (1-based); the
// end - start characters from start. Nothing when either marker is missing or the count is
// negative. cachePrefix is the page cache's address with its trailing "/".
std::optional<QString> snapshot(QStringView page, QStringView domain, QStringView cachePrefix);
// "抱歉，没有找到与" wins over both count texts.
std::optional<QString> baiduIndex(QStringView page);
std::optional<QString> googleIndex(QStringView page);
std::optional<QString> yahooLinks(QStringView page);

// The PageRank reply's second character when it is longer than 3 characters, otherwise "0".
QString pageRank(QStringView reply);
// True when the PageRank box holds something with a "." in it.
bool isPageRankDomain(const QString &text);

// The TEXT attribute of Alexa's popularity element. Nothing when there is no popularity element,
// no "TEXT=" behind it, or no closing double quote.
std::optional<QString> alexaRank(QStringView reply);

// The whois box with every "http://www." removed.
QString stripWhoisPrefix(QString text);
// From the start marker up to, not including, the end marker; empty when either is missing or
// the end comes first.
QString whoisRecord(QStringView page, QStringView endMarker);

// Today's figures of the 51la report; a figure whose count comes out negative stays unset.
struct TrafficFigures
{
    std::optional<QString> ip;
    std::optional<QString> pv;
    std::optional<QString> uv;
    bool any() const { return ip || pv || uv; }
};
TrafficFigures trafficFigures(QStringView reply);

} // namespace QueryRules
