// morvane-cli extract on a saved page and on a page of the fixture server, and the harvest's
// main-text fallback end to end: a rule whose body markers miss on one page of three.
#include "articles/article_store.h"
#include "cli_runner.h"
#include "common/codec.h"
#include "fixture_server.h"
#include "temp_program_dir.h"

#include <QtTest>

namespace {

QString articlePage(const QString &title, const QString &bodyClass, const QString &paragraphs)
{
    return QStringLiteral("<html><head><title>") + title +
           QStringLiteral("_某某新闻网</title></head><body><div class=\"nav\"><a href=\"/\">首页"
                          "</a> <a href=\"/gn\">国内新闻</a> <a href=\"/gj\">国际新闻</a></div>"
                          "<h1>") +
           title + QStringLiteral("</h1><div class=\"") + bodyClass + QStringLiteral("\">") +
           paragraphs +
           QStringLiteral("</div><div class=\"footer\">版权所有 某某新闻网</div></body></html>");
}

QString paragraphs(int n)
{
    return QStringLiteral("<p>第%1篇的第一段：县委县政府召开全县春耕生产工作会议，安排部署今年的"
                          "春耕备耕工作，要求各乡镇抓紧落实农资供应。</p><p>第二段：会上通报了去年"
                          "全县粮食生产情况，全年粮食总产量比上年增长，创历史新高。</p>"
                          "<p><img src=\"img/%1.jpg\"></p>")
        .arg(n);
}

// The log messages of a harvest's output, without their "HH:mm - " stamps.
QStringList messages(const QString &out)
{
    QStringList list;
    for (const QString &line : out.split(u'\n', Qt::SkipEmptyParts))
        list << line.mid(8);
    return list;
}

} // namespace

class TestCliExtract : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void extractFile();
    void extractFileErrors();
    void extractUrl();
    void harvestFallback_data();
    void harvestFallback();

private:
    FixtureServer m_server;
};

void TestCliExtract::initTestCase()
{
    QVERIFY(m_server.start());
    for (int i = 1; i <= 3; ++i) {
        // Page 2 comes from another template: the rule's body markers miss on it.
        const QString cls = i == 2 ? QStringLiteral("article-text") : QStringLiteral("content");
        m_server.page(QStringLiteral("/news/%1.html").arg(i),
                      Codec::encodeAnsi(articlePage(QStringLiteral("第%1篇新闻").arg(i), cls,
                                                    paragraphs(i))));
    }
    FixtureRoute moved;
    moved.redirectTo = m_server.url(QStringLiteral("/news/1.html"));
    m_server.route(QStringLiteral("/moved.html"), moved);
}

void TestCliExtract::extractFile()
{
    TempProgramDir dir;
    QVERIFY(dir.write(QStringLiteral("page.html"),
                      articlePage(QStringLiteral("文件里的新闻"), QStringLiteral("content"),
                                  paragraphs(7))
                          .toUtf8()));
    const QString file = dir.file(QStringLiteral("page.html"));
    CliRun r = runCli({u"--home"_qs, dir.path(), u"extract"_qs, file});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    QStringList lines = r.out.split(u'\n');
    QCOMPARE(lines.value(0), QStringLiteral("文件里的新闻"));
    QVERIFY2(lines.value(1).startsWith(QStringLiteral("第7篇的第一段")), qPrintable(r.out));
    QVERIFY(lines.value(2).startsWith(QStringLiteral("第二段")));
    QVERIFY(!r.out.contains(QStringLiteral("国内新闻")) && !r.out.contains(QStringLiteral("版权所有")));
    QVERIFY(!r.out.contains(u'\r'));

    r = runCli({u"--home"_qs, dir.path(), u"extract"_qs, file, u"--html"_qs, u"--base"_qs,
                u"http://example.com/a/b.html"_qs});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains(QStringLiteral("<p>第7篇的第一段")), qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("<img src=\"http://example.com/a/img/7.jpg\">")),
             qPrintable(r.out));
}

void TestCliExtract::extractFileErrors()
{
    TempProgramDir dir;
    CliRun r = runCli({u"--home"_qs, dir.path(), u"extract"_qs, dir.file(u"missing.html"_qs)});
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.out.isEmpty());

    QVERIFY(dir.write(QStringLiteral("links.html"),
                      QByteArray("<html><body><a href=/1>One</a> <a href=/2>Two</a></body></html>")));
    r = runCli({u"--home"_qs, dir.path(), u"extract"_qs, dir.file(u"links.html"_qs)});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, QStringLiteral("morvane-cli: 页面中没有找到正文\n"));
    QVERIFY(r.out.isEmpty());

    r = runCli({u"--home"_qs, dir.path(), u"extract"_qs, dir.file(u"links.html"_qs), u"--base"_qs,
                u"not absolute"_qs});
    QCOMPARE(r.exitCode, 2);
}

