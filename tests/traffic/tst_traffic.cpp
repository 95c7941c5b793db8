// The traffic monitor: the settings window, the home page's panel (refresh, monitoring, the site
// label) and its form post to a fixture statistics service.
#include "app/main_window.h"
#include "common/codec.h"
#include "common/settings.h"
#include "controls/link_label.h"
#include "gui_test_main.h"
#include "service_context.h"
#include "traffic/frm_liuliang.h"
#include "traffic/traffic_monitor.h"
#include "traffic/traffic_panel.h"

#include "common/inet.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

namespace {

constexpr int Patience = 20000;
const QString reportPath = u"/51la/report/0_help.asp"_qs;

// A 51la report whose figures sit where the offsets put them, encoded as the service sends it.
QByteArray report(const QString &ip, const QString &pv, const QString &uv)
{
    const QString pad = u"</td>\r\n<td> "_qs; // 12 characters
    return Codec::encodeAnsi(u"<html><table><tr><td>今日流量"_qs + pad + ip + u"IP"_qs + pad + pv +
                             u"PV"_qs + pad + uv +
                             u"UV</td></tr><tr><td>本月合计</td><td>9</td></tr></table>"_qs);
}

void configure(const ServiceContext &s, const QString &interval = u"30000"_qs)
{
    const SettingsFile f(s.context.programDir);
    f.WriteSetting(u"TJ"_qs, u"True"_qs);
    f.WriteSetting(u"TJName"_qs, u"我的站"_qs);
    f.WriteSetting(u"TJUrl"_qs, u"http://my.example.com/"_qs);
    f.WriteSetting(u"TJID"_qs, u"123456"_qs);
    f.WriteSetting(u"TJPass"_qs, u"pw"_qs);
    f.WriteSetting(u"TJInterval"_qs, interval);
}

QStringList settingLines(const ServiceContext &s)
{
    return Codec::decodeAnsi(s.dir.read(u"setting.ini"_qs)).split(u"\r\n"_qs, Qt::SkipEmptyParts);
}

TrafficPanel *panel(FrmMain &w)
{
    return w.findChild<TrafficPanel *>(u"TrafficPanel"_qs);
}

QStringList labels(TrafficPanel *p)
{
    return {p->Labelipz->text(), p->Labelpv->text(), p->Labeluv->text()};
}

int posts(const FixtureServer &server)
{
    return server.requestCount(reportPath);
}

} // namespace

class TestTraffic : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_server.start()); }
    void init() { m_server.clearRequests(); }

    void saveWritesKeysInOrder();
    void saveRefusesIncomplete_data();
    void saveRefusesIncomplete();
    void saveRefusesBadPeriod_data();
    void saveRefusesBadPeriod();
    void reopenShowsStoredValues();
    void helpLink();
    void saveUpdatesSiteLabel();
    void siteLabel();

    void notConfigured_data();
    void notConfigured();
    void refreshPostsAndShowsFigures();
    void replyWithoutFiguresKeepsLabels_data();
    void replyWithoutFiguresKeepsLabels();
    void nothingSentWhileOutstanding();
    void failedRequestGivesRefreshBack();
    void monitoring();
    void monitoringRefreshesOnTimer();

private:
    FixtureServer m_server;
};

void TestTraffic::saveWritesKeysInOrder()
{
    ServiceContext s(m_server);
    FrmLiuliang w(s.context);
    QCOMPARE(w.windowTitle(), u"流量监控设置"_qs);
    QCOMPARE(w.Combo1->count(), 4);
    QCOMPARE(w.Combo1->itemText(3), u"60"_qs);
    QSignalSpy named(&w, &FrmLiuliang::siteNameChanged);
    w.open();
    w.TxtUrl->setText(u"http://my.example.com/"_qs);
    w.TxtName->setText(u"我的站"_qs);
    w.Combo1->setCurrentIndex(2); // 30
    w.TxtPass->setText(u"secret"_qs);
    w.TxtID->setText(u"123456"_qs);
    QTest::mouseClick(w.CmdOK, Qt::LeftButton);
    QCOMPARE(settingLines(s),
             (QStringList{SettingsFile::headerLine(), u"TJ = True"_qs, u"TJName = 我的站"_qs,
                          u"TJUrl = http://my.example.com/"_qs, u"TJID = 123456"_qs,
                          u"TJPass = secret"_qs, u"TJInterval = 30000"_qs}));
    // The file holds a password: owner-only.
    QCOMPARE(QFile::permissions(s.dir.file(u"setting.ini"_qs)) &
                 (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                  QFileDevice::WriteOther),
             QFileDevice::Permissions());
    QCOMPARE(s.fakes.messages.shown.size(), 1);
    QCOMPARE(s.fakes.messages.shown.at(0).icon, MessageIcon::Information);
    QCOMPARE(s.fakes.messages.shown.at(0).title, u"提示"_qs);
    QCOMPARE(s.fakes.messages.shown.at(0).text, u"保存成功！"_qs);
    QCOMPARE(named.count(), 1);
    QCOMPARE(named.at(0).at(0).toString(), u"我的站"_qs);
    QVERIFY(!w.isVisible());
    QCOMPARE(w.result(), int(QDialog::Accepted));
}

