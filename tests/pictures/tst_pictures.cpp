// Pictures: what the sniffer accepts by the first bytes, the addresses found in a body and
// rewritten, the store on both engines (each picture once, upload records), and the keeper
// against a site that refuses pictures without its own Referer.
#include "common/chinese_reason.h"
#include "common/http.h"
#include "common/robots_gate.h"
#include "pictures/picture_keeper.h"
#include "pictures/picture_links.h"
#include "pictures/picture_sniffer.h"
#include "pictures/picture_store.h"

#include "cli_runner.h"
#include "common/codec.h"
#include "fixture_server.h"
#include "fixture_site.h"
#include "pg_test_database.h"
#include "test_pictures.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace TestPictures;

// Each _data slot feeds the test slot of the same name; addEngineRows supplies the engine column
// that the store tests fetch, so each of those tests runs once per engine.
class TestPictures_ : public QObject
{
    Q_OBJECT
private slots:
    void sniff_data();
    void sniff();
    void findAddresses();
    void rewriteAddresses();
    void storeKeepsEachPictureOnce_data() { addEngineRows(); }
    void storeKeepsEachPictureOnce();
    void uploadRecords_data() { addEngineRows(); }
    void uploadRecords();
    void keeperFromAHostileSite_data() { addEngineRows(); }
    void keeperFromAHostileSite();
    void keeperBoundsAndGate();
    void harvestListAndExport();
    void harvestHonoursRobots_data();
    void harvestHonoursRobots();
    void queueWorkerObeysRobots_data();
    void queueWorkerObeysRobots();
};

void TestPictures_::sniff_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("png") << png(3, 2) << QStringLiteral("png") << 3 << 2;
    QTest::newRow("gif") << gifHeader(640, 480) << QStringLiteral("gif") << 640 << 480;
    QTest::newRow("jpeg after APP0") << jpegHeader(1024, 768) << QStringLiteral("jpeg") << 1024 << 768;
    QTest::newRow("webp lossless") << webpLossless(300, 200) << QStringLiteral("webp") << 300 << 200;
    // 10000 × 10000 is accepted, so the bound includes 10000 itself.
    QTest::newRow("at the bound") << pngHeader(10000, 10000) << QStringLiteral("png") << 10000 << 10000;
    // Refused: the bomb, anything not a picture whatever the server calls it, SVG, broken headers.
    QTest::newRow("pixel bomb") << pngHeader(10001, 50) << QString() << 0 << 0;
    QTest::newRow("huge gif") << gifHeader(65535, 65535) << QString() << 0 << 0;
    QTest::newRow("html") << QByteArray("<!DOCTYPE html><title>禁止盗链</title>") << QString() << 0 << 0;
    QTest::newRow("svg") << QByteArray("<?xml version=\"1.0\"?><svg onload=\"alert(1)\"/>") << QString() << 0 << 0;
    // A valid PNG cut to its first 20 bytes is too short to give a size, so it is refused.
    QTest::newRow("truncated png") << png(3, 2).left(20) << QString() << 0 << 0;
    QTest::newRow("jpeg without frame") << QByteArray("\xFF\xD8\xFF\xD9", 4) << QString() << 0 << 0;
    QTest::newRow("empty") << QByteArray() << QString() << 0 << 0;
}

void TestPictures_::sniff()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, type);
    QFETCH(int, width);
    QFETCH(int, height);
    const SniffedPicture s = PictureSniffer::sniff(bytes);
    QCOMPARE(s.type, type);
    // ok() agrees with a non-empty type, and a refusal reports zero width and height.
    QCOMPARE(s.ok(), !type.isEmpty());
    QCOMPARE(s.width, width);
    QCOMPARE(s.height, height);
    // The refusal text is checked only for the SVG row, whose reason the keeper later logs word
    // for word.
    if (QByteArray(QTest::currentDataTag()) == "svg")
        QCOMPARE(s.refusal, QStringLiteral("SVG 图片不保存"));
}

