// The query windows and viewers against fixture services: FrmShoulu, FrmPR, FrmPaiming,
// FrmWhois, FrmCode, FrmSpider, and the main window's entries that open them.
#include "app/main_window.h"
#include "common/codec.h"
#include "common/inet.h"
#include "common/settings.h"
#include "controls/link_label.h"
#include "gui_test_main.h"
#include "queries/frm_code.h"
#include "queries/frm_paiming.h"
#include "queries/frm_pr.h"
#include "queries/frm_shoulu.h"
#include "queries/frm_spider.h"
#include "queries/frm_whois.h"
#include "queries/query_rules.h"
#include "service_context.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// Tests each query window and viewer against a local FixtureServer. Each test builds a
// ServiceContext that points the window's services at that server and routes fixture pages for the
// targets the window should request. It then presses the window's button and waits on the window's
// finished signal with a QSignalSpy. Finally it compares the labels, the request targets the
// server recorded, and the fake browser and message boxes kept in the context's fakes. The server
// starts once for the whole case, and its recorded requests are cleared before every test, so
// targets() sees only the current test's traffic. Patience is the millisecond limit given to every
// QTRY wait.
constexpr int Patience = 20000;

// The five result pages of example.com, each holding its figure.
void routeSitePages(FixtureServer &server, const QString &domain)
{
    // The routes follow the order of siteTargets, so index i names the same service in both
    // helpers. The figures the tests expect from these bodies are "4", "2012-4-11", "1,230", "
    // 12,300 " and "77".
    server.page(u"/aizhan/baidu/"_qs + domain,
                "<p>" + domain.toUtf8() + " \xe7\x9a\x84百度权重值为4，累计找到12个</p>");
    // The snapshot page links to a cache address on the fixture itself, so following the snapshot
    // link never leaves the test server.
    const QString cache = server.url(u"/cache/"_qs);
    server.page(u"/baidu/s?wd=http://"_qs + domain,
                (u"<div>"_qs + QueryRules::snapshotMarker() + domain +
                 u"/&nbsp;  2012-4-11&nbsp;</span> - <a "_qs + cache + u"c?m=1\">百度快照</a>"_qs)
                    .toUtf8());
    server.page(u"/baidu/s?wd=site%3A"_qs + domain, "<span>找到相关结果约1,230个</span>");
    server.page(u"/google/search?q=site%3A"_qs + domain, "<div>找到约 12,300 条结果</div>");
    server.page(u"/yahoo/search?bwm=i&bwmf=s&bwmo=d&p="_qs + domain,
                "<li>Inlinks (77" + QueryRules::yahooEndMarker().toUtf8() + ">");
}

// Lists the same five paths in the order FrmShoulu is expected to request them. Index 0 is aizhan,
// 1 the Baidu snapshot, 2 the Baidu index, 3 Google and 4 Yahoo, matching the rows of
// shouluLabelsOpenQueryPages_data.
QStringList siteTargets(const QString &domain)
{
    return {u"/aizhan/baidu/"_qs + domain, u"/baidu/s?wd=http://"_qs + domain,
            u"/baidu/s?wd=site%3A"_qs + domain, u"/google/search?q=site%3A"_qs + domain,
            u"/yahoo/search?bwm=i&bwmf=s&bwmo=d&p="_qs + domain};
}

// Decodes each recorded target as UTF-8 in arrival order, so comparing the result with a list
// checks both which requests were sent and their order.
QStringList targets(const FixtureServer &server)
{
    QStringList out;
    for (const RecordedRequest &r : server.requests())
        out << QString::fromUtf8(r.target);
    return out;
}

// Reads the five figure labels in the same order as siteTargets, so figures(w).at(i) belongs to
// the service at siteTargets(...).at(i).
QStringList figures(FrmShoulu &w)
{
    return {w.Labelaizhan->text(), w.LabelKz->text(), w.LabelBaiduShoulu->text(),
            w.LabelGoogle->text(), w.LabelYahoo->text()};
}

} // namespace

// The slots run in QtTest order. The _data slots feed rows to the slot of the same name without
// the suffix, and each row runs that slot once with its own ServiceContext.
class TestQueryWindows : public QObject
{
    Q_OBJECT
private slots:
    // A failing QVERIFY in initTestCase stops the whole case, so no test runs without a listening
    // server.
    void initTestCase() { QVERIFY(m_server.start()); }
    // Runs before every test function and every data row, so request lists never carry over
    // between rows.
    void init() { m_server.clearRequests(); }

