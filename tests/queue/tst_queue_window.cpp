// The "任务队列" window on both engines: adding the rule page's rule with the ticked options (and
// asking before a changed rule replaces a queued one), a worker started and stopped inside the
// program with its log, the progress per rule, the failed and skipped pages, putting them back,
// removing a rule, rows kept in place across refreshes, closing while the worker runs, and a
// store that cannot be reached (the window answers, the reason wraps).
#include "articles/article_store.h"
#include "common/settings.h"
#include "fixture_context.h"
#include "fixture_site.h"
#include "gui_test_main.h"
#include "pg_test_database.h"
#include "queue/frm_queue.h"
#include "queue/queue_worker.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTcpServer>
#include <QTreeWidget>

class TestQueueWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_server.start()); FixtureSite::install(m_server); }
    void addStartStop_data() { addEngineRows(); }
    void addStartStop();
    void failuresPutBackAndRemove();
    void changedRuleAsked();
    void closingWhileWorkingAsks();
    void storeOutOfReach();
    void columnsShowTheirHeaders_data();
    void columnsShowTheirHeaders();

private:
    FixtureServer m_server;
};

namespace {

QString progressOf(FrmQueue &w, int row)
{
    QTreeWidgetItem *item = w.ListRules->topLevelItem(row);
    auto *bar = item ? qobject_cast<QProgressBar *>(w.ListRules->itemWidget(item, 1)) : nullptr;
    return bar ? bar->text() : QString();
}

QueueRuleInput siteInput(const FixtureServer &server)
{
    QueueRuleInput input;
    input.rule = Rules::parseText(Codec::decodeAnsi(FixtureSite::ruleBytes(server)));
    input.rule.RuleName = QStringLiteral("站点");
    return input;
}

} // namespace

void TestQueueWindow::addStartStop()
{
    QFETCH(QString, engine);
    FixtureContext f(m_server);
    MORVANE_USE_ENGINE(pg, f.dir.path(), engine);
    QueueRuleInput input = siteInput(m_server);
    input.options.stripHtml = true;
    FrmQueue w(f.context, [&] { return input; });
    QCOMPARE(w.windowTitle(), QStringLiteral("任务队列"));
    w.show();
    w.CmdAdd->click();
    QTRY_COMPARE_WITH_TIMEOUT(f.fakes.messages.shown.size(), 1, 10000);
    QCOMPARE(f.fakes.messages.shown.last().text, QStringLiteral("站点：4 页已加入，0 页已在队列中"));
    QTRY_COMPARE_WITH_TIMEOUT(w.ListRules->topLevelItemCount(), 1, 5000);
    QCOMPARE(w.ListRules->topLevelItem(0)->text(0), QStringLiteral("站点"));
    QCOMPARE(progressOf(w, 0), QStringLiteral("0 / 4"));
    QTreeWidgetItem *row = w.ListRules->topLevelItem(0);
    w.ListRules->setCurrentItem(row);

    QSignalSpy stored(&w, &FrmQueue::articleStored);
    w.TxtConcurrency->setValue(2);
    w.CmdStart->click();
    QVERIFY(!w.CmdStart->isEnabled());
    QVERIFY(!w.TxtConcurrency->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(stored.size(), 3, 20000);
    // The bar counts the pages that ended (done, skipped or failed); done is beside it.
    QTRY_COMPARE_WITH_TIMEOUT(progressOf(w, 0), QStringLiteral("4 / 4"), 5000);
    QCOMPARE(w.ListRules->topLevelItem(0)->text(2), QStringLiteral("3")); // done
    QCOMPARE(w.ListRules->topLevelItem(0)->text(6), QStringLiteral("1")); // skipped
    QTRY_VERIFY_WITH_TIMEOUT(w.LabelStatus->text().startsWith(QStringLiteral("已完成")), 5000);
    // Refreshing updates the row in place: the same item, still selected.
    QCOMPARE(w.ListRules->topLevelItem(0), row);
    QCOMPARE(w.ListRules->currentItem(), row);
    // The worker's log lines are shown.
    QVERIFY2(w.TxtLog->toPlainText().contains(QStringLiteral("成功采集到文章")), qPrintable(w.TxtLog->toPlainText()));
    w.CmdStop->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.CmdStart->isEnabled(), 5000);
    QVERIFY(!w.isWorking());
    QVERIFY2(w.LabelStatus->text().startsWith(QStringLiteral("已停止：成功 3 篇，跳过 1 页，失败 0 页")),
             qPrintable(w.LabelStatus->text()));
    // Stored with the options ticked when the rule was added: HTML stripped.
    ArticleStore store(f.dir.path());
    QCOMPARE(store.count(), 3);
    QCOMPARE(store.read(store.list().first().first)->content,
             FixtureSite::expectedRows(true).first().second);
    // The skipped page is listed with its rule and reason.
    QTRY_COMPARE_WITH_TIMEOUT(w.ListFailed->topLevelItemCount(), 1, 5000);
    QCOMPARE(w.ListFailed->topLevelItem(0)->text(0), QStringLiteral("站点"));
    QCOMPARE(w.ListFailed->topLevelItem(0)->text(3), QStringLiteral("跳过"));
    // Added again: nothing new.
    w.CmdAdd->click();
    QTRY_COMPARE_WITH_TIMEOUT(f.fakes.messages.shown.size(), 2, 10000);
    QCOMPARE(f.fakes.messages.shown.last().text, QStringLiteral("站点：0 页已加入，4 页已在队列中"));
}