void TestPictures_::findAddresses()
{
    const QString body = QStringLiteral(
        "<p>前<img src=\"/a.png\" alt=\"甲\"></p>"
        "<img src=\"data:image/gif;base64,R0lG\" data-original=\"b.jpg?x=1&amp;y=2\" "
        "alt=\"乙 &amp;\n  &lt;b&gt;丙&lt;/b&gt;\">"
        "<img src=\"placeholder.gif\" data-src=\"https://cdn.example.com/c.webp\">"
        "<img src=\"/a.png\" alt=\"别的\"><img src=\"javascript:alert(1)\"><img>"
        "<img src=\"https://cdn.example.com/c.webp\" ALT=\"丁\">");
    const QList<PictureLink> links =
        PictureLinks::find(body, QUrl(QStringLiteral("http://site.example/news/1.html")));
    // There are seven img tags but four links. The second /a.png and the second c.webp repeat
    // earlier addresses and are merged. The bare <img> gives nothing. The javascript: tag stays in
    // the list with an empty address.
    QCOMPARE(links.size(), 4);
    QCOMPARE(links[0].raw, QStringLiteral("/a.png"));
    QCOMPARE(links[0].address, QStringLiteral("http://site.example/a.png"));
    // data-original takes precedence over the data: src, and &amp; in the attribute is decoded in
    // raw.
    QCOMPARE(links[1].raw, QStringLiteral("b.jpg?x=1&y=2"));
    // A relative path is resolved against the article page's directory, /news/.
    QCOMPARE(links[1].address, QStringLiteral("http://site.example/news/b.jpg?x=1&y=2"));
    // data-src takes precedence over the placeholder src.
    QCOMPARE(links[2].address, QStringLiteral("https://cdn.example.com/c.webp"));
    QCOMPARE(links[3].address, QString()); // not http(s): never fetched
    // Each picture's own alt text, as plain text: entities decoded, blanks collapsed, markup
    // written in it kept as the characters it is; a repeated picture gives its alt text only
    // where the first had none.
    QCOMPARE(links[0].alt, QStringLiteral("甲"));
    QCOMPARE(links[1].alt, QStringLiteral("乙 & <b>丙</b>"));
    // The first c.webp tag has no alt, so the repeat's alt (丁) is used; the attribute name is
    // matched as ALT in upper case. The second /a.png's alt (别的) is dropped because the first one
    // had 甲.
    QCOMPARE(links[2].alt, QStringLiteral("丁"));
    QCOMPARE(links[3].alt, QString());
}

void TestPictures_::rewriteAddresses()
{
    const QString body = QStringLiteral(
        "<p>文字 &amp; 更多</p><img src=\"p.gif\" data-src=\"/x.png\" srcset=\"/x2.png 2x\" "
        "alt=\"说&quot;明\"/><img src=\"/other.png\"><br>尾");
    // The callback receives each raw address and returns an empty string to leave that picture
    // untouched.
    const QString out = PictureLinks::rewrite(body, [](const QString &raw) {
        return raw == u"/x.png" ? QStringLiteral("https://mine.example/up/x.png?a=1&b=2") : QString();
    });
    // The replaced picture's lazy attributes and srcset are dropped, and the new address goes into
    // src with & escaped as &amp;. The tag's closing is written as " />", the untouched tag keeps
    // its text, and text outside the tags keeps its entities.
    QCOMPARE(out, QStringLiteral(
        "<p>文字 &amp; 更多</p><img src=\"https://mine.example/up/x.png?a=1&amp;b=2\" "
        "alt=\"说&quot;明\" /><img src=\"/other.png\"><br>尾"));
    // Nothing to replace: the very same text.
    QCOMPARE(PictureLinks::rewrite(body, [](const QString &) { return QString(); }), body);
}

