// The keyword collector's window FrmKeyWords: controls and defaults, the option clicks, a whole
// run with its list rows, stored rows and status line, the refusals, a missing dictionary, the
// main window's button, and the links of result pages compared with a browser's document.
#include "app/main_window.h"
#include "app_harness.h"
#include "articles/article_store.h"
#include "common/settings.h"
#include "common/web_browser.h"
#include "fixture_blog.h"
#include "gui_test_main.h"
#include "keywords/frm_key_words.h"
#include "keywords/keyword_collector.h"
#include "keywords/result_page.h"
#include "rewriting/frm_seo.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTreeWidget>

namespace {

// Replaces the harness's service hosts with the fixture server's, so searches and article pages
// requested through h.context reach m_server.
void pointAtBlog(AppHarness &h, const FixtureServer &server)
{
    h.context.hosts = FixtureBlog::hosts(server);
}

// Flattens the list into "number<tab>title" strings, so one QCOMPARE checks both columns and the
// row order; for example the first row titled 窗口一 becomes "1\t窗口一".
QStringList rows(const QTreeWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0) + u'\t' + list->topLevelItem(i)->text(1);
    return out;
}

} // namespace

// Each test builds its own AppHarness and window against the one shared fixture server, so no
// window, setting or message list carries over from one test to the next.
class TestKeywordWindows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void controlsAndDefaults();
    void chkdlClick();
    void chkSeoOpensKeywordTableEveryClick();
    void wholeRunThroughWindow();
    void emptyKeywordAndBadInterval_data();
    void emptyKeywordAndBadInterval();
    void stopButton();
    void limitAndIntervalRemembered();
    void missingDictionary();
    void mainWindowButtonOpensModal();
    void cmdBackShowsMainWindow();
    void linksMatchBrowserDocument_data();
    void linksMatchBrowserDocument();

private:
    // Started once in initTestCase and shared by every test; tests give their routes distinct
    // keywords and paths such as 窗口 测试, 停止 or /parity/<tag>.
    FixtureServer m_server;
};

void TestKeywordWindows::initTestCase()
{
    QVERIFY(m_server.start());
    // Runs once before any test, so every test starts from the same installed fixture result
    // pages.
    FixtureBlog::installEmptyResults(m_server);
}

void TestKeywordWindows::controlsAndDefaults()
{
    AppHarness h(m_server);
    FrmKeyWords w(h.context);
    QVERIFY(w.load());
    QCOMPARE(w.windowTitle(), u"关键词采集程式"_qs);
    QCOMPARE(w.CmdRun->text(), u"开始采集"_qs);
    QCOMPARE(w.CmdStop->text(), u"停止采集"_qs);
    QCOMPARE(w.CmdBack->text(), u"返回主界面"_qs);
    QVERIFY(w.CmdBack->isHidden());
    QCOMPARE(w.FrameSet->title(), u"参数配置"_qs);
    const QList<QPair<QCheckBox *, QString>> boxes{{w.ChkWyc, u"单篇采集后，伪原创处理"_qs},
                                                    {w.ChkSeo, u"进行关键词替换功能"_qs},
                                                    {w.Chkhtml, u"过滤无用网页元素"_qs},
                                                    {w.Chktx, u"采集完成声音提醒"_qs},
                                                    {w.Chkdl, u"启用文章内容打乱功能"_qs}};
    for (const auto &[box, caption] : boxes) {
        QCOMPARE(box->text(), caption);
        QVERIFY(!box->isChecked());
    }
    QCOMPARE(w.Optjz->text(), u"将句子随即打乱"_qs);
    QCOMPARE(w.Optdl->text(), u"将段落随机打乱"_qs);
    QVERIFY(!w.Optjz->isEnabled());
    QVERIFY(!w.Optdl->isEnabled());
    QVERIFY(w.TxtTotal->text().isEmpty());
    QCOMPARE(w.TxtInterval->text(), u"3"_qs);
    QVERIFY(w.TxtKeyWords->text().isEmpty());
    QCOMPARE(w.ListView1->columnCount(), 2);
    QCOMPARE(w.ListView1->headerItem()->text(0), u"编号"_qs);
    QCOMPARE(w.ListView1->headerItem()->text(1), u"已采集文章标题"_qs);
    // Integer division gives a first column 1000 / 15 = 66 pixels wide.
    QCOMPARE(w.ListView1->header()->sectionSize(0), 1000 / 15);
    QCOMPARE(w.ListView1->topLevelItemCount(), 0);
    QCOMPARE(w.ProgressBar1->value(), 0);
    // Nothing has run yet, so the progress text is empty and the engine's counter is still zero.
    QVERIFY(w.progressText().isEmpty());
    QCOMPARE(w.engine()->counter(), 0);
}

