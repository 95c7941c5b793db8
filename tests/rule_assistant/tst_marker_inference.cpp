// Marker inference: templates that differ the way real sites do, refusals, hints, and the whole
// way from fixture pages through morvane-cli infer-rule to a harvest with the rule it wrote.
#include "app_harness.h"
#include "articles/article_store.h"
#include "cli_runner.h"
#include "collector/collection_rule.h"
#include "rule_assistant/marker_inference.h"
#include "rule_assistant/sample_fetcher.h"
#include "collector/rule_page.h"
#include "common/codec.h"
#include "common/http.h"
#include "common/text.h"
#include "fixture_server.h"
#include "gui_test_main.h"
#include "temp_program_dir.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <functional>

namespace {

// Title and body of one article that a template wraps into a page; the tests compare the text cut
// by the inferred markers against these exact strings.
struct PageArticle
{
    // Plain title text, which a template may place both in the head's title (often with a site
    // suffix) and in a heading.
    QString title;
    // Raw HTML fragment of the article body, expected between the content markers; it may carry
    // tags, line breaks or no wrapping at all.
    QString body;
};

using Template = std::function<QString(const PageArticle &, int index)>;

// Two nested boxes with the same class that wrap the body in several templates, placed before the
// body, so a content marker built only from that class would match the sidebar first.
QString sidebar()
{
    return QStringLiteral(
        "<div class=\"box\"><div class=\"box\"><h3>热门文章</h3><ul>"
        "<li><a href=\"/a/1.html\">热门一</a></li><li><a href=\"/a/2.html\">热门二</a></li>"
        "</ul></div></div>");
}

// Builds the doctype and head with CR LF line ends, a charset meta and the page title; the GBK
// rows pass "gbk" so the declared charset matches the bytes the test later encodes.
QString head(const QString &title, const QString &charset = QStringLiteral("utf-8"))
{
    // The stylesheet link and the head are identical on every page, so they belong to the fixed
    // template text and never to a varying part.
    return QStringLiteral("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"") + charset +
           QStringLiteral("\">\r\n<title>") + title +
           QStringLiteral(
               "</title>\r\n<link rel=\"stylesheet\" href=\"/css/site.css\">\r\n</head>\r\n");
}

// Identical on every page; the closing tags after the body's container end on this line.
QString footer()
{
    return QStringLiteral(
        "<div class=\"foot\">Copyright 2026 示例站 版权所有</div>\r\n</body>\r\n</html>\r\n");
}

// Articles of a plain news site; bodies with paragraphs, an image and a link.
QList<PageArticle> newsArticles()
{
    // Four bodies of different shapes: two plain paragraphs, an inline link plus an image, a div
    // between paragraphs, and a single short paragraph.
    return {
        {QStringLiteral("第一篇文章"),
         QStringLiteral("<p>春天来了，公园里的花都开了。</p><p>游客们纷纷前来拍照留念。</p>")},
        {QStringLiteral("第二篇文章"),
         QStringLiteral("<p>今年的<a href=\"/tag/rain.html\">雨水</a>比往年多。</p>"
                        "<p><img src=\"/img/rain.jpg\" alt=\"雨\"></p><p>农民说这是好兆头。</p>")},
        {QStringLiteral("城市交通的新变化"),
         QStringLiteral("<p>地铁三号线下月通车。</p><div>沿线居民出行更方便。</div>"
                        "<p>公交线路也会随之调整。</p>")},
        {QStringLiteral("秋季养生小知识"), QStringLiteral("<p>秋天干燥，要多喝水。</p>")},
    };
}

// Two hundred paragraphs, each with its own number, so the long sample differs from the others by
// about a hundredfold in length and repeats no paragraph exactly.
QString longBody()
{
    QString body;
    for (int i = 0; i < 200; ++i)
        body += QStringLiteral("<p>这是一段很长的正文，第") + QString::number(i) +
                QStringLiteral("段，讲述了一个完整的故事。</p>");
    return body;
}

} // namespace

// Needed so QTest data columns and QFETCH can hold these types; without the declarations the data
// rows would not compile.
Q_DECLARE_METATYPE(PageArticle)
Q_DECLARE_METATYPE(Template)
Q_DECLARE_METATYPE(MarkerHint)

class TestMarkerInference : public QObject
{
    Q_OBJECT
private slots:
    void templates_data();
    void templates();
    void refusals_data();
    void refusals();
    void mainTextDecidesTheBody_data();
    void mainTextDecidesTheBody();
    void hints_data();
    void hints();
    void closingTagAloneOnItsLine();
    void markersSurviveTheRuleFile();
    void spread_data();
    void spread();
    void fetcherReportsFailedPages();
    void cliArguments_data();
    void cliArguments();
    void inferThenHarvest();
    void cliFailsWhenNothingVaries();
    void rulePageFillsTheMarkers();
    void rulePageSaysWhy_data();
    void rulePageSaysWhy();
};

// Each row is one site layout: the articles, a template that turns an article and its page index
// into HTML, and whether the bytes are GBK; the index lets a template vary noise text from page to
// page.
void TestMarkerInference::templates_data()
{
    QTest::addColumn<QList<PageArticle>>("articles");
    QTest::addColumn<Template>("page");
    QTest::addColumn<bool>("gbk");

    const QList<PageArticle> news = newsArticles();

    // The body sits in the third of three nested boxes with the sidebar's class, after an h1 with
    // the title, so markers must pick the right nesting level.
    QTest::newRow("body in nested divs of the sidebar's class")
        << news << Template([](const PageArticle &a, int) -> QString {
               // The title appears in the head with a suffix and again in the h1; either place can
               // yield title markers as long as the cut equals the bare title.
               return head(a.title + QStringLiteral("_示例站")) + QStringLiteral("<body>\r\n") +
                      sidebar() + QStringLiteral("\r\n<div class=\"box\"><div class=\"box\"><h1>") +
                      a.title + QStringLiteral("</h1><div class=\"box\">") + a.body +
                      QStringLiteral("</div></div></div>\r\n") + footer();
           })
        << false;

    // Titles share the prefix and the colon; since the cut must equal the whole title, the shared
    // words cannot be pulled into the title markers.
    QTest::newRow("title with site suffix and shared words")
        << QList<PageArticle>{{QStringLiteral("第一篇：春"), QStringLiteral("<p>春的正文。</p>")},
                              {QStringLiteral("第二篇：夏"),
                               QStringLiteral("<p>夏的正文，比春长一点。</p>")},
                              {QStringLiteral("第三篇：秋"), QStringLiteral("<p>秋的正文。</p>")}}
        << Template([](const PageArticle &a, int) -> QString {
               // The head title carries a two-part suffix that is the same on every page.
               return head(a.title + QStringLiteral(" - 四季栏目 - 示例站")) +
                      QStringLiteral("<body>\r\n<div id=\"main\">\r\n<div id=\"text\">") + a.body +
                      QStringLiteral("</div>\r\n</div>\r\n") + footer();
           })
        << false;

    // The body holds paragraphs, an image and a link, and is followed by an HTML comment that can
    // serve as fixed text after it.
    QTest::newRow("body holds paragraphs, images and links")
        << news << Template([](const PageArticle &a, int) -> QString {
               return head(a.title) +
                      QStringLiteral("<body>\r\n<div class=\"nav\"><a href=\"/\">首页</a></div>\r\n"
                                     "<div class=\"article\">") +
                      a.body + QStringLiteral("</div><!-- /article -->\r\n") + footer();
           })
        << false;

    // One body is a single sentence, another is two hundred paragraphs; markers must not depend on
    // where in the page the body ends.
    QTest::newRow("body lengths differ a hundredfold")
        << QList<PageArticle>{{QStringLiteral("短文"), QStringLiteral("<p>只有一句。</p>")},
                              {QStringLiteral("长文"), longBody()},
                              {QStringLiteral("中等"),
                               QStringLiteral("<p>中等长度的文章，有两句话。</p><p>第二句。</p>")}}
        << Template([](const PageArticle &a, int) -> QString {
               return head(a.title + QStringLiteral("_示例站")) +
                      QStringLiteral("<body>\r\n<div class=\"wrap\">\r\n<div class=\"con\">") +
                      a.body + QStringLiteral("</div>\r\n</div>\r\n") + footer();
           })
        << false;

    // Text before and after the body differs per page; for index 1 the view count is 137 and the
    // click count 18, so neither line can be part of a marker.
    QTest::newRow("date and view counter change outside the body")
        << news << Template([](const PageArticle &a, int i) -> QString {
               // The three placeholders take the index-derived month digit, day digit and view
               // count in that order.
               return head(a.title + QStringLiteral("|示例站")) + QStringLiteral("<body>\r\n") +
                      QStringLiteral("<div class=\"info\">发布时间：2026-0%1-1%2 浏览：%3 次</div>")
                          .arg(i + 1)
                          .arg(i)
                          .arg(100 + 37 * i) +
                      QStringLiteral("<div class=\"content\">") + a.body +
                      QStringLiteral("</div><div class=\"hits\">今日点击：%1</div>\r\n")
                          .arg(i * 13 + 5) +
                      footer();
           })
        << false;

    // A script with an id and a hex stamp differs per page before the body, and another script
    // inside the body's div differs after it, so the end marker must stop before that script.
    QTest::newRow("script that changes around the body")
        << news << Template([](const PageArticle &a, int i) -> QString {
               return head(a.title + QStringLiteral("_示例站")) +
                      QStringLiteral(
                          "<body>\r\n<script>var aid = %1; var stamp = \"%2\";</script>\r\n")
                          .arg(1000 + i)
                          .arg(QString::number(987654 * (i + 1), 16)) +
                      QStringLiteral("<div id=\"body\">") + a.body +
                      QStringLiteral("<script>show(%1);</script></div>\r\n").arg(i) + footer();
           })
        << false;

    // Table layout with title and body in cells; the true flag makes templates() encode the HTML
    // with Codec::encodeAnsi before decoding it back.
    QTest::newRow("GBK pages") << news << Template([](const PageArticle &a, int) -> QString {
        return head(a.title + QStringLiteral("_中文站"), QStringLiteral("gbk")) +
               QStringLiteral("<body>\r\n<table width=\"960\"><tr><td class=\"title\">") + a.title +
               QStringLiteral("</td></tr>\r\n<tr><td class=\"text\">") + a.body +
               QStringLiteral("</td></tr></table>\r\n") + footer();
    }) << true;

    // Emoji cannot be encoded in GBK, so these pages stay UTF-8 and decoding must not lose them.
    QTest::newRow("UTF-8 pages with characters outside GBK")
        << QList<PageArticle>{{QStringLiteral("表情 😀 标题"),
                               QStringLiteral("<p>含有表情 😀 的正文。</p>")},
                              {QStringLiteral("另一个 🎉 标题"),
                               QStringLiteral("<p>庆祝 🎉 一下，正文第二篇。</p>")}}
        << Template([](const PageArticle &a, int) -> QString {
               return head(a.title + QStringLiteral(" | 表情站")) +
                      QStringLiteral("<body>\r\n<main id=\"post\">") + a.body +
                      QStringLiteral("</main>\r\n") + footer();
           })
        << false;

    // A pager with a per-page number (500 plus the index) follows the body directly inside the
    // same div, so the content end marker must begin at the pager.
    QTest::newRow("body followed directly by a pager")
        << news << Template([](const PageArticle &a, int i) -> QString {
               return head(a.title + QStringLiteral("_示例站")) +
                      QStringLiteral("<body>\r\n<div class=\"content\">") + a.body +
                      QStringLiteral("<div class=\"pages\"><a href=\"/a/%1_2.html\">2</a>"
                                     "<a href=\"/a/%1_2.html\">下一页</a></div></div>\r\n")
                          .arg(500 + i) +
                      footer();
           })
        << false;

    // Every page has the same head title, so the title can only come from the h2; the crumb line
    // also carries the page index.
    QTest::newRow("same <title> on every page, title in a heading")
        << news << Template([](const PageArticle &a, int i) -> QString {
               return head(QStringLiteral("示例站 - 新闻中心")) +
                      QStringLiteral("<body>\r\n<div class=\"crumb\">位置：首页 &gt; 新闻 &gt; "
                                     "第%1页</div>\r\n")
                          .arg(i) +
                      QStringLiteral("<h2 class=\"art-title\">") + a.title +
                      QStringLiteral("</h2>\r\n<div class=\"art-body\">") + a.body +
                      QStringLiteral("</div><div class=\"share\">分享到：</div>\r\n") + footer();
           })
        << false;

    // Bodies start or end with CR LF or hold blank lines; templates() compares trimmed text, so
    // markers may keep or drop those outer line breaks.
    QTest::newRow("line breaks inside the body and around it")
        << QList<PageArticle>{{QStringLiteral("换行一"),
                               QStringLiteral("<p>第一段。</p>\r\n<p>第二段。</p>")},
                              {QStringLiteral("换行二"),
                               QStringLiteral("\r\n<p>只有一段。</p>\r\n")},
                              {QStringLiteral("换行三"),
                               QStringLiteral("<p>甲。</p>\r\n\r\n<p>乙。</p>\r\n<p>丙。</p>")}}
        << Template([](const PageArticle &a, int) -> QString {
               return head(a.title + QStringLiteral("_示例站")) +
                      QStringLiteral(
                          "<body>\r\n<div class=\"left\">\r\n  <div class=\"show\">\r\n") +
                      QStringLiteral("    <h1>") + a.title + QStringLiteral("</h1>\r\n") +
                      QStringLiteral("    <div class=\"show-text\">") + a.body +
                      QStringLiteral("</div>\r\n  </div>\r\n</div>\r\n") + footer();
           })
        << false;
}

// Renders, encodes and decodes each page, infers markers, then checks every sample cut, the marker
// form, and a cut on a page that was not a sample.
void TestMarkerInference::templates()
{
    QFETCH(QList<PageArticle>, articles);
    QFETCH(Template, page);
    QFETCH(bool, gbk);

    QStringList pages;
    for (int i = 0; i < articles.size(); ++i) {
        // The index feeds the template's per-page noise, so samples really differ outside the
        // body.
        const QString html = page(articles.at(i), i);
        // As GetHtml would give them: bytes decoded by their own look.
        pages << DecodeBody(gbk ? Codec::encodeAnsi(html) : html.toUtf8());
    }
    // Inference with no hint: the samples alone must show where title and body are.
    const InferredMarkers m = MarkerInference::infer(pages);
    QVERIFY2(m.found, qPrintable(m.reason));
    QVERIFY2(m.holdsEverywhere(), qPrintable(m.reason));
    // One report per page, in page order; the loop below pairs them by index.
    QCOMPARE(m.samples.size(), articles.size());
    for (int i = 0; i < articles.size(); ++i) {
        // Trimmed on both sides, so markers may leave surrounding blanks or line breaks inside the
        // cut.
        QCOMPARE(CutBetween(pages.at(i), m.titleStart, m.titleEnd).trimmed(), articles.at(i).title);
        QCOMPARE(CutBetween(pages.at(i), m.contentStart, m.contentEnd).trimmed(),
                 articles.at(i).body.trimmed());
        // Each sample's own check must hold, not only the combined result.
        QVERIFY(m.samples.at(i).holds);
    }
    // Markers must be usable in a rule file: one line, no blanks at the ends.
    for (const QString &marker : {m.titleStart, m.titleEnd, m.contentStart, m.contentEnd}) {
        // An empty marker could not be written into the rule as a usable start or end.
        QVERIFY(!marker.isEmpty());
        QVERIFY2(!marker.contains(u'\n') && !marker.contains(u'\r'), qPrintable(marker));
        QCOMPARE(marker.trimmed(), marker);
    }
    // A page of the same site that was not among the samples is cut as well.
    const PageArticle unseen{
        QStringLiteral("未见过的文章"),
        QStringLiteral("<p>这一篇不在样本里。</p><p>第二段<a href=\"/x.html\">链接</a>。</p>")};
    // Index 7 was never sampled, so its noise values are new; markers that relied on
    // sample-specific text would fail here.
    const QString other = page(unseen, 7);
    QCOMPARE(CutBetween(other, m.titleStart, m.titleEnd).trimmed(), unseen.title);
    // The unseen body has no outer whitespace, so its untrimmed text equals the trimmed cut.
    QCOMPARE(CutBetween(other, m.contentStart, m.contentEnd).trimmed(), unseen.body);
}

// Each row gives pages that cannot yield markers and a piece of the reason text that must appear.
void TestMarkerInference::refusals_data()
{
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<QString>("reasonPart");
    const QString same = QStringLiteral("<html><head><title>同一页</title></head><body><div "
                                        "id=\"c\">同样的正文</div></body></html>");
    // One page and no pages share the same reason: fewer than two samples.
    QTest::newRow("one page") << QStringList{same} << "至少需要两个样本页面";
    QTest::newRow("no pages") << QStringList{} << "至少需要两个样本页面";
    // The reason numbers pages from 1, so the empty page at index 1 is reported as the second.
    QTest::newRow("empty page") << QStringList{same, QString()} << "第 2 个样本页面是空的";
    // Identical pages have no varying part, so there is no body to locate.
    QTest::newRow("identical pages") << QStringList{same, same} << "找不到正文";
    // Refused before parsing: the parser would take minutes over it.
    QTest::newRow("nesting deeper than any template")
        << QStringList{same, QStringLiteral("<div>").repeated(100000) + QStringLiteral("正文")}
        << "嵌套超过";
    // Without tags there is no fixed text around the differing characters to cut at.
    QTest::newRow("plain text without a place to cut")
        << QStringList{QStringLiteral("甲乙丙"), QStringLiteral("丁戊己")} << "找不到";
}

// A refusal must clear both flags and still say why.
void TestMarkerInference::refusals()
{
    QFETCH(QStringList, pages);
    QFETCH(QString, reasonPart);
    const InferredMarkers m = MarkerInference::infer(pages);
    QVERIFY(!m.holdsEverywhere());
    QVERIFY(!m.found);
    QVERIFY2(m.reason.contains(reasonPart), qPrintable(m.reason));
}

// A hint names a sample index, the title text, and text at the start and end of the body (end may
// be empty); the expected cut is for that sample only.
void TestMarkerInference::hints_data()
{
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<MarkerHint>("hint");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("holds");

    // Every page has the same head title, so the title must come from the h2; the side div comes
    // before the post.
    const auto site = [](const QString &title, const QString &body,
                         const QString &aside) -> QString {
        return QStringLiteral(
                   "<html><head><title>示例站</title></head><body>\r\n<div class=\"side\">") +
               aside + QStringLiteral("</div>\r\n<div class=\"post\"><h2 class=\"t\">") + title +
               QStringLiteral("</h2>\r\n<div class=\"c\">") + body +
               QStringLiteral("</div></div>\r\n</body></html>");
    };
    // A single page: with nothing to compare, only the hint can locate title and body.
    const QString one =
        site(QStringLiteral("唯一的标题"), QStringLiteral("<p>开头一句话。</p><p>结尾一句话。</p>"),
             QStringLiteral("侧栏"));
    // The expected body is compared untrimmed, so the content markers must sit exactly at the
    // body's outer tags.
    QTest::newRow("one sample with its title and body")
        << QStringList{one}
        << MarkerHint{0, QStringLiteral("唯一的标题"), QStringLiteral("开头一句"),
                      QStringLiteral("结尾一句")}
        << "唯一的标题"
        << "<p>开头一句话。</p><p>结尾一句话。</p>" << true;

    // The side bar changes more than the short bodies do; the hint says which part is the body.
    const QStringList twoPages{
        site(QStringLiteral("标题甲"), QStringLiteral("<p>短。</p>"),
             QStringLiteral(
                 "<ul><li>很长的侧栏推荐文字一号，每页都不一样</li><li>还有一条推荐</li></ul>")),
        site(QStringLiteral("标题乙"), QStringLiteral("<p>也短。</p>"),
             QStringLiteral("<ul><li>另一段很长的侧栏推荐文字，也是每页不同</"
                            "li><li>再来一条推荐内容</li></ul>"))};
    // The bodies are shorter than the varying sidebar lists; the hint's body start on sample 1
    // decides which varying part is the body, with no end text given.
    QTest::newRow("hint picks the body among varying parts")
        << twoPages << MarkerHint{1, QStringLiteral("标题乙"), QStringLiteral("也短"), QString()}
        << "标题乙"
        << "<p>也短。</p>" << true;

    // A hint whose title is not on the page must fail with a reason.
    QTest::newRow("hint text not on the page")
        << QStringList{one}
        << MarkerHint{0, QStringLiteral("别的标题"), QStringLiteral("开头"), QString()} << ""
        << "" << false;
    // Index 3 points past the single page and must be refused rather than read.
    QTest::newRow("hint names a missing sample")
        << QStringList{one}
        << MarkerHint{3, QStringLiteral("唯一的标题"), QStringLiteral("开头"), QString()} << ""
        << "" << false;
}

void TestMarkerInference::hints()
{
    QFETCH(QStringList, pages);
    QFETCH(MarkerHint, hint);
    QFETCH(QString, title);
    QFETCH(QString, body);
    QFETCH(bool, holds);
    // The hint steers inference; without it the "hint picks the body" row would have to choose
    // between sidebar and body unaided.
    const InferredMarkers m = MarkerInference::infer(pages, hint);
    QCOMPARE(m.holdsEverywhere(), holds);
    // A failed inference needs a reason but its markers are not checked.
    if (!holds) {
        QVERIFY(!m.reason.isEmpty());
        return;
    }
    // Reached only when inference holds, so hint.sample is a valid index; the missing-sample row
    // returns above.
    const QString &page = pages.at(hint.sample);
    // Exact comparison: the hinted cut must include neither the h2 tags nor surrounding line
    // breaks.
    QCOMPARE(CutBetween(page, m.titleStart, m.titleEnd), title);
    QCOMPARE(CutBetween(page, m.contentStart, m.contentEnd), body);
}

void TestMarkerInference::closingTagAloneOnItsLine()
{
    // No single-line marker can begin exactly at the body's end when "</div>" ends the line and
    // also occurs inside a body: the body takes that tag in rather than being cut short.
    const QList<PageArticle> articles = newsArticles();
    // The body's div closes and the line ends right after the body, while the second and third
    // articles contain their own closing tags inside the body.
    QStringList pages;
    for (const PageArticle &a : articles)
        pages << head(a.title + QStringLiteral("_示例站")) +
                     QStringLiteral("<body>\r\n<div class=\"article\">") + a.body +
                     QStringLiteral("</div>\r\n") + footer();
    // Inference must still hold even though the body cannot be cut off exactly.
    const InferredMarkers m = MarkerInference::infer(pages);
    QVERIFY2(m.holdsEverywhere(), qPrintable(m.reason));
    for (int i = 0; i < articles.size(); ++i) {
        const QString body = CutBetween(pages.at(i), m.contentStart, m.contentEnd);
        // The cut includes the closing div and the CR LF; for the first article it is its two
        // paragraphs followed by that tag and line break.
        QCOMPARE(body, articles.at(i).body + QStringLiteral("</div>\r\n"));
        // The per-sample report records the body as cut, tag included, so what is shown matches
        // what a harvest would store.
        QCOMPARE(m.samples.at(i).expectedBody, body);
    }
}

void TestMarkerInference::markersSurviveTheRuleFile()
{
    // Markers that begin or end with a quote or a blank would be changed by the rule file's
    // reading; the chosen ones read back as written.
    QStringList pages;
    // Three pages whose titles and span attribute contain a quote and blanks; page i repeats its
    // body text i+1 times, so page 2 holds three copies between the quotes.
    for (int i = 0; i < 3; ++i)
        pages << QStringLiteral(
                     "<html><head><title>T%1 ' 站</title></head><body>\r\n<span data-x=\" ' \">'")
                         .arg(i) +
                     QStringLiteral("正文%1，").arg(i).repeated(i + 1) +
                     QStringLiteral("'</span>\r\n</body></html>");
    // Markers are inferred from pages where the text next to title and body starts or ends with a
    // quote or a blank.
    const InferredMarkers m = MarkerInference::infer(pages);
    QVERIFY2(m.holdsEverywhere(), qPrintable(m.reason));
    TempProgramDir dir;
    // Only the fields the rule file needs are filled; the markers come straight from inference.
    CollectionRule rule;
    rule.UrlPattern = QStringLiteral("http://127.0.0.1/{N}.html");
    rule.NumStart = QStringLiteral("1");
    rule.NumEnd = QStringLiteral("3");
    rule.TitleStart = m.titleStart;
    rule.TitleEnd = m.titleEnd;
    rule.ContentStart = m.contentStart;
    rule.ContentEnd = m.contentEnd;
    rule.Interval = QStringLiteral("1");
    const QString file = dir.file(QStringLiteral("Rule/q.Rule"));
    // Writing must succeed before reading back means anything.
    QVERIFY(Rules::write(file, rule));
    CollectionRule back = Rules::read(file);
    // The rule name is copied over so the comparison covers every other field, markers included.
    back.RuleName = rule.RuleName;
    // Equal rules mean each marker read back exactly as written.
    QCOMPARE(back, rule);
}

// Rows give how many pages there are, how many to pick, and the indexes expected; the rows with at
// least two picks include the first and last page.
void TestMarkerInference::spread_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("n");
    QTest::addColumn<QList<int>>("picks");
    QTest::newRow("three of ten") << 10 << 3 << QList<int>{0, 5, 9};
    // Asking for more picks than pages yields every page once.
    QTest::newRow("more than there are") << 2 << 5 << QList<int>{0, 1};
    QTest::newRow("one") << 7 << 1 << QList<int>{0};
    QTest::newRow("none") << 0 << 3 << QList<int>{};
    // Five of six leaves out only index 2.
    QTest::newRow("five of six") << 6 << 5 << QList<int>{0, 1, 3, 4, 5};
}