void TestPictures_::storeKeepsEachPictureOnce()
{
    QFETCH(QString, engine);
    // The macro sets up a store for the engine under test; pictures are kept under its directory.
    MORVANE_TEST_STORE(store, engine);
    PictureStore pictures(store.dir.path());
    const QByteArray shared = png(4, 4, 1);
    const QByteArray own = png(5, 5, 2);
    // Builds an entry that is ready to keep: the address is the source host plus raw, and info is
    // sniffed from the bytes.
    const auto entry = [](int position, const QString &raw, const QByteArray &bytes) {
        PictureEntry e;
        e.position = position;
        e.raw = raw;
        e.address = QStringLiteral("http://src.example") + raw;
        e.bytes = bytes;
        e.info = PictureSniffer::sniff(bytes);
        return e;
    };
    // A refused use carries a reason but no bytes.
    PictureEntry refused;
    refused.position = 2;
    refused.raw = QStringLiteral("/gone.png");
    refused.address = QStringLiteral("http://src.example/gone.png");
    refused.reason = QStringLiteral("HTTP 404");
    PictureEntry described = entry(1, QStringLiteral("/o.png"), own);
    described.alt = QStringLiteral("图一：“说明” & 注");
    refused.alt = QStringLiteral("没了");
    QVERIFY2(pictures.keep(1, {entry(0, QStringLiteral("/s.png"), shared), described, refused}),
             qPrintable(pictures.errorText()));
    // Article 2 uses the same bytes under another address.
    QVERIFY(pictures.keep(2, {entry(0, QStringLiteral("/copy-of-s.png"), shared)}));
    // Kept again (a harvest run again): still once.
    QVERIFY(pictures.keep(2, {entry(0, QStringLiteral("/copy-of-s.png"), shared)}));
    // Two distinct contents (shared and own) are stored, whatever the number of uses and reruns;
    // the refused use stores no bytes.
    QCOMPARE(pictures.count(), qint64(2));

    bool ok = false;
    const QList<ArticlePicture> first = pictures.picturesOf(1, &ok);
    QVERIFY(ok);
    // All three uses come back, the refused one included.
    QCOMPARE(first.size(), 3);
    QCOMPARE(first[0].sha256, PictureStore::sha256(shared));
    QCOMPARE(first[0].type, QStringLiteral("png"));
    QCOMPARE(first[0].size, qint64(shared.size()));
    QCOMPARE(first[1].width, 5);
    // Each use keeps its own alt text, the shared picture none here.
    QCOMPARE(first[0].alt, QString());
    QCOMPARE(first[1].alt, QStringLiteral("图一：“说明” & 注"));
    QCOMPARE(first[2].alt, QStringLiteral("没了"));
    QVERIFY(!first[2].kept());
    QCOMPARE(first[2].reason, QStringLiteral("HTTP 404"));
    QCOMPARE(first[2].address, QStringLiteral("http://src.example/gone.png"));
    QCOMPARE(pictures.picturesOf(2).size(), 1);
    // Stored bytes are looked up by content hash.
    QCOMPARE(pictures.bytes(PictureStore::sha256(own)).value_or(QByteArray()), own);
    // An unknown hash gives no value.
    QVERIFY(!pictures.bytes(QStringLiteral("00")).has_value());
    // Another connection (another machine) reads the same.
    PictureStore reader(store.dir.path(), PictureStore::Mode::ReadOnly);
    // The read-only store sees the shared picture under the same hash.
    QCOMPARE(reader.picturesOf(2).value(0).sha256, PictureStore::sha256(shared));
}

void TestPictures_::uploadRecords()
{
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(store, engine);
    PictureStore pictures(store.dir.path());
    const QString sha = PictureStore::sha256("x");
    // A claim is per target name and hash: the first claim succeeds, a second claim on the same
    // pair reports Exists, and another target claims the same hash on its own.
    QCOMPARE(pictures.markUploadPending(QStringLiteral("博客"), sha), PictureStore::Claim::Claimed);
    QCOMPARE(pictures.markUploadPending(QStringLiteral("博客"), sha), PictureStore::Claim::Exists);
    QCOMPARE(pictures.markUploadPending(QStringLiteral("另一个"), sha), PictureStore::Claim::Claimed);
    // A pending claim is not yet complete.
    QVERIFY(!pictures.upload(QStringLiteral("博客"), sha)->complete);
    QVERIFY(pictures.completeUpload(QStringLiteral("博客"), sha, QStringLiteral("42"),
                                    QStringLiteral("http://mine/x.png")));
    const auto done = pictures.upload(QStringLiteral("博客"), sha);
    QVERIFY(done && done->complete);
    QCOMPARE(done->mediaId, QStringLiteral("42"));
    QCOMPARE(done->url, QStringLiteral("http://mine/x.png"));
    // A complete record is never released; a pending one is.
    QVERIFY(pictures.releaseUpload(QStringLiteral("博客"), sha));
    QVERIFY(pictures.upload(QStringLiteral("博客"), sha).has_value());
    QVERIFY(pictures.releaseUpload(QStringLiteral("另一个"), sha));
    bool ok = false;
    QVERIFY(!pictures.upload(QStringLiteral("另一个"), sha, &ok).has_value());
    // ok is true, so the missing record is a real absence and not a failed read.
    QVERIFY(ok);
}