// Every click of Chkdl shows the same information message, whether it checks or unchecks the box,
// so two clicks leave exactly two messages.
void TestKeywordWindows::chkdlClick()
{
    AppHarness h(m_server);
    FrmKeyWords w(h.context);
    QVERIFY(w.load());
    w.Chkdl->click();
    QVERIFY(w.Optjz->isEnabled() && w.Optdl->isEnabled());
    // One option is checked first so that the second click is seen to clear the choice, not only
    // to disable both options.
    w.Optdl->setChecked(true);
    w.Chkdl->click();
    QVERIFY(!w.Optjz->isEnabled() && !w.Optdl->isEnabled());
    QVERIFY(!w.Optjz->isChecked() && !w.Optdl->isChecked());
    QCOMPARE(h.fakes.messages.shown.size(), 2);
    for (const ShownMessage &m : h.fakes.messages.shown) {
        QCOMPARE(m.icon, MessageIcon::Information);
        QCOMPARE(m.title, u"温馨提示"_qs);
        QCOMPARE(m.text, u"使用本功能时，请确保您已经选择了文章伪原创选项"_qs);
    }
}

// ChkSeo opens an application-modal FrmSEO as a child on every click, checking or unchecking,
// while the box still toggles its state.
void TestKeywordWindows::chkSeoOpensKeywordTableEveryClick()
{
    AppHarness h(m_server);
    FrmKeyWords w(h.context);
    QVERIFY(w.load());
    w.ChkSeo->click();
    QList<FrmSEO *> open = w.findChildren<FrmSEO *>();
    QCOMPARE(open.size(), 1);
    QCOMPARE(open.first()->windowModality(), Qt::ApplicationModal);
    open.first()->close();
    // Polled, because the closed dialog leaves the child list only after events have been
    // processed.
    QTRY_COMPARE(w.findChildren<FrmSEO *>().size(), 0);
    QVERIFY(w.ChkSeo->isChecked());
    w.ChkSeo->click(); // unchecking opens it too
    QCOMPARE(w.findChildren<FrmSEO *>().size(), 1);
    QVERIFY(!w.ChkSeo->isChecked());
}