// Picks are compared as a list, so their order matters as well as their values.
void TestMarkerInference::spread()
{
    QFETCH(int, count);
    QFETCH(int, n);
    QFETCH(QList<int>, picks);
    QCOMPARE(MarkerInference::spread(count, n), picks);
}

// A 404 that has its own HTML must be reported as failed, not kept as a sample, while the other
// pages still come back.
void TestMarkerInference::fetcherReportsFailedPages()
{
    FixtureServer server;
    QVERIFY(server.start());
    server.page(QStringLiteral("/a.html"), QByteArray("<html>a</html>"));
    // An error page with a body of its own is no sample either.
    FixtureRoute missing = FixtureRoute::page("<html><h1>Not Found</h1></html>");
    // The body is HTML, so only the status marks this page as failed.
    missing.status = 404;
    server.route(QStringLiteral("/b.html"), missing);
    server.page(QStringLiteral("/c.html"), QByteArray("<html>c</html>"));
    HttpClient http;
    SampleFetcher fetcher(http);
    // Filled by the callback; the event loop below runs until it is set.
    std::optional<SampleFetcher::Result> got;
    // The call returns true when the fetch starts; the result arrives later through the callback.
    QVERIFY(
        fetcher.fetch({server.url(QStringLiteral("/a.html")), server.url(QStringLiteral("/b.html")),
                       server.url(QStringLiteral("/c.html"))},
                      [&](const SampleFetcher::Result &r) { got = r; }));
    QVERIFY(fetcher.isRunning());
    // A second fetch while one runs is refused with false, and its callback is not expected to
    // run.
    QVERIFY(!fetcher.fetch({}, [](const SampleFetcher::Result &) {}));
    // Waits up to thirty seconds while the event loop delivers the replies.
    QTRY_VERIFY_WITH_TIMEOUT(got.has_value(), 30000);
    // Failed pages are left out and the rest keep their request order.
    QCOMPARE(got->pages,
             (QStringList{QStringLiteral("<html>a</html>"), QStringLiteral("<html>c</html>")}));
    // Failed URLs and reasons are parallel lists, one entry per failed page.
    QCOMPARE(got->failedUrls, QStringList{server.url(QStringLiteral("/b.html"))});
    QCOMPARE(got->failureReasons, QStringList{QStringLiteral("HTTP 404")});
    // The fetcher is idle again once the result is delivered.
    QVERIFY(!fetcher.isRunning());
}

