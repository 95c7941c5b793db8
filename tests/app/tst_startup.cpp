// Start-up: one instance only, the dictionary check, the ticker text and when the window shows.
#include "app/main_window.h"
#include "app/startup.h"
#include "ui/skin.h"
#include "app_harness.h"
#include "common/codec.h"
#include "common/program_dir.h"
#include "common/settings.h"
#include "common/single_instance.h"
#include "controls/ticker.h"
#include "gui_test_main.h"

#include <QCheckBox>
#include <QFile>
#include <QElapsedTimer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QLabel>
#include <QLineEdit>

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_server.start()); }
    void secondInstanceIsRefused();
    void missingDictionaryEndsProgram();
    void emptyProgramDirectory();
    void emptyProgramDirectoryFilled();
    void showsWindowAfterTickerArrives();
    void unreachableVendorDelaysAtMostTheLimit();
    void tickerShowsNoErrorPage_data();
    void tickerShowsNoErrorPage();
    void lateTickerReplyStillFillsTicker();
    void skinIsApplied();
    void skinShowsDisabledControls();

private:
    FixtureServer m_server;
};

void TestStartup::secondInstanceIsRefused()
{
    AppHarness h(m_server);
    SingleInstance first(QStringLiteral("Morvane"), h.dir.path());
    QVERIFY(first.tryAcquire());
    SingleInstance second(QStringLiteral("Morvane"), h.dir.path());
    QVERIFY(!startMorvane(h.context, second));
    QCOMPARE(h.fakes.messages.shown.size(), 1);
    QCOMPARE(h.fakes.messages.shown.first().icon, MessageIcon::Information);
    QCOMPARE(h.fakes.messages.shown.first().title, QStringLiteral("提示"));
    QCOMPARE(h.fakes.messages.shown.first().text, QStringLiteral("程序已经运行了，请勿重复运行..."));
    // The first still holds its lock; another program directory is another program.
    SingleInstance third(QStringLiteral("Morvane"), h.dir.path());
    QVERIFY(!third.tryAcquire());
    TempProgramDir other;
    SingleInstance elsewhere(QStringLiteral("Morvane"), other.path());
    QVERIFY(elsewhere.tryAcquire());
}

void TestStartup::missingDictionaryEndsProgram()
{
    AppHarness h(m_server);
    QVERIFY(h.dir.remove(QStringLiteral("data/dict.dict")));
    SingleInstance instance(QStringLiteral("Morvane"), h.dir.path());
    QVERIFY(!startMorvane(h.context, instance));
    QCOMPARE(h.fakes.messages.texts(),
             QStringList{QStringLiteral("词典文件损坏或丢失，请到官网下载完整安装包！")});
    QTest::qWait(50);
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY(!w->isVisible());
}

void TestStartup::emptyProgramDirectory()
{
    // A new user's first start on an empty MORVANE_HOME: the dictionary's message, as ever, and
    // on standard error the command that fills the folder; no window, nothing left half-made.
    AppHarness h(m_server, TempProgramDir::Empty);
    const QByteArray before = qgetenv("MORVANE_HOME");
    qputenv("MORVANE_HOME", QFile::encodeName(h.dir.path()));
    h.context.programDir = ProgramDir::resolve();
    qputenv("MORVANE_HOME", before);
    QCOMPARE(h.context.programDir, h.dir.path());
    SingleInstance instance(QStringLiteral("Morvane"), h.dir.path());
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("提示：程序目录缺少模板文件 data/dict.dict，运行 "
                                                   "morvane-cli init ")
                                    + h.dir.path() + QStringLiteral(" 可以补上。")));
    h.fakes.messages.answers.enqueue(false); // 否: the message, and the end
    QVERIFY(!startMorvane(h.context, instance));
    QCOMPARE(h.fakes.messages.asked.size(), 1);
    QCOMPARE(h.fakes.messages.asked.first().text, missingTemplateQuestion());
    QCOMPARE(h.fakes.messages.asked.first().text, u"程序目录缺少模板文件，是否现在补上？"_qs);
    QCOMPARE(h.fakes.messages.texts(),
             QStringList{QStringLiteral("词典文件损坏或丢失，请到官网下载完整安装包！")});
    QTest::qWait(50);
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY(!w->isVisible());
    QVERIFY(!QFile::exists(h.dir.file(QStringLiteral("data/dict.dict"))));
}

