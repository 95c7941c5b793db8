// Renders the main windows for the README: each window is driven through a short task against a
// local fixture site and the local stand-ins of the outside services (no network), then grabbed
// into FOLDER/NAME.png.   morvane_screenshots FOLDER
#include "app/main_window.h"
#include "articles/article_store.h"
#include "articles/frm_article_data.h"
#include "articles/frm_edit.h"
#include "collector/collect_page.h"
#include "collector/rule_page.h"
#include "controls/link_label.h"
#include "fixture_blog.h"
#include "fixture_context.h"
#include "fixture_site.h"
#include "keywords/frm_key_words.h"
#include "keywords/keyword_collector.h"
#include "queries/frm_shoulu.h"
#include "queries/query_rules.h"
#include "queue/frm_queue.h"
#include "queue/queue_worker.h"
#include "relaypub/publish_window.h"
#include "ui/chinese_ui.h"
#include "ui/skin.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QListWidget>
#include <QProgressBar>
#include <QTabBar>
#include <QTreeWidget>
#include <QTest>

#include <cstdio>
#include <functional>

namespace {

constexpr int Patience = 30000;

QString g_folder;
int g_failures = 0;

void fail(const QString &name, const QString &why)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(why));
    ++g_failures;
}

bool waitFor(const std::function<bool()> &done)
{
    return QTest::qWaitFor(done, Patience);
}

// Lets layouts, fonts and web views settle, then writes the window's picture.
void shoot(QWidget &w, const QString &name)
{
    QTest::qWait(400);
    const QString path = QDir(g_folder).filePath(name + QStringLiteral(".png"));
    if (!w.grab().save(path))
        fail(name, QStringLiteral("cannot write ") + path);
    else
        std::printf("%s\n", qPrintable(path));
}

// The site query's five services for one domain, each with its figure.
void routeSiteQueries(FixtureServer &server, const QString &domain)
{
    server.page(QStringLiteral("/aizhan/baidu/") + domain,
                QStringLiteral("<p>%1 的百度权重值为4，累计找到12个</p>").arg(domain).toUtf8());
    server.page(QStringLiteral("/baidu/s?wd=http://") + domain,
                (QStringLiteral("<div>") + QueryRules::snapshotMarker() + domain
                 + QStringLiteral("/&nbsp;  2026-12-11&nbsp;</span> - <a ")
                 + server.url(QStringLiteral("/baiducache/c?m=1\">百度快照</a>")))
                    .toUtf8());
    server.page(QStringLiteral("/baidu/s?wd=site%3A") + domain,
                QStringLiteral("<span>找到相关结果约1,230个</span>").toUtf8());
    server.page(QStringLiteral("/google/search?q=site%3A") + domain,
                QStringLiteral("<div>找到约 12,300 条结果</div>").toUtf8());
    server.page(QStringLiteral("/yahoo/search?bwm=i&bwmf=s&bwmo=d&p=") + domain,
                "<li>Inlinks (77" + QueryRules::yahooEndMarker().toUtf8() + ">");
}

// Three news pages of one template: navigation, a title with the site's name, the body.
void installNewsSite(FixtureServer &server)
{
    const QStringList titles{QStringLiteral("本市新开三条公交线路"), QStringLiteral("图书馆延长周末开放时间"),
                             QStringLiteral("老城区改造进入第二阶段")};
    for (int i = 0; i < titles.size(); ++i) {
        const QString html =
            QStringLiteral("<html><head><title>") + titles.at(i)
            + QStringLiteral("_城市新闻网</title></head>\r\n<body>\r\n<div class=\"nav\"><a href=\"/\">首页</a> "
                             "<a href=\"/news/\">新闻</a></div>\r\n<div class=\"main\">\r\n<h1>")
            + titles.at(i) + QStringLiteral("</h1>\r\n<div id=\"article\">\r\n<p>")
            + titles.at(i) + QStringLiteral("，记者从有关部门获悉，相关工作已经全面展开。</p>\r\n<p>第%1篇报道的第二段。</p>\r\n"
                                            "</div>\r\n<div class=\"footer\">版权所有 城市新闻网</div>\r\n</div>\r\n</body></html>")
                                 .arg(i + 1);
        server.page(QStringLiteral("/news/%1.html").arg(i + 1), Codec::encodeAnsi(html));
    }
}

