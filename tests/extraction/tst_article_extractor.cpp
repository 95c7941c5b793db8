// The main-text extractor on small pages written for the purpose, each showing one kind of
// boilerplate or layout: what must come out and what must stay out, the title, the clean HTML,
// the harvest's fill-in step and the pages it refuses.
#include "extraction/article_extractor.h"
#include "common/codec.h"

#include <QtTest>

namespace {

QByteArray utf8(const QString &s)
{
    return s.toUtf8();
}

const char englishParagraphs[] =
    "<p>The harbour authority closed the port on Tuesday morning after a storm tore through the "
    "coast, damaging three piers and sinking a number of small fishing boats, officials said.</p>"
    "<p>Crews worked through the night to clear debris from the main channel, and the authority "
    "expects to reopen it to cargo traffic by Friday, weather permitting.</p>"
    "<p>Local fishermen, many of whom lost their boats, said the warning came too late, though "
    "the weather service insisted it had issued alerts as early as Sunday evening.</p>";

QString chineseParagraphs()
{
    return QStringLiteral(
        "<p>　　3月1日，县委县政府召开全县春耕生产工作会议，安排部署今年的春耕备耕工作。会议要求，"
        "各乡镇要抓紧落实种子、化肥、农药等农资供应，确保不误农时。</p>"
        "<p>　　会上，县农业农村局通报了去年全县粮食生产情况，全年粮食总产量比上年增长百分之三，"
        "创历史新高。</p>"
        "<p>　　会议强调，要压紧压实各级责任，加强田间管理和技术指导，切实抓好春季农业生产，"
        "为全年粮食丰收打下坚实基础。</p>");
}

} // namespace

class TestArticleExtractor : public QObject
{
    Q_OBJECT
private slots:
    void pages_data();
    void pages();
    void cleanHtml();
    void siteSuffix_data();
    void siteSuffix();
    void fillsOnlyWhatIsMissing();
    void refusesPagesBeyondBounds_data();
    void refusesPagesBeyondBounds();
};

