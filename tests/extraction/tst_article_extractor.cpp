// The main-text extractor on small pages written for the purpose, each showing one kind of
// boilerplate or layout: what must come out and what must stay out, the title, the clean HTML,
// the harvest's fill-in step and the pages it refuses.
#include "extraction/article_extractor.h"
#include "common/codec.h"

#include <QtTest>

namespace {

// Turns a QString literal into UTF-8 bytes, so pages written as Chinese literals can go to
// extractBytes the same way bytes from the network would.
QByteArray utf8(const QString &s)
{
    return s.toUtf8();
}

// Three paragraphs long enough to be scored as body text; most rows wrap boilerplate around them
// and use englishLines to check that each paragraph still comes out.
const char englishParagraphs[] =
    "<p>The harbour authority closed the port on Tuesday morning after a storm tore through the "
    "coast, damaging three piers and sinking a number of small fishing boats, officials said.</p>"
    "<p>Crews worked through the night to clear debris from the main channel, and the authority "
    "expects to reopen it to cargo traffic by Friday, weather permitting.</p>"
    "<p>Local fishermen, many of whom lost their boats, said the warning came too late, though "
    "the weather service insisted it had issued alerts as early as Sunday evening.</p>";

// The paragraphs open with full-width spaces, the usual indentation on Chinese pages; pages()
// matches the first row's snippet with startsWith, so the extracted line must have the indentation
// trimmed.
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

// Tests ArticleExtractor on small crafted pages: which text is kept and which is dropped, the
// title, the clean HTML and its links, character set detection, title suffixes, filling in missing
// fields, and the pages it refuses with a fixed reason.
class TestArticleExtractor : public QObject
{
    Q_OBJECT
private slots:
    void pages_data();
    void pages();
    void cleanHtml();
    void safeOutput_data();
    void safeOutput();
    void decoding_data();
    void decoding();
    void siteSuffix_data();
    void siteSuffix();
    void fillsOnlyWhatIsMissing();
    void refusesPagesBeyondBounds_data();
    void refusesPagesBeyondBounds();
};

// In each row, every present snippet must begin or end some line of the text, every absent snippet
// must appear in neither the text nor the clean HTML, and the title must match exactly.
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

    // The links sit in a table cell next to the body with no class or id names at all, so they can
    // only be told apart by their content; the title also loses its " - " suffix.
    QTest::newRow("navigation beside the body, no names to go by")
        << QByteArray("<html><head><title>Storm closes harbour - Coast Daily</title></head><body>"
                      "<table><tr><td><a href='/'>Home</a><br><a href='/world'>World news</a><br>"
                      "<a href='/sport'>Sport and leisure</a><br><a href='/biz'>Business today"
                      "</a><br><a href='/arts'>Arts and culture</a></td><td><h1>Storm closes "
                      "harbour</h1>" + english + "</td></tr></table></body></html>")
        << QStringLiteral("Storm closes harbour") << englishLines
        << QStringList{QStringLiteral("World news"), QStringLiteral("Business today")};

    // The comments are short sentences with commas, as body text often is, but they sit in a
    // comments block under the story and must stay out, heading included.
    QTest::newRow("comments under the body")
        << QByteArray("<html><head><title>Storm closes harbour | Coast Daily</title></head><body>"
                      "<div class=\"story\"><h1>Storm closes harbour</h1>" + english +
                      "</div><div id=\"comments\"><h3>2 comments</h3><div class=\"comment\"><p>"
                      "Great reporting, thanks, I live nearby and saw the whole thing.</p></div>"
                      "<div class=\"comment\"><p>Typical, the council never listens, as usual, "
                      "and now we pay for it.</p></div></div></body></html>")
        << QStringLiteral("Storm closes harbour") << englishLines
        << QStringList{QStringLiteral("Great reporting"), QStringLiteral("2 comments")};

    // The related links share the same main element as the body, so the extractor must stop at the
    // body's own div.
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

    // The title element holds only the site name, so the headline has to come from og:title; both
    // share blocks, before and after the paragraphs, must be dropped.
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

    // The body div is empty until a script fills it, so the text has to come from the JSON-LD
    // articleBody, whose \n separators become separate lines, and the title from its headline
    // rather than the title element; the inline render() call must not leak into the text.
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

    // A government page with a top menu, a source and date line, an editor line and a sidebar of
    // headline links; the expected title is the h1 text, with both underscore-separated parts of
    // the title element gone.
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

    // Paragraphs are plain divs indented with &nbsp; and the heading is an h2 under a class name;
    // the category list, the previous-post link and the comments go, and "<h2>" being absent means
    // the clean HTML does not repeat the heading.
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