void rulePage(FixtureServer &server)
{
    FixtureContext h(server);
    FrmMain w(h.context);
    w.show();
    w.ShowRulePage();
    RulePage *r = w.rulePage();
    r->TxtRuleName->setText(QStringLiteral("城市新闻"));
    r->TxtCUrl->setText(server.url(QStringLiteral("/news/{N}.html")));
    r->TxtNum1->setText(QStringLiteral("1"));
    r->TxtNum2->setText(QStringLiteral("3"));
    r->TxtInterval->setText(QStringLiteral("2"));
    QSignalSpy inferred(r, &RulePage::inferFinished);
    r->CmdInfer->click();
    if (!waitFor([&] { return !inferred.isEmpty(); }))
        return fail(QStringLiteral("rule-page"), QStringLiteral("marker inference did not finish"));
    QSignalSpy tested(r, &RulePage::testFinished);
    r->CmdTestCollect->click();
    if (!waitFor([&] { return !tested.isEmpty(); }))
        return fail(QStringLiteral("rule-page"), QStringLiteral("rule test did not finish"));
    shoot(w, QStringLiteral("rule-page"));
}

void collectionLog(FixtureServer &server)
{
    FixtureContext h(server);
    h.context.clock = [] { return QTime(9, 30); };
    h.dir.write(QStringLiteral("Rule/示例站点.Rule"), FixtureSite::ruleBytes(server));
    FrmMain w(h.context);
    w.show();
    w.ShowCollectPage();
    h.fakes.dialogs.files.enqueue(h.dir.file(QStringLiteral("Rule/示例站点.Rule")));
    emit w.collectPage()->Labelinsert->clicked();
    w.collectPage()->Chkhtml->setChecked(true);
    w.collectPage()->ButtonStart->click();
    const QString end = QStringLiteral("以上采集程序的工作日志到此结束");
    if (!waitFor([&] { return w.collectPage()->TxtLog->toPlainText().contains(end); }))
        return fail(QStringLiteral("collection-log"), QStringLiteral("the run did not end"));
    shoot(w, QStringLiteral("collection-log"));
}

void articleManager(FixtureServer &server)
{
    FixtureContext h(server);
    {
        ArticleStore store(h.dir.path());
        const QStringList titles{
            QStringLiteral("春季养生：五种当季蔬菜的做法"), QStringLiteral("网站收录变慢的六个原因"),
            QStringLiteral("长尾关键词怎样挑选"),         QStringLiteral("春季踏青路线推荐"),
            QStringLiteral("新站上线第一个月该做什么"),   QStringLiteral("春季家居清洁小窍门"),
            QStringLiteral("外链建设的常见误区"),         QStringLiteral("如何写出受欢迎的原创文章")};
        for (const QString &t : titles)
            store.SaveArticle(t, QStringLiteral("<p>") + t + QStringLiteral("的正文。</p>"));
    }
    FrmArticleData m(h.context);
    m.show();
    m.TxtSearch->setText(QStringLiteral("春季"));
    QTest::qWait(1200);
    shoot(m, QStringLiteral("article-manager"));
}

void visualEditor(FixtureServer &server)
{
    FixtureContext h(server);
    FrmEdit e(h.context);
    e.resize(820, 600);
    QSignalSpy loaded(&e, &FrmEdit::editorLoaded);
    e.setArticle(QStringLiteral("网站收录变慢的六个原因"),
                 QStringLiteral("<p><b>一、服务器不稳定。</b>访问时快时慢，搜索引擎的抓取也随之减少。</p>"
                                "<p><b>二、内容重复。</b>大量转载而没有自己的整理，收录自然变慢。</p>"
                                "<p><b>三、更新没有规律。</b>隔三差五才更新一次的站点，蜘蛛来得也少。</p>"),
                 ArticleStore::idText(2));
    e.show();
    if (!waitFor([&] { return !loaded.isEmpty(); }))
        return fail(QStringLiteral("visual-editor"), QStringLiteral("the editing page did not load"));
    e.TabStrip1->setCurrentIndex(1); // the visual mode
    QTest::qWait(2500); // the web view paints after loading
    shoot(e, QStringLiteral("visual-editor"));
}