namespace {

// A site of six articles: GBK pages with a date, a counter and a pager outside the body.
QString sitePage(const PageArticle &a, int n)
{
    // GB2312 head, sidebar, h1 title, an info line and a pager that both depend on n, then the
    // body in the third box; for n = 3 the info values are 13 and 273 and the pager links to
    // /news/2.html.
    return QStringLiteral("<html>\r\n<head><meta charset=\"gb2312\"><title>") + a.title +
           QStringLiteral("_示例新闻网</title></head>\r\n<body>\r\n") + sidebar() +
           QStringLiteral("\r\n<div class=\"box\"><div class=\"box\"><h1>") + a.title +
           QStringLiteral("</h1>\r\n<div class=\"info\">时间：2026-11-%1 阅读：%2</div>")
               .arg(10 + n)
               .arg(n * 91) +
           QStringLiteral("<div class=\"box\">") + a.body +
           QStringLiteral(
               "<div class=\"pager\"><a href=\"/news/%1.html\">上一篇</a></div></div>\r\n")
               .arg(n - 1) +
           QStringLiteral("</div></div>\r\n") + footer();
}

// Six articles: the four news ones, one with the long body and a short last one.
QList<PageArticle> siteArticles()
{
    QList<PageArticle> list = newsArticles();
    list << PageArticle{QStringLiteral("第五篇：长文"), longBody()}
         << PageArticle{QStringLiteral("第六篇 收尾"), QStringLiteral("<p>最后一篇。</p>")};
    return list;
}

} // namespace