    // The subheading is short enough to look like boilerplate but must be kept as its own line,
    // while the lazy image's data: placeholder and the tool links under the body must not appear.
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

    // Forum threads: the first post, not the longer replies, the signature, the user panel, the
    // quick-reply box or the board's footer.
    const QString longReply = QStringLiteral(
        "我来说两句，去年我们村也是这样种的，用的是同一个品种，出苗率很高，后期管理也省心，"
        "只是追肥的时间要把握好，太早了容易徒长，太晚了又赶不上拔节，建议楼主多问问农技站的"
        "技术员，他们每年都会下村指导，讲得很细，我们村的产量就是这样提上来的。");
    // Builds one post in a forum's table markup: the post number goes into every id, the user
    // panel with points and post count sits in its own cell, the message is in the postmessage
    // cell, and extra (a signature or nothing) follows it. The first .arg replaces every %1, and
    // the three-string .arg then fills the lowest remaining markers %2, %3 and %4 in order.
    const auto discuzPost = [](int n, const QString &user, const QString &text,
                               const QString &extra) {
        return QStringLiteral("<div id=\"post_%1\"><table id=\"pid%1\"><tr><td class=\"pls\">"
                              "<div class=\"pi\"><a href=\"/u/%1\">%2</a></div><dl><dt>积分</dt>"
                              "<dd>1024</dd><dt>帖子</dt><dd>88</dd></dl></td><td class=\"plc\">"
                              "<div class=\"pct\"><table><tr><td class=\"t_f\" "
                              "id=\"postmessage_%1\">%3</td></tr></table></div>%4</td></tr>"
                              "</table></div>")
            .arg(n)
            .arg(user, text, extra);
    };
    // The two replies are longer than the first post, so length alone would choose wrongly; the
    // first post has to win, its <br> splits it into two lines, and the signature, user panel,
    // reply form and footer stay out. The title comes from the thread subject rather than the long
    // title element.
    QTest::newRow("Discuz! thread, GBK")
        << Codec::encodeAnsi(
               QStringLiteral(
                   "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                   "charset=gbk\"><title>今年玉米种哪个品种好？ - 种植交流 - 某某农业论坛 - "
                   "Powered by Discuz!</title></head><body><div id=\"hd\"><a href=\"/\">论坛"
                   "首页</a></div><div id=\"pt\"><h1><span id=\"thread_subject\">今年玉米种哪个"
                   "品种好？</span></h1></div><div id=\"postlist\">") +
               discuzPost(1, QStringLiteral("老王种地"),
                          QStringLiteral("我家有二十亩地，往年种的都是老品种，产量一般。今年想换个"
                                         "耐旱、抗倒伏的新品种，请各位种过的朋友推荐一下，最好说说"
                                         "亩产和价格。<br>先谢谢大家了！"),
                          QStringLiteral("<div class=\"sign\">种地也要讲科学，欢迎加我的微信群，"
                                         "一起交流种植经验，互相学习，共同致富。</div>")) +
               discuzPost(2, QStringLiteral("网友甲"), longReply, QString()) +
               discuzPost(3, QStringLiteral("网友乙"), longReply, QString()) +
               QStringLiteral(
                   "</div><div id=\"f_pst\"><form><textarea>说点什么吧</textarea>"
                   "<button>发表回复</button></form></div><div id=\"ft\">某某农业论坛，本站"
                   "所有帖子仅代表作者本人观点，与本站立场无关，转载请注明出处，如有侵权请联系管理员"
                   "删除，联系电话：0000-1234567，地址：某某省某某市某某路1号。</div></body></html>"))
        << QStringLiteral("今年玉米种哪个品种好？")
        << QStringList{QStringLiteral("我家有二十亩地"), QStringLiteral("先谢谢大家了！")}
        << QStringList{QStringLiteral("我来说两句"), QStringLiteral("微信群"),
                       QStringLiteral("积分"), QStringLiteral("发表回复"),
                       QStringLiteral("本站立场无关")};