void TestTraffic::saveRefusesIncomplete_data()
{
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("pass");
    QTest::addColumn<QString>("id");
    QTest::newRow("no period") << ""
                               << "pw"
                               << "1";
    QTest::newRow("no password") << "10"
                                 << ""
                                 << "1";
    QTest::newRow("no ID") << "10"
                           << "pw"
                           << "";
}

void TestTraffic::saveRefusesIncomplete()
{
    QFETCH(QString, period);
    QFETCH(QString, pass);
    QFETCH(QString, id);
    ServiceContext s(m_server);
    FrmLiuliang w(s.context);
    w.open();
    w.Combo1->setEditText(period);
    w.TxtPass->setText(pass);
    w.TxtID->setText(id);
    w.CmdOK_Click();
    QCOMPARE(s.fakes.messages.shown.size(), 1);
    QCOMPARE(s.fakes.messages.shown.at(0).icon, MessageIcon::Information);
    QCOMPARE(s.fakes.messages.shown.at(0).text, u"请将信息填写完整！"_qs);
    QVERIFY(w.isVisible());
    QVERIFY(!QFile::exists(s.dir.file(u"setting.ini"_qs)));
}

void TestTraffic::saveRefusesBadPeriod_data()
{
    QTest::addColumn<QString>("period");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("1") << "1" << true;
    QTest::newRow("65") << "65" << true;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("66") << "66" << false;
    QTest::newRow("negative") << "-10" << false;
    QTest::newRow("fraction") << "1.5" << false;
    QTest::newRow("not a number") << "abc" << false;
    QTest::newRow("huge") << "99999999999" << false;
}

void TestTraffic::saveRefusesBadPeriod()
{
    QFETCH(QString, period);
    QFETCH(bool, accepted);
    ServiceContext s(m_server);
    FrmLiuliang w(s.context);
    w.open();
    w.Combo1->setEditText(period);
    w.TxtPass->setText(u"pw"_qs);
    w.TxtID->setText(u"1"_qs);
    w.CmdOK_Click();
    QCOMPARE(s.fakes.messages.shown.size(), 1);
    if (accepted) {
        QCOMPARE(s.fakes.messages.shown.at(0).text, u"保存成功！"_qs);
        QCOMPARE(SettingsFile(s.context.programDir).ReadSetting(u"TJInterval"_qs, QString()),
                 QString::number(period.toInt() * 1000));
    } else {
        QCOMPARE(s.fakes.messages.shown.at(0).text, Traffic::badPeriodText());
        QVERIFY(w.isVisible());
        QVERIFY(!QFile::exists(s.dir.file(u"setting.ini"_qs)));
    }
}

void TestTraffic::reopenShowsStoredValues()
{
    ServiceContext s(m_server);
    configure(s);
    FrmLiuliang w(s.context);
    QCOMPARE(w.TxtName->text(), u"我的站"_qs);
    QCOMPARE(w.TxtUrl->text(), u"http://my.example.com/"_qs);
    QCOMPARE(w.TxtID->text(), u"123456"_qs);
    QCOMPARE(w.TxtPass->text(), u"pw"_qs);
    QCOMPARE(w.TxtPass->echoMode(), QLineEdit::Password); // dots, not the password
    // The refresh period saved last, in seconds; one no whole number of seconds shows nothing.
    QCOMPARE(w.Combo1->currentText(), u"30"_qs);
    configure(s, u"1500"_qs);
    QCOMPARE(FrmLiuliang(s.context).Combo1->currentText(), QString());
    // An empty period is not saved.
    w.Combo1->setEditText(QString());
    w.open();
    w.CmdOK_Click();
    QCOMPARE(s.fakes.messages.texts(), QStringList{u"请将信息填写完整！"_qs});
}

