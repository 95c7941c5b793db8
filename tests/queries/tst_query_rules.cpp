// The cutting rules of the site query tools and the traffic monitor, on page texts.
#include "queries/query_rules.h"

#include <QtTest>

using namespace QueryRules;

using Figure = std::optional<QString>;
// Lets std::optional<QString> pass through Qt's meta-type system.
Q_DECLARE_METATYPE(Figure)

namespace {

// The visible mark for "no figure". It differs from every real figure, including the empty string,
// so an empty figure and a missing figure stay distinct in comparisons.
const QString none = QStringLiteral("<none>");

// Figures compare as text with a visible mark for "no figure".
QString shown(const Figure &f)
{
    return f ? *f : none;
}

// Passed to snapshot() as the text the date must end before, and placed in snapshotPage right
// after the date's closing text.
QString cachePrefix()
{
    return QStringLiteral("http://cache.baidu.com/");
}

// A results page whose snapshot date sits where the offsets put it: 9 characters behind the
// domain, 19 characters before the page cache's address.
QString snapshotPage(const QString &domain, const QString &date)
{
    // The date starts at the marker's end plus the domain's length plus 9. With "example.com" (11
    // characters) it starts 20 characters after the marker.
    const QString behindDomain = QStringLiteral("/&nbsp;  ");          // 9
    // The date ends 19 characters before the cache prefix, so "2012-4-11" is read whole when
    // exactly these 19 characters follow it.
    const QString beforeCache = QStringLiteral("&nbsp;</span> - <a "); // 19
    // Guards the offsets if either string is edited. The check only runs in debug builds.
    Q_ASSERT(behindDomain.size() == 9 && beforeCache.size() == 19);
    return QStringLiteral("<html><p>") + snapshotMarker() + domain + behindDomain + date +
           beforeCache + cachePrefix() + QStringLiteral("c?m=1\">百度快照</a>");
}

// A 51la report section laid out by the offsets: a figure starts 15 characters after "日流量"
// and 14 after "IP" and "PV", and runs up to the next marker.
QString trafficPage(const QString &ip, const QString &pv, const QString &uv)
{
    // Counted from the start of each marker: "日流量" (3) plus the 12-character pad puts the IP
    // figure 15 characters on, and "IP" or "PV" (2) plus the pad puts the next figure 14
    // characters on.
    const QString pad = QStringLiteral("</td>\r\n<td> "); // 12
    Q_ASSERT(pad.size() == 12);
    // The section runs from "<td>今" to "<td>本月合计</td>". The rows that remove either one show that
    // figures are only read inside it.
    return QStringLiteral("<table><tr><td>今") + QStringLiteral("日流量") + pad + ip +
           QStringLiteral("IP") + pad + pv + QStringLiteral("PV") + pad + uv +
           QStringLiteral("UV</td></tr><tr><td>本月合计</td><td>99999</td></tr></table>");
}

} // namespace

class TestQueryRules : public QObject
{
    Q_OBJECT
private slots:
    void textBetween_data();
    void textBetween();
    void longPages_data();
    void longPages();
    void aizhan_data();
    void aizhan();
    void snapshot_data();
    void snapshot();
    void baiduIndex_data();
    void baiduIndex();
    void googleIndex_data();
    void googleIndex();
    void yahooLinks_data();
    void yahooLinks();
    void pageRank_data();
    void pageRank();
    void pageRankDomain_data();
    void pageRankDomain();
    void alexa_data();
    void alexa();
    void whois_data();
    void whois();
    void whoisPrefix_data();
    void whoisPrefix();
    void traffic_data();
    void traffic();
};