    void shouluRunsFiveQueriesInOrder();
    void shouluWithoutFigures();
    void shouluServiceNeverAnswers();
    void shouluNoRunInsideRun();
    void shouluEmptyDomain();
    void shouluLabelsOpenQueryPages_data();
    void shouluLabelsOpenQueryPages();
    void urlSetting_data();
    void urlSetting();

    void pageRank_data();
    void pageRank();
    void pageRankRefusesDomain_data();
    void pageRankRefusesDomain();
    void pageRankServiceFails();

    void alexa_data();
    void alexa();
    void alexaTransferError();

    void whois_data();
    void whois();
    void whoisEmptyBox();
    void whoisServiceFails();

    void viewers_data();
    void viewers();
    void spiderLinks();

    void mainWindowOpensWindows_data();
    void mainWindowOpensWindows();

private:
    // One fixture server is shared by every test. Each test adds the routes it needs and reads
    // back the requests it caused.
    FixtureServer m_server;
};

// The run must be strictly sequential. seen takes a picture of the labels each time a request
// reaches the server, so seen.at(1).at(0) being "4" proves the first answer was parsed before the
// second request went out.
void TestQueryWindows::shouluRunsFiveQueriesInOrder()
{
    ServiceContext s(m_server);
    const QString domain = u"example.com"_qs;
    routeSitePages(m_server, domain);
    // The first service answers late; nothing else may be asked meanwhile.
    FixtureRoute slow = FixtureRoute::page("<p>百度权重值为4，累计找到</p>");
    // With a 300 ms delay on the first answer, a window that sent its queries in parallel would
    // deliver the second request while the aizhan label still read "-".
    slow.delayMs = 300;
    m_server.route(u"/aizhan/baidu/"_qs + domain, slow);

    FrmShoulu w(s.context);
    w.show();
    QCOMPARE(w.windowTitle(), u"网站收录查询"_qs);
    QCOMPARE(figures(w), QStringList(5, u"--"_qs));
    QCOMPARE(w.height(), FrmShoulu::normalHeight());
    QVERIFY(!w.Picture1->isVisible());

    // What the labels show whenever a request arrives.
    QList<QStringList> seen;
    // Passing w as the context object ends the connection when w is destroyed, so the lambda's
    // references to seen and w never outlive the test.
    connect(&m_server, &FixtureServer::requestReceived, &w, [&] { seen << figures(w); });
    QSignalSpy done(&w, &FrmShoulu::runFinished);
    w.TxtUrl->setText(domain);
    QTest::mouseClick(w.CmdGo, Qt::LeftButton);
    QCOMPARE(figures(w), QStringList(5, u"-"_qs));
    QCOMPARE(w.height(), FrmShoulu::busyHeight());
    QVERIFY(w.Picture1->isVisible());
    QVERIFY(!w.CmdGo->isEnabled());

    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, Patience);
    QCOMPARE(figures(w),
             (QStringList{u"4"_qs, u"2012-4-11"_qs, u"1,230"_qs, u" 12,300 "_qs, u"77"_qs}));
    QCOMPARE(targets(m_server), siteTargets(domain));
    // Each query was over before the next was sent.
    QCOMPARE(seen.size(), 5);
    QCOMPARE(seen.at(0), (QStringList{u"-"_qs, u"-"_qs, u"-"_qs, u"-"_qs, u"-"_qs}));
    QCOMPARE(seen.at(1).at(0), u"4"_qs);
    QCOMPARE(seen.at(4).at(3), u" 12,300 "_qs);
    QCOMPARE(w.height(), FrmShoulu::normalHeight());
    QVERIFY(!w.Picture1->isVisible());
    QVERIFY(w.CmdGo->isEnabled());
}

// Every target gets a page with no figure except two. The Baidu index page carries both a count
// and the not-found text, and the expected result is "0". The Yahoo page says "No Results", which
// is expected to show "没有记录！".
void TestQueryWindows::shouluWithoutFigures()
{
    ServiceContext s(m_server);
    const QString domain = u"nofig.com"_qs;
    for (const QString &t : siteTargets(domain))
        m_server.page(t, "<html>nothing</html>");
    // The Baidu index: a count text together with the "not found" text gives 0.
    m_server.page(siteTargets(domain).at(2), "找到相关结果约10个</span> 抱歉，没有找到与");
    m_server.page(siteTargets(domain).at(4), "No Results");
    FrmShoulu w(s.context);
    QSignalSpy done(&w, &FrmShoulu::runFinished);
    w.TxtUrl->setText(domain);
    w.CmdGo_Click();
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, Patience);
    QCOMPARE(figures(w), (QStringList{u"-"_qs, u"-"_qs, u"0"_qs, u"-"_qs, u"没有记录！"_qs}));
    // Pages without a figure are answers: nothing failed.
    QCOMPARE(w.LabelStatus->text(), QString());
    QCOMPARE(w.LabelKz->toolTip(), u"点击查看详情"_qs);
}