    // A second forum layout: the first post is the read_tpc block after the subject h1, the longer
    // replies follow in read_1 and read_2, and the user-info line with the post count must not be
    // picked up.
    QTest::newRow("phpwind thread, UTF-8")
        << utf8(QStringLiteral(
                    "<html><head><meta charset=\"utf-8\"><title>周末去哪儿钓鱼？|某某钓鱼论坛"
                    "</title></head><body><div class=\"t\"><div class=\"user-info\">"
                    "<a href=\"/u/9\">钓鱼老手</a> 发帖 320 精华 3</div><h1 id=\"subject_tpc\">"
                    "周末去哪儿钓鱼？</h1><div class=\"tpc_content\" id=\"read_tpc\">"
                    "天气转暖了，想周末带孩子去钓鱼，城东的水库和城西的河湾哪个好？"
                    "求有经验的朋友指点。</div></div><div class=\"t\"><div class=\"user-info\">"
                    "<a href=\"/u/5\">水边人</a></div><div class=\"tpc_content\" id=\"read_1\">") +
                longReply +
                QStringLiteral("</div></div><div class=\"t\"><div class=\"tpc_content\" "
                               "id=\"read_2\">") +
                longReply + QStringLiteral("</div></div></body></html>"))
        << QStringLiteral("周末去哪儿钓鱼？")
        << QStringList{QStringLiteral("天气转暖了，想周末带孩子去钓鱼")}
        << QStringList{QStringLiteral("我来说两句"), QStringLiteral("发帖 320")};

    // A blog's page showing several entries: the one whose heading is the page's title.
    const QString otherEntry = QStringLiteral(
        "<p>那年冬天特别冷，我们一家人围着炉子读书，父亲读报纸，母亲织毛衣，我和弟弟抢一本"
        "连环画，窗外的雪下了一整夜，第二天早上，院子里的雪已经没过了膝盖。</p><p>后来我"
        "离开了家乡，去了很远的城市，再也没有见过那样大的雪，也再没有那样安静的冬夜。</p>");
    // Three entries each with an h2; the middle one is shorter than the others but its heading
    // equals the page title without its suffix, so it is the one chosen, and neither the other
    // entries' text nor their headings may appear.
    QTest::newRow("blog page of several entries, UTF-8")
        << utf8(QStringLiteral(
                    "<html><head><meta charset=\"utf-8\"><title>春天的小河 - 张三的随笔</title>"
                    "</head><body><div class=\"logo\">张三的随笔</div>"
                    "<div class=\"post\" id=\"post-11\"><h2><a href=\"/p/11\">冬夜读书记</a></h2>"
                    "<div class=\"post-content\">") +
                otherEntry +
                QStringLiteral("</div></div><div class=\"post\" id=\"post-12\"><h2>春天的小河"
                               "</h2><div class=\"post-content\"><p>小河从村子东头流过，冬天的"
                               "时候，河面结了一层薄冰。</p><p>春天一到，冰慢慢化了，河水变得"
                               "清亮起来。</p></div></div><div class=\"post\" id=\"post-13\">"
                               "<h2><a href=\"/p/13\">雪夜</a></h2><div class=\"post-content\">") +
                otherEntry + QStringLiteral("</div></div></body></html>"))
        << QStringLiteral("春天的小河")
        << QStringList{QStringLiteral("小河从村子东头流过"), QStringLiteral("春天一到，冰慢慢化了")}
        << QStringList{QStringLiteral("那年冬天特别冷"), QStringLiteral("冬夜读书记")};

    // A list of excerpts under h3 links: the first item's heading matches the title, and it must
    // win over the two later items, which hold the longer two-paragraph otherEntry.
    QTest::newRow("a post among excerpts, GBK")
        << Codec::encodeAnsi(
               QStringLiteral(
                   "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                   "charset=gb2312\"><title>老街的茶馆_李四的博客</title></head><body>"
                   "<h1 class=\"blogname\">李四的博客</h1><ul class=\"list\">"
                   "<li class=\"item\"><h3><a href=\"/1\">老街的茶馆</a></h3><div class=\"txt\">"
                   "老街尽头有一家茶馆，开了三十多年，老板姓陈，每天清早五点就生火烧水。"
                   "来喝茶的多是附近的老人，一坐就是一上午，聊天、下棋、听评书。"
                   "茶馆里的桌椅都是旧的，墙上挂着一把老胡琴，逢年过节老板会拉上一段。"
                   "</div></li>") +
               QStringLiteral("<li class=\"item\"><h3><a href=\"/2\">城南旧事</a></h3>"
                              "<div class=\"txt\">%1</div></li>").arg(otherEntry) +
               QStringLiteral("<li class=\"item\"><h3><a href=\"/3\">故乡的秋</a></h3>"
                              "<div class=\"txt\">%1</div></li></ul></body></html>")
                   .arg(otherEntry))
        << QStringLiteral("老街的茶馆")
        << QStringList{QStringLiteral("老街尽头有一家茶馆")}
        << QStringList{QStringLiteral("那年冬天特别冷")};