void TestPictures_::keeperFromAHostileSite()
{
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(store, engine);
    FixtureServer site;
    QVERIFY(site.start());
    const QByteArray shared = png(6, 6, 7);
    const QByteArray lazy = png(7, 3, 8);
    FixtureRoute guarded = FixtureRoute::page(shared, "image/png");
    // This route serves the picture only when the Referer starts with the /news/ address.
    guarded.requireReferer = site.url(QStringLiteral("/news/")).toUtf8();
    site.route(QStringLiteral("/img/shared.png"), guarded);
    site.route(QStringLiteral("/img/lazy.png"), FixtureRoute::page(lazy, "image/png"));
    // Declared as image/jpeg but actually HTML; the sniffer judges by content, so it is refused.
    site.route(QStringLiteral("/img/lies.jpg"),
               FixtureRoute::page("<html><body>禁止盗链</body></html>", "image/jpeg"));
    site.route(QStringLiteral("/img/evil.svg"),
               FixtureRoute::page("<svg xmlns=\"http://www.w3.org/2000/svg\"><script>alert(1)</script></svg>",
                                  "image/svg+xml"));
    // The header alone declares 50000 × 50000, past the 10000-per-side bound.
    site.route(QStringLiteral("/img/bomb.png"), FixtureRoute::page(pngHeader(50000, 50000), "image/png"));
    FixtureRoute huge;
    huge.headers = {{"Content-Type", "image/png"}};
    // 11 × 1024 × 1024 = 11 534 336 bytes, past the 10 MB limit named in the logged reason.
    huge.generatedBytes = 11LL * 1024 * 1024;
    site.route(QStringLiteral("/img/huge.png"), huge);

    // Six pictures: only shared.png can be kept. lies, evil.svg, bomb, huge and missing (no route,
    // so 404) fail, which makes 1 kept and 5 failed.
    const QString first = QStringLiteral(
        "<p>一</p><img src=\"/img/shared.png\"><img src=\"../img/lies.jpg\">"
        "<img src=\"/img/evil.svg\"><img src=\"/img/bomb.png\"><img src=\"/img/huge.png\">"
        "<img src=\"/img/missing.png\">");
    const QString second = QStringLiteral(
        "<img src=\"/img/shared.png\"><img src=\"loading.gif\" data-original=\"/img/lazy.png\" "
        "alt=\"懒&amp;加载\">");

    HttpClient http;
    PictureKeeper keeper(http, store.dir.path());
    QStringList lines;
    connect(&keeper, &PictureKeeper::log, this, [&lines](const QString &l) { lines << l; });
    QList<KeepSummary> summaries;
    // Both keeps are started at once and report through callbacks; the wait below lets them finish
    // in the event loop.
    keeper.keep(1, first, QUrl(site.url(QStringLiteral("/news/1.html"))),
                [&](const KeepSummary &s) { summaries << s; });
    keeper.keep(2, second, QUrl(site.url(QStringLiteral("/news/2.html"))),
                [&](const KeepSummary &s) { summaries << s; });
    QTRY_COMPARE_WITH_TIMEOUT(summaries.size(), 2, 20000);
    QCOMPARE(summaries[0].found, 6);
    QCOMPARE(summaries[0].kept, 1);
    QCOMPARE(summaries[0].failed, 5);
    // shared.png counts as kept for article 2 too, though its bytes were already stored by article
    // 1.
    QCOMPARE(summaries[1].kept, 2);

    // The guarded picture was asked for with the article's page as Referer.
    for (const RecordedRequest &r : site.requests()) {
        if (r.target == "/img/shared.png")
            QVERIFY(r.header("Referer").startsWith(site.url(QStringLiteral("/news/")).toUtf8()));
    }
    QVERIFY(lines.contains(PictureKeeper::failedLine(site.url(QStringLiteral("/img/evil.svg")),
                                                     QStringLiteral("SVG 图片不保存"))));
    QVERIFY(lines.contains(PictureKeeper::failedLine(site.url(QStringLiteral("/img/huge.png")),
                                                     QStringLiteral("图片超过 10 MB"))));
    QVERIFY(lines.contains(PictureKeeper::failedLine(site.url(QStringLiteral("/img/lies.jpg")),
                                                     QStringLiteral("不是 JPEG、PNG、GIF 或 WebP 图片"))));
    // The bomb's failure line, found by substring, appears exactly once.
    QVERIFY2(lines.filter(QStringLiteral("bomb.png（图片尺寸 50000×50000")).size() == 1,
             qPrintable(lines.join(u'\n')));

    PictureStore pictures(store.dir.path());
    QCOMPARE(pictures.count(), qint64(2)); // shared once, lazy once
    const QList<ArticlePicture> a = pictures.picturesOf(1);
    QCOMPARE(a.size(), 6);
    QCOMPARE(a[0].sha256, PictureStore::sha256(shared));
    // raw keeps the address as written in the body, before it is resolved.
    QCOMPARE(a[1].raw, QStringLiteral("../img/lies.jpg"));
    QVERIFY(!a[1].kept());
    // The picture with no route gets the HTTP 404 reason.
    QCOMPARE(a[5].reason, ChineseReason::httpStatus(404));
    const QList<ArticlePicture> b = pictures.picturesOf(2);
    QCOMPARE(b.size(), 2);
    // The same content is referenced by hash from both articles.
    QCOMPARE(b[0].sha256, a[0].sha256);
    QCOMPARE(b[1].raw, QStringLiteral("/img/lazy.png"));
    // The keeper records each picture's own alt text; none for one without.
    QCOMPARE(b[1].alt, QStringLiteral("懒&加载"));
    QCOMPARE(b[0].alt, QString());
    QCOMPARE(pictures.bytes(b[1].sha256).value_or(QByteArray()), lazy);
}