void TestQueueWindow::failuresPutBackAndRemove()
{
    FixtureContext f(m_server);
    QueueRuleInput input;
    FrmQueue w(f.context, [&] { return input; });
    w.CmdAdd->click(); // no rule on the rule page
    QCOMPARE(f.fakes.messages.shown.last().text, QStringLiteral("请先在规则页面导入或填写一个采集规则"));
    PageQueue queue(f.dir.path());
    QVERIFY(queue.enqueue(QStringLiteral("坏"), QStringLiteral("[规则列表]\r\n"),
                          {m_server.url(QStringLiteral("/nowhere.html"))}, 10, {}));
    ClaimSettings s;
    s.worker = QStringLiteral("t");
    s.ignoreRobots = true;
    const ClaimResult c = queue.claim(s);
    QCOMPARE(c.outcome, ClaimResult::Outcome::Claimed);
    QCOMPARE(queue.finishFetchFailed(c.page, QStringLiteral("获取失败（HTTP 404）"), {}),
             PageQueue::Finish::Done);
    QSignalSpy refreshed(&w, &FrmQueue::refreshed);
    w.refresh();
    QTRY_COMPARE_WITH_TIMEOUT(w.ListFailed->topLevelItemCount(), 1, 5000);
    QTreeWidgetItem *failed = w.ListFailed->topLevelItem(0);
    QCOMPARE(failed->text(0), QStringLiteral("坏"));
    QCOMPARE(failed->text(1), m_server.url(QStringLiteral("/nowhere.html")));
    QCOMPARE(failed->toolTip(1), m_server.url(QStringLiteral("/nowhere.html")));
    QCOMPARE(failed->text(2), QStringLiteral("1"));
    QCOMPARE(failed->text(3), QStringLiteral("失败"));
    QCOMPARE(failed->text(4), QStringLiteral("获取失败（HTTP 404）"));
    QCOMPARE(w.ListRules->topLevelItem(0)->text(5), QStringLiteral("1"));
    w.CmdRetry->click();
    QTRY_COMPARE_WITH_TIMEOUT(w.ListFailed->topLevelItemCount(), 0, 5000);
    QCOMPARE(queue.counts()->first().queued, 1);
    // Removing a rule asks first (default 否); declined, it stays.
    w.ListRules->setCurrentItem(w.ListRules->topLevelItem(0));
    w.CmdRemove->click();
    QCOMPARE(f.fakes.messages.asked.size(), 1);
    QCOMPARE(f.fakes.messages.askedDefaults.last(), DefaultAnswer::No);
    QVERIFY(f.fakes.messages.asked.last().text.contains(QStringLiteral("“坏”")));
    refreshed.clear();
    QTRY_VERIFY_WITH_TIMEOUT(refreshed.size() >= 1, 5000);
    QCOMPARE(w.ListRules->topLevelItemCount(), 1);
    f.fakes.messages.answers.enqueue(true);
    w.CmdRemove->click();
    QTRY_COMPARE_WITH_TIMEOUT(w.ListRules->topLevelItemCount(), 0, 5000);
    QVERIFY(queue.counts()->isEmpty());
}

void TestQueueWindow::changedRuleAsked()
{
    FixtureContext f(m_server);
    QueueRuleInput input = siteInput(m_server);
    FrmQueue w(f.context, [&] { return input; });
    w.CmdAdd->click();
    QTRY_COMPARE_WITH_TIMEOUT(f.fakes.messages.shown.size(), 1, 10000);
    // The same rule with rewriting ticked: its open pages would change, so the window asks.
    input.options.wyc = true;
    w.CmdAdd->click();
    QTRY_COMPARE_WITH_TIMEOUT(f.fakes.messages.asked.size(), 1, 10000);
    QVERIFY2(f.fakes.messages.asked.last().text.contains(QStringLiteral("伪原创 否→是")),
             qPrintable(f.fakes.messages.asked.last().text));
    QCOMPARE(f.fakes.messages.askedDefaults.last(), DefaultAnswer::No);
    QTRY_VERIFY_WITH_TIMEOUT(w.CmdAdd->isEnabled(), 5000);
    PageQueue queue(f.dir.path());
    ClaimSettings s;
    s.worker = QStringLiteral("t");
    s.ignoreRobots = true;
    ClaimResult c = queue.claim(s);
    QVERIFY(!c.page.options.wyc);
    QCOMPARE(queue.release(c.page), PageQueue::Finish::Done);
    f.fakes.messages.answers.enqueue(true);
    w.CmdAdd->click();
    QTRY_COMPARE_WITH_TIMEOUT(f.fakes.messages.shown.size(), 2, 10000);
    c = queue.claim(s);
    QVERIFY(c.page.options.wyc);
}