// The figure is the text between the first start marker and the first end marker in the whole
// page. The end marker must begin after the start marker ends, and an empty figure differs from no
// figure.
void TestQueryRules::textBetween_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("figure");
    QTest::newRow("inside") << "xx[AB]12[CD]yy"
                            << "12";
    QTest::newRow("start marker at the very start") << "[AB]12[CD]"
                                                    << "12";
    QTest::newRow("end marker at the very end") << "x[AB] 1 2 [CD]"
                                                << " 1 2 ";
    QTest::newRow("adjacent markers: empty figure") << "[AB][CD]"
                                                    << "";
    QTest::newRow("no start marker") << "xx12[CD]yy" << none;
    QTest::newRow("no end marker") << "xx[AB]12yy" << none;
    QTest::newRow("end before start") << "[CD]xx[AB]12" << none;
    QTest::newRow("end marker overlapping the start marker") << "x[AB[CD]" << none;
    // The first "[CD]" lies before "[AB]". Because the end marker is searched from the page start,
    // no figure results even though a later "[CD]" follows the start.
    QTest::newRow("first end marker counts, not the one after start") << "[CD][AB]12[CD]" << none;
    QTest::newRow("case-sensitive") << "[ab]12[cd]" << none;
    QTest::newRow("empty page") << "" << none;
}

// The markers are deliberately short and bracketed so each row can place them exactly.
void TestQueryRules::textBetween()
{
    QFETCH(QString, page);
    QFETCH(QString, figure);
    QCOMPARE(shown(QueryRules::textBetween(page, u"[AB]", u"[CD]")), figure);
}

// Each filler copy contains partial start and end markers and runs of the markers' characters, so
// a search that stops at a partial match would find a wrong figure.
void TestQueryRules::longPages_data()
{
    // Long pages with near misses: partial markers, a marker's characters repeated around it.
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("figure");
    const QString filler = QString(300, u'x') + QStringLiteral("，累计找 百度权重值 ") +
                           QString(300, u'\u7d2f') + QString(300, u'\u7e2f') +
                           QStringLiteral("，累计找\u7e30到");
    QTest::newRow("inside") << filler + u"百度权重值为7，累计找到"_qs + filler << "7";
    QTest::newRow("start marker at the very start")
        << u"百度权重值为7"_qs + filler + u"，累计找到"_qs << u"7"_qs + filler;
    QTest::newRow("end marker at the very end") << filler + u"百度权重值为8，累计找到"_qs << "8";
    QTest::newRow("only near misses") << filler + filler << none;
    // The start is found inside "百百度百度…", and the figure stops at the first complete "，累计找到",
    // keeping the partial "，，累计找" before it: "5，，累计找".
    QTest::newRow("marker characters repeated before it")
        << filler + u"百百度百度权重值为5，，累计找，累计找到"_qs + filler << "5，，累计找";
    // The single end marker comes before the start marker, so no figure is found, as in
    // textBetween's rule.
    QTest::newRow("end marker first")
        << u"，累计找到"_qs + filler + u"百度权重值为9"_qs + filler << none;
}

// Runs the long pages through aizhanWeight, the real markers of the aizhan rule.
void TestQueryRules::longPages()
{
    QFETCH(QString, page);
    QFETCH(QString, figure);
    QCOMPARE(shown(aizhanWeight(page)), figure);
}

// The weight lies between "百度权重值为" and "，累计找到". Both markers must be present, in that order.
void TestQueryRules::aizhan_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("figure");
    QTest::newRow("weight") << "<p>example.com 的百度权重值为3，累计找到1个关键词</p>"
                            << "3";
    QTest::newRow("no weight text") << "<p>example.com，累计找到1个</p>" << none;
    QTest::newRow("no end text") << "<p>百度权重值为3</p>" << none;
    QTest::newRow("end text first") << "，累计找到 百度权重值为3" << none;
    QTest::newRow("empty page") << "" << none;
}

void TestQueryRules::aizhan()
{
    QFETCH(QString, page);
    QFETCH(QString, figure);
    QCOMPARE(shown(aizhanWeight(page)), figure);
}