void TestTraffic::helpLink()
{
    ServiceContext s(m_server);
    FrmLiuliang w(s.context);
    w.show();
    QCOMPARE(w.Label3->toolTip(), u"查看帮助"_qs);
    QTest::mouseClick(w.Label3, Qt::LeftButton);
    QCOMPARE(s.fakes.browser.urls, QStringList{m_server.url(u"/vendor/html/question/22.html"_qs)});
}

void TestTraffic::saveUpdatesSiteLabel()
{
    ServiceContext s(m_server);
    FrmMain w(s.context);
    w.show();
    auto *labelSet = w.findChild<LinkLabel *>(u"LabelSet"_qs);
    QTest::mouseClick(labelSet, Qt::LeftButton);
    auto *settings = w.findChild<FrmLiuliang *>();
    QVERIFY(settings);
    QTRY_VERIFY(settings->isVisible());
    QVERIFY(settings->isModal());
    settings->TxtName->setText(u"新站"_qs);
    settings->Combo1->setEditText(u"10"_qs);
    settings->TxtPass->setText(u"pw"_qs);
    settings->TxtID->setText(u"9"_qs);
    settings->CmdOK_Click();
    QCOMPARE(w.findChild<QLabel *>(u"LabelSite"_qs)->text(), u"站点名：新站"_qs);
}

void TestTraffic::siteLabel()
{
    ServiceContext s(m_server);
    FrmMain w(s.context);
    w.show();
    auto *site = w.findChild<LinkLabel *>(u"LabelSite"_qs);
    QVERIFY(site);
    QCOMPARE(site->toolTip(), u"点击访问"_qs);
    QCOMPARE(site->text(), u"站点名："_qs);
    configure(s);
    QTest::mouseClick(site, Qt::LeftButton);
    QCOMPARE(s.fakes.browser.urls, QStringList{u"http://my.example.com/"_qs});
}

void TestTraffic::notConfigured_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("tj");
    QTest::newRow("refresh, no settings") << "Labelrefresh"
                                          << "";
    QTest::newRow("refresh, TJ not True") << "Labelrefresh"
                                          << "true";
    QTest::newRow("monitoring, no settings") << "Labelkg"
                                             << "";
}

void TestTraffic::notConfigured()
{
    QFETCH(QString, link);
    QFETCH(QString, tj);
    ServiceContext s(m_server);
    if (!tj.isEmpty()) {
        configure(s);
        SettingsFile(s.context.programDir).WriteSetting(u"TJ"_qs, tj);
    }
    m_server.route(reportPath, FixtureRoute::page(report(u"1"_qs, u"2"_qs, u"3"_qs)));
    FrmMain w(s.context);
    w.show();
    TrafficPanel *p = panel(w);
    QTest::mouseClick(w.findChild<LinkLabel *>(link), Qt::LeftButton);
    QCOMPARE(s.fakes.messages.shown.size(), 1);
    QCOMPARE(s.fakes.messages.shown.at(0).icon, MessageIcon::Error);
    QCOMPARE(s.fakes.messages.shown.at(0).title, u"提示"_qs);
    QCOMPARE(s.fakes.messages.shown.at(0).text, u"您还未添加任何站点！"_qs);
    QVERIFY(!w.InetLiu()->StillExecuting());
    QCOMPARE(p->Labelrefresh->text(), u"刷新数据"_qs);
    QCOMPARE(p->Labelkg->text(), u"开启监控"_qs);
    QVERIFY(!p->monitor()->timer()->isActive());
}

