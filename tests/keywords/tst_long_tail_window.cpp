// The long-tail miner's window Form1: captions, the empty seed, a run shown in the list and
// status label, the list's menu (hand-over to the keyword collector, search in the browser,
// copy) and the main window's button.
#include "app/main_window.h"
#include "app_harness.h"
#include "fixture_blog.h"
#include "gui_test_main.h"
#include "keywords/frm_key_words.h"
#include "keywords/long_tail_miner.h"
#include "keywords/long_tail_window.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

namespace {

// Collects the item texts in row order, so a test can compare the whole list in one QCOMPARE.
QStringList entries(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

} // namespace

class TestLongTailWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void captions();
    void emptySeed();
    void runWithFilter();
    void menuActions();
    void handOverToCollector();
    void mainWindowButton();

private:
    // Started once in initTestCase and shared by every test, while each test builds its own
    // AppHarness and window on it.
    FixtureServer m_server;
};

void TestLongTailWindow::initTestCase()
{
    QVERIFY(m_server.start());
    // Registers a related page with no words for the plain search path, beside the two
    // keyword-specific lists added below.
    m_server.page(u"/baidu/s"_qs, FixtureBlog::relatedPage({}));
    // The 减肥 list holds 瘦身方法, which lacks the seed, and repeats 减肥 itself; in runWithFilter the
    // first is filtered out and 减肥 shows only once.
    FixtureBlog::addRelated(m_server, u"减肥"_qs, {u"减肥方法"_qs, u"瘦身方法"_qs, u"减肥"_qs});
    FixtureBlog::addRelated(m_server, u"减肥方法"_qs, {u"减肥方法大全"_qs});
}

void TestLongTailWindow::captions()
{
    AppHarness h(m_server);
    Form1 w(h.context);
    QCOMPARE(w.windowTitle(), u"百度关键词工具"_qs);
    QCOMPARE(w.Label1->text(), u"请输入源关键词："_qs);
    QCOMPARE(w.Command2->text(), u"采集长尾词"_qs);
    QCOMPARE(w.Command3->text(), u"停止采集"_qs);
    QCOMPARE(w.CmdClear->text(), u"清除结果"_qs);
    QCOMPARE(w.Check1->text(), u"结果中必须包含源关键词"_qs);
    QVERIFY(!w.Check1->isChecked());
    QCOMPARE(w.Frame1->title(), u"提示"_qs);
    QVERIFY(w.Label3->text().isEmpty());
    QCOMPARE(w.tMenu->title(), u"菜单"_qs);
    QCOMPARE(w.tkey->text(), u"采集相关文章"_qs);
    QCOMPARE(w.topen->text(), u"查看搜索结果"_qs);
    QCOMPARE(w.tcopy->text(), u"复制"_qs);
}

void TestLongTailWindow::emptySeed()
{
    AppHarness h(m_server);
    Form1 w(h.context);
    // With Text2 left empty the click shows one message with no icon, and nothing reaches the
    // list.
    w.Command2->click();
    QCOMPARE(h.fakes.messages.shown.size(), 1);
    QCOMPARE(h.fakes.messages.shown.first().icon, MessageIcon::None);
    QCOMPARE(h.fakes.messages.shown.first().text, u"请先输入源关键词"_qs);
    QCOMPARE(w.List1->count(), 0);
}

void TestLongTailWindow::runWithFilter()
{
    AppHarness h(m_server);
    h.context.hosts = FixtureBlog::hosts(m_server);
    Form1 w(h.context);
    w.Text2->setText(u"减肥"_qs);
    w.Check1->setChecked(true);
    // With Check1 on, 瘦身方法 is left out because it does not contain the seed; 减肥方法 is followed to
    // its own page, giving 减肥方法大全, so the status counts 3.
    w.Command2->click();
    QTRY_COMPARE(w.Label3->text(), u"恭喜！全部挖掘完成。共挖掘长尾词3条"_qs);
    QCOMPARE(entries(w.List1), (QStringList{u"减肥"_qs, u"减肥方法"_qs, u"减肥方法大全"_qs}));
    // Clearing empties the list only; the status label keeps the last run's count.
    w.CmdClear->click();
    QCOMPARE(w.List1->count(), 0);
    QCOMPARE(w.Label3->text(), u"恭喜！全部挖掘完成。共挖掘长尾词3条"_qs);
}