void TestArticleExtractor::pages_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");

    const QByteArray english(englishParagraphs);
    const QStringList englishLines = {
        QStringLiteral("The harbour authority closed the port"),
        QStringLiteral("Crews worked through the night"),
        QStringLiteral("Local fishermen, many of whom lost their boats")};

    QTest::newRow("navigation beside the body, no names to go by")
        << QByteArray("<html><head><title>Storm closes harbour - Coast Daily</title></head><body>"
                      "<table><tr><td><a href='/'>Home</a><br><a href='/world'>World news</a><br>"
                      "<a href='/sport'>Sport and leisure</a><br><a href='/biz'>Business today"
                      "</a><br><a href='/arts'>Arts and culture</a></td><td><h1>Storm closes "
                      "harbour</h1>" + english + "</td></tr></table></body></html>")
        << QStringLiteral("Storm closes harbour") << englishLines
        << QStringList{QStringLiteral("World news"), QStringLiteral("Business today")};

    QTest::newRow("comments under the body")
        << QByteArray("<html><head><title>Storm closes harbour | Coast Daily</title></head><body>"
                      "<div class=\"story\"><h1>Storm closes harbour</h1>" + english +
                      "</div><div id=\"comments\"><h3>2 comments</h3><div class=\"comment\"><p>"
                      "Great reporting, thanks, I live nearby and saw the whole thing.</p></div>"
                      "<div class=\"comment\"><p>Typical, the council never listens, as usual, "
                      "and now we pay for it.</p></div></div></body></html>")
        << QStringLiteral("Storm closes harbour") << englishLines
        << QStringList{QStringLiteral("Great reporting"), QStringLiteral("2 comments")};

    QTest::newRow("related articles after the body")
        << QByteArray("<html><head><title>Storm closes harbour</title></head><body><main>"
                      "<div class=\"article-body\">" + english + "</div>"
                      "<div class=\"more-stories\"><h2>You may also like</h2><ul>"
                      "<li><a href='/a'>Council approves new budget for the coming year</a></li>"
                      "<li><a href='/b'>Ferry operator announces a summer timetable</a></li>"
                      "<li><a href='/c'>School leavers celebrate their exam results</a></li>"
                      "</ul></div></main></body></html>")
        << QStringLiteral("Storm closes harbour") << englishLines
        << QStringList{QStringLiteral("You may also like"), QStringLiteral("Ferry operator")};

    QTest::newRow("article with share bars")
        << QByteArray("<html><head><title>Coast Daily</title>"
                      "<meta property=\"og:title\" content=\"Storm closes harbour\"></head><body>"
                      "<article><h1>Storm closes harbour</h1><div class=\"share-bar\">"
                      "<a href='#'>Facebook</a> <a href='#'>Twitter</a> <a href='#'>Email</a>"
                      "</div>" + english + "<div class=\"social-links\">Share this story: "
                      "<a href='#'>Facebook</a> <a href='#'>WhatsApp</a></div></article>"
                      "</body></html>")
        << QStringLiteral("Storm closes harbour") << englishLines
        << QStringList{QStringLiteral("Facebook"), QStringLiteral("WhatsApp")};

    QTest::newRow("JSON-LD articleBody on a page filled in by script")
        << utf8(QStringLiteral(
               "<html><head><title>加载中</title><script type=\"application/ld+json\">"
               "{\"@context\":\"https://schema.org\",\"@type\":\"NewsArticle\","
               "\"headline\":\"全县春耕生产会议召开\",\"articleBody\":\"3月1日，县委县政府召开全县"
               "春耕生产工作会议，安排部署今年的春耕备耕工作。\\n会上，县农业农村局通报了去年全县"
               "粮食生产情况，全年粮食总产量比上年增长百分之三，创历史新高。\\n会议强调，要压紧压实"
               "各级责任，加强田间管理和技术指导。\"}</script></head><body><div id=\"app\">"
               "</div><script>render()</script></body></html>"))
        << QStringLiteral("全县春耕生产会议召开")
        << QStringList{QStringLiteral("安排部署今年的春耕备耕工作。"),
                       QStringLiteral("会议强调，要压紧压实各级责任")}
        << QStringList{QStringLiteral("render()")};

    QTest::newRow("Chinese CMS page with a sidebar of headlines")
        << utf8(QStringLiteral(
                    "<html><head><meta charset=\"utf-8\"><title>全县春耕生产会议召开_政务要闻_某某县"
                    "人民政府网</title></head><body><div class=\"top\"><a href=\"/\">首页</a>"
                    "<a href=\"/zw\">政务公开</a><a href=\"/fw\">办事服务</a></div>"
                    "<div class=\"left\"><h1>全县春耕生产会议召开</h1><div class=\"info\">"
                    "来源：县政府办 发布时间：2024-03-01</div><div class=\"TRS_Editor\">") +
                chineseParagraphs() +
                QStringLiteral(
                    "</div><div class=\"bianji\">责任编辑：张三</div></div><div class=\"right\">"
                    "<h3>热点新闻</h3><ul><li><a href=\"/1\">县领导调研乡村振兴工作进展情况</a></li>"
                    "<li><a href=\"/2\">全县安全生产工作会议召开部署相关工作</a></li>"
                    "<li><a href=\"/3\">县人大常委会召开第十二次会议</a></li></ul></div>"
                    "</body></html>"))
        << QStringLiteral("全县春耕生产会议召开")
        << QStringList{QStringLiteral("3月1日，县委县政府召开全县春耕生产工作会议"),
                       QStringLiteral("创历史新高。"), QStringLiteral("为全年粮食丰收打下坚实基础。")}
        << QStringList{QStringLiteral("热点新闻"), QStringLiteral("乡村振兴"),
                       QStringLiteral("政务公开")};

    QTest::newRow("blog: <div> paragraphs, <h2> title, neighbours and comments")
        << utf8(QStringLiteral(
               "<html><head><title>春天的小河_张三的博客_某某博客</title></head><body>"
               "<div class=\"profile\"><h3>博文分类</h3><ul><li><a href=\"/c1\">散文随笔(23)</a>"
               "</li><li><a href=\"/c2\">旅行日记(11)</a></li></ul></div>"
               "<div class=\"articalTitle\"><h2>春天的小河</h2></div><div class=\"articalContent\">"
               "<div>&nbsp;&nbsp; 小河从村子东头流过，冬天的时候，河面结了一层薄冰，孩子们在上面滑来"
               "滑去。</div><div><br></div><div>&nbsp;&nbsp; 春天一到，冰慢慢化了，河水变得清亮起来，"
               "岸边的柳树抽出了嫩芽。</div><div>&nbsp;&nbsp; 如今离家多年，每到春天，我总会想起那条"
               "小河。</div></div><div class=\"articalfrontback\"><div>前一篇：<a href=\"/p/1\">"
               "冬夜读书记</a></div></div><div class=\"allComm\"><ul><li><p>好文章，写得真美，让我"
               "想起了自己的家乡。</p></li><li><p>小河的描写很生动，点赞！</p></li><li><p>写得真好，"
               "我也想家了。</p></li></ul></div></body></html>"))
        << QStringLiteral("春天的小河")
        << QStringList{QStringLiteral("小河从村子东头流过"), QStringLiteral("春天一到，冰慢慢化了"),
                       QStringLiteral("如今离家多年")}
        << QStringList{QStringLiteral("散文随笔"), QStringLiteral("冬夜读书记"),
                       QStringLiteral("好文章"), QStringLiteral("点赞"), QStringLiteral("<h2>")};

    QTest::newRow("sections with question subheadings and lazy images")
        << utf8(QStringLiteral(
               "<html><head><title>一文读懂个人所得税年度汇算</title></head><body>"
               "<h1>一文读懂个人所得税年度汇算</h1><div id=\"js_content\">"
               "<section><span>年度汇算3月1日正式开始，符合条件的纳税人请及时办理。</span></section>"
               "<section><span><strong>怎么办理？</strong></span></section>"
               "<section><img data-src=\"/a.png\" src=\"data:image/gif;base64,R0\"></section>"
               "<section><span>纳税人可以通过手机个人所得税APP办理，也可以委托单位代为办理。</span>"
               "</section><section><span>办理时间为3月1日至6月30日，请合理安排时间。</span>"
               "</section></div><div class=\"tool\"><a href=\"#\">阅读原文</a> <a href=\"#\">赞"
               "</a></div></body></html>"))
        << QStringLiteral("一文读懂个人所得税年度汇算")
        << QStringList{QStringLiteral("年度汇算3月1日正式开始"), QStringLiteral("怎么办理？"),
                       QStringLiteral("纳税人可以通过手机"), QStringLiteral("办理时间为3月1日")}
        << QStringList{QStringLiteral("阅读原文"), QStringLiteral("data:image")};

    // An old GBK page: a table layout, paragraphs separated by <br>, no class names at all.
    QTest::newRow("GBK table layout with <br> paragraphs")
        << Codec::encodeAnsi(QStringLiteral(
               "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
               "<title>县里召开春耕生产会议－某某县人民政府</title></head><body>"
               "<table width=\"760\"><tr><td colspan=\"2\"><a href=\"/\">首页</a> | "
               "<a href=\"/gk\">政务公开</a> | <a href=\"/fw\">办事服务</a></td></tr>"
               "<tr><td width=\"180\" valign=\"top\"><a href=\"/a\">通知公告栏目</a><br>"
               "<a href=\"/b\">部门动态信息</a><br><a href=\"/c\">乡镇工作动态</a><br></td>"
               "<td valign=\"top\"><font size=\"4\"><b>县里召开春耕生产会议</b></font><br><br>"
               "　　3月1日，县委县政府召开全县春耕生产工作会议，安排部署今年的春耕备耕工作。会议"
               "要求，各乡镇要抓紧落实种子、化肥、农药等农资供应，确保不误农时。<br><br>"
               "　　会上，县农业农村局通报了去年全县粮食生产情况，全年粮食总产量比上年增长百分之"
               "三，创历史新高。<br><br>"
               "　　会议强调，要压紧压实各级责任，加强田间管理和技术指导，切实抓好春季农业生产。"
               "</td></tr><tr><td colspan=\"2\">版权所有：某某县人民政府 地址：某某路1号</td></tr>"
               "</table></body></html>"))
        << QStringLiteral("县里召开春耕生产会议")
        << QStringList{QStringLiteral("3月1日，县委县政府召开全县春耕生产工作会议"),
                       QStringLiteral("会上，县农业农村局通报了去年全县粮食生产情况"),
                       QStringLiteral("会议强调，要压紧压实各级责任")}
        << QStringList{QStringLiteral("首页"), QStringLiteral("通知公告栏目"),
                       QStringLiteral("版权所有"), QStringLiteral("县里召开春耕生产会议")};
}

