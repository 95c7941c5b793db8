// The publishing core without a real site: publish.ini, the schedule planner, XML-RPC, the ledger
// of posts, and how the clients and the run meet a site that fails (401, 403, 500, a timeout, a
// site that is not WordPress, REST switched off) through the fixture server.
#include "cli_runner.h"
#include "common/codec.h"
#include "common/http.h"
#include "common/random.h"
#include "fixture_server.h"
#include "pg_test_database.h"
#include "publish_test_support.h"
#include "publishing/metaweblog_client.h"
#include "publishing/publish_ledger.h"
#include "publishing/publish_plan.h"
#include "publishing/publish_run.h"
#include "publishing/wordpress_client.h"
#include "publishing/xmlrpc.h"
#include "publishing/post_text.h"
#include "publishing/picture_uploader.h"
#include "pictures/picture_sniffer.h"
#include "pictures/picture_store.h"
#include "test_pictures.h"

#include <QProcess>

#include <QFile>
#include <QHostInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTcpServer>
#include <QtTest>

// Each private slot is one QtTest case, and a slot ending in _data fills the table that its twin
// of the same name reads with QFETCH, running the twin once per row. Cases that need a real site
// talk to a FixtureServer on localhost. Cases for the command line go through runCli with --home
// pointing at a TempProgramDir.
class TestPublishing : public QObject
{
    Q_OBJECT
private slots:
    void sitesFileRoundTrip();
    void savingKeepsUnreadSections();
    void sitesFileParse();
    void siteProblems_data();
    void siteProblems();
    void scheduleSpread_data();
    void scheduleSpread();
    void rangesAndHours_data();
    void rangesAndHours();
    // The three cases whose _data calls addEngineRows fetch an engine column and open their store
    // through MORVANE_TEST_STORE with it, so the same ledger checks run once per engine row.
    void selectionLeavesOutRecorded_data() { addEngineRows(); }
    void selectionLeavesOutRecorded();
    void xmlRpcRoundTrip();
    void ledgerClaimsOnce_data() { addEngineRows(); }
    void ledgerClaimsOnce();
    void wordpressTestFailures_data();
    void wordpressTestFailures();
    void discoveryFallsBackToRestRoute();
    void runGoesOnAfterFailedPost_data();
    void runGoesOnAfterFailedPost();
    void runEndsOnRefusedCredentials();
    void timeoutLeavesRecordPending();
    void metaweblogFaults_data();
    void metaweblogFaults();
    void cliArguments_data();
    void cliArguments();
    void cliReportsFailedPosts();
    void cliDryRunShowsPlan();
    void xmlRpcTooDeep();
    void sitesFileEncodings_data();
    void sitesFileEncodings();
    void unusableSites();
    void titlesCompared_data();
    void titlesCompared();
    void tooDeepBodyIsNotPosted();
    void scheduleCountsTaken();
    void leaseOneRunPerSite_data() { addEngineRows(); }
    void leaseOneRunPerSite();
    void unreachableSiteStopsRun_data();
    void unreachableSiteStopsRun();
    void cliUnreachableSite();
    void metaweblogMediaLibrary_data();
    void metaweblogMediaLibrary();
};

namespace {

// A minimal REST index that lists the wp/v2 namespace. The WordPress fixtures serve it at
// /wp-json/ so that discovery succeeds and the client goes on to users/me or to posts.
QByteArray wpIndex()
{
    return R"({"name":"x","namespaces":["oembed/1.0","wp/v2"],"routes":{}})";
}

// Sets the status on a JSON-typed page. Some callers pass an HTML body on purpose, such as a 404
// page under a JSON content type, to see that the client goes by status and content rather than by
// the header.
FixtureRoute json(int status, const QByteArray &body)
{
    FixtureRoute r = FixtureRoute::page(body, "application/json; charset=UTF-8");
    r.status = status;
    return r;
}

// A port on 127.0.0.1 that refuses connections: taken free, then closed.
quint16 closedPort()
{
    // Port 0 lets the system pick a free port. The probe closes when it goes out of scope, which
    // leaves a port that refuses connections.
    QTcpServer probe;
    // If listening fails, port 1 is used instead, the same address that wordpressTestFailures and
    // cliArguments use for a site that cannot be reached.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 1;
    return probe.serverPort();
}

// An XML-RPC answer holding one value.
FixtureRoute rpcAnswer(const QVariant &value)
{
    // Reuses the call encoder for the value, then strips the method name and renames the root. The
    // single replace of "methodCall>" catches both the opening and the closing tag, so
    // params/param/value end up wrapped as a response.
    QByteArray body = XmlRpc::methodCall(u"x"_qs, {value});
    body.replace("<methodName>x</methodName>", "");
    body.replace("methodCall>", "methodResponse>");
    return FixtureRoute::page(body, "text/xml");
}

// The answer of a server that has no such method.
FixtureRoute noSuchMethod()
{
    // A fault whose string says the requested method does not exist. The media-library case serves
    // it for system.listMethods and for wp.getMediaLibrary to stand for a server without those
    // calls.
    return FixtureRoute::page(
        "<methodResponse><fault><value><struct><member><name>faultCode</name><value><int>-32601"
        "</int></value></member><member><name>faultString</name><value><string>server error. "
        "requested method does not exist.</string></value></member></struct></value></fault>"
        "</methodResponse>",
        "text/xml");
}

// Pulls the method name out of a recorded request body so the fixture can choose its next answer.
// The + 12 skips the twelve characters of the opening tag, and the name runs up to the closing
// tag.
QByteArray rpcMethod(const QByteArray &body)
{
    const qsizetype from = body.indexOf("<methodName>") + 12;
    return body.mid(from, body.indexOf("</methodName>") - from);
}

} // namespace

// One WordPress site with a Chinese name and a password containing blanks, and one MetaWeblog site
// whose password holds '=' and ';', must both come back unchanged after save and load.
void TestPublishing::sitesFileRoundTrip()
{
    TempProgramDir dir;
    const QList<PublishSite> sites{
        makeSite(u"我的博客"_qs, SiteKind::WordPress, u"http://blog.example/"_qs, u"站长"_qs,
                 u"abcd EFGH 1234 ijkl"_qs),
        makeSite(u"other"_qs, SiteKind::MetaWeblog, u"https://x.example/xmlrpc.php"_qs, u"u"_qs,
                 u"p=w;d"_qs),
    };
    QString error;
    // save reports its reason through the error pointer, and it is printed if the save fails.
    QVERIFY2(PublishSites::save(dir.path(), sites, &error), qPrintable(error));
    const QString path = PublishSites::path(dir.path());
    // Owner-only: the file holds the secrets.
    QCOMPARE(QFile(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther
                                          | QFileDevice::WriteGroup | QFileDevice::WriteOther),
             QFileDevice::Permissions());
    const QByteArray bytes = dir.read(u"publish.ini"_qs);
    // The file starts with the first section header and its kind key, encoded with
    // Codec::encodeAnsi and ended by CR LF.
    QVERIFY(bytes.startsWith(Codec::encodeAnsi(u"[我的博客]\r\n类型 = wordpress\r\n"_qs)));
    // No blank lines, and every LF has a CR before it. Decoding as Latin-1 keeps one character per
    // byte, so the pattern sees the raw bytes rather than decoded text.
    QVERIFY(!bytes.contains("\n\n") && !QString::fromLatin1(bytes).contains(QRegularExpression(u"[^\r]\n"_qs)));
    QList<PublishSite> back;
    QVERIFY(PublishSites::load(dir.path(), back, &error));
    // The comparison uses PublishSite equality, so name, kind, address, user and secret must all
    // match.
    QCOMPARE(back, sites);
}

void TestPublishing::savingKeepsUnreadSections()
{
    // A section the program cannot use (unknown 类型) is not dropped when the list is saved.
    TempProgramDir dir;
    // The good section uses the key 用户名 for the user. The bad section has an unknown kind and a
    // password, which must survive a save unchanged.
    QVERIFY(dir.write(u"publish.ini"_qs, Codec::encodeAnsi(
        u"[好站]\r\n类型 = wordpress\r\n地址 = http://a.example/\r\n用户名 = u\r\n密码 = p\r\n"
        "\r\n[坏站]\r\n类型 = ftp\r\n地址 = ftp://b.example/\r\n密码 = 秘密\r\n"_qs)));
    QList<PublishSite> sites;
    QStringList skipped;
    // The fourth argument collects the names of the sections left out; the error pointer is passed
    // as null.
    QVERIFY(PublishSites::load(dir.path(), sites, nullptr, &skipped));
    QCOMPARE(skipped, QStringList{u"坏站"_qs});
    // Changing a loaded site forces a real rewrite of the file, not a byte copy of it.
    sites.first().user = u"新"_qs;
    QVERIFY(PublishSites::save(dir.path(), sites));
    const QString text = Codec::decodeAnsi(dir.read(u"publish.ini"_qs));
    // The skipped section is written back verbatim, keys and CR LF endings included.
    QVERIFY2(text.contains(u"[坏站]\r\n类型 = ftp\r\n地址 = ftp://b.example/\r\n密码 = 秘密\r\n"_qs), qPrintable(text));
    QList<PublishSite> back;
    QVERIFY(PublishSites::load(dir.path(), back));
    // The preserved section is still skipped on the next load, so the loaded list equals only the
    // usable sites.
    QCOMPARE(back, sites);
    // A site saved under that name takes the section's place.
    sites.append(makeSite(u"坏站"_qs, SiteKind::MetaWeblog, u"http://b.example/x"_qs, u"u"_qs, u"p"_qs));
    QVERIFY(PublishSites::save(dir.path(), sites));
    QVERIFY(!Codec::decodeAnsi(dir.read(u"publish.ini"_qs)).contains(u"ftp"_qs));
}