    // A short notice under its title beside a longer block marked as disclaimer or footer.
    const QString disclaimer = QStringLiteral(
        "本网站所载文章、图片等内容，凡注明来源为本网的，版权均属本网所有，未经书面授权，任何"
        "单位和个人不得转载、摘编或以其他方式使用；已经授权的，应在授权范围内使用，并注明来源。"
        "凡注明来源为其他媒体的内容，均为转载自其他媒体，转载的目的在于传递更多信息，并不代表"
        "本网赞同其观点，也不对其真实性负责。如因作品内容、版权等问题需要与本网联系的，请在作品"
        "发表之日起三十日内进行，本网将在核实后及时处理。本网站提供的信息仅供参考，不构成任何"
        "投资建议，用户据此操作，风险自担。本网站保留对本声明的解释权和修改权。");
    // The disclaimer is two copies of a long text, far longer than the two-paragraph notice, but
    // it is marked as a disclaimer and lies outside the titled block, so the notice must be
    // chosen.
    QTest::newRow("short notice beside a long disclaimer, UTF-8")
        << utf8(QStringLiteral(
                    "<html><head><meta charset=\"utf-8\"><title>关于春节期间办公时间调整的通知_某某市"
                    "档案馆</title></head><body><div class=\"main\"><h1>关于春节期间办公时间调整的"
                    "通知</h1><div class=\"content\"><p>根据上级安排，春节期间本馆暂停对外查档服务，"
                    "2月9日起恢复正常办公。</p><p>如有紧急查档需要，请提前电话预约，联系电话："
                    "0000-1234567。</p></div></div><div class=\"disclaimer\"><p>") +
                disclaimer + QStringLiteral("</p><p>") + disclaimer +
                QStringLiteral("</p></div></body></html>"))
        << QStringLiteral("关于春节期间办公时间调整的通知")
        << QStringList{QStringLiteral("根据上级安排"), QStringLiteral("如有紧急查档需要")}
        << QStringList{QStringLiteral("版权均属本网所有")};

    // The same contest in a table layout: the notice is a single short block under an h2 and the
    // footer cell holds two disclaimer copies joined by <br>.
    QTest::newRow("short notice above a long footer, GBK")
        << Codec::encodeAnsi(
               QStringLiteral(
                   "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                   "charset=gbk\"><title>停水通知_某某镇人民政府</title></head><body>"
                   "<table><tr><td><h2>停水通知</h2><div id=\"zoom\">因管道检修，"
                   "本周六上午8时至下午5时，镇区停止供水，请居民提前储水。</div></td></tr>"
                   "<tr><td class=\"bottom\">") +
               disclaimer + QStringLiteral("<br>") + disclaimer +
               QStringLiteral("</td></tr></table></body></html>"))
        << QStringLiteral("停水通知")
        << QStringList{QStringLiteral("因管道检修")}
        << QStringList{QStringLiteral("版权均属本网所有")};

    // Titles are plain text.
    QTest::newRow("entities in the title")
        << QByteArray("<html><head><meta charset=\"utf-8\"><title>A&amp;amp;B ") +
               utf8(QStringLiteral("发布会 &amp;lt;首发&amp;gt;")) +
               QByteArray("</title></head><body><div class=\"story\">") + english +
               QByteArray("</div></body></html>")
        << QStringLiteral("A&B 发布会 <首发>") << englishLines << QStringList();
}

// Runs each page through extractBytes with a fixed page URL and reports the reason whenever
// nothing was found.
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
    // Paragraphs in the text are separated by CR LF, so splitting on it gives one entry per
    // paragraph.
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
    // Any LF in the text must belong to a CR LF pair: either there is no LF at all, or the two
    // counts are equal.
    QVERIFY(!a.text.contains(u'\n') || a.text.count(u'\n') == a.text.count(QStringLiteral("\r\n")));
}