// Each row is a command line that infer-rule must reject as a usage error.
void TestMarkerInference::cliArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("nothing") << QStringList{u"infer-rule"_qs};
    QTest::newRow("pattern only") << QStringList{u"infer-rule"_qs, u"http://x/{N}.html"_qs};
    // The pattern has no {N}, so there is no number range to fill in.
    QTest::newRow("no placeholder")
        << QStringList{u"infer-rule"_qs, u"http://x/a.html"_qs, u"1"_qs, u"3"_qs};
    // Start above end gives an empty range.
    QTest::newRow("range backwards")
        << QStringList{u"infer-rule"_qs, u"http://x/{N}.html"_qs, u"5"_qs, u"1"_qs};
    QTest::newRow("start not a number")
        << QStringList{u"infer-rule"_qs, u"http://x/{N}.html"_qs, u"a"_qs, u"3"_qs};
    // Two samples are the minimum that inference needs without a hint.
    QTest::newRow("samples below two") << QStringList{
        u"infer-rule"_qs, u"http://x/{N}.html"_qs, u"1"_qs, u"3"_qs, u"--samples"_qs, u"1"_qs};
    QTest::newRow("samples not a number") << QStringList{
        u"infer-rule"_qs, u"http://x/{N}.html"_qs, u"1"_qs, u"3"_qs, u"--samples"_qs, u"x"_qs};
    // A name with a path part is rejected.
    QTest::newRow("unsafe name") << QStringList{
        u"infer-rule"_qs, u"http://x/{N}.html"_qs, u"1"_qs, u"3"_qs, u"--name"_qs, u"../x"_qs};
    // A fifth positional argument is not accepted.
    QTest::newRow("extra argument")
        << QStringList{u"infer-rule"_qs, u"http://x/{N}.html"_qs, u"1"_qs, u"3"_qs, u"4"_qs};
}