void TestPublishing::sitesFileParse()
{
    // Blanks around keys and values, comments, CR-less lines, an unknown kind kept out.
    const QString text = u"; comment\n[a]\n 类型=WordPress \n地址 =http://a/\n用户= u \n密码 = x y \n"
                         "[b]\r\n类型 = ftp\r\n地址 = http://b/\r\n[c]\r\n地址 = http://c/\r\n"_qs;
    QStringList skipped;
    const QList<PublishSite> sites = PublishSites::parse(text, &skipped);
    // Of the three sections, [b] is dropped for its ftp kind and [c] is kept with the default
    // kind. A case-mixed WordPress with blanks on either side parses, and "x y" keeps its inner
    // blank while losing the outer ones.
    QCOMPARE(sites.size(), 2);
    QCOMPARE(sites.at(0), makeSite(u"a"_qs, SiteKind::WordPress, u"http://a/"_qs, u"u"_qs, u"x y"_qs));
    QCOMPARE(sites.at(1).name, u"c"_qs); // no 类型: WordPress
    QCOMPARE(sites.at(1).kind, SiteKind::WordPress);
    QCOMPARE(skipped, QStringList{u"b"_qs});
    // A file saved by an editor as UTF-8 with a byte-order mark reads the same.
    TempProgramDir utf8;
    // The BOM bytes come before the same text encoded as UTF-8, and the loaded list must equal the
    // one parsed from the string.
    QVERIFY(utf8.write(u"publish.ini"_qs, "\xEF\xBB\xBF" + text.toUtf8()));
    QList<PublishSite> fromUtf8;
    QVERIFY(PublishSites::load(utf8.path(), fromUtf8));
    QCOMPARE(fromUtf8, sites);
    // No file: no sites, no error.
    TempProgramDir dir;
    // The list is filled beforehand to show that load clears it when the file is absent, rather
    // than leaving old entries in place.
    QList<PublishSite> none{sites.first()};
    QVERIFY(PublishSites::load(dir.path(), none));
    QVERIFY(none.isEmpty());
}

// Each row changes a single field of the "fine" row. "duplicate" collides with the existing site
// in others, "bracket" puts ']' inside a name that becomes a [section] header, and "line break"
// puts a newline into a value stored one key per line.
void TestPublishing::siteProblems_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("fine") << u"站"_qs << u"http://a.example"_qs << u"u"_qs << true;
    QTest::newRow("empty name") << u""_qs << u"http://a.example"_qs << u"u"_qs << false;
    QTest::newRow("bracket") << u"a]b"_qs << u"http://a.example"_qs << u"u"_qs << false;
    QTest::newRow("duplicate") << u"已有"_qs << u"http://a.example"_qs << u"u"_qs << false;
    QTest::newRow("ftp") << u"x"_qs << u"ftp://a.example"_qs << u"u"_qs << false;
    QTest::newRow("no address") << u"x"_qs << u""_qs << u"u"_qs << false;
    QTest::newRow("line break") << u"x"_qs << u"http://a.example"_qs << u"u\nv"_qs << false;
}

// problem returns an empty string for an acceptable site and a reason otherwise, so accepted rows
// must get an empty reason.
void TestPublishing::siteProblems()
{
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(QString, user);
    QFETCH(bool, accepted);
    const QList<PublishSite> others{
        makeSite(u"已有"_qs, SiteKind::WordPress, u"http://b"_qs, u"u"_qs, u"p"_qs)};
    const QString why = PublishSites::problem(
        makeSite(name, SiteKind::WordPress, address, user, u"p"_qs), others);
    QCOMPARE(why.isEmpty(), accepted);
}

// Worked case "inside the window": 4 a day over 8–16 gives 2-hour slots at 8, 10, 12 and 14; at
// 10:00 the 8 o'clock slot has passed, so 1 is skipped. "after the window" at 23:00 skips both
// slots of the day, and "many a day" gives half-hour slots across three days (48 + 48 + 4).
void TestPublishing::scheduleSpread_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("perDay");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QTime>("now"); // on the start day
    QTest::addColumn<int>("skipped"); // slots of the first day already past
    QTest::newRow("before the window") << 7 << 3 << 9 << 18 << QTime(6, 0) << 0;
    QTest::newRow("one a day") << 3 << 1 << 0 << 24 << QTime(0, 0) << 0;
    QTest::newRow("inside the window") << 5 << 4 << 8 << 16 << QTime(10, 0) << 1;
    QTest::newRow("after the window") << 4 << 2 << 8 << 12 << QTime(23, 0) << 2;
    QTest::newRow("many a day") << 100 << 48 << 0 << 24 << QTime(0, 0) << 0;
}

void TestPublishing::scheduleSpread()
{
    QFETCH(int, count);
    QFETCH(int, perDay);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QTime, now);
    QFETCH(int, skipped);
    // The start day and the time called now are both fixed, so the plan does not depend on the
    // clock.
    const QDate day(2030, 3, 10);
    Schedule s{perDay, from, to, day};
    SeededRandom random(42);
    // The fourth argument stands in for now; every planned time must come after it.
    const QList<QDateTime> t = PublishPlan::times(count, s, random, QDateTime(day, now));
    QCOMPARE(t.size(), count);
    // Slot length in seconds; for example 9–18 with 3 a day gives 9 × 3600 / 3 = 10800.
    const double slot = (to - from) * 3600.0 / perDay;
    QHash<QDate, int> perDate;
    for (int i = 0; i < t.size(); ++i) {
        QVERIFY(t.at(i) > QDateTime(day, now));
        if (i > 0)
            QVERIFY2(t.at(i) > t.at(i - 1), "times go forward");
        // Seconds since midnight, which are compared against the hour window.
        const int secs = t.at(i).time().msecsSinceStartOfDay() / 1000;
        QVERIFY(secs >= from * 3600 && secs < to * 3600);
        // Each time stays inside its own slot: even spread, a little randomness.
        const int k = (i + skipped) % perDay;
        // The upper bound is inclusive, so a time right at the end of its slot still passes.
        QVERIFY(secs >= from * 3600 + k * slot && secs <= from * 3600 + (k + 1) * slot);
        ++perDate[t.at(i).date()];
    }
    // However the slots wrap, no date may carry more than perDay posts.
    for (auto it = perDate.begin(); it != perDate.end(); ++it)
        QVERIFY(it.value() <= perDay);
    // Computed once: the same seed gives the same plan, another seed another.
    SeededRandom again(42), other(7);
    QCOMPARE(PublishPlan::times(count, s, again, QDateTime(day, now)), t);
    // A different seed must give at least one different time.
    QVERIFY(PublishPlan::times(count, s, other, QDateTime(day, now)) != t);
}

// parseRange reads article id ranges and parseHours reads hour windows. The rows show that a range
// takes equal ends and rejects a reversed pair or a 0 start, while an hour window takes 0 and 24
// and rejects equal ends or an end past 24.
void TestPublishing::rangesAndHours_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("range");
    QTest::addColumn<bool>("hours");
    QTest::newRow("3-9") << u"3-9"_qs << true << true;
    QTest::newRow("blanks") << u" 1 - 24 "_qs << true << true;
    QTest::newRow("reversed") << u"9-3"_qs << false << false;
    QTest::newRow("same") << u"5-5"_qs << true << false;
    QTest::newRow("zero") << u"0-4"_qs << false << true;
    QTest::newRow("past 24") << u"8-25"_qs << true << false;
    QTest::newRow("no dash") << u"12"_qs << false << false;
}

void TestPublishing::rangesAndHours()
{
    QFETCH(QString, text);
    QFETCH(bool, range);
    QFETCH(bool, hours);
    // The output arguments are not checked; only the return values are compared with the row.
    qint64 a = 0, b = 0;
    int h1 = 0, h2 = 0;
    QCOMPARE(PublishPlan::parseRange(text, a, b), range);
    QCOMPARE(PublishPlan::parseHours(text, h1, h2), hours);
}

void TestPublishing::selectionLeavesOutRecorded()
{
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    const TempProgramDir &dir = t.dir;
    ArticleStore store(dir.path());
    // The four articles get ids 1 to 4 in this order, which the expected id lists below rely on.
    for (const char *t : {"新闻一", "体育二", "新闻三", "新闻四"})
        QVERIFY(store.SaveArticle(QString::fromUtf8(t), u"x"_qs));
    PublishLedger ledger(dir.path());
    // Article 3 is completed on 站, 2 is only pending there, and 1 has a record for a different
    // site.
    QCOMPARE(ledger.markPending(3, u"站"_qs), PublishLedger::Claim::Claimed);
    QVERIFY(ledger.complete(3, u"站"_qs, u"9"_qs, u"http://s/9"_qs));
    QCOMPARE(ledger.markPending(2, u"站"_qs), PublishLedger::Claim::Claimed); // checked by the run
    QCOMPARE(ledger.markPending(1, u"别的站"_qs), PublishLedger::Claim::Claimed);
    QList<PlannedPost> posts;
    PublishPlan::Selection sel;
    QVERIFY(PublishPlan::select(store, ledger, u"站"_qs, sel, posts, nullptr));
    QList<qint64> ids;
    for (const PlannedPost &p : posts)
        ids << p.articleId;
    // The completed article is left out. The pending one stays so the run can check it with the
    // site, and a record kept for another site does not count for this one.
    QCOMPARE(ids, (QList<qint64>{1, 2, 4}));
    QCOMPARE(posts.first().title, u"新闻一"_qs);
    // The search keeps 新闻一, 新闻三 and 新闻四, and the range 2–4 then keeps 3 and 4. Article 3 is
    // completed, so only 4 remains, and the list from the first select is replaced, not added to.
    sel.search = u"新闻"_qs;
    sel.hasRange = true;
    sel.first = 2;
    sel.last = 4;
    QVERIFY(PublishPlan::select(store, ledger, u"站"_qs, sel, posts, nullptr));
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts.first().articleId, 4);
}