// The rows vary the domain length, the typed domain and the presence and order of the marker and
// cache prefix.
void TestQueryRules::snapshot_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("figure");
    QTest::newRow("date") << snapshotPage(u"example.com"_qs, u"2012-4-11"_qs) << "example.com"
                          << "2012-4-11";
    QTest::newRow("longer domain shifts the start")
        << snapshotPage(u"www.some-example.com.cn"_qs, u"2012-3-1"_qs) << "www.some-example.com.cn"
        << "2012-3-1";
    // With an empty domain the date starts 9 characters after the marker.
    QTest::newRow("empty domain") << snapshotPage(QString(), u"2011-12-31"_qs) << ""
                                  << "2011-12-31";
    QTest::newRow("domain typed longer than shown")
        << snapshotPage(u"example.com"_qs, u"2012-4-11"_qs) << "http://example.com"
        << "11";
    QTest::newRow("no marker")
        << QString(snapshotPage(u"a.com"_qs, u"2012-4-11"_qs)).remove(snapshotMarker()) << "a.com"
        << none;
    QTest::newRow("no page-cache address")
        << QString(snapshotPage(u"a.com"_qs, u"2012-4-11"_qs)).remove(cachePrefix()) << "a.com"
        << none;
    // The cache prefix must follow the marker. Here the only one precedes it, so no figure is
    // found.
    QTest::newRow("page-cache address before the marker")
        << cachePrefix() + QStringLiteral("x") + snapshotMarker() + QStringLiteral("a.com/ 2012")
        << "a.com" << none;
    QTest::newRow("empty page") << ""
                                << "a.com" << none;
}

// Passes the typed domain, whose length sets the date's start.
void TestQueryRules::snapshot()
{
    QFETCH(QString, page);
    QFETCH(QString, domain);
    QFETCH(QString, figure);
    QCOMPARE(shown(QueryRules::snapshot(page, domain, cachePrefix())), figure);
}

// The "约" wording ends at "个</span>" and the exact wording at "个。</strong>". The "抱歉，没有找到" text
// yields "0" and wins over either count.
void TestQueryRules::baiduIndex_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("figure");
    QTest::newRow("about") << "<span>百度为您找到相关结果约1,230个</span>"
                           << "1,230";
    QTest::newRow("exact count") << "<strong>找到相关结果数52个。</strong>"
                                 << "52";
    QTest::newRow("sorry") << "抱歉，没有找到与“site:x.com”相关的网页。"
                           << "0";
    QTest::newRow("sorry wins over a count") << "找到相关结果约10个</span> 抱歉，没有找到与"
                                             << "0";
    QTest::newRow("about without its end") << "找到相关结果约10个" << none;
    QTest::newRow("about with its end first") << "个</span>找到相关结果约10" << none;
    // Once the "约" start is found, a missing end gives no figure. The exact-count wording later in
    // the page is not tried.
    QTest::newRow("about without end does not fall back to the exact count")
        << "找到相关结果约10 找到相关结果数52个。</strong>" << none;
    QTest::newRow("exact count without its end") << "找到相关结果数52个" << none;
    QTest::newRow("neither") << "<html>nothing here</html>" << none;
    QTest::newRow("empty page") << "" << none;
}

void TestQueryRules::baiduIndex()
{
    QFETCH(QString, page);
    QFETCH(QString, figure);
    QCOMPARE(shown(QueryRules::baiduIndex(page)), figure);
}

// The count lies between "找到约" and "条结果" with its spaces kept. The nothing-found text yields "0"
// only when there is no count start.
void TestQueryRules::googleIndex_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("figure");
    QTest::newRow("count keeps its spaces") << "<div>找到约 12,300 条结果</div>"
                                            << " 12,300 ";
    QTest::newRow("nothing found") << "找不到和您的查询“site:x.com”相符的内容"
                                   << "0";
    QTest::newRow("count wins over nothing found") << "找到约 5 条结果 找不到和您的查询"
                                                   << " 5 ";
    QTest::newRow("count without its end") << "找到约 5 条" << none;
    // Unlike baidu's sorry text, the nothing-found text does not rescue a count that has no end.
    QTest::newRow("count without its end, nothing-found text too")
        << "找到约 5 条 找不到和您的查询" << none;
    QTest::newRow("neither") << "<html></html>" << none;
}

void TestQueryRules::googleIndex()
{
    QFETCH(QString, page);
    QFETCH(QString, figure);
    QCOMPARE(shown(QueryRules::googleIndex(page)), figure);
}