void TestPictures_::keeperBoundsAndGate()
{
    TempProgramDir dir;
    FixtureServer site;
    QVERIFY(site.start());
    QString body;
    for (int i = 0; i < 5; ++i) {
        site.route(QStringLiteral("/p%1.png").arg(i), FixtureRoute::page(png(2, 2, i), "image/png"));
        body += QStringLiteral("<img src=\"/p%1.png\">").arg(i);
    }
    HttpClient http;
    PictureKeeper keeper(http, dir.path());
    // At most 3 pictures per article; the byte limit stays at its maximum.
    keeper.setLimits(3, PictureKeeper::MaxBytes);
    QStringList asked;
    // The gate is asked before each fetch; calling go with a non-empty reason refuses that
    // picture, and an empty string lets it through.
    keeper.setGate([&asked](const QUrl &address, std::function<void(const QString &)> go) {
        asked << address.path();
        go(address.path() == u"/p1.png" ? QStringLiteral("robots.txt 禁止") : QString());
    });
    QStringList lines;
    connect(&keeper, &PictureKeeper::log, this, [&lines](const QString &l) { lines << l; });
    std::optional<KeepSummary> summary;
    keeper.keep(9, body, QUrl(site.url(QStringLiteral("/a.html"))),
                [&](const KeepSummary &s) { summary = s; });
    QTRY_VERIFY_WITH_TIMEOUT(summary.has_value(), 10000);
    // 5 pictures with a bound of 3 leave 2 at their original address; of the 3 taken, p1 is
    // refused by the gate and p0 and p2 are kept.
    QCOMPARE(summary->left, 2);
    QCOMPARE(summary->kept, 2);
    QCOMPARE(summary->failed, 1);
    // The gate is asked only about the pictures within the bound.
    QCOMPARE(asked, QStringList({QStringLiteral("/p0.png"), QStringLiteral("/p1.png"),
                                 QStringLiteral("/p2.png")}));
    // A picture refused by the gate is never requested, and neither is one past the bound.
    QCOMPARE(site.requestCount(QStringLiteral("/p1.png")), 0);
    QCOMPARE(site.requestCount(QStringLiteral("/p3.png")), 0);
    // The bound message is logged before the others.
    QVERIFY(lines.first().startsWith(QStringLiteral("文章图片超过 3 张，其余 2 张保留原地址")));
    // The pictures past the bound keep no record: the body keeps their addresses.
    QCOMPARE(PictureStore(dir.path()).picturesOf(9).size(), 3);
}