void TestStartup::emptyProgramDirectoryFilled()
{
    // 是: the folder is filled as `morvane-cli init` fills it, and the program starts.
    m_server.page(QStringLiteral("/software/wyc/info.txt"), "");
    AppHarness h(m_server, TempProgramDir::Empty);
    SingleInstance instance(QStringLiteral("Morvane"), h.dir.path());
    h.fakes.messages.answers.enqueue(true);
    std::unique_ptr<FrmMain> w = startMorvane(h.context, instance);
    QVERIFY(w);
    QCOMPARE(h.fakes.messages.asked.size(), 1);
    QCOMPARE(h.fakes.messages.askedDefaults.first(), DefaultAnswer::Yes);
    QVERIFY(h.fakes.messages.shown.isEmpty());
    QVERIFY(!w->synonyms().isEmpty());
    QVERIFY(QFile::exists(h.dir.file(QStringLiteral("data/dict.dict"))));
    QVERIFY(QFile::exists(h.dir.file(QStringLiteral("skinh.she"))));
    QTRY_VERIFY_WITH_TIMEOUT(w->isVisible(), 20000);
}

void TestStartup::showsWindowAfterTickerArrives()
{
    FixtureRoute ticker = FixtureRoute::page(
        Codec::encodeAnsi(QStringLiteral("新版发布,http://news.test/1;采集教程,http://news.test/2")));
    ticker.delayMs = 300;
    m_server.route(QStringLiteral("/software/wyc/info.txt"), ticker);
    m_server.page(QStringLiteral("/software/collector/info.html"), "<html><body>info</body></html>");
    m_server.clearRequests();
    AppHarness h(m_server);
    QVERIFY(SettingsFile(h.dir.path()).WriteSetting(QStringLiteral("TJName"), QStringLiteral("我的站")));
    SingleInstance instance(QStringLiteral("Morvane"), h.dir.path());
    std::unique_ptr<FrmMain> w = startMorvane(h.context, instance);
    QVERIFY(w);
    QVERIFY(!w->isVisible()); // not before the ticker text is in
    QTRY_VERIFY_WITH_TIMEOUT(w->isVisible(), 10000);
    auto *ticker11 = w->findChild<UserControl1 *>(QStringLiteral("UserControl11"));
    QVERIFY(ticker11->isVisible());
    QCOMPARE(ticker11->shownTitle(), QStringLiteral("新版发布"));
    QCOMPARE(ticker11->href(), QStringLiteral("http://news.test/1"));
    QCOMPARE(w->findChild<QLabel *>(QStringLiteral("LabelSite"))->text(),
             QStringLiteral("站点名：我的站"));
    QCOMPARE(QDir::fromNativeSeparators(w->findChild<QLineEdit *>(QStringLiteral("TxtPath"))->text()),
             h.dir.file(QStringLiteral("Rule")));
    QVERIFY(!w->synonyms().isEmpty());
    // The web engine's first start can take long on a busy machine.
    QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount(QStringLiteral("/software/collector/info.html")) == 1,
                             90000);
    QVERIFY(w->findChild<QWidget *>(QStringLiteral("Frame1"))->isVisible());
}

void TestStartup::tickerShowsNoErrorPage_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("404 page") << 404 << QByteArray("404 Not Found");
    QTest::newRow("503 with a list") << 503 << QByteArray("新版发布,http://news.test/1");
    QTest::newRow("HTML, not a list") << 200 << QByteArray("<html><body>维护中</body></html>");
    QTest::newRow("text without addresses") << 200 << QByteArray("Not Found");
}

void TestStartup::tickerShowsNoErrorPage()
{
    // The vendor's error page is no news: the ticker stays empty.
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    FixtureRoute route = FixtureRoute::page(body);
    route.status = status;
    m_server.route(QStringLiteral("/software/wyc/info.txt"), route);
    AppHarness h(m_server);
    SingleInstance instance(QStringLiteral("Morvane"), h.dir.path());
    std::unique_ptr<FrmMain> w = startMorvane(h.context, instance);
    QVERIFY(w);
    QTRY_VERIFY_WITH_TIMEOUT(w->isVisible(), 10000);
    auto *ticker11 = w->findChild<UserControl1 *>(QStringLiteral("UserControl11"));
    QCOMPARE(ticker11->Caption(), QString());
    QCOMPARE(ticker11->shownTitle(), QString());
    QCOMPARE(ticker11->href(), QString());
}

