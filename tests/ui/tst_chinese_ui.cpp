// A Chinese interface throughout: Qt's standard buttons and dialogs read Chinese, and a web view
// that cannot reach its address shows the local Chinese page instead of the engine's error page.
#include "common/web_browser.h"
#include "gui_test_main.h"
#include "temp_program_dir.h"
#include "ui/chinese_ui.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineView>

class TestChineseUi : public QObject
{
    Q_OBJECT
private slots:
    void standardButtonsReadChinese_data();
    void standardButtonsReadChinese();
    void unreachableAddressShowsOfflinePage();
};

void TestChineseUi::standardButtonsReadChinese_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("word");
    QTest::newRow("Yes") << int(QDialogButtonBox::Yes) << QStringLiteral("是");
    QTest::newRow("No") << int(QDialogButtonBox::No) << QStringLiteral("否");
    QTest::newRow("Cancel") << int(QDialogButtonBox::Cancel) << QStringLiteral("取消");
    QTest::newRow("Open") << int(QDialogButtonBox::Open) << QStringLiteral("打开");
}

void TestChineseUi::standardButtonsReadChinese()
{
    QFETCH(int, button);
    QFETCH(QString, word);
    static const bool installed = ChineseUi::installTranslations(*qApp);
    QVERIFY2(installed, "Qt's Chinese translations are not installed");
    QDialogButtonBox box;
    QPushButton *b = box.addButton(QDialogButtonBox::StandardButton(button));
    QVERIFY2(b->text().contains(word), qPrintable(b->text()));
}

void TestChineseUi::unreachableAddressShowsOfflinePage()
{
    TempProgramDir dir;
    WebBrowser view;
    view.setOfflinePage(ChineseUi::offlinePage(dir.path()));
    view.Navigate(QStringLiteral("http://127.0.0.1:1/"));
    QTRY_VERIFY_WITH_TIMEOUT(view.LocationURL().endsWith(u"html/offline.html"_qs)
                                 && view.ReadyState() == 4 && !view.Busy(),
                             30000);
    QTRY_COMPARE_WITH_TIMEOUT(view.view()->page()->title(), QStringLiteral("无法连接官方网站"), 10000);
}

MORVANE_GUI_TEST_MAIN(TestChineseUi)
#include "tst_chinese_ui.moc"