namespace {

// Pages of the fixture site with pictures: p1 and p2 share one, p2 has a lazy one, p4 an SVG.
void installPictureSite(FixtureServer &server, const QByteArray &shared, const QByteArray &lazy)
{
    using FixtureSite::pageBytes;
    server.page(u"/site/p1.html"_qs, pageBytes(u"第一篇"_qs, u"<p>一</p><img src=\"/img/a.png\">"_qs, true));
    server.page(u"/site/p2.html"_qs,
                pageBytes(u"第二篇"_qs,
                          u"<img src=\"../img/a.png\"><img src=\"x.gif\" data-src=\"/img/lazy.png\">"_qs, true));
    server.page(u"/site/p3.html"_qs, pageBytes(u"第三篇"_qs, u"<p>没有图</p>"_qs, true));
    server.page(u"/site/p4.html"_qs, pageBytes(u"第四篇"_qs, u"<img src=\"/img/s.svg\">"_qs, true));
    FixtureRoute a = FixtureRoute::page(shared, "image/png");
    // a.png is served only when the Referer is under /site/, and p1 and p2 both lie there.
    a.requireReferer = server.url(u"/site/"_qs).toUtf8();
    server.route(u"/img/a.png"_qs, a);
    server.route(u"/img/lazy.png"_qs, FixtureRoute::page(lazy, "image/png"));
    server.route(u"/img/s.svg"_qs, FixtureRoute::page("<svg onload=\"alert(1)\"/>", "image/svg+xml"));
}

} // namespace

void TestPictures_::harvestListAndExport()
{
    TempProgramDir dir;
    const QByteArray shared = png(9, 9, 21);
    const QByteArray lazy = png(3, 3, 22);
    QString exportDir;
    {
        FixtureServer server;
        QVERIFY(server.start());
        installPictureSite(server, shared, lazy);
        // The rule file's name, 图, is the name the harvest command is given.
        QVERIFY(dir.write(u"Rule/图.Rule"_qs, FixtureSite::ruleBytes(server)));
        const CliRun r = runCli({u"--home"_qs, dir.path(), u"harvest"_qs, u"图"_qs, u"--images"_qs});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(u"图片下载失败："_qs + server.url(u"/img/s.svg"_qs) + u"（SVG 图片不保存）"_qs),
                 qPrintable(r.out));
        // Article 2 saves two pictures: a.png and lazy.png.
        QVERIFY2(r.out.contains(u"已保存图片 2 张：第二篇"_qs), qPrintable(r.out));
        // Each picture was asked for once per article, with the page as Referer.
        QCOMPARE(server.requestCount(u"/img/a.png"_qs), 2);
    } // the source is gone from here on

    // Only a.png and lazy.png are stored; the SVG is refused.
    QCOMPARE(PictureStore(dir.path()).count(), qint64(2));
    // Article 2's pictures, as the tool lists them.
    const CliRun listed = runCli({u"--home"_qs, dir.path(), u"article"_qs, u"2"_qs, u"--images"_qs});
    QCOMPARE(listed.exitCode, 0);
    // Each line lists one picture with tab-separated fields: address, hash, size and status.
    const QStringList lines = listed.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0].section(u'\t', 1, 1), PictureStore::sha256(shared));
    QCOMPARE(lines[0].section(u'\t', 2, 2), QString::number(shared.size()));
    QCOMPARE(lines[0].section(u'\t', 3), u"已保存"_qs);
    // The second line is the lazy picture's address, resolved against the local fixture server.
    QVERIFY(lines[1].startsWith(u"http://127.0.0.1:"_qs) && lines[1].contains(u"/img/lazy.png"_qs));
    // An article without pictures lists nothing.
    QCOMPARE(runCli({u"--home"_qs, dir.path(), u"article"_qs, u"3"_qs, u"--images"_qs}).out, QString());
    const CliRun svg = runCli({u"--home"_qs, dir.path(), u"article"_qs, u"4"_qs, u"--images"_qs});
    // A refused picture has an empty hash and size, and its status names the reason.
    QVERIFY2(svg.out.endsWith(u"\t\t\t未保存：SVG 图片不保存\n"_qs), qPrintable(svg.out));

    // The export writes them beside the text, which points there.
    QTemporaryDir out;
    const CliRun exported = runCli({u"--home"_qs, dir.path(), u"export"_qs, out.path(), u"--images"_qs});
    QVERIFY2(exported.exitCode == 0, qPrintable(exported.err));
    // Pictures are written into a folder named after the article title and numbered from 1 in body
    // order, with the extension of their type.
    QFile picture(out.path() + u"/第二篇/2.png"_qs);
    QVERIFY(picture.open(QIODevice::ReadOnly));
    QCOMPARE(picture.readAll(), lazy);
    QFile text(out.path() + u"/第二篇.txt"_qs);
    QVERIFY(text.open(QIODevice::ReadOnly));
    // The exported text is written in the ANSI code page, so it is read back with the same codec.
    const QString written = Codec::decodeAnsi(text.readAll());
    // Both img tags now point at the written files, and the lazy picture's address is placed in
    // src.
    QVERIFY2(written.contains(u"<img src=\"第二篇/1.png\"><img src=\"第二篇/2.png\">"_qs), qPrintable(written));
    // The stored body keeps the original addresses.
    QVERIFY(runCli({u"--home"_qs, dir.path(), u"article"_qs, u"2"_qs}).out.contains(u"data-src=\"/img/lazy.png\""_qs));
}