void TestArticleExtractor::pages()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, title);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    const ExtractedArticle a =
        ArticleExtractor::extractBytes(page, QUrl(QStringLiteral("http://example.com/news/1.html")));
    QVERIFY2(a.found, qPrintable(a.reason));
    QCOMPARE(a.title, title);
    const QStringList lines = a.text.split(QStringLiteral("\r\n"));
    // Each paragraph of the body is a line of its own.
    for (const QString &p : present)
        QVERIFY2(std::any_of(lines.begin(), lines.end(),
                             [&](const QString &l) { return l.startsWith(p) || l.endsWith(p); }),
                 qPrintable(p + QStringLiteral(" missing from:\n") + a.text));
    for (const QString &p : absent) {
        QVERIFY2(!a.text.contains(p), qPrintable(p + QStringLiteral(" kept in:\n") + a.text));
        QVERIFY2(!a.html.contains(p), qPrintable(p + QStringLiteral(" kept in:\n") + a.html));
    }
    QVERIFY(!a.text.contains(u'\n') || a.text.count(u'\n') == a.text.count(QStringLiteral("\r\n")));
}

void TestArticleExtractor::cleanHtml()
{
    const QByteArray page =
        QByteArray("<html><head><title>Harbour</title><style>p{color:red}</style></head><body>"
                   "<div class=\"entry-content\"><p onclick=\"steal()\">The harbour authority "
                   "closed the port, officials said, after <a href=\"../world/storm.html\" "
                   "onmouseover=\"x()\">the storm</a> damaged piers, boats and roads.</p>"
                   "<p><img src=\"/img/pier.jpg\" alt=\"pier\"><img src=\"data:image/gif;base64,R0\" "
                   "data-src=\"lazy.jpg\"></p><script>track()</script>"
                   "<form><input name=\"q\"><button>Search</button></form>") +
        englishParagraphs +
        "<ul><li>First point, with a comma, and more.</li><li>Second point, also.</li></ul>"
        "</div></body></html>";
    const ExtractedArticle a =
        ArticleExtractor::extractBytes(page, QUrl(QStringLiteral("http://example.com/news/1.html")));
    QVERIFY2(a.found, qPrintable(a.reason));
    QVERIFY2(a.html.contains(QStringLiteral("<a href=\"http://example.com/world/storm.html\">the "
                                            "storm</a>")),
             qPrintable(a.html));
    QVERIFY(a.html.contains(QStringLiteral("<img src=\"http://example.com/img/pier.jpg\" alt=\"pier\">")));
    QVERIFY(a.html.contains(QStringLiteral("<img src=\"http://example.com/news/lazy.jpg\">")));
    QVERIFY(a.html.contains(QStringLiteral("<li>First point, with a comma, and more.</li>")));
    for (const char *gone : {"onclick", "onmouseover", "script", "track()", "style", "color:red",
                             "<form", "<input", "Search", "data:image"})
        QVERIFY2(!a.html.contains(QLatin1String(gone)), gone);
    QVERIFY(a.text.startsWith(QStringLiteral("The harbour authority closed the port, officials "
                                             "said, after the storm damaged piers")));
    QVERIFY(!a.text.contains(u'<'));
}