void TestArticleExtractor::cleanHtml()
{
    // One body holding an event handler, a relative link, a normal and a lazy image, a script, a
    // form, a style block and a list, all of which the clean HTML must either keep in safe form or
    // drop.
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
    // A root-relative src resolves against the host only, and alt survives.
    QVERIFY(a.html.contains(QStringLiteral("<img src=\"http://example.com/img/pier.jpg\" alt=\"pier\">")));
    // For the lazy image, data-src becomes the src and resolves against /news/, while the data:
    // placeholder is dropped; the tag keeps nothing else.
    QVERIFY(a.html.contains(QStringLiteral("<img src=\"http://example.com/news/lazy.jpg\">")));
    QVERIFY(a.html.contains(QStringLiteral("<li>First point, with a comma, and more.</li>")));
    // Every one of these must be gone from the clean HTML: handler attributes, the script and its
    // content, the style block and its rules, form controls together with the button text, and any
    // data: URL.
    for (const char *gone : {"onclick", "onmouseover", "script", "track()", "style", "color:red",
                             "<form", "<input", "Search", "data:image"})
        QVERIFY2(!a.html.contains(QLatin1String(gone)), gone);
    // The link's text joins the sentence, so the plain text reads on without a gap or markup.
    QVERIFY(a.text.startsWith(QStringLiteral("The harbour authority closed the port, officials "
                                             "said, after the storm damaged piers")));
    QVERIFY(!a.text.contains(u'<'));
}

// Each row gives markup for the head, a paragraph put before the body, the title expected, and a
// fragment the clean HTML must contain.
void TestArticleExtractor::safeOutput_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("inBody");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected"); // what the clean HTML must hold
    const QByteArray plainHead = "<title>Storm closes harbour</title>";
    const QString storm = QStringLiteral("Storm closes harbour");
    // asText is what a paragraph looks like once its unsafe link or image is removed and only its
    // text remains.
    const QString asText = QStringLiteral("<p>Read the report here.</p>");
    // Script and data URLs in forms a naive prefix check would miss: mixed case, a leading space,
    // entity-encoded characters before or inside the scheme, another script scheme and a data URL;
    // in every case the link goes and its text stays.
    for (const char *href : {"JavaScript:alert(1)", " javascript:alert(2)", "JAVASCRIPT:alert(3)",
                             "&#x0A;javascript:alert(11)", "java&#x09;script:alert(12)",
                             "vbscript:msgbox(4)", "data:text/html;base64,PHNjcmlwdD4=",
                             "&#106;avascript:alert(13)"})
        QTest::newRow(href) << plainHead
                            << QByteArray("<p>Read the report <a href=\"") + href +
                                   "\">here</a>.</p>"
                            << storm << asText;
    // An image whose src is a script URL is dropped entirely, leaving the text beside it.
    QTest::newRow("script image") << plainHead
                                  << QByteArray("<p><img src=\"javascript:alert(5)\">Read the "
                                                "report here.</p>")
                                  << storm << asText;
    // For a lazy image, a script URL in data-src must not be promoted to src, so neither attribute
    // survives.
    QTest::newRow("script lazy image")
        << plainHead
        << QByteArray("<p><img src=\"data:image/gif;base64,R0\" data-src=\"JavaScript:alert(6)\">"
                      "Read the report here.</p>")
        << storm << asText;
    // A base element with a script URL is ignored, so the relative link resolves against the page
    // URL instead.
    QTest::newRow("script base")
        << plainHead + "<base href=\"javascript:alert(document.domain)//\">"
        << QByteArray("<p>Read the report <a href=\"report.html\">here</a>.</p>") << storm
        << QStringLiteral("<p>Read the report <a href=\"http://example.com/news/report.html\">"
                          "here</a>.</p>");
    // A web base element is honoured: the relative link resolves against its href rather than the
    // page URL.
    QTest::newRow("web base")
        << plainHead + "<base href=\"https://cdn.example.org/a/\">"
        << QByteArray("<p>Read the report <a href=\"report.html\">here</a>.</p>") << storm
        << QStringLiteral("<p>Read the report <a href=\"https://cdn.example.org/a/report.html\">"
                          "here</a>.</p>");
    // The scheme loses its leading space and is lowercased, and &amp; in the query stays encoded
    // in the output.
    QTest::newRow("mail and web links kept")
        << plainHead
        << QByteArray("<p>Write <a href=\" MAILTO:desk@example.com\">to us</a> or "
                      "<a href=\"HTTPS://example.org/x?a=1&amp;b=2\">read</a>.</p>")
        << storm
        << QStringLiteral("<p>Write <a href=\"mailto:desk@example.com\">to us</a> or "
                          "<a href=\"https://example.org/x?a=1&amp;b=2\">read</a>.</p>");
    // The og:title content decodes to a script element followed by text; the expected title keeps
    // only the text, so the element and its content are both removed, not merely escaped.
    QTest::newRow("script in og:title")
        << QByteArray("<title>x</title><meta property=\"og:title\" "
                      "content=\"&lt;script&gt;alert(23)&lt;/script&gt;") +
               utf8(QStringLiteral("标题")) + "\">"
        << QByteArray("<p>Read the report here.</p>") << QStringLiteral("标题") << asText;
    // Entities in the title element decode to an image tag, which has to be stripped, leaving only
    // the headline.
    QTest::newRow("tags in <title>")
        << QByteArray("<title>&lt;img src=x onerror=alert(24)&gt;Storm closes harbour</title>")
        << QByteArray("<p>Read the report here.</p>") << storm << asText;
}