void TestPublishing::xmlRpcRoundTrip()
{
    // The params cover a string, an int, a bool and a struct with nested array and dateTime
    // members.
    const QByteArray call = XmlRpc::methodCall(
        u"metaWeblog.newPost"_qs,
        {u"1"_qs, 7, true,
         QVariantMap{{u"title"_qs, u"标题 <&>"_qs}, {u"categories"_qs, QVariantList{u"新闻"_qs}},
                     {u"dateCreated"_qs, QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5), Qt::UTC)}}});
    QVERIFY(call.contains("<methodName>metaWeblog.newPost</methodName>"));
    // A UTC dateTime is written compact, with no date dashes and a Z suffix.
    QVERIFY(call.contains("<dateTime.iso8601>20300102T03:04:05Z</dateTime.iso8601>"));
    // Markup characters in text must reach the wire escaped.
    QVERIFY(call.contains("标题 &lt;&amp;&gt;"));
    // CR survives the XML reader on the other side.
    const XmlRpc::Response echoed = XmlRpc::parse(
        "<methodResponse><params><param>"
        + XmlRpc::methodCall(u"x"_qs, {u"a\r\nb"_qs})
              .replace("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "")
              .replace("<methodCall><methodName>x</methodName><params><param>", "")
              .replace("</param></params></methodCall>", "")
        + "</param></params></methodResponse>");
    QCOMPARE(echoed.value.toString(), u"a\r\nb"_qs);
    // A response as servers write it: an untyped value is a string, nested arrays and structs.
    const QByteArray response = R"(<?xml version="1.0"?>
<methodResponse><params><param><value><array><data>
  <value><struct>
    <member><name>postid</name><value><string>12</string></value></member>
    <member><name>title</name><value>无类型 &amp; 文字</value></member>
    <member><name>n</name><value><i4>5</i4></value></member>
    <member><name>d</name><value><dateTime.iso8601>20300102T03:04:05</dateTime.iso8601></value></member>
  </struct></value>
  <value><boolean>1</boolean></value>
</data></array></value></param></params></methodResponse>)";
    // Besides the untyped value, the reply mixes the string, i4 and dateTime types inside an array
    // of a struct and a boolean.
    const XmlRpc::Response r = XmlRpc::parse(response);
    QVERIFY(r.wellFormed);
    QVERIFY(!r.fault);
    const QVariantList list = r.value.toList();
    QCOMPARE(list.size(), 2);
    const QVariantMap m = list.first().toMap();
    QCOMPARE(m.value(u"postid"_qs).toString(), u"12"_qs);
    // An untyped value reads as a string, and its &amp; is decoded.
    QCOMPARE(m.value(u"title"_qs).toString(), u"无类型 & 文字"_qs);
    QCOMPARE(m.value(u"n"_qs).toInt(), 5);
    // A dateTime without a zone suffix still parses to the right date.
    QCOMPARE(m.value(u"d"_qs).toDateTime().date(), QDate(2030, 1, 2));
    QCOMPARE(list.at(1).toBool(), true);
    // A fault response comes back as fault set, with faultCode and faultString taken from the
    // struct.
    const XmlRpc::Response fault = XmlRpc::parse(
        "<methodResponse><fault><value><struct><member><name>faultCode</name><value><int>403</int>"
        "</value></member><member><name>faultString</name><value><string>Incorrect</string></value>"
        "</member></struct></value></fault></methodResponse>");
    QVERIFY(fault.wellFormed && fault.fault);
    QCOMPARE(fault.faultCode, 403);
    QCOMPARE(fault.faultString, u"Incorrect"_qs);
    // An HTML page is not a well-formed XML-RPC response.
    QVERIFY(!XmlRpc::parse("<html><body>hello</body></html>").wellFormed);
}

void TestPublishing::ledgerClaimsOnce()
{
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    const TempProgramDir &dir = t.dir;
    PublishLedger ledger(dir.path());
    // Claims are made per pair of article and site: the same pair a second time gives Exists, and
    // the same article on another site is claimed anew.
    QCOMPARE(ledger.markPending(5, u"站"_qs), PublishLedger::Claim::Claimed);
    QCOMPARE(ledger.markPending(5, u"站"_qs), PublishLedger::Claim::Exists);
    QCOMPARE(ledger.markPending(5, u"另一站"_qs), PublishLedger::Claim::Claimed);
    // pending lists claimed articles that are not yet completed.
    QCOMPARE(ledger.pending(u"站"_qs), QList<qint64>{5});
    QVERIFY(ledger.complete(5, u"站"_qs, u"77"_qs, u"http://s/77"_qs));
    QVERIFY(ledger.pending(u"站"_qs).isEmpty());
    // A completed record is never released, and the pair stays claimed.
    QVERIFY(ledger.release(5, u"站"_qs));
    QCOMPARE(ledger.markPending(5, u"站"_qs), PublishLedger::Claim::Exists);
    const auto rec = ledger.record(5, u"站"_qs);
    QVERIFY(rec);
    QCOMPARE(rec->state, PostRecord::State::Complete);
    QCOMPARE(rec->postId, u"77"_qs);
    QCOMPARE(rec->url, u"http://s/77"_qs);
    // Released pending records can be claimed again; other sites are untouched.
    QVERIFY(ledger.release(5, u"另一站"_qs));
    // Releasing a pending record deletes it, so a fresh claim succeeds.
    QVERIFY(!ledger.record(5, u"另一站"_qs));
    QCOMPARE(ledger.markPending(5, u"另一站"_qs), PublishLedger::Claim::Claimed);
    // Written through to the file: a second ledger sees it.
    PublishLedger other(dir.path());
    QCOMPARE(other.recorded(u"站"_qs), QSet<qint64>{5});
}

// The scenario number chooses a case in the switch below. A timeout is expected as the Unreachable
// kind, but its message must still say 超时.
void TestPublishing::wordpressTestFailures_data()
{
    QTest::addColumn<int>("scenario");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("unreachable") << 0 << int(SiteError::Unreachable) << u"无法连接到网站"_qs;
    QTest::newRow("not wordpress") << 1 << int(SiteError::NotWordPress) << u"不是 WordPress"_qs;
    QTest::newRow("rest off") << 2 << int(SiteError::RestDisabled) << u"REST API 已关闭"_qs;
    QTest::newRow("401") << 3 << int(SiteError::BadCredentials) << u"用户名或密码错误"_qs;
    QTest::newRow("no right") << 4 << int(SiteError::NoPermission) << u"没有发布文章的权限"_qs;
    QTest::newRow("500") << 5 << int(SiteError::Refused) << u"HTTP 500"_qs;
    QTest::newRow("timeout") << 6 << int(SiteError::Unreachable) << u"超时"_qs;
}

void TestPublishing::wordpressTestFailures()
{
    QFETCH(int, scenario);
    QFETCH(int, kind);
    QFETCH(QString, text);
    FixtureServer server;
    QVERIFY(server.start());
    QString address = server.url(u"/"_qs);
    // 0 uses port 1 on localhost. 1 serves a plain page with a 404 at /wp-json/. 2 has a
    // wp-content link but REST answers 403 rest_disabled. 3 gives a 401 from users/me. 4 reports
    // capabilities without publish_posts. 5 gives a 500. 6 never answers users/me.
    switch (scenario) {
    case 0:
        address = u"http://127.0.0.1:1/"_qs;
        break;
    case 1:
        server.page(u"/"_qs, "<html><body>一个普通网站</body></html>");
        server.route(u"/wp-json/"_qs, json(404, "<html>404</html>"));
        break;
    case 2:
        server.page(u"/"_qs, "<html><link rel='stylesheet' href='/wp-content/themes/x.css'></html>");
        server.route(u"/wp-json/"_qs,
                     json(403, R"({"code":"rest_disabled","message":"The REST API is disabled"})"));
        break;
    case 3:
        server.route(u"/wp-json/"_qs, json(200, wpIndex()));
        server.route(u"/wp-json/wp/v2/users/me"_qs,
                     json(401, R"({"code":"incorrect_password","message":"密码不正确。"})"));
        break;
    case 4:
        server.route(u"/wp-json/"_qs, json(200, wpIndex()));
        server.route(u"/wp-json/wp/v2/users/me"_qs,
                     json(200, R"({"id":2,"capabilities":{"read":true,"edit_posts":true}})"));
        break;
    case 5:
        server.route(u"/wp-json/"_qs, json(200, wpIndex()));
        server.route(u"/wp-json/wp/v2/users/me"_qs, json(500, R"({"code":"x","message":"数据库出错"})"));
        break;
    case 6: {
        server.route(u"/wp-json/"_qs, json(200, wpIndex()));
        FixtureRoute silent;
        silent.neverAnswer = true;
        server.route(u"/wp-json/wp/v2/users/me"_qs, silent);
        break;
    }
    }
    HttpClient http;
    // A 1.5-second default timeout keeps the silent scenario short.
    http.setDefaultTimeout(1500);
    WordPressClient client(http, makeSite(u"s"_qs, SiteKind::WordPress, address, u"u"_qs, u"p"_qs));
    // awaitResult drives the event loop until the callback passes a result, and QVERIFY(e)
    // requires that a result came.
    const auto e = awaitResult<SiteError>([&](auto done) { client.test(done); });
    QVERIFY(e);
    QCOMPARE(int(e->kind), kind);
    QVERIFY2(e->message.contains(text), qPrintable(e->message));
    // For the 500 case the JSON message from the site must be carried into the reason.
    if (scenario == 5)
        QVERIFY(e->message.contains(u"数据库出错"_qs)); // the site's own message
}

