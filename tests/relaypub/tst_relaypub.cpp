// relaypub as the user meets it: the launch token, the site list and publish.ini behind it, the
// count and the plan of the chosen articles, and a run with its progress and log against a
// fixture site (one post refused), headless.
#include "articles/article_store.h"
#include "fixture_context.h"
#include "gui_test_main.h"
#include "publishing/publish_ledger.h"
#include "relaypub/publish_window.h"
#include "relaypub/site_dialog.h"
#include "relaypub/startup.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QTcpServer>

class TestRelayPub : public QObject
{
    Q_OBJECT
private slots:
    void launchToken_data();
    void launchToken();
    void sitesKeptInPublishIni();
    void siteDialogSaysWhatIsWrong();
    void countAndPlan();
    void runShowsProgressAndLog();
    void testShowsReason();
    void rawSiteIsMarked();
    void unreachableSiteSaidOnce();
    void planColumnsFit();
};

namespace {

PublishSite site(const QString &name, const QString &address)
{
    PublishSite s;
    s.name = name;
    s.address = address;
    s.user = QStringLiteral("admin");
    s.secret = QStringLiteral("abcd efgh");
    return s;
}

FixtureRoute json(int status, const QByteArray &body)
{
    FixtureRoute r = FixtureRoute::page(body, "application/json");
    r.status = status;
    return r;
}

// A port on 127.0.0.1 that refuses connections.
quint16 closedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 1;
    return probe.serverPort();
}

} // namespace

void TestRelayPub::launchToken_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("starts");
    QTest::newRow("token") << QStringList{u"morvanecms"_qs} << true;
    QTest::newRow("none") << QStringList{} << false;
    QTest::newRow("case") << QStringList{u"MorvaneCMS"_qs} << false;
    QTest::newRow("blank") << QStringList{u"morvanecms "_qs} << false;
    QTest::newRow("extra") << QStringList{u"morvanecms"_qs, u"x"_qs} << false;
    QTest::newRow("sibling token") << QStringList{u"pixelmorrowtide"_qs} << false;
}

void TestRelayPub::launchToken()
{
    QFETCH(QStringList, args);
    QFETCH(bool, starts);
    FixtureServer server;
    FixtureContext fx(server);
    std::unique_ptr<RelayPub::PublishWindow> w = RelayPub::startRelayPub(fx.context, args);
    QCOMPARE(bool(w), starts);
    if (!starts) {
        QCOMPARE(fx.fakes.messages.shown.size(), 1);
        QCOMPARE(fx.fakes.messages.shown.first().title, u"运行错误"_qs);
        QCOMPARE(fx.fakes.messages.shown.first().text, u"请通过主程序启动本程序！"_qs);
        return;
    }
    // Minimized, as Morvane's launch table starts it.
    QVERIFY(w->isVisible());
    QVERIFY(w->windowState() & Qt::WindowMinimized);
    QVERIFY(fx.fakes.messages.shown.isEmpty());
}

void TestRelayPub::sitesKeptInPublishIni()
{
    FixtureServer server;
    FixtureContext fx(server);
    RelayPub::PublishWindow w(fx.context);
    w.load();
    QCOMPARE(w.siteList()->count(), 0);
    QVERIFY(w.addSite(site(u"主站"_qs, u"http://a.example/"_qs)));
    QVERIFY(w.addSite(site(u"副站"_qs, u"http://b.example/"_qs)));
    // A second site of the same name is refused with the reason.
    QVERIFY(!w.addSite(site(u"主站"_qs, u"http://c.example/"_qs)));
    QVERIFY(fx.fakes.messages.texts().last().contains(u"已有同名网站"_qs));
    QFile file(fx.dir.file(u"publish.ini"_qs));
    QCOMPARE(file.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
    QList<PublishSite> onDisk;
    QVERIFY(PublishSites::load(fx.dir.path(), onDisk));
    QCOMPARE(onDisk, w.sites());
    QVERIFY(w.replaceSite(1, site(u"副站改"_qs, u"http://b2.example/"_qs)));
    // Delete asks first: No keeps the site, Yes removes it.
    fx.fakes.messages.answers.enqueue(false);
    QVERIFY(!w.deleteSite(0));
    QCOMPARE(fx.fakes.messages.asked.last().text, u"确定要删除网站“主站”吗？"_qs);
    QCOMPARE(fx.fakes.messages.askedDefaults.last(), DefaultAnswer::No);
    fx.fakes.messages.answers.enqueue(true);
    QVERIFY(w.deleteSite(0));
    QVERIFY(PublishSites::load(fx.dir.path(), onDisk));
    QCOMPARE(onDisk.size(), 1);
    QCOMPARE(onDisk.first().name, u"副站改"_qs);
    QCOMPARE(w.siteList()->count(), 1);
}

void TestRelayPub::siteDialogSaysWhatIsWrong()
{
    RelayPub::SiteDialog dialog({}, {site(u"有了"_qs, u"http://x/"_qs)});
    dialog.nameEdit()->setText(u"有了"_qs);
    dialog.addressEdit()->setText(u"http://y.example/"_qs);
    dialog.userEdit()->setText(u"u"_qs);
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(dialog.problemText().contains(u"同名"_qs));
    dialog.nameEdit()->setText(u"新站"_qs);
    dialog.kindBox()->setCurrentIndex(1);
    dialog.secretEdit()->setText(u" 密 码 "_qs);
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.site().kind, SiteKind::MetaWeblog);
    QCOMPARE(dialog.site().secret, u"密 码"_qs);
}