// The head and body pieces are placed in a story div ahead of englishParagraphs, so the body is
// always found and each row tests only the sanitising of the title and clean HTML.
void TestArticleExtractor::safeOutput()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, inBody);
    QFETCH(QString, title);
    QFETCH(QString, expected);
    const QByteArray page = "<html><head><meta charset=\"utf-8\">" + head +
                            "</head><body><div class=\"story\">" + inBody + englishParagraphs +
                            "</div></body></html>";
    const ExtractedArticle a =
        ArticleExtractor::extractBytes(page, QUrl(QStringLiteral("http://example.com/news/1.html")));
    QVERIFY2(a.found, qPrintable(a.reason));
    QCOMPARE(a.title, title);
    QVERIFY2(a.html.contains(expected), qPrintable(a.html));
    // The check is case-insensitive and covers the title too, so none of these words may remain in
    // any spelling.
    for (const char *bad : {"script", "alert(", "data:", "onerror"}) {
        QVERIFY2(!a.html.contains(QLatin1String(bad), Qt::CaseInsensitive), qPrintable(a.html));
        QVERIFY2(!a.title.contains(QLatin1String(bad), Qt::CaseInsensitive), qPrintable(a.title));
    }
}

// Each row gives page bytes, an optional Content-Type header value and the title, and the page
// only decodes correctly if the right character set is chosen.
void TestArticleExtractor::decoding_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("title");
    const QString title = QStringLiteral("测试标题");
    const QString body = QStringLiteral(
        "<p>3月1日，县委县政府召开全县春耕生产工作会议，安排部署今年的春耕备耕工作。会议要求，"
        "各乡镇要抓紧落实种子、化肥、农药等农资供应，确保不误农时。</p>");
    // Builds the same Chinese page with the given meta tag placed before its title and an optional
    // extra after the body paragraph.
    const auto page = [&](const char *meta, const QString &extra = QString()) -> QString {
        return QStringLiteral("<html><head>") + QLatin1String(meta) + QStringLiteral("<title>") +
               title + QStringLiteral("</title></head><body><div class=\"content\">") + body +
               extra + QStringLiteral("</div></body></html>");
    };
    // Writes a byte order mark and then each UTF-16 code unit as two bytes in the chosen order;
    // for example U+1234 becomes 0x34 then 0x12 in little-endian, and 0x12 then 0x34 in
    // big-endian.
    const auto utf16 = [](const QString &s, bool le) {
        QByteArray b(le ? "\xFF\xFE" : "\xFE\xFF");
        for (const QChar c : s) {
            const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
            b += le ? lo : hi;
            b += le ? hi : lo;
        }
        return b;
    };
    // Despite the invalid bytes inserted next, the page must still give the title and the meeting
    // sentence.
    QByteArray broken = page("<meta charset=\"utf-8\">").toUtf8();
    broken.insert(broken.indexOf("</p>"), "\xB2\xE2\xCA\xD4"); // four bytes that are not UTF-8
    QTest::newRow("declared UTF-8 with invalid bytes") << broken << QByteArray() << title;
    // A UTF-16 byte order mark with no charset declared anywhere.
    QTest::newRow("UTF-16 LE mark") << utf16(page(""), true) << QByteArray() << title;
    QTest::newRow("UTF-16 BE mark") << utf16(page(""), false) << QByteArray() << title;
    // A UTF-8 byte order mark takes precedence over a meta tag that claims gbk.
    QTest::newRow("UTF-8 mark over a GBK declaration")
        << QByteArray("\xEF\xBB\xBF") + page("<meta charset=\"gbk\">").toUtf8() << QByteArray()
        << title;
    // The HTTP header, with a mixed-case parameter name and a quoted value, overrides a meta tag
    // naming a different charset.
    QTest::newRow("header over <meta>")
        << Codec::encodeAnsi(page("<meta charset=\"utf-8\">"))
        << QByteArray("text/html; Charset=\"GB2312\"") << title;
    QTest::newRow("http-equiv gbk") << Codec::encodeAnsi(page(
                                           "<meta http-equiv=\"Content-Type\" content=\"text/html; "
                                           "charset=gbk\">"))
                                    << QByteArray() << title;
    // With no declaration of any kind, the bytes must still be recognised as GBK rather than read
    // as UTF-8.
    QTest::newRow("nothing declared, GBK") << Codec::encodeAnsi(page("")) << QByteArray() << title;
    // An unknown charset name must not stop the UTF-8 bytes from decoding.
    QTest::newRow("unknown charset, UTF-8")
        << page("<meta charset=\"x-unknown\">").toUtf8() << QByteArray() << title;
}