void TestTraffic::refreshPostsAndShowsFigures()
{
    ServiceContext s(m_server);
    configure(s);
    m_server.route(reportPath, FixtureRoute::page(report(u"1,234"_qs, u"5,678"_qs, u"910"_qs)));
    FrmMain w(s.context);
    w.show();
    TrafficPanel *p = panel(w);
    QCOMPARE(labels(p), (QStringList{u"IP"_qs, u"PV"_qs, u"UV"_qs}));
    QCOMPARE(p->Labelrefresh->toolTip(), u"刷新数据"_qs);
    QTest::mouseClick(p->Labelrefresh, Qt::LeftButton);
    QCOMPARE(p->Labelrefresh->text(), u"刷新中..."_qs);
    QVERIFY(!p->Labelrefresh->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(p->Labelrefresh->isEnabled(), Patience);
    QCOMPARE(p->Labelrefresh->text(), u"刷新数据"_qs);
    QCOMPARE(labels(p), (QStringList{u"今日IP：1,234"_qs, u"今日PV：5,678"_qs, u"今日UV：910"_qs}));
    QVERIFY(p->Labelstale->isHidden());
    QVERIFY(p->Labelipz->isEnabled());

    QCOMPARE(m_server.requests().size(), 1);
    const RecordedRequest r = m_server.requests().at(0);
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(QString::fromUtf8(r.target), reportPath);
    QCOMPARE(r.body, QByteArray("id=123456&t=chalogin&lookpass=pw"));
    QCOMPARE(QString::fromUtf8(r.header("Referer")), m_server.url(u"/51la/?123456"_qs));
    QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    QVERIFY(r.header("User-Agent").startsWith("Mozilla/4.0 (compatible; MSIE 7.0;"));
}

void TestTraffic::replyWithoutFiguresKeepsLabels_data()
{
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("stale"); // the visible mark of the figures that are old
    const QStringList first{u"今日IP：1"_qs, u"今日PV：2"_qs, u"今日UV：3"_qs};
    const QString noFigures = u"数据未更新：回复中没有流量数据，请检查统计ID和查看密码"_qs;
    QByteArray noTotal = report(u"7"_qs, u"8"_qs, u"9"_qs);
    noTotal.replace(Codec::encodeAnsi(u"<td>本月合计</td>"_qs), "<td></td>");
    QTest::newRow("no month total") << noTotal << first << noFigures;
    QTest::newRow("wrong ID or password")
        << Codec::encodeAnsi(u"<html>统计ID或查看密码错误</html>"_qs) << first << noFigures;
    QTest::newRow("IP before 日流量")
        << Codec::encodeAnsi(u"<td>今IP"_qs + QString(12, u'.') + u"5PV日流量"_qs +
                             QString(9, u'.') + u"6UV<td>本月合计</td>"_qs)
        << QStringList{u"今日IP：1"_qs, u"今日PV：5"_qs, u"今日UV：6"_qs}
        << u"数据未更新：回复中没有今日IP"_qs;
}

void TestTraffic::replyWithoutFiguresKeepsLabels()
{
    QFETCH(QByteArray, second);
    QFETCH(QStringList, shown);
    ServiceContext s(m_server);
    configure(s);
    m_server.route(reportPath, FixtureRoute::page(report(u"1"_qs, u"2"_qs, u"3"_qs)));
    FrmMain w(s.context);
    TrafficPanel *p = panel(w);
    p->monitor()->refresh();
    QTRY_COMPARE_WITH_TIMEOUT(p->Labelipz->text(), u"今日IP：1"_qs, Patience);
    m_server.route(reportPath, FixtureRoute::page(second));
    p->monitor()->refresh();
    QTRY_COMPARE_WITH_TIMEOUT(posts(m_server), 2, Patience);
    QTRY_VERIFY_WITH_TIMEOUT(p->Labelrefresh->isEnabled(), Patience);
    QCOMPARE(labels(p), shown);
    QFETCH(QString, stale);
    QVERIFY(!p->Labelstale->isHidden());
    QCOMPARE(p->Labelstale->text(), stale);
    // A figure that was not renewed is greyed; a renewed one is not.
    QCOMPARE(p->Labelipz->isEnabled(), false);
    QCOMPARE(p->Labelpv->isEnabled(), shown.at(1) != u"今日PV：2"_qs);

    // The next good reply takes the mark away.
    m_server.route(reportPath, FixtureRoute::page(report(u"4"_qs, u"5"_qs, u"6"_qs)));
    p->monitor()->refresh();
    QTRY_COMPARE_WITH_TIMEOUT(p->Labelipz->text(), u"今日IP：4"_qs, Patience);
    QVERIFY(p->Labelstale->isHidden());
    QVERIFY(p->Labelipz->isEnabled() && p->Labelpv->isEnabled() && p->Labeluv->isEnabled());
}

void TestTraffic::nothingSentWhileOutstanding()
{
    ServiceContext s(m_server);
    configure(s);
    FixtureRoute slow = FixtureRoute::page(report(u"1"_qs, u"2"_qs, u"3"_qs));
    slow.delayMs = 500;
    m_server.route(reportPath, slow);
    FrmMain w(s.context);
    TrafficPanel *p = panel(w);
    QSignalSpy busy(p->monitor(), &TrafficMonitor::busyChanged);
    p->monitor()->refresh();
    QVERIFY(w.InetLiu()->StillExecuting());
    // The timer's refresh while the first is out sends nothing and says nothing.
    p->monitor()->refresh();
    p->monitor()->refresh();
    QTRY_COMPARE_WITH_TIMEOUT(p->Labelipz->text(), u"今日IP：1"_qs, Patience);
    QCOMPARE(posts(m_server), 1);
    QVERIFY(s.fakes.messages.shown.isEmpty());
    QVERIFY(p->Labelrefresh->isEnabled());
    QCOMPARE(busy.last().at(0).toBool(), false);
}

void TestTraffic::failedRequestGivesRefreshBack()
{
    ServiceContext s(m_server, 2000, {{u"51la"_qs, ServiceContext::deadService()}});
    configure(s);
    FrmMain w(s.context);
    TrafficPanel *p = panel(w);
    QSignalSpy failed(p->monitor(), &TrafficMonitor::refreshFailed);
    p->monitor()->refresh();
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, Patience);
    QVERIFY(p->Labelrefresh->isEnabled());
    QCOMPARE(p->Labelrefresh->text(), u"刷新数据"_qs);
    QVERIFY(p->Labelrefresh->toolTip().startsWith(u"刷新失败："_qs));
    QCOMPARE(labels(p), (QStringList{u"IP"_qs, u"PV"_qs, u"UV"_qs}));
    // Not only in a tooltip: the panel itself says the figures are old, and why.
    QVERIFY(!p->Labelstale->isHidden());
    QCOMPARE(p->Labelstale->text(),
             u"数据未更新："_qs + p->Labelrefresh->toolTip().mid(u"刷新失败："_qs.size()));
    QVERIFY(!p->Labelipz->isEnabled());
}