void TestPublishing::discoveryFallsBackToRestRoute()
{
    // Pretty links off: /wp-json/ is a 404 page; the API answers under ?rest_route=.
    FixtureServer server;
    QVERIFY(server.start());
    // A 404 at /wp-json/ makes the client try the ?rest_route= form. Route keys here include the
    // query string.
    server.route(u"/wp-json/"_qs, json(404, "<html>Not Found</html>"));
    server.route(u"/?rest_route=/"_qs, json(200, wpIndex()));
    server.route(u"/?rest_route=/wp/v2/users/me&context=edit"_qs,
                 json(200, R"({"id":1,"capabilities":{"publish_posts":true}})"));
    HttpClient http;
    WordPressClient client(http, makeSite(u"s"_qs, SiteKind::WordPress, server.url(u"/"_qs),
                                          u"管理员"_qs, u"ab cd"_qs));
    const auto e = awaitResult<SiteError>([&](auto done) { client.test(done); });
    QVERIFY(e);
    QVERIFY2(e->ok(), qPrintable(e->message));
    // Once the fallback succeeds, the client keeps using the query form.
    QVERIFY(client.usesQueryRoute());
    const RecordedRequest last = server.requests().last();
    // The final request is the users/me check with context=edit, sent through rest_route.
    QCOMPARE(last.target, QByteArray("/?rest_route=/wp/v2/users/me&context=edit"));
    // Basic authentication base64-encodes the UTF-8 bytes of user:password, so the Chinese user
    // name and the blank in the password go through unchanged.
    QCOMPARE(last.header("Authorization"),
             "Basic " + QStringLiteral("管理员:ab cd").toUtf8().toBase64());
    // A '+' in a value reaches PHP as '+', not as a blank.
    QCOMPARE(client.endpoint(u"wp/v2/posts"_qs, {{u"search"_qs, u"C++ 入门"_qs}}).toEncoded(),
             server.url(u"/"_qs).toUtf8() + "?rest_route=/wp/v2/posts&search=C%2B%2B%20%E5%85%A5%E9%97%A8");
}

// The pending column gives the expected ledger state for the refused article: kept pending after a
// 5xx, gone after a 4xx. The reason column is the exact text of postFailed.
void TestPublishing::runGoesOnAfterFailedPost_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("pending");
    // A 5xx may come after the site saved the post: the record stays pending until the site is
    // asked (here the check fails too, so it stays for the next run).
    QTest::newRow("500") << 500 << QByteArray(R"({"code":"db","message":"无法写入数据库"})")
                         << u"网站返回错误 HTTP 500（网站返回：无法写入数据库）（是否已发布未知，下次发布前将与网站核对）"_qs
                         << true;
    QTest::newRow("502") << 502 << QByteArray("<html>Bad Gateway</html>")
                         << u"网站返回错误 HTTP 502（是否已发布未知，下次发布前将与网站核对）"_qs << true;
    // Refusals WordPress gives before creating anything release the record.
    QTest::newRow("400") << 400 << QByteArray(R"({"code":"rest_invalid_param","message":"参数无效"})")
                         << u"网站返回错误 HTTP 400（网站返回：参数无效）"_qs << false;
    // A firewall in front of WordPress refusing one body: not the user's rights.
    QTest::newRow("403 firewall") << 403 << QByteArray("<html><body>Forbidden</body></html>")
                                  << u"网站拒绝了请求（HTTP 403，可能被网站的安全防护拦截）"_qs << false;
}

void TestPublishing::runGoesOnAfterFailedPost()
{
    // The site refuses one post; the run reports it and posts the rest; the refused article
    // keeps no record, so a later run can post it.
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, reason);
    QFETCH(bool, pending);
    TempProgramDir dir;
    ArticleStore store(dir.path());
    QVERIFY(store.SaveArticle(u"第一篇"_qs, u"<p>一</p>"_qs));
    QVERIFY(store.SaveArticle(u"第二篇"_qs, u"<p>二</p>"_qs));
    FixtureServer server;
    QVERIFY(server.start());
    server.route(u"/wp-json/"_qs, json(200, wpIndex()));
    int posts = 0;
    // Counts only the POSTs to the posts route. On the second one the route is switched to a 201
    // reply before the fixture answers, so the first post gets the row's status and the second
    // succeeds.
    connect(&server, &FixtureServer::requestReceived, this, [&](const RecordedRequest &r) {
        if (r.target != "/wp-json/wp/v2/posts")
            return;
        // The first post fails, the second one goes through (the route is set before the answer).
        if (++posts == 2)
            server.route(u"/wp-json/wp/v2/posts"_qs,
                     json(201, R"({"id":8,"link":"http://s/?p=8"})"));
    });
    // This route answers the first post; it is set after the handler is connected.
    server.route(u"/wp-json/wp/v2/posts"_qs, json(status, body));
    HttpClient http;
    const PublishSite site = makeSite(u"站"_qs, SiteKind::WordPress, server.url(u"/"_qs), u"u"_qs, u"p"_qs);
    PublishRun run(http, dir.path(), site);
    QSignalSpy failed(&run, &PublishRun::postFailed);
    QSignalSpy posted(&run, &PublishRun::posted);
    QSignalSpy finished(&run, &PublishRun::finished);
    // Each planned post gives an article id and a title; the third field is left empty.
    run.start({{1, u"第一篇"_qs, {}}, {2, u"第二篇"_qs, {}}}, PublishOptions());
    QVERIFY(finished.wait(20000));
    QCOMPARE(posts, 2);
    QCOMPARE(failed.size(), 1);
    // postFailed carries the article id first and the reason second.
    QCOMPARE(failed.first().at(0).toLongLong(), 1);
    QCOMPARE(failed.first().at(1).toString(), reason);
    QCOMPARE(posted.size(), 1);
    // posted carries the link from the site's reply as its second argument.
    QCOMPARE(posted.first().at(1).toString(), u"http://s/?p=8"_qs);
    QCOMPARE(run.summary().posted, 1);
    QCOMPARE(run.summary().failed, 1);
    PublishLedger ledger(dir.path());
    // For a 5xx the record is left pending for a later check; for a 4xx no record is left.
    if (pending)
        QCOMPARE(ledger.record(1, u"站"_qs)->state, PostRecord::State::Pending);
    else
        QVERIFY(!ledger.record(1, u"站"_qs));
    QCOMPARE(ledger.record(2, u"站"_qs)->state, PostRecord::State::Complete);
}

void TestPublishing::runEndsOnRefusedCredentials()
{
    TempProgramDir dir;
    ArticleStore store(dir.path());
    for (int i = 0; i < 3; ++i)
        QVERIFY(store.SaveArticle(u"文"_qs + QString::number(i), u"x"_qs));
    FixtureServer server;
    QVERIFY(server.start());
    server.route(u"/wp-json/"_qs, json(200, wpIndex()));
    // Every post to this site is answered with 401.
    server.route(u"/wp-json/wp/v2/posts"_qs,
                 json(401, R"({"code":"incorrect_password","message":"bad"})"));
    HttpClient http;
    PublishRun run(http, dir.path(),
                   makeSite(u"站"_qs, SiteKind::WordPress, server.url(u"/"_qs), u"u"_qs, u"p"_qs));
    QSignalSpy finished(&run, &PublishRun::finished);
    run.start({{1, {}, {}}, {2, {}, {}}, {3, {}, {}}}, PublishOptions());
    QVERIFY(finished.wait(20000));
    // After the first 401 the run stops, so only one post reaches the site out of three.
    QCOMPARE(server.requestCount(u"/wp-json/wp/v2/posts"_qs), 1);
    QCOMPARE(run.summary().failed, 1);
    // The summary's fatal text names bad credentials, and no article keeps a record, so all three
    // can be posted later.
    QVERIFY(run.summary().fatal.contains(u"用户名或密码错误"_qs));
    PublishLedger ledger(dir.path());
    QVERIFY(ledger.recorded(u"站"_qs).isEmpty());
}

void TestPublishing::timeoutLeavesRecordPending()
{
    // No answer to a post: it may have been made, so the record stays pending and the next run
    // asks the site first. Here the site has it: the record is completed, nothing is posted again.
    TempProgramDir dir;
    ArticleStore store(dir.path());
    QVERIFY(store.SaveArticle(u"超时的文章"_qs, u"x"_qs));
    FixtureServer server;
    QVERIFY(server.start());
    server.route(u"/wp-json/"_qs, json(200, wpIndex()));
    FixtureRoute silent;
    silent.neverAnswer = true;
    server.route(u"/wp-json/wp/v2/posts"_qs, silent);
    HttpClient http;
    // Both the client default and the run's own request timeout are one second, so the silent post
    // fails quickly.
    http.setDefaultTimeout(1000);
    const PublishSite site = makeSite(u"站"_qs, SiteKind::WordPress, server.url(u"/"_qs), u"u"_qs, u"p"_qs);
    {
        PublishRun run(http, dir.path(), site);
        run.setRequestTimeoutMs(1000);
        QSignalSpy finished(&run, &PublishRun::finished);
        QSignalSpy failed(&run, &PublishRun::postFailed);
        run.start({{1, {}, {}}}, PublishOptions());
        QVERIFY(finished.wait(20000));
        QCOMPARE(failed.size(), 1);
        // The reason for the unanswered post mentions a timeout.
        QVERIFY(failed.first().at(1).toString().contains(u"超时"_qs));
    }
    // A timed-out post may have been made, so article 1 stays pending.
    QCOMPARE(PublishLedger(dir.path()).pending(u"站"_qs), QList<qint64>{1});
    // The posts route now answers a list holding a post whose raw title equals the article's
    // title; the second run is expected to match against it.
    server.route(u"/wp-json/wp/v2/posts"_qs,
                 json(200, u"[{\"id\":31,\"link\":\"http://s/31\",\"title\":{\"raw\":\"超时的文章\"}}]"_qs.toUtf8()));
    // Only the second run's requests are kept, so the POST check below covers that run alone.
    server.clearRequests();
    PublishRun again(http, dir.path(), site);
    again.setRequestTimeoutMs(1000);
    QSignalSpy finished(&again, &PublishRun::finished);
    QSignalSpy posted(&again, &PublishRun::posted);
    again.start({{1, {}, {}}}, PublishOptions());
    QVERIFY(finished.wait(20000));
    // No request of the second run may be a POST: the pending record is settled by the site's
    // list.
    for (const RecordedRequest &r : server.requests())
        QVERIFY2(r.method != "POST", r.target.constData());
    QCOMPARE(posted.size(), 1);
    const auto rec = PublishLedger(dir.path()).record(1, u"站"_qs);
    QCOMPARE(rec->state, PostRecord::State::Complete);
    // The record takes the id 31 from the matching post on the site.
    QCOMPARE(rec->postId, u"31"_qs);
}

// A 200 carrying an XML-RPC fault with code 403 means bad credentials. A 200 carrying an HTML page
// means no XML-RPC endpoint is there, and a 405 is a refusal.
void TestPublishing::metaweblogFaults_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("kind");
    QTest::newRow("bad login") << 200
        << QByteArray("<methodResponse><fault><value><struct><member><name>faultCode</name><value>"
                      "<int>403</int></value></member><member><name>faultString</name><value>"
                      "<string>Incorrect username or password.</string></value></member></struct>"
                      "</value></fault></methodResponse>")
        << int(SiteError::BadCredentials);
    QTest::newRow("html page") << 200 << QByteArray("<html><body>欢迎</body></html>")
                               << int(SiteError::NotWordPress);
    QTest::newRow("405") << 405 << QByteArray("XML-RPC server accepts POST requests only.")
                         << int(SiteError::Refused);
}