void TestPictures_::harvestHonoursRobots_data()
{
    QTest::addColumn<int>("status"); // of /robots.txt; 0: there is none (404)
    QTest::addColumn<QByteArray>("robots");
    QTest::addColumn<QStringList>("refused"); // pictures never asked for
    QTest::addColumn<QString>("reason");
    QTest::addColumn<qint64>("kept");
    // Disallow matches by prefix, so /img/lazy blocks lazy.png; only a.png is kept, since s.svg is
    // refused by the sniffer.
    QTest::newRow("path disallowed") << 200 << QByteArray("User-agent: *\nDisallow: /img/lazy\n")
                                     << QStringList{u"/img/lazy.png"_qs} << u"robots.txt 禁止"_qs << qint64(1);
    // Rules for another user agent do not apply, so both pictures are kept.
    QTest::newRow("for another crawler") << 200 << QByteArray("User-agent: otherbot\nDisallow: /\n")
                                         << QStringList() << QString() << qint64(2);
    QTest::newRow("none") << 0 << QByteArray() << QStringList() << QString() << qint64(2);
    // An unreachable robots.txt (503) refuses every picture of that origin, the SVG included, so
    // nothing is kept.
    QTest::newRow("unreachable") << 503 << QByteArray("busy")
                                 << QStringList{u"/img/a.png"_qs, u"/img/lazy.png"_qs, u"/img/s.svg"_qs}
                                 << RobotsGate::unreachable(ChineseReason::httpStatus(503)) << qint64(0);
}