// Exit code 2 marks a usage error; nothing goes to standard output and the message names the
// program.
void TestMarkerInference::cliArguments()
{
    QFETCH(QStringList, args);
    const CliRun r = runCli(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.contains(QStringLiteral("morvane-cli")), qPrintable(r.err));
}

void TestMarkerInference::inferThenHarvest()
{
    FixtureServer server;
    QVERIFY(server.start());
    const QList<PageArticle> articles = siteArticles();
    // Six GBK pages numbered from 1, matching the range passed to infer-rule.
    for (int n = 1; n <= articles.size(); ++n)
        server.page(QStringLiteral("/news/%1.html").arg(n),
                    Codec::encodeAnsi(sitePage(articles.at(n - 1), n)));
    // The temporary directory serves as the program home for both runs.
    TempProgramDir dir;
    const QString pattern = server.url(QStringLiteral("/news/{N}.html"));

    // Three samples out of pages 1 to 6, with a name for the rule.
    const CliRun infer = runCli({u"--home"_qs, dir.path(), u"infer-rule"_qs, pattern, u"1"_qs,
                                 QString::number(articles.size()), u"--samples"_qs, u"3"_qs,
                                 u"--name"_qs, u"新闻"_qs});
    QVERIFY2(infer.exitCode == 0, qPrintable(infer.err));
    // Three samples spread over the range, each reported.
    QCOMPARE(server.requestCount(QStringLiteral("/news/1.html")), 1);
    QCOMPARE(server.requestCount(QStringLiteral("/news/6.html")), 1);
    QCOMPARE(server.requests().size(), 3);
    // Each sample's check is reported on standard error.
    QCOMPARE(infer.err.count(QStringLiteral("成立")), 3);

    // The rule file: nine CR LF lines in GB18030, as the rule page writes them.
    const QString text = Codec::decodeAnsi(infer.rawOut);
    QCOMPARE(Codec::encodeAnsi(text), infer.rawOut);
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // Nine CR LF terminated lines give ten pieces, the last one empty.
    QCOMPARE(lines.size(), 10);
    QCOMPARE(lines.first(), QStringLiteral("[规则列表]"));
    QCOMPARE(lines.at(1), QStringLiteral("批量形式=") + pattern);
    QCOMPARE(lines.at(2), QStringLiteral("数字开始=1"));
    QCOMPARE(lines.at(3), QStringLiteral("数字结束=6"));
    // The interval line has a value, which the test does not fix.
    QVERIFY(lines.at(8).startsWith(QStringLiteral("时间间隔=")));
    QVERIFY(lines.last().isEmpty());
    // infer-rule only prints the rule and saves nothing under the home.
    QVERIFY(!QFileInfo::exists(dir.file(QStringLiteral("Rule/新闻.Rule")))); // nothing saved

    // A rule that could not be written out is a failure.
    if (QFileInfo::exists(QStringLiteral("/dev/full"))) {
        const CliRun full =
            runCli({u"--home"_qs, dir.path(), u"infer-rule"_qs, pattern, u"1"_qs, u"6"_qs},
                   QByteArray(), QStringLiteral("/dev/full"));
        QCOMPARE(full.exitCode, 1);
        QVERIFY2(full.err.contains(QStringLiteral("无法写入标准输出")),
                 qPrintable(full.err));
    }

    // The printed bytes are saved unchanged as a rule file and harvested.
    QVERIFY(dir.write(QStringLiteral("Rule/新闻.Rule"), infer.rawOut));
    // A 1 ms interval keeps six page fetches quick.
    const CliRun harvest =
        runCli({u"--home"_qs, dir.path(), u"harvest"_qs, dir.file(QStringLiteral("Rule/新闻.Rule")),
                u"--interval-ms"_qs, u"1"_qs});
    QVERIFY2(harvest.exitCode == 0, qPrintable(harvest.err));

    ArticleStore store(dir.path());
    const auto rows = store.list();
    // Every page in the range produces one stored article; rows are compared in page order.
    QCOMPARE(rows.size(), articles.size());
    for (int i = 0; i < rows.size(); ++i) {
        const auto stored = store.read(rows.at(i).first);
        QVERIFY(stored);
        QCOMPARE(stored->title, articles.at(i).title);
        // Exact equality means the content markers leave out the info line, the pager and the
        // closing boxes.
        QCOMPARE(stored->content, articles.at(i).body);
    }
}