// One service is routed to never answer while the others answer normally. The run must still
// finish and mark only that service as failed.
void TestQueryWindows::shouluServiceNeverAnswers()
{
    ServiceContext s(m_server, 1000);
    const QString domain = u"silent.com"_qs;
    routeSitePages(m_server, domain);
    FixtureRoute silent;
    silent.neverAnswer = true;
    m_server.route(siteTargets(domain).at(1), silent);
    FrmShoulu w(s.context);
    QSignalSpy done(&w, &FrmShoulu::runFinished);
    w.TxtUrl->setText(domain);
    w.CmdGo_Click();
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, Patience);
    // The silent service is marked as failed, with its reason, not shown as "no figure".
    QCOMPARE(figures(w),
             (QStringList{u"4"_qs, u"失败"_qs, u"1,230"_qs, u" 12,300 "_qs, u"77"_qs}));
    QCOMPARE(targets(m_server), siteTargets(domain));
    const QString reason = w.LabelKz->toolTip();
    // "查询失败：" is five characters, so reason.mid(5) is the bare reason text. For example, a tooltip
    // "查询失败：X" is expected to give the status "1 项查询失败：百度快照（X）".
    QVERIFY2(reason.startsWith(u"查询失败："_qs) && reason.size() > 5, qPrintable(reason));
    QCOMPARE(w.Labelaizhan->toolTip(), u"点击查看详情"_qs);
    QCOMPARE(w.LabelStatus->text(),
             u"1 项查询失败：百度快照（"_qs + reason.mid(5) + u"）"_qs);

    // The next run starts clean and, with every service answering, says no failure.
    m_server.page(siteTargets(domain).at(1), "<html>nothing</html>");
    w.CmdGo_Click();
    // Checked right after the click, before any answer, so the status text and the failure tooltip
    // must be reset synchronously at the start of a run.
    QCOMPARE(w.LabelStatus->text(), QString());
    QCOMPARE(w.LabelKz->toolTip(), u"点击查看详情"_qs);
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 2, Patience);
    // The snapshot page now answers without a figure, so its label stays "-" rather than "失败".
    QCOMPARE(w.LabelKz->text(), u"-"_qs);
    QCOMPARE(w.LabelStatus->text(), QString());
}

// The second click comes while the first run is busy and must be ignored. Only five targets are
// recorded, and a later run adds five more, for ten in total.
void TestQueryWindows::shouluNoRunInsideRun()
{
    ServiceContext s(m_server);
    const QString domain = u"once.com"_qs;
    routeSitePages(m_server, domain);
    FrmShoulu w(s.context);
    QSignalSpy done(&w, &FrmShoulu::runFinished);
    w.TxtUrl->setText(domain);
    w.CmdGo_Click();
    w.CmdGo_Click();
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, Patience);
    QCOMPARE(targets(m_server), siteTargets(domain));
    // A second run afterwards works.
    w.CmdGo_Click();
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 2, Patience);
    QCOMPARE(targets(m_server).size(), 10);
}

// Unlike FrmPR, FrmShoulu does not refuse an empty box. It still sends all five queries, each with
// an empty domain in its path.
void TestQueryWindows::shouluEmptyDomain()
{
    ServiceContext s(m_server);
    FrmShoulu w(s.context);
    QSignalSpy done(&w, &FrmShoulu::runFinished);
    w.TxtUrl->clear();
    w.CmdGo_Click();
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, Patience);
    QCOMPARE(targets(m_server), siteTargets(QString()));
    // The services answer the empty query with error pages: failed queries, not figures.
    QCOMPARE(figures(w), QStringList(5, u"失败"_qs));
}

// Maps each figure label's object name to the index in siteTargets of the page it opens.
void TestQueryWindows::shouluLabelsOpenQueryPages_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("index");
    QTest::newRow("aizhan") << "Labelaizhan" << 0;
    QTest::newRow("snapshot") << "LabelKz" << 1;
    QTest::newRow("baidu") << "LabelBaiduShoulu" << 2;
    QTest::newRow("google") << "LabelGoogle" << 3;
    QTest::newRow("yahoo") << "LabelYahoo" << 4;
}