void TestArticleExtractor::siteSuffix_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("stripped");
    QTest::newRow("two suffixes with _") << "全县春耕生产会议召开_政务要闻_某某县政府网"
                                         << "全县春耕生产会议召开";
    QTest::newRow(" - site") << "Storm closes harbour - Coast Daily" << "Storm closes harbour";
    QTest::newRow("|site") << "全县春耕生产会议召开|新华网" << "全县春耕生产会议召开";
    QTest::newRow("a dash inside the headline stays")
        << "Brexit - what happens to the ferries next - BBC News"
        << "Brexit - what happens to the ferries next";
    QTest::newRow("no suffix") << "Storm closes harbour" << "Storm closes harbour";
    QTest::newRow("suffix longer than the headline stays") << "Hi | A much longer site name"
                                                           << "Hi | A much longer site name";
}

void TestArticleExtractor::siteSuffix()
{
    QFETCH(QString, title);
    QFETCH(QString, stripped);
    QCOMPARE(ArticleExtractor::stripSiteSuffix(title), stripped);
}

void TestArticleExtractor::fillsOnlyWhatIsMissing()
{
    const QString page = QStringLiteral("<html><head><title>Storm closes harbour - Coast Daily"
                                        "</title></head><body><div class=\"story\">") +
                         QLatin1String(englishParagraphs) + QStringLiteral("</div></body></html>");
    const QUrl address(QStringLiteral("http://example.com/1.html"));
    QString title = QStringLiteral("From the markers");
    QString body;
    QVERIFY(ArticleExtractor::fillFromMainText(page, address, false, title, body));
    QCOMPARE(title, QStringLiteral("From the markers"));
    QVERIFY(body.startsWith(QStringLiteral("<p>The harbour authority")));

    title.clear();
    body = QStringLiteral("kept");
    QVERIFY(ArticleExtractor::fillFromMainText(page, address, true, title, body));
    QCOMPARE(title, QStringLiteral("Storm closes harbour"));
    QCOMPARE(body, QStringLiteral("kept"));

    title.clear();
    body.clear();
    QVERIFY(ArticleExtractor::fillFromMainText(page, address, true, title, body));
    QVERIFY(body.startsWith(QStringLiteral("The harbour authority")));
    QVERIFY(body.contains(QStringLiteral("officials said.\r\nCrews worked")));

    // Nothing to fill, or nothing found: nothing changes.
    title = QStringLiteral("t");
    body = QStringLiteral("b");
    QVERIFY(!ArticleExtractor::fillFromMainText(page, address, false, title, body));
    title.clear();
    body.clear();
    QVERIFY(!ArticleExtractor::fillFromMainText(
        QStringLiteral("<html><body><a href=/>Home</a></body></html>"), address, false, title,
        body));
    QVERIFY(title.isEmpty() && body.isEmpty());
}