void TestMarkerInference::cliFailsWhenNothingVaries()
{
    FixtureServer server;
    QVERIFY(server.start());
    // Three byte-identical pages give inference nothing that varies.
    const QByteArray same =
        "<html><head><title>x</title></head><body><div id=\"c\">same</div></body></html>";
    for (int n = 1; n <= 3; ++n)
        server.page(QStringLiteral("/s/%1.html").arg(n), same);
    // Page 4 answers with status 500 and no body.
    server.route(QStringLiteral("/s/4.html"), [] {
        FixtureRoute r;
        r.status = 500;
        return r;
    }());
    TempProgramDir dir;
    // Range 1 to 3 fetches only the identical pages.
    const CliRun nothing = runCli({u"--home"_qs, dir.path(), u"infer-rule"_qs,
                                   server.url(QStringLiteral("/s/{N}.html")), u"1"_qs, u"3"_qs});
    // Exit 1 is a failed inference, as opposed to exit 2 for bad arguments.
    QCOMPARE(nothing.exitCode, 1);
    QVERIFY(nothing.out.isEmpty());
    QVERIFY2(nothing.err.contains(QStringLiteral("找不到正文")), qPrintable(nothing.err));

    // A page that cannot be fetched is named, and nothing is written.
    const CliRun unfetched = runCli({u"--home"_qs, dir.path(), u"infer-rule"_qs,
                                     server.url(QStringLiteral("/s/{N}.html")), u"3"_qs, u"4"_qs});
    // Range 3 to 4 includes the failing page, whose URL must appear in the error text; nothing is
    // printed to standard output.
    QCOMPARE(unfetched.exitCode, 1);
    QVERIFY(unfetched.out.isEmpty());
    QVERIFY2(unfetched.err.contains(server.url(QStringLiteral("/s/4.html"))),
             qPrintable(unfetched.err));
}