void TestPictures_::harvestHonoursRobots()
{
    // The direct harvest fetches pictures as the queue does: only where the robots.txt of their
    // origin allows, read once for the whole run.
    QFETCH(int, status);
    QFETCH(QByteArray, robots);
    QFETCH(QStringList, refused);
    QFETCH(QString, reason);
    QFETCH(qint64, kept);
    TempProgramDir dir;
    FixtureServer server;
    QVERIFY(server.start());
    installPictureSite(server, png(9, 9, 51), png(3, 3, 52));
    if (status != 0) {
        FixtureRoute r = FixtureRoute::page(robots, "text/plain");
        r.status = status;
        server.route(u"/robots.txt"_qs, r);
    }
    QVERIFY(dir.write(u"Rule/图.Rule"_qs, FixtureSite::ruleBytes(server)));
    const CliRun r = runCli({u"--home"_qs, dir.path(), u"harvest"_qs, u"图"_qs, u"--images"_qs});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // robots.txt is fetched once for the whole run, not once per article or picture.
    QCOMPARE(server.requestCount(u"/robots.txt"_qs), 1);
    for (const QString &path : refused) {
        QCOMPARE(server.requestCount(path), 0);
        QVERIFY2(r.out.contains(PictureKeeper::failedLine(server.url(path), reason)), qPrintable(r.out));
    }
    // When nothing is refused, lazy.png is fetched exactly once.
    if (refused.isEmpty())
        QCOMPARE(server.requestCount(u"/img/lazy.png"_qs), 1);
    QCOMPARE(PictureStore(dir.path()).count(), kept);
}

void TestPictures_::queueWorkerObeysRobots_data()
{
    // The option is the queued rule's (any worker keeps its pictures) or the worker's.
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("ruleOption");
    // Each engine is tested with --images given on enqueue and with it given on work.
    for (const char *engine : {"sqlite", "postgresql"}) {
        QTest::addRow("%s, enqueue --images", engine) << QString::fromLatin1(engine) << true;
        QTest::addRow("%s, work --images", engine) << QString::fromLatin1(engine) << false;
    }
}

void TestPictures_::queueWorkerObeysRobots()
{
    // Pictures fetched by queue workers follow robots.txt like the pages; on PostgreSQL too.
    QFETCH(QString, engine);
    QFETCH(bool, ruleOption);
    MORVANE_TEST_STORE(t, engine);
    FixtureServer server;
    QVERIFY(server.start());
    const QByteArray shared = png(4, 7, 31);
    installPictureSite(server, shared, png(2, 5, 32));
    server.page(u"/robots.txt"_qs, "User-agent: *\nDisallow: /img/lazy\n");
    QVERIFY(t.dir.write(u"Rule/图.Rule"_qs, FixtureSite::ruleBytes(server)));
    const QStringList home{u"--home"_qs, t.dir.path()};
    QStringList enqueue{u"enqueue"_qs, u"图"_qs};
    QStringList work{u"work"_qs, u"--until-empty"_qs, u"--interval-ms"_qs, u"0"_qs};
    (ruleOption ? enqueue : work) << u"--images"_qs;
    QCOMPARE(runCli(home + enqueue).exitCode, 0);
    if (ruleOption) {
        // A rule whose pages are open does not change its option silently.
        const CliRun changed = runCli(home + QStringList{u"enqueue"_qs, u"图"_qs});
        // Enqueueing the same rule again without --images fails with exit code 2, and the error
        // names the option's change.
        QCOMPARE(changed.exitCode, 2);
        QVERIFY2(changed.err.contains(u"下载图片 是→否"_qs), qPrintable(changed.err));
    }
    const CliRun r = runCli(home + work);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err + r.out));
    QVERIFY2(r.out.contains(u"图片下载失败："_qs + server.url(u"/img/lazy.png"_qs) + u"（robots.txt 禁止）"_qs),
             qPrintable(r.out));
    // The disallowed picture is never requested.
    QCOMPARE(server.requestCount(u"/img/lazy.png"_qs), 0);
    // The article is named by its title.
    QVERIFY2(r.out.contains(u"已保存图片 1 张：第一篇（ID "_qs), qPrintable(r.out));
    PictureStore pictures(t.dir.path());
    QCOMPARE(pictures.count(), qint64(1));
    bool found = false;
    // The four pages become articles 1 to 4, but the test does not fix which article holds the
    // shared picture, so all four are searched.
    for (qint64 id = 1; id <= 4; ++id) {
        for (const ArticlePicture &p : pictures.picturesOf(id))
            found = found || p.sha256 == PictureStore::sha256(shared);
    }
    QVERIFY(found);
}

// The tests need no windows, so a GUI-less main runs them.
QTEST_GUILESS_MAIN(TestPictures_)
#include "tst_pictures.moc"