void keywordCollector(FixtureServer &server)
{
    FixtureContext h(server);
    h.context.hosts = FixtureBlog::hosts(server);
    const QString keyword = QStringLiteral("网站优化");
    QStringList links;
    const QStringList titles{QStringLiteral("网站优化的第一步：看懂日志"),
                             QStringLiteral("小站怎样做好网站优化"),
                             QStringLiteral("网站优化中的标题写法")};
    for (int i = 0; i < titles.size(); ++i)
        links << FixtureBlog::addArticle(server, QStringLiteral("k%1").arg(i + 1),
                                         titles.at(i) + QStringLiteral("_站长"),
                                         QStringLiteral("<p>") + titles.at(i) + QStringLiteral("。</p>"));
    server.page(FixtureBlog::resultTarget(server, keyword, 1), FixtureBlog::resultPage(links));
    FrmKeyWords w(h.context);
    if (!w.load())
        return fail(QStringLiteral("keyword-collector"), QStringLiteral("the window did not load"));
    w.show();
    w.TxtKeyWords->setText(keyword);
    w.TxtTotal->setText(QStringLiteral("3"));
    w.TxtInterval->setText(QStringLiteral("0.01"));
    w.Chkhtml->setChecked(true);
    w.engine()->setStartDelay(0);
    w.CmdRun->click();
    if (!waitFor([&] { return w.CmdRun->isEnabled(); }))
        return fail(QStringLiteral("keyword-collector"), QStringLiteral("the run did not end"));
    shoot(w, QStringLiteral("keyword-collector"));
}

void siteQuery(FixtureServer &server)
{
    FixtureContext h(server);
    const QString domain = QStringLiteral("example.com");
    routeSiteQueries(server, domain);
    FrmShoulu w(h.context);
    w.show();
    QSignalSpy finished(&w, &FrmShoulu::runFinished);
    w.TxtUrl->setText(domain);
    w.CmdGo->click();
    if (!waitFor([&] { return !finished.isEmpty(); }))
        return fail(QStringLiteral("site-query"), QStringLiteral("the queries did not finish"));
    shoot(w, QStringLiteral("site-query"));
}

void pageQueue(FixtureServer &server)
{
    FixtureContext h(server);
    FrmQueue q(h.context, [&server] {
        QueueRuleInput input;
        input.rule.RuleName = QStringLiteral("城市新闻");
        input.rule.UrlPattern = server.url(QStringLiteral("/news/{N}.html"));
        input.rule.NumStart = QStringLiteral("1");
        input.rule.NumEnd = QStringLiteral("3");
        input.rule.TitleStart = QStringLiteral("<h1>");
        input.rule.TitleEnd = QStringLiteral("</h1>");
        input.rule.ContentStart = QStringLiteral("<div id=\"article\">");
        input.rule.ContentEnd = QStringLiteral("</div>");
        input.rule.Interval = QStringLiteral("0.01");
        input.options.stripHtml = true;
        return input;
    });
    q.show();
    q.addCurrentRule();
    q.startWorker();
    if (!waitFor([&] {
            q.refresh();
            if (q.ListRules->topLevelItemCount() == 0)
                return false;
            const auto *bar = qobject_cast<QProgressBar *>(
                q.ListRules->itemWidget(q.ListRules->topLevelItem(0), 1));
            return bar && bar->value() == bar->maximum();
        }))
        return fail(QStringLiteral("page-queue"), QStringLiteral("the queue did not drain"));
    q.stopWorker();
    q.refresh();
    shoot(q, QStringLiteral("page-queue"));
}

void publisher(FixtureServer &server)
{
    FixtureContext h(server);
    {
        ArticleStore store(h.dir.path());
        store.SaveArticle(QStringLiteral("本市新开三条公交线路"), QStringLiteral("<p>正文。</p>"));
        store.SaveArticle(QStringLiteral("图书馆延长周末开放时间"), QStringLiteral("<p>正文。</p>"));
        store.SaveArticle(QStringLiteral("老城区改造进入第二阶段"), QStringLiteral("<p>正文。</p>"));
    }
    RelayPub::PublishWindow w(h.context);
    w.load();
    PublishSite site;
    site.name = QStringLiteral("城市新闻网");
    site.address = QStringLiteral("https://news.example.com/");
    site.user = QStringLiteral("editor");
    site.secret = QStringLiteral("abcd efgh ijkl mnop");
    w.addSite(site);
    w.siteList()->setCurrentRow(0);
    w.show();
    w.makePlan();
    shoot(w, QStringLiteral("publisher"));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); // the web engine needs it
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Morvane"));
    if (argc != 2) {
        std::fprintf(stderr, "usage: morvane_screenshots FOLDER\n");
        return 2;
    }
    g_folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(g_folder)) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    ChineseUi::installTranslations(app);
    applyProgramSkin(TempProgramDir::templateDir());

    FixtureServer server;
    if (!server.start()) {
        std::fprintf(stderr, "the fixture server did not start\n");
        return 1;
    }
    FixtureSite::install(server);
    installNewsSite(server);
    FixtureBlog::installEmptyResults(server);

    rulePage(server);
    collectionLog(server);
    articleManager(server);
    visualEditor(server);
    keywordCollector(server);
    siteQuery(server);
    pageQueue(server);
    publisher(server);
    return g_failures == 0 ? 0 : 1;
}