// The link count lies between "Inlinks (" and yahooEndMarker(). "No Results" anywhere replaces it
// with "没有记录！".
void TestQueryRules::yahooLinks_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("figure");
    QTest::newRow("links") << u"<li>Inlinks (1,234"_qs + yahooEndMarker() + u">"_qs << "1,234";
    QTest::newRow("no results") << "No Results for example.com"
                                << "没有记录！";
    QTest::newRow("no results wins")
        << u"Inlinks (5"_qs + yahooEndMarker() + u" No Results"_qs << "没有记录！";
    QTest::newRow("no end marker") << "Inlinks (5)</span></li>" << none;
    QTest::newRow("end marker first") << yahooEndMarker() + u"Inlinks (5"_qs << none;
    QTest::newRow("no start text") << u"(5"_qs + yahooEndMarker() << none;
}

void TestQueryRules::yahooLinks()
{
    QFETCH(QString, page);
    QFETCH(QString, figure);
    QCOMPARE(shown(QueryRules::yahooLinks(page)), figure);
}

// A reply shorter than four characters gives "0". Otherwise the figure is the second character:
// "P5xy" gives 5 and "[7]\r\n" gives 7.
void TestQueryRules::pageRank_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("figure");
    QTest::newRow("0 characters") << ""
                                  << "0";
    QTest::newRow("3 characters") << "P5x"
                                  << "0";
    QTest::newRow("4 characters") << "P5xy"
                                  << "5";
    QTest::newRow("longer") << "[7]\r\n"
                            << "7";
}

void TestQueryRules::pageRank()
{
    QFETCH(QString, reply);
    QFETCH(QString, figure);
    QCOMPARE(QueryRules::pageRank(reply), figure);
}

// Any dot is enough, even "." alone.
void TestQueryRules::pageRankDomain_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("no dot") << "localhost" << false;
    QTest::newRow("domain") << "example.com" << true;
    QTest::newRow("a dot alone") << "." << true;
}

void TestQueryRules::pageRankDomain()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QCOMPARE(isPageRankDomain(text), ok);
}

// The rank is the TEXT value following the POPULARITY element, up to its closing quote. An empty
// value is a figure, "".
void TestQueryRules::alexa_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("figure");
    const QString head = QStringLiteral("<?xml version=\"1.0\"?><ALEXA><SD>");
    QTest::newRow("rank")
        << head + u"<POPULARITY URL=\"example.com/\" TEXT=\"12345\" SOURCE=\"x\"/>"_qs << "12345";
    QTest::newRow("empty TEXT") << head + u"<POPULARITY URL=\"example.com/\" TEXT=\"\"/>"_qs << "";
    QTest::newRow("no popularity element") << head + u"<REACH RANK=\"5\" TEXT=\"9\"/>"_qs << none;
    // A TEXT attribute before the element is ignored.
    QTest::newRow("TEXT only before the element")
        << head + u"<X TEXT=\"9\"/><POPULARITY URL=\"a/\"/>"_qs << none;
    QTest::newRow("no TEXT") << head + u"<POPULARITY URL=\"a/\" SOURCE=\"x\">"_qs << none;
    QTest::newRow("no closing quote") << head + u"<POPULARITY URL=\"a/\" TEXT=\"123"_qs << none;
    // When "TEXT=" ends the reply there is no value and no closing quote, so no figure.
    QTest::newRow("TEXT at the very end") << "<POPULARITY URL=TEXT=" << none;
    QTest::newRow("element at the very start") << "<POPULARITY URL=\"a/\" TEXT=\"7\"/>"
                                               << "7";
    QTest::newRow("empty reply") << "" << none;
}

void TestQueryRules::alexa()
{
    QFETCH(QString, reply);
    QFETCH(QString, figure);
    QCOMPARE(shown(alexaRank(reply)), figure);
}

// whoisRecord returns a plain string, so "no record" is the empty string rather than the none
// mark.
void TestQueryRules::whois_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("record");
    const QString end = whoisEndMarker(u"morvane"_qs);
    const QString record = QStringLiteral("Whois Server Version 2.0\r\n\r\nDomain Name: X.COM\r\n");
    QTest::newRow("record") << u"<pre>"_qs + record + end + u"</body>"_qs << record;
    // The record begins at its "Whois Server Version" line, not at "<pre>". The "no start marker"
    // row lacks that line and yields nothing.
    QTest::newRow("record at the very start") << record + end << record;
    QTest::newRow("no start marker") << u"<pre>Domain Name: X.COM"_qs + end << "";
    QTest::newRow("no end marker") << u"<pre>"_qs + record + u"</pre>"_qs << "";
    // The end marker depends on the service name, so another name's marker does not end the
    // record.
    QTest::newRow("another service's name")
        << u"<pre>"_qs + record + whoisEndMarker(u"other"_qs) << "";
    QTest::newRow("end before start") << end + record << "";
    QTest::newRow("empty page") << ""
                                << "";
}