void TestTraffic::monitoring()
{
    ServiceContext s(m_server);
    configure(s, u"30000"_qs);
    m_server.route(reportPath, FixtureRoute::page(report(u"1"_qs, u"2"_qs, u"3"_qs)));
    FrmMain w(s.context);
    w.show();
    TrafficPanel *p = panel(w);
    QTest::mouseClick(p->Labelkg, Qt::LeftButton);
    QCOMPARE(p->Labelkg->text(), u"监控中..."_qs);
    QVERIFY(!p->Labelkg->font().underline());
    QCOMPARE(p->Labelkg->palette().color(QPalette::Disabled, QPalette::WindowText),
             QColor(0, 192, 0));
    QVERIFY(!p->Labelkg->isEnabled());
    QTimer *timer = p->monitor()->timer();
    QCOMPARE(timer->objectName(), u"Timerliuliang"_qs);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 30000);
    // Refreshed at once.
    QTRY_COMPARE_WITH_TIMEOUT(p->Labeluv->text(), u"今日UV：3"_qs, Patience);
    QCOMPARE(posts(m_server), 1);
}

void TestTraffic::monitoringRefreshesOnTimer()
{
    ServiceContext s(m_server);
    // A short period written by hand: the ticks come quickly.
    configure(s, u"50"_qs);
    m_server.route(reportPath, FixtureRoute::page(report(u"1"_qs, u"2"_qs, u"3"_qs)));
    FrmMain w(s.context);
    TrafficPanel *p = panel(w);
    emit p->Labelkg->clicked();
    QTRY_VERIFY_WITH_TIMEOUT(posts(m_server) >= 3, Patience);
    QVERIFY(s.fakes.messages.shown.isEmpty());
}

MORVANE_GUI_TEST_MAIN(TestTraffic)
#include "tst_traffic.moc"