void TestPublishing::metaweblogFaults()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, kind);
    FixtureServer server;
    QVERIFY(server.start());
    FixtureRoute r = FixtureRoute::page(body, "text/xml");
    r.status = status;
    server.route(u"/xmlrpc.php"_qs, r);
    HttpClient http;
    MetaWeblogClient client(http, makeSite(u"s"_qs, SiteKind::MetaWeblog,
                                           server.url(u"/xmlrpc.php"_qs), u"u"_qs, u"p"_qs));
    const auto e = awaitResult<SiteError>([&](auto done) { client.test(done); });
    QVERIFY(e);
    QCOMPARE(int(e->kind), kind);
    QVERIFY(!e->message.isEmpty());
    // The connection test starts with blogger.getUsersBlogs.
    QVERIFY(server.requests().first().body.contains("<methodName>blogger.getUsersBlogs</methodName>"));
}

// Each row is a mistake in the arguments, and the text the error output must contain to point at
// it. For example, the hour window 22–8 is reversed and month 13 is not a date.
void TestPublishing::cliArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no choice") << QStringList{u"站"_qs} << u"请选择文章"_qs;
    QTest::newRow("bad range") << QStringList{u"站"_qs, u"--ids"_qs, u"5-2"_qs} << u"--ids"_qs;
    QTest::newRow("bad status") << QStringList{u"站"_qs, u"--all-unpublished"_qs, u"--status"_qs,
                                               u"private"_qs} << u"--status"_qs;
    QTest::newRow("bad hours") << QStringList{u"站"_qs, u"--all-unpublished"_qs, u"--hours"_qs,
                                              u"22-8"_qs} << u"--hours"_qs;
    QTest::newRow("bad date") << QStringList{u"站"_qs, u"--all-unpublished"_qs, u"--start"_qs,
                                             u"2030-13-01"_qs} << u"--start"_qs;
    QTest::newRow("unknown site") << QStringList{u"没有"_qs, u"--all-unpublished"_qs}
                                  << u"publish.ini 中没有网站“没有”"_qs;
}

void TestPublishing::cliArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, reason);
    TempProgramDir dir;
    // The only site points at port 1, so no row can reach a site even if its arguments were
    // accepted.
    QVERIFY(PublishSites::save(dir.path(), {makeSite(u"站"_qs, SiteKind::WordPress,
                                                     u"http://127.0.0.1:1/"_qs, u"u"_qs, u"p"_qs)}));
    const CliRun r = runCli(QStringList{u"--home"_qs, dir.path(), u"publish"_qs} + args);
    // Every argument error exits with 2 and prints nothing on standard output.
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(reason), qPrintable(r.err));
    QCOMPARE(r.out, QString());
}