void TestQueryWindows::shouluLabelsOpenQueryPages()
{
    QFETCH(QString, label);
    QFETCH(int, index);
    ServiceContext s(m_server);
    FrmShoulu w(s.context);
    w.show();
    // The current text of the box, typed with "www." as it is.
    w.TxtUrl->setText(u"www.typed.com"_qs);
    auto *l = w.findChild<LinkLabel *>(label);
    QVERIFY(l);
    QCOMPARE(l->toolTip(), u"点击查看详情"_qs);
    QTest::mouseClick(l, Qt::LeftButton);
    QCOMPARE(s.fakes.browser.urls,
             QStringList{m_server.url(siteTargets(u"www.typed.com"_qs).at(index))});
}

// The three windows share the one "Url" setting, and each row checks it through a different
// window.
void TestQueryWindows::urlSetting_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("FrmShoulu") << "FrmShoulu";
    QTest::newRow("FrmPR") << "FrmPR";
    QTest::newRow("FrmPaiming") << "FrmPaiming";
}

void TestQueryWindows::urlSetting()
{
    QFETCH(QString, window);
    ServiceContext s(m_server);
    const SettingsFile settings(s.context.programDir);
    QVERIFY(settings.WriteSetting(u"Url"_qs, u"stored.com"_qs));
    const auto make = [&]() -> QDialog * {
        if (window == u"FrmShoulu")
            return new FrmShoulu(s.context);
        if (window == u"FrmPR")
            return new FrmPR(s.context);
        return new FrmPaiming(s.context);
    };
    std::unique_ptr<QDialog> w(make());
    auto *box = w->findChild<QLineEdit *>(u"TxtUrl"_qs);
    QCOMPARE(box->text(), u"stored.com"_qs);
    box->setText(u"next.com"_qs);
    w->show();
    w->close();
    QCOMPARE(settings.ReadSetting(u"Url"_qs, QString()), u"next.com"_qs);
    // Closing with an empty box removes the key.
    w.reset(make());
    // A freshly built window shows "next.com", proving the value written by the first close is
    // read back from the settings file.
    QCOMPARE(w->findChild<QLineEdit *>(u"TxtUrl"_qs)->text(), u"next.com"_qs);
    w->findChild<QLineEdit *>(u"TxtUrl"_qs)->clear();
    w->show();
    w->reject();
    QCOMPARE(settings.ReadSetting(u"Url"_qs, u"<none>"_qs), u"<none>"_qs);
}

// The rows pin down how the reply is read. A reply of exactly four characters after GBK decoding
// shows its second character: "[5]\n" gives "5", "x7yz" gives "7" and "值８为高" gives "８". Any other
// length, such as "[5]" or an empty body, gives "0". The typed domain is trimmed before it goes
// into the query path.
void TestQueryWindows::pageRank_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("shown");
    QTest::newRow("4 characters") << "example.com" << QByteArray("[5]\n")
                                  << "/pagerank/pr.php?id=example.com"
                                  << "5";
    QTest::newRow("3 characters") << "example.com" << QByteArray("[5]")
                                  << "/pagerank/pr.php?id=example.com"
                                  << "0";
    QTest::newRow("empty reply") << "example.com" << QByteArray()
                                 << "/pagerank/pr.php?id=example.com"
                                 << "0";
    QTest::newRow("spaces trimmed")
        << "  example.com " << QByteArray("x7yz") << "/pagerank/pr.php?id=example.com"
        << "7";
    QTest::newRow("GBK reply") << "a.cn" << Codec::encodeAnsi(u"值８为高"_qs)
                               << "/pagerank/pr.php?id=a.cn"
                               << "８";
}

// The button is disabled synchronously on the click and enabled again once queryFinished has
// fired. Exactly one request is made, and no message box appears on success.
void TestQueryWindows::pageRank()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, reply);
    QFETCH(QString, target);
    QFETCH(QString, shown);
    ServiceContext s(m_server);
    m_server.route(target, FixtureRoute::page(reply, "text/plain"));
    FrmPR w(s.context);
    QCOMPARE(w.windowTitle(), u"PR值查询"_qs);
    QSignalSpy done(&w, &FrmPR::queryFinished);
    w.TxtUrl->setText(typed);
    w.Command1_Click();
    QVERIFY(!w.Command1->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, Patience);
    QCOMPARE(w.Labelinfo->text(), shown);
    QVERIFY(w.Command1->isEnabled());
    QCOMPARE(targets(m_server), QStringList{target});
    QVERIFY(s.fakes.messages.shown.isEmpty());
}