void TestLongTailWindow::menuActions()
{
    AppHarness h(m_server);
    h.context.hosts = FixtureBlog::hosts(m_server);
    Form1 w(h.context);
    w.show();
    w.Text2->setText(u"减肥"_qs);
    w.Command2->click();
    // Waits until the miner stops, so the list is complete before its rows are clicked.
    QTRY_VERIFY(!w.miner()->isRunning());
    // A click on the list pops the menu up; without a selection its items are disabled.
    QTest::mouseClick(w.List1->viewport(), Qt::LeftButton, {}, QPoint(2, w.List1->viewport()->height() - 2));
    QTRY_VERIFY(w.tMenu->isVisible());
    QVERIFY(!w.tcopy->isEnabled());
    w.tMenu->hide();
    // Without the filter row 2 holds 瘦身方法, as the clipboard check below shows.
    w.List1->setCurrentRow(2);
    QTest::mouseClick(w.List1->viewport(), Qt::LeftButton, {},
                      w.List1->visualItemRect(w.List1->item(2)).center());
    QTRY_VERIFY(w.tMenu->isVisible());
    QVERIFY(w.tcopy->isEnabled());
    w.tMenu->hide();
    // The item goes to the browser fake as one URL on the fixture server's search path, and the
    // launcher fake stays unused.
    w.topen->trigger();
    QCOMPARE(h.fakes.browser.urls,
             QStringList{m_server.url(u"/baidu/s?wd=%E7%98%A6%E8%BA%AB%E6%96%B9%E6%B3%95"_qs)});
    QVERIFY(h.fakes.launcher.started.isEmpty());
    w.tcopy->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), u"瘦身方法"_qs);
    QCOMPARE(h.fakes.messages.shown.size(), 1);
    QCOMPARE(h.fakes.messages.shown.first().icon, MessageIcon::Information);
    QCOMPARE(h.fakes.messages.shown.first().title, u"提示"_qs);
    QCOMPARE(h.fakes.messages.shown.first().text, u"复制成功！"_qs);
}

void TestLongTailWindow::handOverToCollector()
{
    AppHarness h(m_server);
    QWidget main;
    // Form1 is a child of main and deletes itself on close; the QPointer turns null once it is
    // gone.
    auto *w = new Form1(h.context, &main);
    w->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<Form1> guard(w);
    w->show();
    w->List1->addItem(u"减肥方法"_qs);
    w->List1->setCurrentRow(0);
    // Handing the word over closes Form1 and opens one FrmKeyWords under the same parent, filled
    // with the word, back button shown, non-modal.
    w->tkey->trigger();
    QTRY_VERIFY(!guard);
    const QList<FrmKeyWords *> open = main.findChildren<FrmKeyWords *>();
    QCOMPARE(open.size(), 1);
    QCOMPARE(open.first()->TxtKeyWords->text(), u"减肥方法"_qs);
    QVERIFY(!open.first()->CmdBack->isHidden());
    QCOMPARE(open.first()->windowModality(), Qt::NonModal);
    QVERIFY(open.first()->isVisible());
}

void TestLongTailWindow::mainWindowButton()
{
    AppHarness h(m_server);
    FrmMain main(h.context);
    QVERIFY(main.load());
    auto *button6 = main.findChild<QPushButton *>(u"Button6"_qs);
    // The second click opens no second window: main ends with exactly one Form1 child.
    button6->click();
    button6->click();
    const QList<Form1 *> open = main.findChildren<Form1 *>();
    QCOMPARE(open.size(), 1);
    QVERIFY(open.first()->isVisible());
    QCOMPARE(open.first()->windowModality(), Qt::NonModal);
}

MORVANE_GUI_TEST_MAIN(TestLongTailWindow)
#include "tst_long_tail_window.moc"