void TestStartup::unreachableVendorDelaysAtMostTheLimit()
{
    FixtureRoute silent;
    silent.neverAnswer = true;
    m_server.route(QStringLiteral("/software/wyc/info.txt"), silent);
    AppHarness h(m_server);
    h.context.tickerTimeoutMs = 400;
    SingleInstance instance(QStringLiteral("Morvane"), h.dir.path());
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<FrmMain> w = startMorvane(h.context, instance);
    QVERIFY(w);
    QTRY_VERIFY_WITH_TIMEOUT(w->isVisible(), 10000);
    QVERIFY(timer.elapsed() < 5000);
    auto *ticker11 = w->findChild<UserControl1 *>(QStringLiteral("UserControl11"));
    QVERIFY(ticker11->isVisible());
    QCOMPARE(ticker11->Caption(), QString());
}

void TestStartup::lateTickerReplyStillFillsTicker()
{
    FixtureRoute late = FixtureRoute::page(Codec::encodeAnsi(QStringLiteral("迟到的新闻,http://news.test/late;")));
    late.delayMs = 1500;
    m_server.route(QStringLiteral("/software/wyc/info.txt"), late);
    AppHarness h(m_server);
    h.context.tickerTimeoutMs = 200;
    SingleInstance instance(QStringLiteral("Morvane"), h.dir.path());
    std::unique_ptr<FrmMain> w = startMorvane(h.context, instance);
    QVERIFY(w);
    auto *ticker11 = w->findChild<UserControl1 *>(QStringLiteral("UserControl11"));
    // The window does not wait past the limit ...
    QTRY_VERIFY_WITH_TIMEOUT(w->isVisible(), 10000);
    // ... and the text that arrives afterwards still reaches the ticker.
    QTRY_COMPARE_WITH_TIMEOUT(ticker11->shownTitle(), QStringLiteral("迟到的新闻"), 20000);
    QVERIFY(ticker11->isVisible());
    QCOMPARE(ticker11->href(), QStringLiteral("http://news.test/late"));
}

void TestStartup::skinIsApplied()
{
    TempProgramDir dir;
    qApp->setStyleSheet(QString());
    applyProgramSkin(dir.path());
    QVERIFY(qApp->styleSheet().contains(QStringLiteral("QPushButton")));
    TempProgramDir bare(TempProgramDir::Empty);
    qApp->setStyleSheet(QString());
    applyProgramSkin(bare.path());
    QCOMPARE(qApp->styleSheet(), QString());
}

void TestStartup::skinShowsDisabledControls()
{
    // Under the shipped skin a disabled control must not look like an enabled one.
    TempProgramDir dir;
    applyProgramSkin(dir.path());
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    QPushButton enabledButton(QStringLiteral("开始采集"));
    QPushButton disabledButton(QStringLiteral("开始采集"));
    QCheckBox enabledBox(QStringLiteral("完成后声音提醒"));
    QCheckBox disabledBox(QStringLiteral("完成后声音提醒"));
    QLineEdit enabledEdit(QStringLiteral("abc"));
    QLineEdit disabledEdit(QStringLiteral("abc"));
    for (QWidget *widget : std::initializer_list<QWidget *>{&enabledButton, &disabledButton, &enabledBox,
                                                  &disabledBox, &enabledEdit, &disabledEdit}) {
        layout->addWidget(widget);
        widget->setFixedSize(160, 28);
    }
    disabledButton.setEnabled(false);
    disabledBox.setEnabled(false);
    disabledEdit.setEnabled(false);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QCOMPARE(enabledButton.grab().toImage() == disabledButton.grab().toImage(), false);
    QCOMPARE(enabledBox.grab().toImage() == disabledBox.grab().toImage(), false);
    QCOMPARE(enabledEdit.grab().toImage() == disabledEdit.grab().toImage(), false);
    qApp->setStyleSheet(QString());
}

MORVANE_GUI_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