// An empty box and a name without a dot are both refused before any request is made.
void TestQueryWindows::pageRankRefusesDomain_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("empty") << "";
    QTest::newRow("no dot") << "localhost";
}

// The refusal uses a message box with no icon, leaves the button enabled, and starts no transfer
// on Inet1.
void TestQueryWindows::pageRankRefusesDomain()
{
    QFETCH(QString, typed);
    ServiceContext s(m_server);
    FrmPR w(s.context);
    w.TxtUrl->setText(typed);
    w.Command1_Click();
    QCOMPARE(s.fakes.messages.shown.size(), 1);
    QCOMPARE(s.fakes.messages.shown.at(0).icon, MessageIcon::None);
    QCOMPARE(s.fakes.messages.shown.at(0).text, u"请输入正确域名"_qs);
    QVERIFY(w.Command1->isEnabled());
    QVERIFY(!w.Inet1->StillExecuting()); // no request was started
}

// The "pagerank" service is mapped to an address that does not answer. The label stays empty
// instead of showing "0", and an error message box gives the reason.
void TestQueryWindows::pageRankServiceFails()
{
    ServiceContext s(m_server, 2000, {{u"pagerank"_qs, ServiceContext::deadService()}});
    FrmPR w(s.context);
    QSignalSpy done(&w, &FrmPR::queryFinished);
    w.TxtUrl->setText(u"example.com"_qs);
    w.Command1_Click();
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, Patience);
    // Not a PageRank of 0: the failure is said.
    QCOMPARE(w.Labelinfo->text(), QString());
    QCOMPARE(s.fakes.messages.shown.size(), 1);
    QCOMPARE(s.fakes.messages.shown.at(0).icon, MessageIcon::Error);
    QVERIFY(s.fakes.messages.shown.at(0).text.startsWith(u"查询失败："_qs));
    QVERIFY(w.Command1->isEnabled());
}

// Label2 is preset to "(unset)" so each row can tell whether the window wrote it. A POPULARITY
// element with a TEXT attribute sets the label, even to an empty string, without a message. A
// missing element, a missing TEXT, an unclosed quote or an empty reply leave the label untouched
// and show "无该网站排名信息".
void TestQueryWindows::alexa_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("message");
    // Longer than one 1024-byte piece, with a GBK character across the boundary and the
    // popularity element in the second piece.
    QByteArray twoPieces = "<?xml version=\"1.0\"?><ALEXA><!--" + QByteArray(1021 - 33, 'x');
    twoPieces += Codec::encodeAnsi(u"排"_qs) + "-->";
    twoPieces +=
        "<SD><POPULARITY URL=\"example.com/\" TEXT=\"12345\" SOURCE=\"panel\"/></SD></ALEXA>";
    QTest::newRow("two pieces") << twoPieces << "12345"
                                << "";
    QTest::newRow("empty TEXT") << QByteArray("<ALEXA><POPULARITY URL=\"a/\" TEXT=\"\"/></ALEXA>")
                                << ""
                                << "";
    QTest::newRow("no popularity element") << QByteArray("<ALEXA><SD></SD></ALEXA>") << "(unset)"
                                           << "无该网站排名信息";
    QTest::newRow("no TEXT") << QByteArray("<ALEXA><POPULARITY URL=\"a/\"/></ALEXA>") << "(unset)"
                             << "无该网站排名信息";
    QTest::newRow("no closing quote") << QByteArray("<POPULARITY URL=\"a/\" TEXT=\"99") << "(unset)"
                                      << "无该网站排名信息";
    QTest::newRow("empty reply") << QByteArray() << "(unset)"
                                 << "无该网站排名信息";
}

// Leading spaces typed in the box must not reach the query path: the only recorded target carries
// "url=example.com".
void TestQueryWindows::alexa()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, label);
    QFETCH(QString, message);
    ServiceContext s(m_server);
    const QString target = u"/alexa/data?cli=10&dat=snba&url=example.com"_qs;
    m_server.route(target, FixtureRoute::page(reply, "text/xml"));
    FrmPaiming w(s.context);
    QCOMPARE(w.windowTitle(), u"Alexa世界排名查询"_qs);
    w.Label2->setText(u"(unset)"_qs);
    QSignalSpy done(&w, &FrmPaiming::queryFinished);
    w.TxtUrl->setText(u"  example.com"_qs); // leading spaces are dropped
    QTest::mouseClick(w.CmdOK, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, Patience);
    QCOMPARE(targets(m_server), QStringList{target});
    QCOMPARE(w.Label2->text(), label);
    if (message.isEmpty()) {
        QVERIFY(s.fakes.messages.shown.isEmpty());
    } else {
        QCOMPARE(s.fakes.messages.shown.size(), 1);
        QCOMPARE(s.fakes.messages.shown.at(0).icon, MessageIcon::Information);
        QCOMPARE(s.fakes.messages.shown.at(0).title, u"提示"_qs);
        QCOMPARE(s.fakes.messages.shown.at(0).text, message);
    }
}