void TestArticleExtractor::decoding()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, title);
    // No URL is passed here, so only decoding is being tested, not link resolution.
    const ExtractedArticle a = ArticleExtractor::extractBytes(page, QUrl(), contentType);
    QVERIFY2(a.found, qPrintable(a.reason));
    QCOMPARE(a.title, title);
    QVERIFY2(a.text.contains(QStringLiteral("县委县政府召开全县春耕生产工作会议")), qPrintable(a.text));
}

// Each row gives a title, the site names passed in, and the title expected after stripping.
void TestArticleExtractor::siteSuffix_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("siteNames");
    QTest::addColumn<QString>("stripped");
    const QStringList none;
    // Only the last underscore part is removed; the middle part stays.
    QTest::newRow("only the last part")
        << "全县春耕生产会议召开_政务要闻_某某县政府网" << none << "全县春耕生产会议召开_政务要闻";
    QTest::newRow(" - site") << "Storm closes harbour - Coast Daily" << none
                             << "Storm closes harbour";
    QTest::newRow("|site") << "全县春耕生产会议召开|新华网" << none << "全县春耕生产会议召开";
    // Only the final " - " part goes; the earlier dash inside the headline is kept.
    QTest::newRow("a dash inside the headline stays")
        << "Brexit - what happens to the ferries next - BBC News" << none
        << "Brexit - what happens to the ferries next";
    // A double em dash inside a Chinese title is not read as a separator before a site name.
    QTest::newRow("—— inside a Chinese title stays")
        << "第22期：智慧农业调查——“智慧”背后的故事_示例新闻网" << none
        << "第22期：智慧农业调查——“智慧”背后的故事";
    QTest::newRow("—— with a short tail stays") << "智慧农业调查——背后的故事" << none
                                                << "智慧农业调查——背后的故事";
    QTest::newRow("— and - inside a Chinese title stay")
        << "新冠疫苗-第三针—接种指南" << none << "新冠疫苗-第三针—接种指南";
    // The part after "|" is not recognised as a site here, so the title stays whole unless that
    // name is passed in siteNames, as in the next row.
    QTest::newRow("a part that names no site stays")
        << "春天的小河 | 张三的随笔" << none << "春天的小河 | 张三的随笔";
    QTest::newRow("the site's own name")
        << "春天的小河 | 张三的随笔" << QStringList{QStringLiteral("张三的随笔")} << "春天的小河";
    // A part that looks like a domain name is removed without being listed in siteNames.
    QTest::newRow("a domain") << "春天的小河 - www.zhangsan.cn" << none << "春天的小河";
    QTest::newRow("no suffix") << "Storm closes harbour" << none << "Storm closes harbour";
    // A suffix longer than the text before it is kept, so a short headline is not reduced to
    // almost nothing.
    QTest::newRow("suffix longer than the headline stays")
        << "Hi | A much longer site name" << none << "Hi | A much longer site name";
}

void TestArticleExtractor::siteSuffix()
{
    QFETCH(QString, title);
    QFETCH(QStringList, siteNames);
    QFETCH(QString, stripped);
    QCOMPARE(ArticleExtractor::stripSiteSuffix(title, siteNames), stripped);
}