void TestMarkerInference::rulePageFillsTheMarkers()
{
    FixtureServer server;
    QVERIFY(server.start());
    const QList<PageArticle> articles = siteArticles();
    for (int n = 1; n <= articles.size(); ++n) {
        // The 50 ms delay keeps the fetch running long enough to see the button disabled right
        // after the click.
        FixtureRoute r = FixtureRoute::page(Codec::encodeAnsi(sitePage(articles.at(n - 1), n)));
        r.delayMs = 50;
        server.route(QStringLiteral("/news/%1.html").arg(n), r);
    }
    AppHarness harness(server);
    RulePage page(harness.context);
    page.TxtCUrl->setText(server.url(QStringLiteral("/news/{N}.html")));
    page.TxtNum1->setText(QStringLiteral("1"));
    page.TxtNum2->setText(QStringLiteral("6"));
    QSignalSpy done(&page, &RulePage::inferFinished);
    page.CmdInfer->click();
    // The button stays disabled while one inference runs.
    QVERIFY(!page.CmdInfer->isEnabled()); // one inference at a time
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 30000);
    QVERIFY(page.CmdInfer->isEnabled());
    // The first five pages of the list, each once.
    QCOMPARE(server.requests().size(), MarkerInference::MaxRulePageSamples);
    for (int n = 1; n <= 5; ++n)
        QCOMPARE(server.requestCount(QStringLiteral("/news/%1.html").arg(n)), 1);

    // The result box lists one line per sample with its number, the word for holds and the cut
    // title.
    const QString result = page.TxtInferResult->toPlainText();
    QVERIFY(page.TxtInferResult->isVisibleTo(&page));
    for (int n = 0; n < 5; ++n)
        QVERIFY2(result.contains(QStringLiteral("样本 %1：成立  标题：").arg(n + 1) +
                                 articles.at(n).title),
                 qPrintable(result));
    // rule() reads the marker boxes the page filled in.
    const CollectionRule rule = page.rule();
    for (int n = 0; n < articles.size(); ++n) {
        // The page number is n + 1 to match what the server served, and the sixth page, never
        // fetched, must cut as well.
        const QString html = sitePage(articles.at(n), n + 1);
        QCOMPARE(CutBetween(html, rule.TitleStart, rule.TitleEnd), articles.at(n).title);
        QCOMPARE(CutBetween(html, rule.ContentStart, rule.ContentEnd), articles.at(n).body);
    }
    // Filling the boxes neither saves the rule nor asks the user anything.
    QVERIFY(harness.fakes.messages.shown.isEmpty()); // nothing saved or asked
    QVERIFY(harness.fakes.messages.asked.isEmpty());
}

// Rows give the range end, whether all pages are identical, how many requests are expected and a
// piece of the shown reason.
void TestMarkerInference::rulePageSaysWhy_data()
{
    QTest::addColumn<QString>("last");
    QTest::addColumn<bool>("sameEverywhere");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("said");
    // A range of one page is refused before any request is made.
    QTest::newRow("one page in the range") << "1" << false << 0 << "至少要给出两个页面";
    // Page 4 answers 404, so all four pages are fetched and the message counts the failures and
    // names sample 4 with its status.
    QTest::newRow("a page cannot be fetched")
        << "4" << false << 4 << "1 个样本页面获取失败，请确认网址后再试。\n样本 4（HTTP 404）：";
    // Three identical pages are all fetched before inference finds no body.
    QTest::newRow("pages do not differ") << "3" << true << 3 << "找不到正文";
}