// The second CmdOK_Click comes while the first query is still running. The single message box
// proves it started no second query.
void TestQueryWindows::alexaTransferError()
{
    ServiceContext s(m_server, 2000, {{u"alexa"_qs, ServiceContext::deadService()}});
    FrmPaiming w(s.context);
    QSignalSpy done(&w, &FrmPaiming::queryFinished);
    w.TxtUrl->setText(u"example.com"_qs);
    w.CmdOK_Click();
    w.CmdOK_Click(); // refused while busy, and ignored
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, Patience);
    // Said as the PageRank and whois windows say theirs, with the reason.
    QCOMPARE(s.fakes.messages.shown.size(), 1);
    QCOMPARE(s.fakes.messages.shown.at(0).icon, MessageIcon::Error);
    QCOMPARE(s.fakes.messages.shown.at(0).title, u"提示"_qs);
    QVERIFY(s.fakes.messages.shown.at(0).text.startsWith(u"查询失败："_qs));
    QVERIFY(s.fakes.messages.shown.at(0).text.size() > 5);
}

void TestQueryWindows::whois_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("record");
    const QByteArray end = QueryRules::whoisEndMarker(u"fixturewhois"_qs).toUtf8();
    const QByteArray record = "Whois Server Version 2.0\r\n\r\nDomain Name: EXAMPLE.COM\r\n";
    QTest::newRow("http://www. removed") << "http://www.example.com"
                                         << "example.com"
                                         << "<pre>" + record + end << QString::fromUtf8(record);
    QTest::newRow("www. sent as typed") << "www.example.com"
                                        << "www.example.com"
                                        << "<pre>" + record + end << QString::fromUtf8(record);
    QTest::newRow("no start marker") << "example.com"
                                     << "example.com"
                                     << "<pre>No match" + end << "";
    QTest::newRow("end marker of another service")
        << "example.com"
        << "example.com"
        << "<pre>" + record + QueryRules::whoisEndMarker(u"morvane"_qs).toUtf8() << "";
}