// Four articles are listed but the limit is 3, so the list shows three rows and the fourth article
// is never fetched. Titles that differ only in case are both listed, but only the first of them is
// stored.
void TestKeywordWindows::wholeRunThroughWindow()
{
    AppHarness h(m_server);
    pointAtBlog(h, m_server);
    // Fixture titles carry a "_作者" suffix that neither the list nor the store keeps, so "窗口一_作者"
    // appears as 窗口一.
    const QString a = FixtureBlog::addArticle(m_server, u"w1"_qs, u"窗口一_作者"_qs, u"<p>正文一</p>"_qs);
    const QString b = FixtureBlog::addArticle(m_server, u"w2"_qs, u"窗口二 Mix_作者"_qs, u"<p>正文二</p>"_qs);
    const QString c = FixtureBlog::addArticle(m_server, u"w3"_qs, u"窗口二 mix_作者"_qs, u"<p>正文三</p>"_qs);
    const QString d = FixtureBlog::addArticle(m_server, u"w4"_qs, u"窗口四_作者"_qs, u"<p>正文四</p>"_qs);
    m_server.page(FixtureBlog::resultTarget(m_server, u"窗口 测试"_qs, 1),
                  FixtureBlog::resultPage({a, b, c, d}));
    FrmKeyWords w(h.context);
    QVERIFY(w.load());
    w.show();
    w.TxtKeyWords->setText(u"窗口 测试"_qs);
    w.TxtTotal->setText(u"3"_qs);
    // 0.01 seconds lies inside the accepted 0.001 to 65.535 range and keeps the run short.
    w.TxtInterval->setText(u"0.01"_qs);
    // With Chkhtml checked the stored body loses its markup, so "<p>正文一</p>" is stored as 正文一.
    w.Chkhtml->setChecked(true);
    w.Chktx->setChecked(true);
    // Removes the engine's start wait. emptyKeywordAndBadInterval keeps the real wait.
    w.engine()->setStartDelay(0);
    w.CmdRun->click();
    // CmdRun turns disabled as soon as it is clicked and enabled again only when the run ends; the
    // poll allows up to 20 seconds.
    QVERIFY(!w.CmdRun->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(w.CmdRun->isEnabled(), 20000);
    QCOMPARE(rows(w.ListView1), (QStringList{u"1\t窗口一"_qs, u"2\t窗口二 Mix"_qs, u"3\t窗口二 mix"_qs}));
    QCOMPARE(w.progressText(), u"恭喜文章采集完毕！"_qs);
    QCOMPARE(w.ProgressBar1->format(), u"恭喜文章采集完毕！"_qs);
    // After the run the bar keeps the closing message as its format, and its value drops back to
    // 0.
    QCOMPARE(w.ProgressBar1->value(), 0);
    // Because Chktx is checked, the completion sound from the harness directory is played exactly
    // once.
    QCOMPARE(h.fakes.sound.played, QStringList{h.dir.file(u"data/complete.wav"_qs)});
    ArticleStore store(h.dir.path());
    QStringList titles;
    for (const auto &row : store.list())
        titles << row.second;
    // 窗口二 mix is in the list (row 3) but not in the store, so the store's title test ignores case.
    QCOMPARE(titles, (QStringList{u"窗口一"_qs, u"窗口二 Mix"_qs}));
    QCOMPARE(store.read(store.list().first().first)->content, u"正文一"_qs);
    // The limit is reached before the fourth link, so its page is never requested.
    QCOMPARE(m_server.requestCount(u"/blog/s/w4.html"_qs), 0);
}

void TestKeywordWindows::emptyKeywordAndBadInterval_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("message");
    // A null keyword is refused before any other check.
    QTest::newRow("empty keyword") << QString() << u"3"_qs << u"请输入关键词!"_qs;
    // An interval of 0 is below the 0.001 lower bound named in the message.
    QTest::newRow("interval 0") << u"k"_qs << u"0"_qs
                                << u"文章采集间隔必须是 0.001 到 65.535 之间的秒数，请修改后再开始采集！"_qs;
}