void TestArticleExtractor::refusesPagesBeyondBounds_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no article: a front page of headlines")
        << QByteArray("<html><head><title>Coast Daily</title></head><body><ul>"
                      "<li><a href='/1'>Storm closes harbour as piers are damaged</a></li>"
                      "<li><a href='/2'>Council approves new budget for the coming year</a></li>"
                      "<li><a href='/3'>Ferry operator announces a summer timetable</a></li>"
                      "</ul><p>Copyright 2024</p></body></html>")
        << QStringLiteral("页面中没有找到正文");
    QTest::newRow("empty page") << QByteArray() << QStringLiteral("页面中没有找到正文");
    QByteArray deep = "<html><body>";
    for (int i = 0; i < 10000; ++i)
        deep += "<div>";
    deep += englishParagraphs;
    QTest::newRow("10000 levels deep") << deep << QStringLiteral("页面嵌套超过 3000 层，不作识别");
    QByteArray huge = "<html><body><p>";
    huge += QByteArray(30 * 1024 * 1024, 'x');
    QTest::newRow("30 MB") << huge << QStringLiteral("页面超过 16 MB，不作识别");
}

void TestArticleExtractor::refusesPagesBeyondBounds()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, reason);
    const ExtractedArticle a = ArticleExtractor::extractBytes(page);
    QVERIFY(!a.found);
    QCOMPARE(a.reason, reason);
    QVERIFY(a.text.isEmpty() && a.html.isEmpty());
}

QTEST_GUILESS_MAIN(TestArticleExtractor)
#include "tst_article_extractor.moc"