void TestPublishing::cliReportsFailedPosts()
{
    // One line per post on standard output, the reason of each failed one on standard error,
    // exit 1.
    TempProgramDir dir;
    ArticleStore store(dir.path());
    QVERIFY(store.SaveArticle(u"好文章"_qs, u"x"_qs));
    QVERIFY(store.SaveArticle(u"坏文章"_qs, u"y"_qs));
    FixtureServer server;
    QVERIFY(server.start());
    server.route(u"/wp-json/"_qs, json(200, wpIndex()));
    int posts = 0;
    // The second POST switches the route to a 500 before its answer, so article 1 succeeds and
    // article 2 fails.
    connect(&server, &FixtureServer::requestReceived, this, [&](const RecordedRequest &r) {
        if (r.target == "/wp-json/wp/v2/posts" && ++posts == 2)
            server.route(u"/wp-json/wp/v2/posts"_qs,
                         json(500, R"({"code":"x","message":"服务器内部错误"})"));
    });
    // In the JSON reply, \t is a real tab inside the link.
    server.route(u"/wp-json/wp/v2/posts"_qs, json(201, R"({"id":3,"link":"http://s/a\tb"})"));
    QVERIFY(PublishSites::save(dir.path(), {makeSite(u"站"_qs, SiteKind::WordPress,
                                                     server.url(u"/"_qs), u"u"_qs, u"p"_qs)}));
    const CliRun r = runCli({u"--home"_qs, dir.path(), u"publish"_qs, u"站"_qs, u"--ids"_qs, u"1-2"_qs});
    // Exit 1 when any post failed.
    QCOMPARE(r.exitCode, 1);
    // The address is printed inside a line: its control characters escaped.
    QCOMPARE(r.out, u"1\thttp://s/a\\tb\n"_qs);
    // Standard error gives the failed article as id: reason, followed by the summary of 1 posted
    // out of 2 with 1 failed.
    QVERIFY2(r.err.contains(u"2: 网站返回错误 HTTP 500（网站返回：服务器内部错误）"_qs), qPrintable(r.err));
    QVERIFY(r.err.contains(u"已发布 1 / 共 2，失败 1"_qs));
}

void TestPublishing::cliDryRunShowsPlan()
{
    TempProgramDir dir;
    ArticleStore store(dir.path());
    for (int i = 1; i <= 5; ++i)
        QVERIFY(store.SaveArticle(u"计划"_qs + QString::number(i), u"x"_qs));
    FixtureServer server;
    QVERIFY(server.start());
    QVERIFY(PublishSites::save(dir.path(), {makeSite(u"站"_qs, SiteKind::WordPress,
                                                     server.url(u"/"_qs), u"u"_qs, u"p"_qs)}));
    // Starting tomorrow means no slot of the first day is already past, whatever time the test
    // runs.
    const QDate start = QDate::currentDate().addDays(1);
    // Ids 2–5 select four articles, scheduled 3 a day between 9 and 12. The expected dates are
    // therefore start for posts 0–2 and start + 1 for post 3, which is start.addDays(i / 3).
    const CliRun r = runCli({u"--home"_qs, dir.path(), u"publish"_qs, u"站"_qs, u"--ids"_qs, u"2-5"_qs,
                             u"--status"_qs, u"future"_qs, u"--per-day"_qs, u"3"_qs, u"--hours"_qs,
                             u"9-12"_qs, u"--start"_qs, start.toString(Qt::ISODate), u"--dry-run"_qs});
    QCOMPARE(r.exitCode, 0);
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    for (int i = 0; i < 4; ++i) {
        // Each dry-run line holds the id, the planned time and the title, separated by tabs.
        const QStringList f = lines.at(i).split(u'\t');
        QCOMPARE(f.size(), 3);
        QCOMPARE(f.at(0), QString::number(i + 2));
        const QDateTime t = QDateTime::fromString(f.at(1), u"yyyy-MM-dd HH:mm:ss"_qs);
        QCOMPARE(t.date(), start.addDays(i / 3));
        QVERIFY(t.time() >= QTime(9, 0) && t.time() < QTime(12, 0));
        QCOMPARE(f.at(2), u"计划"_qs + QString::number(i + 2));
    }
    // Nothing reached the site.
    QVERIFY(server.requests().isEmpty());
}

void TestPublishing::xmlRpcTooDeep()
{
    // Arrays nested far past any real answer are refused unread, without exhausting the stack.
    const auto nested = [](int depth) -> QByteArray {
        QByteArray body = "<?xml version=\"1.0\"?><methodResponse><params><param><value>";
        for (int i = 0; i < depth; ++i)
            body += "<array><data><value>";
        body += "<string>x</string>";
        for (int i = 0; i < depth; ++i)
            body += "</value></data></array>";
        return body + "</value></param></params></methodResponse>";
    };
    // 100000 levels is refused: tooDeep is set and the response is not well-formed.
    const XmlRpc::Response deep = XmlRpc::parse(nested(100000));
    QVERIFY(deep.tooDeep);
    QVERIFY(!deep.wellFormed);
    // 50 levels parses, and the outer array holds exactly one element.
    const XmlRpc::Response fine = XmlRpc::parse(nested(50));
    QVERIFY(fine.wellFormed);
    QVERIFY(!fine.tooDeep);
    QCOMPARE(fine.value.toList().size(), 1);

    // Through the client: a Chinese reason, no crash.
    FixtureServer server;
    QVERIFY(server.start());
    server.route(u"/xmlrpc.php"_qs, FixtureRoute::page(nested(100000), "text/xml"));
    HttpClient http;
    MetaWeblogClient client(http, makeSite(u"站"_qs, SiteKind::MetaWeblog,
                                           server.url(u"/xmlrpc.php"_qs), u"u"_qs, u"p"_qs));
    const auto e = awaitResult<SiteError>([&](auto done) { client.test(done); });
    QVERIFY(e);
    // Through the client, the reason names the limit of 100 nesting levels.
    QVERIFY2(e->message.contains(u"嵌套超过 100 层"_qs), qPrintable(e->message));
}

// The same site text in three forms: UTF-8, UTF-8 with a byte-order mark, and encodeAnsi bytes
// with CR LF endings.
void TestPublishing::sitesFileEncodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QString text = u"[我的博客]\n类型 = wordpress\n地址 = https://blog.example/\n用户 = 站长\n"
                         "密码 = abcd EFGH 1234\n"_qs;
    QTest::newRow("UTF-8") << text.toUtf8();
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    QTest::newRow("GB18030 CR LF") << Codec::encodeAnsi(QString(text).replace(u"\n"_qs, u"\r\n"_qs));
}

void TestPublishing::sitesFileEncodings()
{
    QFETCH(QByteArray, bytes);
    TempProgramDir dir;
    // The bytes are written straight to the file, bypassing save, so load sees each encoding as
    // given.
    QFile f(PublishSites::path(dir.path()));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    QList<PublishSite> sites;
    QVERIFY(PublishSites::load(dir.path(), sites));
    QCOMPARE(sites.size(), 1);
    QCOMPARE(sites.first().name, u"我的博客"_qs);
    QCOMPARE(sites.first().address, u"https://blog.example/"_qs);
    QCOMPARE(sites.first().user, u"站长"_qs);
    QCOMPARE(sites.first().secret, u"abcd EFGH 1234"_qs);
    // loadProblem finds nothing wrong with a site read this way.
    QVERIFY(PublishSites::loadProblem(sites.first()).isEmpty());
    // Written back as GB18030, and 原样发布 only where it is set.
    sites.first().raw = true;
    QVERIFY(PublishSites::save(dir.path(), sites));
    QFile back(PublishSites::path(dir.path()));
    QVERIFY(back.open(QIODevice::ReadOnly));
    const QByteArray written = back.readAll();
    // Whatever encoding was read, the file is written as the encodeAnsi form of format's text.
    QCOMPARE(Codec::decodeAnsi(written), PublishSites::format(sites));
    QVERIFY(PublishSites::format(sites).contains(u"原样发布 = 1\r\n"_qs));
    QList<PublishSite> again;
    QVERIFY(PublishSites::load(dir.path(), again));
    // The raw flag survives the round trip.
    QCOMPARE(again, sites);
}

void TestPublishing::unusableSites()
{
    TempProgramDir dir;
    // An unknown kind, and a GB18030 file whose password holds a byte that decodes to nothing.
    QFile w(PublishSites::path(dir.path()));
    QVERIFY(w.open(QIODevice::WriteOnly));
    // The first section has an unknown kind. The second has a valid kind, but a 0xFF byte in its
    // password that does not decode.
    w.write(Codec::encodeAnsi(u"[旧站]\r\n类型 = blogger\r\n地址 = http://a.example/\r\n用户 = u\r\n"
                              "[坏密码]\r\n类型 = wordpress\r\n地址 = http://b.example/\r\n用户 = u\r\n密码 = "_qs)
            + QByteArray("ab\xFF") + QByteArray("\r\n"));
    w.close();
    // publish-test on the first section exits 2 and names the two allowed kinds.
    const CliRun kind = runCli({u"--home"_qs, dir.path(), u"publish-test"_qs, u"旧站"_qs});
    QCOMPARE(kind.exitCode, 2);
    QVERIFY2(kind.err.contains(u"类型只能是 wordpress 或 metaweblog"_qs), qPrintable(kind.err));
    // publish-test on the second exits 2 and reports an unreadable character.
    const CliRun secret = runCli({u"--home"_qs, dir.path(), u"publish-test"_qs, u"坏密码"_qs});
    QCOMPARE(secret.exitCode, 2);
    QVERIFY2(secret.err.contains(u"无法识别的字符"_qs), qPrintable(secret.err));
}

// The rows show how sameTitle treats titles. Both sides are trimmed, blank runs are collapsed (the
// full-width U+3000 blank included), and named and numeric entities are decoded once. That is why
// a title double-escaped on our side does not match, and a leading '-' is compared as it stands.
void TestPublishing::titlesCompared_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("ours");
    QTest::addColumn<bool>("same");
    QTest::newRow("trimmed") << u"标题"_qs << u"  标题 "_qs << true;
    QTest::newRow("entities") << u"A&amp;B"_qs << u"A&B"_qs << true;
    QTest::newRow("angle entities") << u"&lt;首发&gt;新闻"_qs << u"&amp;lt;首发&amp;gt;新闻"_qs << false;
    QTest::newRow("angle decoded") << u"&lt;首发&gt;新闻"_qs << u"&lt;首发&gt;新闻"_qs << true;
    QTest::newRow("full-width blanks") << u"全角 空格"_qs << u"\u3000全角\u3000\u3000空格\u3000"_qs << true;
    QTest::newRow("blank runs") << u"a b"_qs << u"a \t  b"_qs << true;
    QTest::newRow("numeric entity") << u"&#8220;引号&#8221;"_qs << u"“引号”"_qs << true;
    QTest::newRow("different") << u"标题一"_qs << u"标题二"_qs << false;
    QTest::newRow("leading minus") << u"-排除"_qs << u"-排除"_qs << true;
    // What is posted for a title is recognised as that title.
    QTest::newRow("posted form") << PostText::title(u" <b>A</b>&amp;B "_qs, false) << u"A&B"_qs
                                 << true;
}

void TestPublishing::titlesCompared()
{
    QFETCH(QString, site);
    QFETCH(QString, ours);
    QFETCH(bool, same);
    // Only the boolean result is compared with the row.
    QCOMPARE(PostText::sameTitle(site, ours), same);
}