void TestRelayPub::countAndPlan()
{
    FixtureServer server;
    FixtureContext fx(server);
    ArticleStore store(fx.dir.path());
    for (int i = 1; i <= 6; ++i)
        QVERIFY(store.SaveArticle((i % 2 ? u"新闻"_qs : u"体育"_qs) + QString::number(i), u"x"_qs));
    PublishLedger ledger(fx.dir.path());
    QCOMPARE(ledger.markPending(1, u"主站"_qs), PublishLedger::Claim::Claimed);
    QVERIFY(ledger.complete(1, u"主站"_qs, u"5"_qs, u"http://a.example/?p=5"_qs));
    RelayPub::PublishWindow w(fx.context);
    w.load();
    QVERIFY(w.addSite(site(u"主站"_qs, u"http://a.example/"_qs)));
    QCOMPARE(w.articleCount(), 5);
    QVERIFY(w.countLabel()->text().contains(u"共 5 篇"_qs));
    w.searchEdit()->setText(u"新闻"_qs);
    QCOMPARE(w.articleCount(), 2); // 3 and 5; 1 is on the site already
    w.searchEdit()->clear();
    w.idRange()->setChecked(true);
    w.firstId()->setValue(2);
    w.lastId()->setValue(4);
    QCOMPARE(w.articleCount(), 3);

    // Scheduled: two a day between 9 and 11, from a day in the future.
    w.statusBox()->setCurrentIndex(2);
    w.perDayBox()->setValue(2);
    w.fromHourBox()->setValue(9);
    w.toHourBox()->setValue(11);
    w.startDateEdit()->setDate(QDate::currentDate().addDays(2));
    QVERIFY(w.makePlan());
    QCOMPARE(w.planTable()->rowCount(), 3);
    QCOMPARE(w.plan().at(0).time.date(), QDate::currentDate().addDays(2));
    QCOMPARE(w.plan().at(2).time.date(), QDate::currentDate().addDays(3));
    QCOMPARE(w.planTable()->item(0, 2)->text(),
             w.plan().at(0).time.toString(u"yyyy-MM-dd HH:mm"_qs));
    // A change of the options drops the plan shown.
    w.statusBox()->setCurrentIndex(1);
    QCOMPARE(w.planTable()->rowCount(), 0);
    QVERIFY(w.makePlan());
    QCOMPARE(w.planTable()->item(0, 2)->text(), u"草稿"_qs);
    // Hours the wrong way round are refused with the reason.
    w.statusBox()->setCurrentIndex(2);
    w.fromHourBox()->setValue(20);
    w.toHourBox()->setValue(10);
    QVERIFY(!w.makePlan());
    QVERIFY(fx.fakes.messages.texts().last().contains(u"发布时段无效"_qs));
}