// fillFromMainText fills only an empty title or body and returns true only when it filled
// something; its bool argument picks plain text (true) or HTML (false) for the body, as the checks
// below show.
void TestArticleExtractor::fillsOnlyWhatIsMissing()
{
    const QString page = QStringLiteral("<html><head><title>Storm closes harbour - Coast Daily"
                                        "</title></head><body><div class=\"story\">") +
                         QLatin1String(englishParagraphs) + QStringLiteral("</div></body></html>");
    const QUrl address(QStringLiteral("http://example.com/1.html"));
    QString title = QStringLiteral("From the markers");
    QString body;
    // The title is already set and the body empty with HTML chosen: the body gets paragraph markup
    // and the title is left alone.
    QVERIFY(ArticleExtractor::fillFromMainText(page, address, false, title, body));
    QCOMPARE(title, QStringLiteral("From the markers"));
    QVERIFY(body.startsWith(QStringLiteral("<p>The harbour authority")));

    title.clear();
    body = QStringLiteral("kept");
    // Only the title is empty: it is filled with the site suffix removed, and the existing body is
    // not touched.
    QVERIFY(ArticleExtractor::fillFromMainText(page, address, true, title, body));
    QCOMPARE(title, QStringLiteral("Storm closes harbour"));
    QCOMPARE(body, QStringLiteral("kept"));

    title.clear();
    body.clear();
    // Both empty with plain text chosen: the body has no markup and its paragraphs are joined by
    // CR LF.
    QVERIFY(ArticleExtractor::fillFromMainText(page, address, true, title, body));
    QVERIFY(body.startsWith(QStringLiteral("The harbour authority")));
    QVERIFY(body.contains(QStringLiteral("officials said.\r\nCrews worked")));

    // Nothing to fill, or nothing found: nothing changes.
    title = QStringLiteral("t");
    body = QStringLiteral("b");
    // Both fields are already set, so there is nothing to fill and the call returns false.
    QVERIFY(!ArticleExtractor::fillFromMainText(page, address, false, title, body));
    title.clear();
    body.clear();
    // A page with no article returns false and leaves both empty fields as they were.
    QVERIFY(!ArticleExtractor::fillFromMainText(
        QStringLiteral("<html><body><a href=/>Home</a></body></html>"), address, false, title,
        body));
    QVERIFY(title.isEmpty() && body.isEmpty());
}

// Each row is a page that must be refused and the exact reason text expected.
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
    // An empty page gets the same not-found reason as a page without an article.
    QTest::newRow("empty page") << QByteArray() << QStringLiteral("页面中没有找到正文");
    // 10000 nested divs that are never closed go far past the 3000-level limit named in the
    // expected reason.
    QByteArray deep = "<html><body>";
    for (int i = 0; i < 10000; ++i)
        deep += "<div>";
    deep += englishParagraphs;
    QTest::newRow("10000 levels deep") << deep << QStringLiteral("页面嵌套超过 3000 层，不作识别");
    // End tags the parser ignores do not make a page shallower.
    QTest::newRow("<div></x> 200000 times") << QByteArray("<html><body>").append(
        QByteArray("<div></x>").repeated(200000)) << QStringLiteral("页面嵌套超过 3000 层，不作识别");
    // Each repeat opens a div and a table, and the expected depth refusal shows that the </div>
    // after the open table does not bring the depth back down; 5000 repeats give 10000 open
    // elements.
    QByteArray unclosed = "<html><body>" + QByteArray("<div><table></div>").repeated(5000);
    QTest::newRow("end tags behind tables") << unclosed
                                            << QStringLiteral("页面嵌套超过 3000 层，不作识别");
    // 2900 levels stays under the depth limit, but 200000 paragraphs beneath them trip the
    // separate complexity limit, which gives a different reason.
    QTest::newRow("deep nesting with a long tail")
        << QByteArray("<html><body>") + QByteArray("<div>").repeated(2900) +
               QByteArray("<p>text</p>").repeated(200000)
        << QStringLiteral("页面结构过于复杂，不作识别");
    // A flat page of 200,000 links: shallow, but a tree of it costs seconds.
    QTest::newRow("200000 unclosed links")
        << QByteArray("<html><body><p>") + QByteArray("<a href=\"/x\">link, ").repeated(200000)
        << QStringLiteral("页面结构过于复杂，不作识别");
    // Comments add to the cost of the page even though the div inside each one is never an
    // element.
    QTest::newRow("200000 comments")
        << QByteArray("<html><body><p>") + QByteArray("<!-- <div> -->").repeated(200000)
        << QStringLiteral("页面结构过于复杂，不作识别");
    // 30 MB of a single character is refused for size before any structure is looked at.
    QByteArray huge = "<html><body><p>";
    huge += QByteArray(30 * 1024 * 1024, 'x');
    QTest::newRow("30 MB") << huge << QStringLiteral("页面超过 16 MB，不作识别");
}

// Every refusal must report found as false, the exact reason, and both text and clean HTML empty.
void TestArticleExtractor::refusesPagesBeyondBounds()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, reason);
    // Called with only the bytes, without a URL or a content type.
    const ExtractedArticle a = ArticleExtractor::extractBytes(page);
    QVERIFY(!a.found);
    QCOMPARE(a.reason, reason);
    QVERIFY(a.text.isEmpty() && a.html.isEmpty());
}

QTEST_GUILESS_MAIN(TestArticleExtractor)
#include "tst_article_extractor.moc"
