// The "任务队列" window on both engines: adding the rule page's rule with the ticked options, a
// worker started and stopped inside the program, the progress per rule, the failures and
// putting them back.
#include "articles/article_store.h"
#include "fixture_context.h"
#include "fixture_site.h"
#include "gui_test_main.h"
#include "pg_test_database.h"
#include "queue/frm_queue.h"
#include "queue/queue_worker.h"

#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTreeWidget>

class TestQueueWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_server.start()); FixtureSite::install(m_server); }
    void addStartStop_data() { addEngineRows(); }
    void addStartStop();
    void failuresPutBack();

private:
    FixtureServer m_server;
};

namespace {

QString progressOf(FrmQueue &w, int row)
{
    auto *bar = qobject_cast<QProgressBar *>(w.ListRules->itemWidget(w.ListRules->topLevelItem(row), 1));
    return bar ? bar->text() : QString();
}

} // namespace

void TestQueueWindow::addStartStop()
{
    QFETCH(QString, engine);
    FixtureContext f(m_server);
    MORVANE_USE_ENGINE(pg, f.dir.path(), engine);
    QueueRuleInput input;
    input.rule = Rules::parseText(Codec::decodeAnsi(FixtureSite::ruleBytes(m_server)));
    input.rule.RuleName = QStringLiteral("站点");
    input.options.stripHtml = true;
    FrmQueue w(f.context, [&] { return input; });
    QCOMPARE(w.windowTitle(), QStringLiteral("任务队列"));
    w.show();
    w.CmdAdd->click();
    QCOMPARE(f.fakes.messages.shown.last().text, QStringLiteral("站点：4 页已加入，0 页已在队列中"));
    QCOMPARE(w.ListRules->topLevelItemCount(), 1);
    QCOMPARE(w.ListRules->topLevelItem(0)->text(0), QStringLiteral("站点"));
    QCOMPARE(progressOf(w, 0), QStringLiteral("0 / 4"));

    QSignalSpy stored(&w, &FrmQueue::articleStored);
    w.TxtConcurrency->setValue(2);
    w.CmdStart->click();
    QVERIFY(!w.CmdStart->isEnabled());
    QVERIFY(!w.TxtConcurrency->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(stored.size(), 3, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(progressOf(w, 0), QStringLiteral("3 / 4"), 5000);
    QCOMPARE(w.ListRules->topLevelItem(0)->text(3), QStringLiteral("1")); // skipped
    w.CmdStop->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.CmdStart->isEnabled(), 5000);
    QVERIFY(!w.worker()->isRunning());
    // Stored with the options ticked when the rule was added: HTML stripped.
    ArticleStore store(f.dir.path());
    QCOMPARE(store.count(), 3);
    QCOMPARE(store.read(store.list().first().first)->content,
             FixtureSite::expectedRows(true).first().second);
    // Added again: nothing new.
    w.CmdAdd->click();
    QCOMPARE(f.fakes.messages.shown.last().text, QStringLiteral("站点：0 页已加入，4 页已在队列中"));
}

void TestQueueWindow::failuresPutBack()
{
    FixtureContext f(m_server);
    QueueRuleInput input;
    FrmQueue w(f.context, [&] { return input; });
    w.CmdAdd->click(); // no rule on the rule page
    QCOMPARE(f.fakes.messages.shown.last().text, QStringLiteral("请先在规则页面导入或填写一个采集规则"));
    PageQueue queue(f.dir.path());
    QVERIFY(queue.enqueue(QStringLiteral("坏"), QStringLiteral("[规则列表]\r\n"),
                          {m_server.url(QStringLiteral("/nowhere.html"))}, 10, {}, false));
    ClaimSettings s;
    s.worker = QStringLiteral("t");
    s.ignoreRobots = true;
    const ClaimResult c = queue.claim(s);
    QCOMPARE(c.outcome, ClaimResult::Outcome::Claimed);
    QCOMPARE(queue.finishFetchFailed(c.page, QStringLiteral("获取失败（HTTP 404）"), {}),
             PageQueue::Finish::Done);
    w.refresh();
    QCOMPARE(w.ListFailed->topLevelItemCount(), 1);
    QCOMPARE(w.ListFailed->topLevelItem(0)->text(0), m_server.url(QStringLiteral("/nowhere.html")));
    QCOMPARE(w.ListFailed->topLevelItem(0)->text(1), QStringLiteral("1"));
    QCOMPARE(w.ListFailed->topLevelItem(0)->text(2), QStringLiteral("获取失败（HTTP 404）"));
    QCOMPARE(w.ListRules->topLevelItem(0)->text(2), QStringLiteral("1"));
    w.CmdRetry->click();
    QCOMPARE(w.ListFailed->topLevelItemCount(), 0);
    QCOMPARE(queue.counts()->first().queued, 1);
}

MORVANE_GUI_TEST_MAIN(TestQueueWindow)
#include "tst_queue_window.moc"