void TestQueryRules::whois()
{
    QFETCH(QString, page);
    QFETCH(QString, record);
    QCOMPARE(whoisRecord(page, whoisEndMarker(u"morvane"_qs)), record);
}

void TestQueryRules::whoisPrefix_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");
    QTest::newRow("http://www.") << "http://www.example.com"
                                 << "example.com";
    QTest::newRow("www. alone stays") << "www.example.com"
                                      << "www.example.com";
    QTest::newRow("http:// alone stays") << "http://example.com"
                                         << "http://example.com";
    QTest::newRow("every occurrence") << "http://www.ahttp://www.b"
                                      << "ab";
    QTest::newRow("case-sensitive") << "HTTP://WWW.example.com"
                                    << "HTTP://WWW.example.com";
    QTest::newRow("empty") << ""
                           << "";
}

void TestQueryRules::whoisPrefix()
{
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    QCOMPARE(stripWhoisPrefix(typed), sent);
}

// IP runs from 15 characters after "日流量" up to "IP", PV from 14 after "IP" up to "PV", and UV from
// 14 after "PV" up to "UV", all inside the section.
void TestQueryRules::traffic_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("pv");
    QTest::addColumn<QString>("uv");
    QTest::newRow("figures") << trafficPage(u"123"_qs, u"4,567"_qs, u"89"_qs) << "123"
                             << "4,567"
                             << "89";
    QTest::newRow("empty figures") << trafficPage({}, {}, {}) << ""
                                   << ""
                                   << "";
    // Without the section's end, no figure is read, not even ones fully present.
    QTest::newRow("no month total")
        << QString(trafficPage(u"1"_qs, u"2"_qs, u"3"_qs)).remove(u"<td>本月合计</td>"_qs) << none
        << none << none;
    QTest::newRow("no start")
        << QString(trafficPage(u"1"_qs, u"2"_qs, u"3"_qs)).remove(u"<td>今"_qs) << none << none
        << none;
    // "IP" lies before "日流量", so there is no IP figure. PV starts 14 characters after "IP" ("IP"
    // plus 12 dots) at "5", and UV starts 14 after "PV" ("PV", "日流量" and 9 dots) at "6".
    QTest::newRow("IP before 日流量")
        << QStringLiteral("<td>今IP") + QString(12, u'.') + QStringLiteral("5PV日流量") +
               QString(9, u'.') + QStringLiteral("6UV<td>本月合计</td>")
        << none << "5"
        << "6";
    // UV is located from "PV", so losing the PV marker loses both PV and UV while IP survives.
    QTest::newRow("no PV")
        << QString(trafficPage(u"1"_qs, u"2"_qs, u"3"_qs)).replace(u"PV"_qs, u"pv"_qs) << "1"
        << none << none;
    // All the markers sit before "<td>今", so none of them is used.
    QTest::newRow("markers outside the section")
        << "日流量IPPVUV<td>今x<td>本月合计</td>" << none << none << none;
    QTest::newRow("wrong password page") << "<html>密码错误</html>" << none << none << none;
}

// The three figures are independent optionals, checked one by one.
void TestQueryRules::traffic()
{
    QFETCH(QString, reply);
    QFETCH(QString, ip);
    QFETCH(QString, pv);
    QFETCH(QString, uv);
    const TrafficFigures f = trafficFigures(reply);
    QCOMPARE(shown(f.ip), ip);
    QCOMPARE(shown(f.pv), pv);
    QCOMPARE(shown(f.uv), uv);
}

// The rules are plain string functions, so no application object is created.
QTEST_APPLESS_MAIN(TestQueryRules)
#include "tst_query_rules.moc"