void TestQueueWindow::closingWhileWorkingAsks()
{
    FixtureContext f(m_server);
    FixtureServer slow;
    QVERIFY(slow.start());
    for (int i = 1; i <= 4; ++i) {
        FixtureRoute r = FixtureRoute::page(
            FixtureSite::pageBytes(QStringLiteral("慢%1").arg(i), QStringLiteral("正文"), true));
        r.delayMs = 400;
        slow.route(QStringLiteral("/site/p%1.html").arg(i), r);
    }
    QueueRuleInput input = siteInput(slow);
    FrmQueue w(f.context, [&] { return input; });
    w.show();
    w.CmdAdd->click();
    QTRY_COMPARE_WITH_TIMEOUT(f.fakes.messages.shown.size(), 1, 10000);
    w.CmdStart->click();
    QTRY_VERIFY_WITH_TIMEOUT(slow.requestCount(QStringLiteral("/site/p1.html")) == 1, 10000);
    // Declined (the default): the window stays and the worker goes on.
    QVERIFY(!w.close());
    QCOMPARE(f.fakes.messages.asked.last().text, QStringLiteral("任务队列正在采集，确定要停止吗？"));
    QCOMPARE(f.fakes.messages.askedDefaults.last(), DefaultAnswer::No);
    QVERIFY(w.isVisible());
    QVERIFY(w.isWorking());
    // Esc asks the same.
    const qsizetype asked = f.fakes.messages.asked.size();
    QTest::keyClick(&w, Qt::Key_Escape);
    QCOMPARE(f.fakes.messages.asked.size(), asked + 1);
    QVERIFY(w.isVisible());
    QVERIFY(w.isWorking());
    // Yes: the worker stops, saying so until the page in flight ends.
    f.fakes.messages.answers.enqueue(true);
    QVERIFY(w.close());
    QVERIFY(w.LabelStatus->text().startsWith(QStringLiteral("正在停止…")));
    QTRY_VERIFY_WITH_TIMEOUT(!w.isWorking(), 10000);
    QVERIFY(w.LabelStatus->text().startsWith(QStringLiteral("已停止：")));
}

void TestQueueWindow::storeOutOfReach()
{
    // A PostgreSQL server that accepts and never answers: the window's reads wait on their own
    // thread, the window answers meanwhile, and the reason is Chinese and wraps.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    FixtureContext f(m_server);
    QVERIFY(SettingsFile(f.dir.path())
                .WriteSetting(QStringLiteral("Store"),
                              QStringLiteral("postgresql://nobody@127.0.0.1:%1/db?connect_timeout=2")
                                  .arg(silent.serverPort())));
    QElapsedTimer clock;
    clock.start();
    FrmQueue w(f.context, [] { return QueueRuleInput(); });
    w.show();
    w.refresh();
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QTRY_VERIFY_WITH_TIMEOUT(w.LabelStatus->text().startsWith(QStringLiteral("无法读取任务队列：")), 15000);
    QVERIFY(w.LabelStatus->wordWrap());
    QVERIFY2(w.minimumSizeHint().width() < 1000, qPrintable(QString::number(w.minimumSizeHint().width())));
}

// At the window's size every header reads whole and every column is in view, also when the
// layout saved last had narrower columns.
void TestQueueWindow::columnsShowTheirHeaders_data()
{
    QTest::addColumn<bool>("narrowSaved");
    QTest::newRow("first opening") << false;
    QTest::newRow("narrow layout saved") << true;
}

void TestQueueWindow::columnsShowTheirHeaders()
{
    QFETCH(bool, narrowSaved);
    FixtureContext f(m_server);
    const QueueRuleInput input = siteInput(m_server);
    if (narrowSaved) {
        FrmQueue old(f.context, [&] { return input; });
        for (QTreeWidget *list : {old.ListRules, old.ListFailed}) {
            list->header()->setStretchLastSection(false);
            list->header()->setSectionResizeMode(QHeaderView::Interactive);
            for (int i = 0; i < list->columnCount(); ++i)
                list->header()->resizeSection(i, 24);
        }
    } // the layout is saved when the window goes
    FrmQueue w(f.context, [&] { return input; });
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.CmdAdd->click();
    QTRY_COMPARE_WITH_TIMEOUT(w.ListRules->topLevelItemCount(), 1, 10000);
    for (QTreeWidget *list : {w.ListRules, w.ListFailed}) {
        QHeaderView *header = list->header();
        for (int i = 0; i < list->columnCount(); ++i) {
            const QString name = list->headerItem()->text(i);
            QVERIFY2(header->sectionSize(i) >= header->sectionSizeHint(i),
                     qPrintable(name + u' ' + QString::number(header->sectionSize(i))));
            QVERIFY2(header->sectionViewportPosition(i) + header->sectionSize(i)
                         <= list->viewport()->width(),
                     qPrintable(name));
        }
    }
}

MORVANE_GUI_TEST_MAIN(TestQueueWindow)
#include "tst_queue_window.moc"