void TestMarkerInference::rulePageSaysWhy()
{
    QFETCH(QString, last);
    QFETCH(bool, sameEverywhere);
    QFETCH(int, requests);
    QFETCH(QString, said);
    FixtureServer server;
    QVERIFY(server.start());
    // With sameEverywhere every page is built from the first article; otherwise from articles 1 to
    // 3; n is fixed at 1, so only the article varies between pages.
    for (int n = 1; n <= 3; ++n)
        server.page(
            QStringLiteral("/p/%1.html").arg(n),
            sitePage(sameEverywhere ? siteArticles().first() : siteArticles().at(n), 1).toUtf8());
    FixtureRoute missing = FixtureRoute::page("<html><title>404</title>Not Found</html>");
    missing.status = 404;
    server.route(QStringLiteral("/p/4.html"), missing);
    AppHarness harness(server);
    RulePage page(harness.context);
    page.TxtCUrl->setText(server.url(QStringLiteral("/p/{N}.html")));
    page.TxtNum1->setText(QStringLiteral("1"));
    page.TxtNum2->setText(last);
    // Preset marker boxes, which must stay untouched when inference fails.
    const QStringList before{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                             QStringLiteral("d")};
    page.TxtTittle1->setText(before.at(0));
    page.TxtTittle2->setText(before.at(1));
    page.TxtContent1->setText(before.at(2));
    page.TxtContent2->setText(before.at(3));
    QSignalSpy done(&page, &RulePage::inferFinished);
    page.CmdInfer->click();
    // The refusal without requests is checked right after the click without waiting, so it must be
    // shown before click returns.
    if (requests > 0)
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 30000);
    QCOMPARE(server.requests().size(), requests);
    QVERIFY2(page.TxtInferResult->toPlainText().contains(said),
             qPrintable(page.TxtInferResult->toPlainText()));
    // Every failure message starts with the same lead phrase, whatever the cause.
    QVERIFY(page.TxtInferResult->toPlainText().startsWith(QStringLiteral("无法自动识别")));
    // Nothing is written into the boxes.
    const CollectionRule rule = page.rule();
    QCOMPARE((QStringList{rule.TitleStart, rule.TitleEnd, rule.ContentStart, rule.ContentEnd}),
             before);
    // The button is enabled again after a failure.
    QVERIFY(page.CmdInfer->isEnabled());
}

// One sample, or three pages where the replies vary as much as the body and are slightly longer.
void TestMarkerInference::mainTextDecidesTheBody_data()
{
    QTest::addColumn<int>("samples");
    QTest::newRow("a lone sample") << 1;
    QTest::newRow("replies as long as the body") << 3;
}

// When the samples alone cannot tell which varying part is the body, the main text found without
// a rule decides, and the check lines say so.
void TestMarkerInference::mainTextDecidesTheBody()
{
    // With one sample nothing varies; with three, two parts vary alike, so neither case settles
    // the body from the samples alone.
    QFETCH(int, samples);
    const QStringList topics = {QStringLiteral("春耕"), QStringLiteral("防汛"),
                                QStringLiteral("秋收")};
    QStringList pages, bodies;
    for (int i = 0; i < samples; ++i) {
        const QString t = topics.at(i);
        // The topic is substituted three times, so each body differs from the others only in those
        // words.
        const QString body =
            QStringLiteral("<p>县委县政府召开全县%1工作会议，安排部署今年的%1工作。会议要求，"
                           "各乡镇要抓紧落实各项措施，确保不误农时。</p><p>会上通报了去年全县%1"
                           "工作情况，各项指标比上年有所增长，创历史新高。</p>")
                .arg(t);
        // Readers' replies vary as much as the body and are a little longer.
        const QString replies =
            QStringLiteral("<p>网友甲：%1工作做得好，希望明年继续努力，为群众多办实事，我们都很"
                           "支持。</p><p>网友乙：%1期间辛苦了，向一线的工作人员致敬，大家注意"
                           "安全。</p><p>网友丙：说得对。</p>")
                .arg(t);
        // The body div comes first and the replies div follows it, with the same text before and
        // after on every page.
        pages << head(t + QStringLiteral("工作会议召开_示例站")) +
                     QStringLiteral("<body>\r\n<h1>") + t +
                     QStringLiteral("工作会议召开</h1>\r\n<div class=\"post\">") + body +
                     QStringLiteral("</div>\r\n<div class=\"replies\">") + replies +
                     QStringLiteral("</div>\r\n") + footer();
        bodies << body;
    }
    const InferredMarkers m = MarkerInference::infer(pages);
    QVERIFY2(m.holdsEverywhere(), qPrintable(m.reason));
    // The flag records that the main text found without a rule decided the body.
    QVERIFY(m.bodyByMainText);
    for (int i = 0; i < samples; ++i) {
        const QString body = CutBetween(pages.at(i), m.contentStart, m.contentEnd);
        // The cut must hold the whole body but may hold more; it must never reach the replies.
        QVERIFY2(body.contains(bodies.at(i)), qPrintable(body));
        QVERIFY2(!body.contains(QStringLiteral("网友")), qPrintable(body));
        // Each sample's description ends with a note that the body was decided by automatic
        // main-text detection.
        QVERIFY(MarkerInference::describe(m.samples.at(i), i)
                    .endsWith(QStringLiteral("（正文由自动识别正文确定）")));
    }
}

// Supplies the main function for this GUI test class.
MORVANE_GUI_TEST_MAIN(TestMarkerInference)
#include "tst_marker_inference.moc"