// At the click the box is rewritten to the sent domain and the old content is cleared
// synchronously. recordShown fires first, and the button is re-enabled only later, when
// CmdCxEnabled fires.
void TestQueryWindows::whois()
{
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    QFETCH(QByteArray, page);
    QFETCH(QString, record);
    ServiceContext s(m_server);
    const QString target = u"/whois/whois.asp?domain="_qs + sent;
    m_server.route(target, FixtureRoute::page(page));
    FrmWhois w(s.context);
    QCOMPARE(w.windowTitle(), u"域名Whois查询程式"_qs);
    QVERIFY(w.TxtUrl->toolTip().contains(u"请留意下本窗口下面的提示内容"_qs));
    w.TxtContent->setPlainText(u"old"_qs);
    QSignalSpy shown(&w, &FrmWhois::recordShown);
    QSignalSpy enabled(&w, &FrmWhois::CmdCxEnabled);
    w.TxtUrl->setText(typed);
    w.CmdCx_Click();
    QCOMPARE(w.TxtUrl->text(), sent);
    QCOMPARE(w.TxtContent->toPlainText(), QString());
    QVERIFY(!w.CmdCx->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, Patience);
    // The record is compared after Codec::toLf turns the page's CRLF line ends into LF, the form
    // QPlainTextEdit holds.
    QCOMPARE(w.TxtContent->toPlainText(), Codec::toLf(record));
    // Still disabled right after the record is shown; back after the wait.
    QVERIFY(!w.CmdCx->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(enabled.count(), 1, Patience);
    QVERIFY(w.CmdCx->isEnabled());
    QCOMPARE(targets(m_server), QStringList{target});
    QVERIFY(s.fakes.messages.shown.isEmpty());
}

// An empty box shows an information message and never disables the button, since no query starts.
void TestQueryWindows::whoisEmptyBox()
{
    ServiceContext s(m_server);
    FrmWhois w(s.context);
    w.CmdCx_Click();
    QCOMPARE(s.fakes.messages.shown.size(), 1);
    QCOMPARE(s.fakes.messages.shown.at(0).icon, MessageIcon::Information);
    QCOMPARE(s.fakes.messages.shown.at(0).title, u"提示"_qs);
    QCOMPARE(s.fakes.messages.shown.at(0).text, u"请输入您的网址"_qs);
    QVERIFY(w.CmdCx->isEnabled());
}

// With the whois service dead, CmdCxEnabled still fires. The content stays empty and the failure
// is reported once.
void TestQueryWindows::whoisServiceFails()
{
    ServiceContext s(m_server, 2000, {{u"whois"_qs, ServiceContext::deadService()}});
    FrmWhois w(s.context);
    QSignalSpy enabled(&w, &FrmWhois::CmdCxEnabled);
    w.TxtUrl->setText(u"example.com"_qs);
    w.CmdCx_Click();
    QTRY_COMPARE_WITH_TIMEOUT(enabled.count(), 1, Patience);
    QCOMPARE(w.TxtContent->toPlainText(), QString());
    QCOMPARE(s.fakes.messages.shown.size(), 1);
    QVERIFY(s.fakes.messages.shown.at(0).text.startsWith(u"查询失败："_qs));
    QVERIFY(w.CmdCx->isEnabled());
}

// FrmCode shows the body of an error page as its source, while FrmSpider refuses a 404 log and
// adds the status to its message. An empty body or an unreachable address gives "获取失败！".
void TestQueryWindows::viewers_data()
{
    QTest::addColumn<bool>("spider");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message"); // empty: none
    const QByteArray page = "<html>\r\n<body>源码 &amp; <b>x</b></body>\r\n</html>";
    const QByteArray notFound = "<html><body>404 Not Found</body></html>";
    QTest::newRow("source") << false << "/site/page.html"
                            << "/site/page.html" << page << 200 << "";
    QTest::newRow("source, empty page") << false << "/site/empty.html"
                                        << "/site/empty.html" << QByteArray() << 200 << "获取失败！";
    QTest::newRow("source, no answer") << false << ""
                                       << "" << QByteArray() << 200 << "获取失败！";
    // The page source of an error page is still its source.
    QTest::newRow("source, error page") << false << "/site/gone.html"
                                        << "/site/gone.html" << notFound << 404 << "";
    QTest::newRow("spider log") << true << "/site/"
                                << "/site/morvspider.txt"
                                << QByteArray("2012-4-11 Baiduspider /index.html\r\n") << 200 << "";
    QTest::newRow("spider log, empty file") << true << "/site/"
                                            << "/site/morvspider.txt" << QByteArray() << 200
                                            << "获取失败！";
    // A log that is not there is said, not shown as the log.
    QTest::newRow("spider log, not found") << true << "/site/"
                                           << "/site/morvspider.txt" << notFound << 404
                                           << "获取失败！（HTTP 404）";
}

// FrmSpider and FrmCode both derive from TextViewer, which supplies TxtUrl, fetched and fetch.
// Only the button and box object names and the button caption differ between them.
void TestQueryWindows::viewers()
{
    QFETCH(bool, spider);
    QFETCH(QString, typed);
    QFETCH(QString, target);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, message);
    ServiceContext s(m_server);
    if (!target.isEmpty()) {
        FixtureRoute route = FixtureRoute::page(body);
        route.status = status;
        m_server.route(target, route);
    }
    std::unique_ptr<TextViewer> w;
    if (spider)
        w = std::make_unique<FrmSpider>(s.context);
    else
        w = std::make_unique<FrmCode>(s.context);
    auto *button = w->findChild<QPushButton *>(spider ? u"CmdGet"_qs : u"Command1"_qs);
    auto *box = w->findChild<QPlainTextEdit *>(spider ? u"TxtContent"_qs : u"TxtCode"_qs);
    const QString caption = spider ? u"查看日志"_qs : u"查看"_qs;
    QCOMPARE(w->TxtUrl->text(), u"http://"_qs);
    QCOMPARE(button->text(), caption);
    // A path typed after the fixture's address; "no answer" leaves the address glued to nothing.
    w->TxtUrl->setText(typed.isEmpty() ? ServiceContext::deadService() + u"/x"_qs
                                       : m_server.url(typed));
    QSignalSpy fetched(w.get(), &TextViewer::fetched);
    QTest::mouseClick(button, Qt::LeftButton);
    // While a fetch runs, the button shows "获取信息中..." and is disabled. It returns to its caption
    // only after fetched has fired.
    QCOMPARE(button->text(), u"获取信息中..."_qs);
    QVERIFY(!button->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(fetched.count(), 1, Patience);
    QCOMPARE(button->text(), caption);
    QVERIFY(button->isEnabled());
    // A spider log answered with status 400 or above leaves the box empty. Every other case shows
    // the body as received, with CRLF turned into LF.
    const bool refused = spider && status >= 400;
    QCOMPARE(box->toPlainText(), refused ? QString() : Codec::toLf(QString::fromUtf8(body)));
    if (!target.isEmpty())
        QCOMPARE(targets(m_server), QStringList{target});
    if (!message.isEmpty()) {
        QCOMPARE(s.fakes.messages.shown.size(), 1);
        QCOMPARE(s.fakes.messages.shown.at(0).icon, MessageIcon::Information);
        QCOMPARE(s.fakes.messages.shown.at(0).title, u"提示"_qs);
        QCOMPARE(s.fakes.messages.shown.at(0).text, message);
    } else {
        QVERIFY(s.fakes.messages.shown.isEmpty());
    }
}

// Labeldown and Labelview open fixed pages under /vendor on the fixture through the fake browser,
// not through the server. The second half fetches directly through fetch() instead of the button.
void TestQueryWindows::spiderLinks()
{
    ServiceContext s(m_server);
    FrmSpider w(s.context);
    w.show();
    QCOMPARE(w.windowTitle(), u"蜘蛛爬行记录查看           全面了解蜘蛛在您的网站的活动轨迹"_qs);
    QTest::mouseClick(w.Labeldown, Qt::LeftButton);
    QTest::mouseClick(w.Labelview, Qt::LeftButton);
    QCOMPARE(s.fakes.browser.urls,
             (QStringList{m_server.url(u"/vendor/down/spider.rar"_qs),
                          m_server.url(u"/vendor/html/question/23.html"_qs)}));

    // An address without a path gets its "/" before the file name (not glued to the host
    // name); this site has no spider log, and the window says so with the status.
    QSignalSpy fetched(&w, &TextViewer::fetched);
    m_server.clearRequests();
    // m_server.url(QString()) is the bare server address, so the window must add "/" before
    // morvspider.txt itself. No route exists for that file, so the server's 404 reaches the
    // message.
    w.TxtUrl->setText(m_server.url(QString()));
    w.fetch();
    QTRY_COMPARE_WITH_TIMEOUT(fetched.count(), 1, Patience);
    QCOMPARE(targets(m_server), QStringList{u"/morvspider.txt"_qs});
    QCOMPARE(s.fakes.messages.texts(), QStringList{u"获取失败！（HTTP 404）"_qs});
}

// Each row pairs the object name of a main-window entry with the object name of the dialog it must
// open. Five rows use menu actions and one uses a link label.
void TestQueryWindows::mainWindowOpensWindows_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("window");
    QTest::newRow("tShoulu") << "tShoulu"
                             << "FrmShoulu";
    QTest::newRow("twhois") << "twhois"
                            << "FrmWhois";
    QTest::newRow("tpr") << "tpr"
                         << "FrmPR";
    QTest::newRow("talexa") << "talexa"
                            << "FrmPaiming";
    QTest::newRow("tspider") << "tspider"
                             << "FrmSpider";
    QTest::newRow("Labelhtml") << "Labelhtml"
                               << "FrmCode";
}

// The dialog is looked up as a child of the main window by object name. QTRY_VERIFY allows it to
// become visible after the trigger returns, and it must be modal.
void TestQueryWindows::mainWindowOpensWindows()
{
    QFETCH(QString, action);
    QFETCH(QString, window);
    ServiceContext s(m_server);
    FrmMain w(s.context);
    w.show();
    if (action == u"Labelhtml") {
        // Labelhtml sits on the rule page, so that page is shown before the link is looked up and
        // clicked.
        w.ShowRulePage();
        auto *link = w.findChild<LinkLabel *>(action);
        QVERIFY(link);
        QTest::mouseClick(link, Qt::LeftButton);
    } else {
        auto *a = w.findChild<QAction *>(action);
        QVERIFY(a);
        a->trigger();
    }
    auto *dialog = w.findChild<QDialog *>(window);
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    QVERIFY(dialog->isModal());
    dialog->close();
}

MORVANE_GUI_TEST_MAIN(TestQueryWindows)
#include "tst_query_windows.moc"