void TestPublishing::tooDeepBodyIsNotPosted()
{
    // A body the sanitizer refuses is reported, never posted empty; the next article goes.
    TempProgramDir dir;
    ArticleStore store(dir.path());
    // 5000 nested divs make a body that the sanitizer refuses.
    QVERIFY(store.SaveArticle(u"太深"_qs, QString(u"<div>"_qs).repeated(5000) + u"x"_qs));
    QVERIFY(store.SaveArticle(u"正常"_qs, u"<p>y</p>"_qs));
    FixtureServer server;
    QVERIFY(server.start());
    server.route(u"/wp-json/"_qs, json(200, wpIndex()));
    server.route(u"/wp-json/wp/v2/posts"_qs, json(201, R"({"id":5,"link":"http://s/?p=5"})"));
    HttpClient http;
    PublishRun run(http, dir.path(),
                   makeSite(u"站"_qs, SiteKind::WordPress, server.url(u"/"_qs), u"u"_qs, u"p"_qs));
    QSignalSpy failed(&run, &PublishRun::postFailed);
    QSignalSpy finished(&run, &PublishRun::finished);
    run.start({{1, {}, {}}, {2, {}, {}}}, PublishOptions());
    QVERIFY(finished.wait(20000));
    // Only the second article is posted; the refused body is not sent empty.
    QCOMPARE(server.requestCount(u"/wp-json/wp/v2/posts"_qs), 1);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(0).toLongLong(), 1);
    // The reason for article 1 says the nesting is too deep, and no record is kept for it.
    QVERIFY(failed.first().at(1).toString().contains(u"嵌套超过"_qs));
    QVERIFY(!PublishLedger(dir.path()).record(1, u"站"_qs));
    QCOMPARE(run.summary().posted, 1);
}

void TestPublishing::scheduleCountsTaken()
{
    // 20 a day; an interrupted run already scheduled 15 for the first day: this plan fills the
    // 5 free slots of that day and goes on the next, never 20 + N on one day.
    Schedule s{20, 8, 18, QDate(2031, 3, 1)};
    const QDateTime now(QDate(2031, 2, 1), QTime(12, 0));
    SeededRandom random(3);
    const QList<QDateTime> earlier = PublishPlan::times(15, s, random, now);
    QCOMPARE(earlier.size(), 15);
    // The earlier 15 times are passed as already taken, and the same generator goes on. 5 more
    // fill day one to 20, and the other 20 go on day two: 15 + 25 = 40 = 20 + 20.
    const QList<QDateTime> plan = PublishPlan::times(25, s, random, now, earlier);
    QCOMPARE(plan.size(), 25);
    QHash<QDate, int> perDay;
    for (const QDateTime &t : earlier + plan)
        ++perDay[t.date()];
    QCOMPARE(perDay.value(QDate(2031, 3, 1)), 20);
    QCOMPARE(perDay.value(QDate(2031, 3, 2)), 20);
    // The day's times do not interleave into one slot: all distinct slots.
    QList<QDateTime> day1;
    for (const QDateTime &t : earlier + plan)
        if (t.date() == QDate(2031, 3, 1))
            day1.append(t);
    std::sort(day1.begin(), day1.end());
    // 10 hours × 3600 / 20 = 1800 seconds per slot. Neighbours on day one must be at least half a
    // slot, 900 seconds, apart.
    const qint64 slotSecs = 10 * 3600 / 20;
    for (qsizetype i = 1; i < day1.size(); ++i)
        QVERIFY(day1.at(i - 1).secsTo(day1.at(i)) >= slotSecs / 2);
    // takenNote reports how many scheduled times were already taken.
    QCOMPARE(PublishPlan::takenNote(earlier), u"已有 15 篇定时文章"_qs);

    // Through the ledger: a scheduled post recorded by an earlier run counts.
    TempProgramDir dir;
    PublishLedger ledger(dir.path());
    const QDateTime later = QDateTime::currentDateTimeUtc().addDays(2);
    // Only a claim made with a scheduled time counts as taken on the site. Article 2, claimed
    // without one, is left out.
    QCOMPARE(ledger.markPending(1, u"站"_qs, later), PublishLedger::Claim::Claimed);
    QCOMPARE(ledger.markPending(2, u"站"_qs), PublishLedger::Claim::Claimed);
    QList<QDateTime> taken;
    QVERIFY(PublishPlan::scheduledOnSite(ledger, u"站"_qs, taken, nullptr));
    QCOMPARE(taken.size(), 1);
    // Compared in whole seconds since the epoch, so any sub-second part is ignored.
    QCOMPARE(taken.first().toSecsSinceEpoch(), later.toSecsSinceEpoch());
}

void TestPublishing::leaseOneRunPerSite()
{
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    const QString home = t.dir.path();
    // Two ledgers on the same home stand for two runs competing for one site.
    PublishLedger a(home), b(home);
    // A SiteLease gives an owner key, a host and a process id. The third argument of takeLease is
    // the lease length in milliseconds.
    const SiteLease first{u"host:1:a"_qs, u"其他主机"_qs, 4242, 0};
    QCOMPARE(a.takeLease(u"站"_qs, first, 60000), PublishLedger::LeaseResult::Taken);
    SiteLease holder;
    const SiteLease second{u"host:2:b"_qs, u"本机"_qs, 7, 0};
    // A second owner finds the site busy, and holder is filled with the current holder's host and
    // process id.
    QCOMPARE(b.takeLease(u"站"_qs, second, 60000, &holder), PublishLedger::LeaseResult::Busy);
    QCOMPARE(holder.host, u"其他主机"_qs);
    QCOMPARE(holder.pid, qint64(4242));
    // Another site is free.
    QCOMPARE(b.takeLease(u"别的站"_qs, second, 60000), PublishLedger::LeaseResult::Taken);
    // Only the holding owner can renew.
    QVERIFY(a.renewLease(u"站"_qs, first.owner, 60000));
    QVERIFY(!b.renewLease(u"站"_qs, second.owner, 60000));

    // A run for the held site refuses to start and says who holds it.
    ArticleStore store(home);
    QVERIFY(store.SaveArticle(u"文"_qs, u"x"_qs));
    FixtureServer server;
    QVERIFY(server.start());
    HttpClient http;
    {
        PublishRun run(http, home, makeSite(u"站"_qs, SiteKind::WordPress, server.url(u"/"_qs),
                                            u"u"_qs, u"p"_qs));
        QSignalSpy finished(&run, &PublishRun::finished);
        run.start({{1, {}, {}}}, PublishOptions());
        // finished may already have been emitted inside start when the lease is refused, so a
        // signal already counted is accepted before waiting.
        QVERIFY(finished.count() == 1 || finished.wait(10000));
        // The fatal text names the site, the host and the process id of the holder, and nothing is
        // sent to the site.
        QCOMPARE(run.summary().fatal,
                 u"网站“站”正在由另一个发布任务使用（主机 其他主机，进程 4242）"_qs);
        QCOMPARE(server.requests().size(), 0);
    }

    // A lease that ran out is taken over; so is one of a process of this host that is gone.
    QVERIFY(a.releaseLease(u"站"_qs, first.owner));
    // A 1 ms lease has run out after the 20 ms wait, so b takes the site over.
    QCOMPARE(a.takeLease(u"站"_qs, first, 1), PublishLedger::LeaseResult::Taken);
    QTest::qWait(20);
    QCOMPARE(b.takeLease(u"站"_qs, second, 60000), PublishLedger::LeaseResult::Taken);
    QVERIFY(b.releaseLease(u"站"_qs, second.owner));
    // A lease held for 60 seconds on this host by process id 999999, which the test takes as not
    // running, is taken over by the current process at once.
    QCOMPARE(a.takeLease(u"站"_qs, SiteLease{u"dead"_qs, QHostInfo::localHostName(), 999999, 0}, 60000),
             PublishLedger::LeaseResult::Taken);
    const SiteLease mine{u"mine"_qs, QHostInfo::localHostName(), QCoreApplication::applicationPid(), 0};
    QCOMPARE(b.takeLease(u"站"_qs, mine, 60000), PublishLedger::LeaseResult::Taken);
}

// Each row sends the run's first request to a different place. Those are the post itself, picture
// uploads before it, the category terms before the first post, or the check of a record left
// pending earlier.
void TestPublishing::unreachableSiteStopsRun_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("pictures");
    QTest::addColumn<QString>("category");
    QTest::addColumn<bool>("earlierPending");
    // Where the first request goes: the post itself, the pictures before it, the terms before
    // the first post, the check of a record an earlier run left pending.
    QTest::newRow("wordpress post") << int(SiteKind::WordPress) << false << QString() << false;
    QTest::newRow("metaweblog post") << int(SiteKind::MetaWeblog) << false << QString() << false;
    QTest::newRow("pictures") << int(SiteKind::WordPress) << true << QString() << false;
    QTest::newRow("metaweblog pictures") << int(SiteKind::MetaWeblog) << true << QString() << false;
    QTest::newRow("category") << int(SiteKind::WordPress) << false << u"新闻"_qs << false;
    QTest::newRow("earlier pending") << int(SiteKind::WordPress) << false << QString() << true;
}

void TestPublishing::unreachableSiteStopsRun()
{
    // A site that refuses the connection fails every request the same way: the run stops at the
    // first, says so once, and leaves every article as it was for the next run.
    QFETCH(int, kind);
    QFETCH(bool, pictures);
    QFETCH(QString, category);
    QFETCH(bool, earlierPending);
    TempProgramDir dir;
    ArticleStore store(dir.path());
    PictureStore pictureStore(dir.path());
    QStringList shas;
    // Every article has two pictures. With pictures on, each gets distinct PNG bytes seeded by i ×
    // 10 + k, so the six hashes differ.
    for (int i = 1; i <= 3; ++i) {
        QVERIFY(store.SaveArticle(u"文章"_qs + QString::number(i),
                                  u"<p>正文</p><img src=\"/a.png\"><img src=\"/b.png\">"_qs));
        if (!pictures)
            continue;
        QList<PictureEntry> entries;
        for (int k = 0; k < 2; ++k) {
            PictureEntry e;
            e.position = k;
            e.raw = k ? u"/b.png"_qs : u"/a.png"_qs;
            e.address = u"http://gone.example"_qs + e.raw;
            e.bytes = TestPictures::png(3, 3, i * 10 + k);
            e.info = PictureSniffer::sniff(e.bytes);
            shas << PictureStore::sha256(e.bytes);
            entries << e;
        }
        QVERIFY(pictureStore.keep(i, entries));
    }
    // A port that refuses connections, so every request fails the same way at once.
    const QString root = u"http://127.0.0.1:"_qs + QString::number(closedPort());
    // WordPress sites are addressed at the root, MetaWeblog sites at /xmlrpc.php.
    const PublishSite site = makeSite(u"站"_qs, SiteKind(kind),
                                      root + (kind == int(SiteKind::WordPress) ? u"/"_qs : u"/xmlrpc.php"_qs),
                                      u"u"_qs, u"p"_qs);
    // An earlier run's pending claim on article 1 makes the first request the check of that
    // record.
    if (earlierPending)
        QCOMPARE(PublishLedger(dir.path()).markPending(1, u"站"_qs), PublishLedger::Claim::Claimed);
    HttpClient http;
    PublishRun run(http, dir.path(), site);
    // A short request timeout keeps the case quick.
    run.setRequestTimeoutMs(500);
    QSignalSpy failed(&run, &PublishRun::postFailed);
    QSignalSpy posted(&run, &PublishRun::posted);
    QSignalSpy messages(&run, &PublishRun::message);
    QSignalSpy finished(&run, &PublishRun::finished);
    PublishOptions options;
    // A category makes the run look up terms before the first post.
    options.category = category;
    run.start({{1, {}, {}}, {2, {}, {}}, {3, {}, {}}}, options);
    QVERIFY(finished.wait(20000));
    // The run stops with one fatal message counting all three articles as unsent.
    QCOMPARE(run.summary().fatal,
             u"无法连接到网站“站”（连接被拒绝），已停止发布：3 篇文章未发出，下次发布时再发"_qs);
    // Stopping is not counted as per-post failures: no postFailed, no posted and a failed count of
    // zero.
    QCOMPARE(failed.size(), 0);
    QCOMPARE(posted.size(), 0);
    QCOMPARE(run.summary().failed, 0);
    // No message may report a failed picture upload or a record that could not be checked. Only
    // the single fatal message explains the stop.
    for (const QList<QVariant> &m : std::as_const(messages))
        QVERIFY2(!m.first().toString().contains(u"图片上传失败"_qs)
                     && !m.first().toString().contains(u"无法核对"_qs),
                 qPrintable(m.first().toString()));
    // Nothing was sent, so nothing waits to be checked; only the earlier run's record stays.
    PublishLedger ledger(dir.path());
    // The ledger holds only the earlier run's record, if there was one; nothing new is claimed.
    QCOMPARE(ledger.pending(u"站"_qs), earlierPending ? QList<qint64>{1} : QList<qint64>{});
    QCOMPARE(ledger.recorded(u"站"_qs), earlierPending ? QSet<qint64>{1} : QSet<qint64>{});
    // No picture has an upload record for this site.
    for (const QString &sha : std::as_const(shas))
        QVERIFY(!pictureStore.upload(u"站"_qs, sha));
}