void TestKeywordWindows::emptyKeywordAndBadInterval()
{
    QFETCH(QString, keyword);
    QFETCH(QString, interval);
    QFETCH(QString, message);
    AppHarness h(m_server);
    pointAtBlog(h, m_server);
    FrmKeyWords w(h.context);
    QVERIFY(w.load());
    w.TxtKeyWords->setText(keyword);
    w.TxtInterval->setText(interval);
    // Clears earlier requests so that the final check counts only what this click sent.
    m_server.clearRequests();
    w.CmdRun->click(); // the real one-second wait comes first
    // No message is shown at the moment of the click, which shows the checks run only after the
    // start wait.
    QVERIFY(h.fakes.messages.shown.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(h.fakes.messages.shown.size(), 1, 10000);
    QCOMPARE(h.fakes.messages.shown.first().icon, MessageIcon::Error);
    QCOMPARE(h.fakes.messages.shown.first().title, u"提示"_qs);
    QCOMPARE(h.fakes.messages.shown.first().text, message);
    QVERIFY(w.CmdRun->isEnabled());
    // Both refusals happen before any search request is sent.
    QVERIFY(m_server.requests().isEmpty());
}

void TestKeywordWindows::stopButton()
{
    AppHarness h(m_server);
    pointAtBlog(h, m_server);
    // The result page is delayed by 2 seconds, so the run is still waiting for it when Stop is
    // clicked.
    FixtureRoute slow = FixtureRoute::page(FixtureBlog::resultPage({}));
    slow.delayMs = 2000;
    m_server.route(FixtureBlog::resultTarget(m_server, u"停止"_qs, 1), slow);
    FrmKeyWords w(h.context);
    QVERIFY(w.load());
    w.engine()->setStartDelay(0);
    w.TxtKeyWords->setText(u"停止"_qs);
    w.CmdRun->click();
    // A value above 0 shows that the run has really started before it is stopped.
    QTRY_VERIFY(w.ProgressBar1->value() > 0);
    QCOMPARE(w.progressText(), u"开始处理链接中..."_qs);
    // Everything below is checked at once, without waiting for the slow page: the status text, the
    // bar reset to 0, CmdRun enabled again and the engine's busy timer stopped.
    w.CmdStop->click();
    QCOMPARE(w.progressText(), u"您已经停止了采集"_qs);
    QCOMPARE(w.ProgressBar1->value(), 0);
    QVERIFY(w.CmdRun->isEnabled());
    QVERIFY(!w.engine()->busyTimerActive());
}

// The limit and the interval of the last use come back when the window opens again.
void TestKeywordWindows::limitAndIntervalRemembered()
{
    AppHarness h(m_server);
    {
        FrmKeyWords w(h.context);
        QVERIFY(w.load());
        QCOMPARE(w.TxtInterval->text(), u"3"_qs);
        w.show();
        w.TxtTotal->setText(u"25"_qs);
        w.TxtInterval->setText(u"1.5"_qs);
        w.close();
    }
    FrmKeyWords again(h.context);
    QVERIFY(again.load());
    QCOMPARE(again.TxtTotal->text(), u"25"_qs);
    QCOMPARE(again.TxtInterval->text(), u"1.5"_qs);
    // A fresh SettingsFile on the same directory shows that the values were written to the
    // settings as the raw text typed.
    SettingsFile settings(h.dir.path());
    QCOMPARE(settings.ReadSetting(FrmKeyWords::limitKey(), QString()), u"25"_qs);
    QCOMPARE(settings.ReadSetting(FrmKeyWords::intervalKey(), QString()), u"1.5"_qs);
}

void TestKeywordWindows::missingDictionary()
{
    AppHarness h(m_server);
    QVERIFY(h.dir.remove(u"data/dict.dict"_qs));
    QWidget parent;
    // When the dictionary is missing, open() returns nothing and creates no window under the
    // parent.
    QVERIFY(!FrmKeyWords::open(h.context, &parent, true));
    QVERIFY(parent.findChildren<FrmKeyWords *>().isEmpty());
    // Exactly one message is shown, with the dictionary text.
    QCOMPARE(h.fakes.messages.texts(), QStringList{u"词典文件损坏或丢失，请到官网下载完整安装包！"_qs});
}

void TestKeywordWindows::mainWindowButtonOpensModal()
{
    AppHarness h(m_server);
    FrmMain main(h.context);
    QVERIFY(main.load());
    // The button is found by its object name, so renaming it in the main window breaks this test.
    auto *button4 = main.findChild<QPushButton *>(u"Button4"_qs);
    QVERIFY(button4);
    button4->click();
    const QList<FrmKeyWords *> open = main.findChildren<FrmKeyWords *>();
    QCOMPARE(open.size(), 1);
    QVERIFY(open.first()->isVisible());
    QCOMPARE(open.first()->windowModality(), Qt::ApplicationModal);
    // Opened from the main window's button, the collector keeps CmdBack hidden.
    QVERIFY(open.first()->CmdBack->isHidden());
    open.first()->close();
    // Polled, because the closed window is removed from the children only after events are
    // processed.
    QTRY_VERIFY(main.findChildren<FrmKeyWords *>().isEmpty());

    // Without the dictionary the button says so and opens nothing.
    QVERIFY(h.dir.remove(u"data/dict.dict"_qs));
    button4->click();
    QVERIFY(main.findChildren<FrmKeyWords *>().isEmpty());
    QVERIFY(h.fakes.messages.texts().contains(u"词典文件损坏或丢失，请到官网下载完整安装包！"_qs));
}

void TestKeywordWindows::cmdBackShowsMainWindow()
{
    AppHarness h(m_server);
    QWidget main;
    FrmKeyWords *w = FrmKeyWords::open(h.context, &main, false);
    QVERIFY(w);
    // The window deletes itself after CmdBack, so a QPointer is used to see the deletion; the raw
    // pointer w would dangle.
    QPointer<FrmKeyWords> guard(w);
    // CmdBack is hidden by default in some cases, so it is shown here to make the click reach it.
    w->CmdBack->setVisible(true);
    w->CmdBack->click();
    QTRY_VERIFY(!guard);
    // Besides closing the collector, CmdBack shows the parent given to open().
    QVERIFY(main.isVisible());
}

// Each row is HTML that is awkward to parse. The test passes only if ResultPage::links finds the
// same links, in the same order, as the browser's own document.
void TestKeywordWindows::linksMatchBrowserDocument_data()
{
    QTest::addColumn<QByteArray>("page");
    // Mixes a base element (so ../s/1.html resolves against /blog/list/), an upper-case
    // protocol-relative link, an anchor with only a name, an href padded with spaces, an entity in
    // a query with a fragment, and another host.
    QTest::newRow("relative kinds and base")
        << QByteArray("<html><head><base href=\"/blog/list/\"></head><body><a href=\"../s/1.html\">1</a>"
                      "<A HREF=//127.0.0.1:1/s/2.html>2</A><a name=x>no</a><a href=' s/3.html '>3</a>"
                      "<a href=\"/blog/s/4.html?a=1&amp;b=2#f\">4</a><a href=\"http://o.test/s/5.html\">5</a>"
                      "</body></html>");
    // Unclosed cells, misnested formatting tags and an anchor whose tag runs straight into the
    // next one, where only a browser's error recovery decides the result.
    QTest::newRow("broken tables and formatting")
        << QByteArray("<table><tr><td><a href=\"/blog/s/1.html\">1<div><a href=\"/blog/s/2.html\">2</td></tr>"
                      "<p><a href=\"/blog/s/3.html\">3</p></b></i><a href=\"/blog/s/4.html\"<a href=\"/blog/s/5.html\">"
                      "<b><a href=\"/blog/s/6.html\">6<p>7</b>8</a>");
    // Anchors inside a comment, a script string, noscript, template and textarea, placed between
    // two plain links.
    QTest::newRow("comments, scripts, templates")
        << QByteArray("<!-- <a href=\"/blog/s/c.html\"> --><script>document.x='<a href=\"/blog/s/js.html\">'"
                      "</script><body><a href=\"/blog/s/ok.html\">ok</a><noscript><a href=\"/blog/s/ns.html\">n"
                      "</a></noscript><template><a href=\"/blog/s/t.html\">t</a></template>"
                      "<textarea><a href=\"/blog/s/ta.html\"></textarea><a href=\"/blog/s/ok2.html\">ok</a>");
    // A path with raw UTF-8 bytes and a space, declared UTF-8 by the meta tag, next to an already
    // percent-escaped space.
    QTest::newRow("Chinese and spaces in paths")
        << QByteArray("<meta charset=\"utf-8\"><a href=\"/blog/s/\xE6\x96\x87 \xE7\xAB\xA0.html\">x</a>"
                      "<a href=\"/blog/s/a%20b.html\">y</a>");
}

void TestKeywordWindows::linksMatchBrowserDocument()
{
    QFETCH(QByteArray, page);
    // Spaces in the data tag become underscores, so each row gets its own route; for example
    // "relative kinds and base" is served at /parity/relative_kinds_and_base/index.html.
    const QString path = u"/parity/"_qs + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_')
                         + u"/index.html"_qs;
    m_server.route(path, FixtureRoute::page(page, "text/html; charset=utf-8"));
    WebBrowser browser;
    browser.resize(400, 300);
    // The spy is created before Navigate so that an early DocumentComplete is not missed.
    QSignalSpy complete(&browser, &WebBrowser::DocumentComplete);
    browser.Navigate(m_server.url(path));
    QTRY_VERIFY_WITH_TIMEOUT(!complete.isEmpty(), 30000);
    QStringList fromBrowser;
    bool done = false;
    // links() answers through a callback, so the result is copied out and the done flag is polled.
    browser.links([&](const QStringList &links) {
        fromBrowser = links;
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
    // Anchors without an href are not links: the browser gives them an empty href.
    fromBrowser.removeAll(QString());
    // The raw bytes are decoded and the page URL is passed as the base for relative links;
    // QCOMPARE on the lists checks the order as well.
    QCOMPARE(ResultPage::links(DecodeBody(page), QUrl(m_server.url(path))), fromBrowser);
}

MORVANE_GUI_TEST_MAIN(TestKeywordWindows)
#include "tst_keyword_windows.moc"
