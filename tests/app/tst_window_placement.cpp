// Windows open whole on a screen smaller than they would like to be, over the window that owns
// them, even when that owner stands in a corner of the screen.
#include "app/main_window.h"
#include "app_harness.h"
#include "articles/article_list_model.h"
#include "articles/article_store.h"
#include "articles/frm_add_article.h"
#include "articles/frm_article_data.h"
#include "articles/frm_edit.h"
#include "articles/frm_out.h"
#include "keywords/frm_key_words.h"
#include "queries/frm_code.h"
#include "keywords/long_tail_window.h"
#include "rewriting/frm_edit_dic.h"
#include "ui/window_placement.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

class TestWindowPlacement : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_server.start()); }
    void windowsOpenWholeOverTheirOwner();
    void mainWindowsOpenOnTheScreen();

private:
    static void expectOnScreen(QWidget *window, QWidget *owner);
    FixtureServer m_server;
};

void TestWindowPlacement::expectOnScreen(QWidget *window, QWidget *owner)
{
    QVERIFY(window);
    QTRY_VERIFY(window->isVisible());
    const QRect area = window->screen()->availableGeometry();
    QVERIFY2(area.contains(window->frameGeometry()),
             qPrintable(window->objectName() + u' '
                        + QString::number(window->frameGeometry().x()) + u','
                        + QString::number(window->frameGeometry().y()) + u' '
                        + QString::number(window->frameGeometry().width()) + u'x'
                        + QString::number(window->frameGeometry().height())));
    QCOMPARE(window->parentWidget(), owner);
}

void TestWindowPlacement::windowsOpenWholeOverTheirOwner()
{
    AppHarness h(m_server);
    QVERIFY(ArticleStore(h.dir.path()).SaveArticle(QStringLiteral("题"), QStringLiteral("<p>文</p>")));
    FrmMain w(h.context);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QRect area = w.screen()->availableGeometry();
    QCOMPARE(area.size(), QSize(640, 480));
    // The main window pushed into the far corner.
    w.move(area.right() - 120, area.bottom() - 100);

    w.findChild<QPushButton *>(QStringLiteral("Button5"))->click();
    auto *manager = w.findChild<FrmArticleData *>();
    expectOnScreen(manager, &w);

    manager->CmdOut->click();
    auto *out = manager->findChild<FrmOut *>();
    expectOnScreen(out, manager);
    out->close();

    manager->CmdAddArticle->click();
    auto *add = manager->findChild<FrmAddArticle *>();
    expectOnScreen(add, manager);
    add->close();

    manager->ListView1->setCurrentIndex(manager->model()->index(0, 0));
    manager->CmdEdit->click();
    expectOnScreen(manager->editWindow(), &w);
    delete manager->editWindow();

    w.findChild<QPushButton *>(QStringLiteral("Button6"))->click();
    auto *miner = w.findChild<Form1 *>();
    expectOnScreen(miner, &w);
    miner->close();

    w.findChild<QAction *>(QStringLiteral("tDictmana"))->trigger();
    auto *dictionary = w.findChild<FrmEditDic *>();
    expectOnScreen(dictionary, &w);
    dictionary->close();

    w.findChild<QPushButton *>(QStringLiteral("Button4"))->click();
    auto *collector = w.findChild<FrmKeyWords *>();
    expectOnScreen(collector, &w);
    collector->close();
}

void TestWindowPlacement::mainWindowsOpenOnTheScreen()
{
    // A window without an owner opens in the middle of the screen, shrunk to it when it can be.
    QWidget big;
    big.resize(900, 700);
    WindowPlacement::placeOnFirstShow(&big);
    big.show();
    QVERIFY(QTest::qWaitForWindowExposed(&big));
    const QRect area = big.screen()->availableGeometry();
    QVERIFY(area.contains(big.frameGeometry()));

    QWidget small;
    small.resize(200, 100);
    WindowPlacement::placeOnFirstShow(&small);
    small.show();
    QVERIFY(QTest::qWaitForWindowExposed(&small));
    QCOMPARE(small.size(), QSize(200, 100));
    QVERIFY(qAbs(small.frameGeometry().center().x() - area.center().x()) <= 16);
    QVERIFY(qAbs(small.frameGeometry().center().y() - area.center().y()) <= 48);

    // A window that cannot be made smaller than the screen keeps its title bar on the screen.
    QWidget fixed;
    fixed.setFixedSize(900, 700);
    WindowPlacement::placeOnFirstShow(&fixed);
    fixed.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixed));
    QCOMPARE(fixed.frameGeometry().topLeft(), area.topLeft());
}

// A screen of 640 × 480, smaller than most windows want: written as the offscreen platform's
// screen configuration before the application starts.
int main(int argc, char *argv[])
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 640, "height": 480,
                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Morvane"));
    TestWindowPlacement tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_window_placement.moc"