void TestPublishing::cliUnreachableSite()
{
    // The connection test says the site cannot be reached and why, nothing about articles; a
    // publishing run says once that it stopped and what it left unsent, and exits 1.
    TempProgramDir dir;
    ArticleStore store(dir.path());
    for (int i = 1; i <= 3; ++i)
        QVERIFY(store.SaveArticle(u"文章"_qs + QString::number(i), u"x"_qs));
    const QString address = u"http://127.0.0.1:"_qs + QString::number(closedPort()) + u'/';
    QVERIFY(PublishSites::save(dir.path(), {makeSite(u"站"_qs, SiteKind::WordPress, address,
                                                     u"u"_qs, u"p"_qs)}));
    // The connection test exits 1, prints one line naming the refused connection on standard
    // error, and nothing on standard output.
    const CliRun test = runCli({u"--home"_qs, dir.path(), u"publish-test"_qs, u"站"_qs});
    QCOMPARE(test.exitCode, 1);
    QCOMPARE(test.err, u"morvane-cli: 无法连接到网站（连接被拒绝）\n"_qs);
    QCOMPARE(test.out, QString());

    // The publishing run exits 1 and prints the fatal line and then the summary of 0 posted out of
    // 3 with 0 failed. Afterwards the ledger holds no record or pending claim.
    const CliRun run = runCli({u"--home"_qs, dir.path(), u"publish"_qs, u"站"_qs,
                               u"--all-unpublished"_qs});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QString());
    QCOMPARE(run.err, u"morvane-cli: 无法连接到网站“站”（连接被拒绝），已停止发布：3 篇文章未发出，"
                      "下次发布时再发\n已发布 0 / 共 3，失败 0\n"_qs);
    QVERIFY(PublishLedger(dir.path()).recorded(u"站"_qs).isEmpty());
    QVERIFY(PublishLedger(dir.path()).pending(u"站"_qs).isEmpty());
}

// methods is the reply to system.listMethods, and an empty list makes it a fault. libraryFaults
// makes wp.getMediaLibrary answer with a fault. found tells whether the picture should be matched
// in the library rather than uploaded again.
void TestPublishing::metaweblogMediaLibrary_data()
{
    QTest::addColumn<QStringList>("methods");
    QTest::addColumn<bool>("libraryFaults");
    QTest::addColumn<bool>("found");
    // The site lists wp.getMediaLibrary: the picture is found on the library's second page.
    QTest::newRow("listed") << QStringList{u"metaWeblog.newPost"_qs, u"wp.getMediaLibrary"_qs}
                            << false << true;
    // No system.listMethods: the library call is tried and answers.
    QTest::newRow("no method list") << QStringList() << false << true;
    // Neither: nothing to look in, the log says the upload is made again.
    QTest::newRow("no library") << QStringList{u"metaWeblog.newPost"_qs} << false << false;
    QTest::newRow("library unknown") << QStringList() << true << false;
}

void TestPublishing::metaweblogMediaLibrary()
{
    // A picture upload left pending by a run that ended: looked up in the media library where the
    // site offers one, uploaded again (and said so) where it does not.
    QFETCH(QStringList, methods);
    QFETCH(bool, libraryFaults);
    QFETCH(bool, found);
    TempProgramDir dir;
    const QByteArray bytes = TestPictures::png(4, 4, 99);
    const QString sha = PictureStore::sha256(bytes);
    // The file name under which the picture is uploaded; library entries are matched against it by
    // title.
    const QString name = PictureUploader::fileName(sha, u"png"_qs);
    ArticleStore articles(dir.path());
    QVERIFY(articles.SaveArticle(u"图"_qs, u"<img src=\"/x.png\">"_qs));
    PictureStore pictures(dir.path());
    PictureEntry e;
    e.raw = u"/x.png"_qs;
    e.address = u"http://gone.example/x.png"_qs;
    e.bytes = bytes;
    e.info = PictureSniffer::sniff(bytes);
    QVERIFY(pictures.keep(1, {e}));
    // The upload is left pending for this site, as after a run that ended mid-upload, so carry
    // must first look for it on the site.
    QCOMPARE(pictures.markUploadPending(u"站"_qs, sha), PictureStore::Claim::Claimed);

    FixtureServer server;
    QVERIFY(server.start());
    const QString media = server.url(u"/wp-content/uploads/"_qs);
    QList<int> offsets;
    // Each request sets the route for its own answer by method name. The answer is switched before
    // the fixture replies, as in the other request handlers here.
    connect(&server, &FixtureServer::requestReceived, this, [&](const RecordedRequest &r) {
        const QByteArray method = rpcMethod(r.body);
        if (method == "blogger.getUsersBlogs") {
            // One blog, with blogid 1.
            server.route(u"/xmlrpc.php"_qs, rpcAnswer(QVariantList{QVariantMap{{u"blogid"_qs, u"1"_qs}}}));
        } else if (method == "system.listMethods") {
            server.route(u"/xmlrpc.php"_qs, methods.isEmpty() ? noSuchMethod() : rpcAnswer(methods));
        } else if (method == "wp.getMediaLibrary") {
            static const QRegularExpression offsetMember(
                u"<name>offset</name><value><int>(\\d+)</int>"_qs);
            // The offset member of the request chooses which library page to serve.
            const int offset =
                offsetMember.match(QString::fromUtf8(r.body)).captured(1).toInt();
            offsets << offset;
            QVariantList items;
            // The first page is full at 100 entries, which leads to a request for the next page.
            // The first entry's title is the file name with one extra character, so a match on the
            // start of the title alone would be wrong.
            if (offset == 0) {
                // A full page of other pictures.
                for (int i = 0; i < 100; ++i) {
                    // The first one's name only starts like the picture's.
                    const QString title = i ? QString(u"photo-"_qs + QString::number(i)) : QString(name + u'x');
                    items << QVariantMap{{u"attachment_id"_qs, QString::number(1000 + i)},
                                         {u"title"_qs, title},
                                         {u"link"_qs, QString(media + u"photo.png"_qs)}};
                }
            } else {
                // The match, with attachment id 77. Its link ends in -1.png rather than the file
                // name, so the address used must be taken from the entry's link.
                items << QVariantMap{{u"attachment_id"_qs, u"77"_qs},
                                     {u"title"_qs, name},
                                     {u"link"_qs, QString(media + name.chopped(4) + u"-1.png"_qs)}};
            }
            // With libraryFaults set, every library page request gets a fault instead of the
            // items.
            server.route(u"/xmlrpc.php"_qs, libraryFaults ? noSuchMethod() : rpcAnswer(items));
        } else if (method == "metaWeblog.newMediaObject") {
            // A fresh upload returns id 88 and a URL of its own.
            server.route(u"/xmlrpc.php"_qs, rpcAnswer(QVariantMap{{u"id"_qs, u"88"_qs},
                                                                  {u"url"_qs, QString(media + u"new.png"_qs)}}));
        }
    });
    HttpClient http;
    MetaWeblogClient client(http, makeSite(u"站"_qs, SiteKind::MetaWeblog, server.url(u"/xmlrpc.php"_qs),
                                           u"u"_qs, u"p"_qs));
    PictureUploader uploader(client, dir.path(), u"站"_qs);
    uploader.setSettleMs(0);
    QSignalSpy messages(&uploader, &PictureUploader::message);
    const auto carried = awaitResult<CarriedPictures>([&](auto done) { uploader.carry(1, u"图"_qs, done); });
    QVERIFY(carried);
    // Whether found or uploaded again, the pending upload record ends complete.
    const auto record = pictures.upload(u"站"_qs, sha);
    QVERIFY(record && record->complete);
    int newMedia = 0;
    // Counts the upload calls; each bool adds 0 or 1.
    for (const RecordedRequest &r : server.requests())
        newMedia += rpcMethod(r.body) == "metaWeblog.newMediaObject";
    if (found) {
        // The two pages asked for are at offset 0 and 100. The matched entry is used as is: no
        // upload, media id 77, and the address from its link.
        QCOMPARE(offsets, (QList<int>{0, 100}));
        QCOMPARE(newMedia, 0);
        QCOMPARE(carried->uploaded, 0);
        QCOMPARE(record->mediaId, u"77"_qs);
        QCOMPARE(carried->addresses.value(u"/x.png"_qs), media + name.chopped(4) + u"-1.png"_qs);
        QVERIFY(messages.isEmpty());
    } else {
        // With no library to search, one upload is made, its id 88 is recorded, and a single
        // message names the file and says it is uploaded again.
        QCOMPARE(newMedia, 1);
        QCOMPARE(carried->uploaded, 1);
        QCOMPARE(record->mediaId, u"88"_qs);
        QCOMPARE(messages.size(), 1);
        const QString said = messages.first().first().toString();
        QVERIFY2(said.contains(u"网站无法查询媒体库"_qs) && said.contains(u"重新上传"_qs)
                     && said.contains(name),
                 qPrintable(said));
    }
}

// Generates main with a QCoreApplication, so no GUI is needed. The .moc include supplies the
// meta-object code for a Q_OBJECT class declared in this .cpp file.
QTEST_GUILESS_MAIN(TestPublishing)
#include "tst_publishing.moc"