void TestRelayPub::runShowsProgressAndLog()
{
    FixtureServer server;
    QVERIFY(server.start());
    server.route(u"/wp-json/"_qs, json(200, R"({"namespaces":["wp/v2"]})"));
    int posts = 0;
    connect(&server, &FixtureServer::requestReceived, this, [&](const RecordedRequest &r) {
        if (r.target != "/wp-json/wp/v2/posts")
            return;
        ++posts;
        if (posts == 2) {
            server.route(u"/wp-json/wp/v2/posts"_qs,
                         json(403, R"({"code":"rest_forbidden","message":"禁止发布"})"));
        } else {
            server.route(u"/wp-json/wp/v2/posts"_qs,
                         json(201, QByteArray(R"({"id":)") + QByteArray::number(posts)
                                       + R"(,"link":"http://s/?p=)" + QByteArray::number(posts) + "\"}"));
        }
    });
    FixtureContext fx(server);
    ArticleStore store(fx.dir.path());
    for (int i = 1; i <= 3; ++i)
        QVERIFY(store.SaveArticle(u"文章"_qs + QString::number(i), u"<p>正文</p>"_qs));
    RelayPub::PublishWindow w(fx.context);
    w.load();
    QVERIFY(w.addSite(site(u"站"_qs, server.url(u"/"_qs))));
    QSignalSpy finished(&w, &RelayPub::PublishWindow::runFinished);
    fx.fakes.messages.answers.enqueue(true);
    w.startPublishing();
    // The plan was made and shown before anything went out, then confirmed.
    QCOMPARE(w.planTable()->rowCount(), 3);
    QVERIFY(w.isPublishing());
    QVERIFY(finished.wait(20000));
    QVERIFY(fx.fakes.messages.asked.last().text.contains(u"将按计划发布 3 篇文章"_qs));
    // A 403 on one post is reported and the run goes on only while the site lets it: the right
    // to publish is gone, so the run ends there with the reason.
    QCOMPARE(posts, 2);
    QCOMPARE(w.progressBar()->format(), u"已发布 1 / 共 3，失败 1"_qs);
    const QString log = w.logView()->toPlainText();
    QVERIFY2(log.contains(u"文章 1 发布成功：http://s/?p=1"_qs), qPrintable(log));
    QVERIFY2(log.contains(u"文章 2 发布失败：该用户没有发布文章的权限（网站返回：禁止发布）"_qs),
             qPrintable(log));
    QVERIFY(fx.fakes.messages.texts().last().startsWith(u"发布中止："_qs));
    // The count now leaves out what was published.
    QCOMPARE(w.articleCount(), 2);
    QVERIFY(!w.isPublishing());
    QVERIFY(w.startButton()->isEnabled());
}

void TestRelayPub::testShowsReason()
{
    FixtureServer server;
    QVERIFY(server.start());
    server.route(u"/wp-json/"_qs, json(200, R"({"namespaces":["wp/v2"]})"));
    server.route(u"/wp-json/wp/v2/users/me"_qs,
                 json(401, R"({"code":"incorrect_password","message":"密码错误"})"));
    FixtureContext fx(server);
    RelayPub::PublishWindow w(fx.context);
    w.load();
    QVERIFY(w.addSite(site(u"站"_qs, server.url(u"/"_qs))));
    QSignalSpy tested(&w, &RelayPub::PublishWindow::siteTested);
    w.testSite(0);
    QVERIFY(tested.wait(20000));
    QCOMPARE(tested.first().at(1).toBool(), false);
    QCOMPARE(fx.fakes.messages.shown.last().icon, MessageIcon::Error);
    QCOMPARE(fx.fakes.messages.shown.last().text,
             u"站：用户名或密码错误（网站返回：密码错误）"_qs);
}

void TestRelayPub::rawSiteIsMarked()
{
    // A site posted without the sanitizer is never a surprise: marked in the list with the
    // reason, noted under the list while chosen, shown in its dialog, named in the question.
    FixtureServer server;
    FixtureContext fx(server);
    ArticleStore store(fx.dir.path());
    QVERIFY(store.SaveArticle(u"文章"_qs, u"<p>正文</p>"_qs));
    RelayPub::PublishWindow w(fx.context);
    w.load();
    PublishSite raw = site(u"原样站"_qs, u"http://r.example/"_qs);
    raw.raw = true;
    QVERIFY(w.addSite(site(u"普通站"_qs, u"http://n.example/"_qs)));
    QVERIFY(w.addSite(raw));
    // As read back from publish.ini.
    w.load();
    QListWidgetItem *plain = w.siteList()->item(0);
    QListWidgetItem *marked = w.siteList()->item(1);
    QVERIFY(!plain->text().contains(u"原样发布"_qs));
    QVERIFY(plain->toolTip().isEmpty());
    QVERIFY2(marked->text().startsWith(u"【原样发布】原样站"_qs), qPrintable(marked->text()));
    QVERIFY(marked->toolTip().contains(u"不经过净化"_qs));
    QVERIFY(!marked->icon().isNull());
    QVERIFY(w.rawNote()->isHidden());
    w.siteList()->setCurrentRow(1);
    QVERIFY(!w.rawNote()->isHidden());
    QVERIFY(w.rawNote()->text().contains(u"原样发布"_qs));
    w.siteList()->setCurrentRow(0);
    QVERIFY(w.rawNote()->isHidden());

    RelayPub::SiteDialog dialog(w.sites().at(1), {});
    auto *mark = dialog.findChild<QLabel *>(u"rawMark"_qs);
    QVERIFY(mark);
    QVERIFY(mark->text().contains(u"不经净化"_qs));
    QVERIFY(dialog.site().raw);
    QVERIFY(!RelayPub::SiteDialog(w.sites().at(0), {}).findChild<QLabel *>(u"rawMark"_qs));

    w.siteList()->setCurrentRow(1);
    fx.fakes.messages.answers.enqueue(false);
    w.startPublishing();
    QVERIFY(fx.fakes.messages.asked.last().text.contains(u"注意：该网站设为原样发布"_qs));
    QVERIFY(!w.isPublishing());
}

void TestRelayPub::unreachableSiteSaidOnce()
{
    // A site that refuses the connection: the test says only that and why; a run stops at the
    // first attempt with one message and leaves the articles to be published next time.
    FixtureServer server;
    FixtureContext fx(server);
    ArticleStore store(fx.dir.path());
    for (int i = 1; i <= 3; ++i)
        QVERIFY(store.SaveArticle(u"文章"_qs + QString::number(i), u"<p>正文</p>"_qs));
    RelayPub::PublishWindow w(fx.context);
    w.load();
    QVERIFY(w.addSite(site(u"站"_qs, u"http://127.0.0.1:"_qs + QString::number(closedPort()) + u'/')));
    QSignalSpy tested(&w, &RelayPub::PublishWindow::siteTested);
    w.testSite(0);
    QVERIFY(tested.wait(20000));
    QCOMPARE(fx.fakes.messages.shown.last().text, u"站：无法连接到网站（连接被拒绝）"_qs);

    QSignalSpy finished(&w, &RelayPub::PublishWindow::runFinished);
    fx.fakes.messages.answers.enqueue(true);
    w.startPublishing();
    QVERIFY(finished.wait(20000));
    const QString said = u"发布中止：无法连接到网站“站”（连接被拒绝），已停止发布：3 篇文章未发出，下次发布时再发"_qs;
    QCOMPARE(fx.fakes.messages.shown.last().text, said);
    const QString log = w.logView()->toPlainText();
    QCOMPARE(log.count(u"无法连接到网站“站”"_qs), 1);
    QVERIFY2(!log.contains(u"发布失败"_qs), qPrintable(log));
    QCOMPARE(w.progressBar()->format(), u"已发布 0 / 共 3，失败 0"_qs);
    QCOMPARE(w.articleCount(), 3);
    QVERIFY(PublishLedger(fx.dir.path()).pending(u"站"_qs).isEmpty());
}

void TestRelayPub::planColumnsFit()
{
    // At the window's default size every column of the plan shows its header and its contents
    // whole, with room to spare (a width measured to the pixel leaves the last character against
    // the border, and cut where a fallback font draws wider): the ID, the title, the time of a
    // scheduled post.
    FixtureServer server;
    FixtureContext fx(server);
    ArticleStore store(fx.dir.path());
    for (int i = 1; i <= 3; ++i)
        QVERIFY(store.SaveArticle(u"一篇标题相当长的文章，用来看标题列是否挤掉了其他列 "_qs + QString::number(i),
                                  u"x"_qs));
    RelayPub::PublishWindow w(fx.context);
    w.load();
    QVERIFY(w.addSite(site(u"站"_qs, u"http://a.example/"_qs)));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTableWidget *table = w.planTable();
    QHeaderView *header = table->horizontalHeader();
    const int spare = QFontMetrics(header->font()).horizontalAdvance(u"中"_qs);
    const auto fits = [&] {
        for (int c = 0; c < table->columnCount(); ++c) {
            const int need = spare + std::max(header->sectionSizeHint(c),
                                      c == 1 ? 0 : static_cast<QAbstractItemView *>(table)->sizeHintForColumn(c));
            if (header->sectionSize(c) < need) {
                qWarning("column %d: %d wide, needs %d", c, header->sectionSize(c), need);
                return false;
            }
        }
        // Nothing hidden past the right edge.
        return header->length() <= table->viewport()->width();
    };
    QVERIFY(fits()); // empty: the headers alone
    w.statusBox()->setCurrentIndex(2);
    w.startDateEdit()->setDate(QDate::currentDate().addDays(1));
    QVERIFY(w.makePlan());
    QCOMPARE(table->rowCount(), 3);
    QVERIFY(fits());
    w.statusBox()->setCurrentIndex(0);
    QVERIFY(w.makePlan());
    QVERIFY(fits());
}

MORVANE_GUI_TEST_MAIN(TestRelayPub)
#include "tst_relaypub.moc"