void TestCliExtract::extractUrl()
{
    TempProgramDir dir;
    // A GBK page, reached through a redirect: links and images resolve against where it ended.
    CliRun r = runCli({u"--home"_qs, dir.path(), u"extract"_qs, m_server.url(u"/moved.html"_qs),
                       u"--html"_qs});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out.section(u'\n', 0, 0), QStringLiteral("第1篇新闻"));
    QVERIFY2(r.out.contains(QStringLiteral("<img src=\"") + m_server.url(u"/news/img/1.jpg"_qs)),
             qPrintable(r.out));

    r = runCli({u"--home"_qs, dir.path(), u"extract"_qs, m_server.url(u"/gone.html"_qs)});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("404")), qPrintable(r.err));
}

void TestCliExtract::harvestFallback_data()
{
    QTest::addColumn<bool>("fallback");
    QTest::addColumn<bool>("strip");
    QTest::newRow("without the option, as before") << false << false;
    QTest::newRow("with it, body as HTML") << true << false;
    QTest::newRow("with it, body as text") << true << true;
}

void TestCliExtract::harvestFallback()
{
    QFETCH(bool, fallback);
    QFETCH(bool, strip);
    TempProgramDir dir;
    const QString rule =
        QStringLiteral("[规则列表]\r\n批量形式=") + m_server.url(u"/news/{N}.html"_qs) +
        QStringLiteral("\r\n数字开始=1\r\n数字结束=3\r\n标题开始=<h1>\r\n标题结束=</h1>\r\n"
                       "正文开始=<div class=\"content\">\r\n正文结束=</div>\r\n时间间隔=0.01\r\n");
    QVERIFY(dir.write(QStringLiteral("r.Rule"), Codec::encodeAnsi(rule)));
    QStringList args{u"--home"_qs, dir.path(), u"harvest"_qs, dir.file(u"r.Rule"_qs),
                     u"--interval-ms"_qs, u"1"_qs};
    if (fallback)
        args << u"--fallback"_qs;
    if (strip)
        args << u"--strip-html"_qs;
    const CliRun r = runCli(args);
    QCOMPARE(r.exitCode, 0);
    const QStringList m = messages(r.out);
    QCOMPARE(m.filter(QStringLiteral("成功采集到文章")).size(), 2);
    const QList<QPair<qint64, QString>> stored = ArticleStore(dir.path()).list();
    if (!fallback) {
        QVERIFY(m.contains(u"第 2/3 页跳过（未找到正文）："_qs + m_server.url(u"/news/2.html"_qs)));
        QCOMPARE(stored.size(), 2);
        QVERIFY(m.filter(QStringLiteral("按正文识别")).isEmpty());
        return;
    }
    QVERIFY2(m.contains(QStringLiteral("按正文识别采集到文章     第2篇新闻")),
             qPrintable(m.join(u'\n')));
    QVERIFY(m.contains(QStringLiteral("成功 3 篇，跳过 0 页，失败 0 页")));
    QCOMPARE(stored.size(), 3);
    QCOMPARE(stored.at(1).second, QStringLiteral("第2篇新闻"));
    // The title came from the markers; the body from the main text.
    const QString body = ArticleStore(dir.path()).read(stored.at(1).first).value_or(Article()).content;
    QVERIFY2(body.contains(QStringLiteral("第2篇的第一段")), qPrintable(body));
    QVERIFY(!body.contains(QStringLiteral("国内新闻")));
    if (strip) {
        QVERIFY2(!body.contains(u'<'), qPrintable(body));
        QVERIFY(body.contains(QStringLiteral("\r\n第二段")));
    } else {
        QVERIFY2(body.startsWith(QStringLiteral("<p>第2篇的第一段")), qPrintable(body));
        QVERIFY(body.contains(QStringLiteral("<img src=\"") + m_server.url(u"/news/img/2.jpg"_qs)));
    }
}

QTEST_GUILESS_MAIN(TestCliExtract)
#include "tst_cli_extract.moc"
