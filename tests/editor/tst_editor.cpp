// The editor program: launch token, start-up, both panes' rewriting, traditional characters,
// saving, the ticker and switching panes.
#include "common/codec.h"
#include "common/random.h"
#include "common/web_browser.h"
#include "controls/ticker.h"
#include "editor/editor_output.h"
#include "editor/frm_main.h"
#include "editor/startup.h"
#include "editor_harness.h"
#include "gui_test_main.h"
#include "rewriting/rewriting.h"
#include "rewriting/synonym_pass.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

namespace {

const QByteArray Dictionary =
    Codec::encodeAnsi(QStringLiteral("测试|考试\r\nabc\r\n功能|作用\r\n文字|文本\r\n"));

SynonymPass dictionaryPass()
{
    static const SynonymTable table = SynonymDict::parse(Codec::decodeAnsi(Dictionary));
    return SynonymPass(table);
}

// A window that has been through its load, with its editing page loaded. It is not shown: the
// web engine paints shown views slowly offscreen, and the panes work the same.
std::unique_ptr<Editor::FrmMain> started(EditorHarness &h, const QString &config = QString(),
                                         const QByteArray &dictionary = Dictionary)
{
    h.dir.write(QStringLiteral("data/dict.dict"), dictionary);
    auto w = config.isEmpty() ? std::make_unique<Editor::FrmMain>(h.context)
                              : std::make_unique<Editor::FrmMain>(h.context, config);
    QSignalSpy loaded(w.get(), &Editor::FrmMain::loaded);
    if (!w->load())
        return nullptr;
    if (!waitFor([&] { return loaded.count() == 1 && w->advancedReady(); }, 30000))
        return nullptr;
    return w;
}

void scriptRandom(ScriptedRandom &random)
{
    random.script({0.7, 0.1, 0.5, 0.9, 0.3, 0.2, 0.8, 0.4});
}

// Clicks an advanced-pane button and waits until its operation has ended.
bool clickAdvanced(Editor::FrmMain &w, QPushButton *button)
{
    QSignalSpy spy(&w, &Editor::FrmMain::advancedFinished);
    button->click();
    return waitFor([&] { return spy.count() == 1 && w.advancedReady(); });
}

// What the editing page makes of a text written into it.
QString asSerialised(WebBrowser *view, const QString &html)
{
    setEditableBody(view, html);
    return editableBody(view);
}

} // namespace

class TestEditor : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void refusesWrongLaunchToken_data();
    void refusesWrongLaunchToken();
    void startsWithTokenAfterTicker();
    void unreachableVendorStillOpens_data();
    void unreachableVendorStillOpens();
    void missingDictionaryEnds();
    void missingEditingPageDisablesAdvancedPane();
    void simplePaneRewrites_data();
    void simplePaneRewrites();
    void rewritingThatOutgrowsIsStopped();
    void synonymPassShowsCaptionFromZero();
    void advancedPaneRewritesSerialisedHtml();
    void advancedPaneLeavesShortTextAlone();
    void firstRewritingIsTheSameEveryStart();
    void convertsToTraditional();
    void missingConversionConfigLeavesText();
    void savesTwice();
    void saveFailureIsReported_data();
    void saveFailureIsReported();
    void switchingKeepsBothPanes();

private:
    FixtureServer m_server;
};

void TestEditor::initTestCase()
{
    QVERIFY(m_server.start());
    m_server.page(QStringLiteral("/software/wyc/info.txt"),
                  Codec::encodeAnsi(
                      QStringLiteral("新版发布,http://news.test/1;写作技巧,http://news.test/2")));
    m_server.page(QStringLiteral("/software/wyc/wyc.html"), "<html><body>wyc</body></html>");
}

void TestEditor::refusesWrongLaunchToken_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no argument") << QStringList();
    QTest::newRow("capitals") << QStringList{QStringLiteral("PIXELMORROWTIDE")};
    QTest::newRow("trailing blank") << QStringList{QStringLiteral("pixelmorrowtide ")};
    QTest::newRow("leading blank") << QStringList{QStringLiteral(" pixelmorrowtide")};
    QTest::newRow("one more argument")
        << QStringList{QStringLiteral("pixelmorrowtide"), QStringLiteral("x")};
    QTest::newRow("empty argument") << QStringList{QString()};
}

void TestEditor::refusesWrongLaunchToken()
{
    QFETCH(QStringList, arguments);
    EditorHarness h(m_server);
    m_server.clearRequests();
    QVERIFY(!Editor::startEditor(h.context, arguments));
    QCOMPARE(h.fakes.messages.shown.size(), 1);
    QCOMPARE(h.fakes.messages.shown.first().icon, MessageIcon::Information);
    QCOMPARE(h.fakes.messages.shown.first().title, QStringLiteral("运行错误"));
    QCOMPARE(h.fakes.messages.shown.first().text, QStringLiteral("请通过主程序启动本程序！"));
    QCOMPARE(m_server.requestCount(QStringLiteral("/software/wyc/info.txt")), 0);
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY(!w->isVisible());
}

void TestEditor::startsWithTokenAfterTicker()
{
    FixtureRoute ticker = FixtureRoute::page(Codec::encodeAnsi(
        QStringLiteral("新版发布,http://news.test/1;写作技巧,http://news.test/2")));
    ticker.delayMs = 300;
    m_server.route(QStringLiteral("/software/wyc/info.txt"), ticker);
    EditorHarness h(m_server);
    std::unique_ptr<Editor::FrmMain> w =
        Editor::startEditor(h.context, {QStringLiteral("pixelmorrowtide")});
    QVERIFY(w);
    QVERIFY(!w->isVisible()); // not before the ticker text is in
    QVERIFY(waitFor([&] { return w->isVisible(); }));
    QVERIFY(h.fakes.messages.shown.isEmpty());

    QCOMPARE(w->windowTitle(), QStringLiteral("Morvane站长编辑器 V1.1     Morvane软件模块     ") +
                                   m_server.url(QString()) +
                                   QStringLiteral("     一款永久免费的站长软件！"));
    QVERIFY(w->Frame2->isVisible());
    QVERIFY(!w->Frame1->isVisible());
    QCOMPARE(w->ProgressBar1->format(), QStringLiteral("等待中..."));
    QCOMPARE(w->ProgressBar2->format(), QStringLiteral("等待中..."));
    QCOMPARE(w->jcbutton1->text(), QStringLiteral("切换到高级模式"));
    QCOMPARE(w->jcbutton2->text(), QStringLiteral("切换到精简模式"));
    QCOMPARE(w->CmdDo->text(), QStringLiteral("伪原创处理"));
    QCOMPARE(w->CmdWyc->text(), QStringLiteral("伪原创处理"));
    QCOMPARE(w->CmdFt->text(), QStringLiteral("转为繁体"));
    QCOMPARE(w->CmdSave->text(), QStringLiteral("保存为TXT文本"));
    QCOMPARE(w->Frame->title(), QStringLiteral("选项"));
    for (QRadioButton *o : {w->Option1, w->Option2, w->Option3, w->Option4})
        QVERIFY(!o->isChecked());
    QCOMPARE(w->Option1->text(), QStringLiteral("段落随机打乱"));
    QCOMPARE(w->Option4->text(), QStringLiteral("句子随机打乱"));
    QVERIFY(w->Check1->isChecked());
    QVERIFY(w->Check3->isChecked());
    QCOMPARE(w->Check3->text(), QStringLiteral("同义词替换"));
    QCOMPARE(w->TxtContent->toolTip(), QStringLiteral("待伪原创文本"));
    QVERIFY(w->TxtContent->toPlainText().isEmpty());

    QVERIFY(w->UserControl11->isVisible());
    QCOMPARE(w->UserControl11->shownTitle(), QStringLiteral("新版发布"));
    QCOMPARE(w->WebBrowser1->LocationURL(), m_server.url(QStringLiteral("/software/wyc/wyc.html")));
    QVERIFY(waitFor([&] { return w->advancedReady(); }));
    QCOMPARE(w->WebBrowser2->LocationURL(),
             QUrl::fromLocalFile(h.dir.file(QStringLiteral("edit/index.html"))).toString());

    // A click on the ticker opens the address of the item on display.
    QTest::mouseClick(w->UserControl11, Qt::LeftButton);
    QCOMPARE(h.fakes.browser.urls, QStringList{QStringLiteral("http://news.test/1")});
    m_server.page(QStringLiteral("/software/wyc/info.txt"),
                  Codec::encodeAnsi(QStringLiteral("新版发布,http://news.test/1")));
}

void TestEditor::unreachableVendorStillOpens_data()
{
    QTest::addColumn<bool>("silent");
    QTest::newRow("connection refused") << false;
    QTest::newRow("never answers (the time limit)") << true;
}

void TestEditor::unreachableVendorStillOpens()
{
    QFETCH(bool, silent);
    auto vendor = std::make_unique<FixtureServer>();
    QVERIFY(vendor->start());
    FixtureRoute quiet;
    quiet.neverAnswer = true;
    vendor->route(QStringLiteral("/software/wyc/info.txt"), quiet);
    vendor->route(QStringLiteral("/software/wyc/wyc.html"), quiet);
    const QString base = vendor->url(QString());
    if (!silent)
        vendor.reset(); // nothing listens on its port any more
    EditorHarness h(m_server);
    h.context.hosts.set(QStringLiteral("vendor"), base);
    std::unique_ptr<Editor::FrmMain> w =
        Editor::startEditor(h.context, {QStringLiteral("pixelmorrowtide")});
    QVERIFY(w);
    QVERIFY(waitFor([&] { return w->isVisible(); }));
    QVERIFY(w->UserControl11->isVisible());
    QCOMPARE(w->UserControl11->Caption(), QString());
    QCOMPARE(w->UserControl11->href(), QString());
    // Nothing to open: a click on the empty ticker opens nothing.
    QTest::mouseClick(w->UserControl11, Qt::LeftButton);
    QVERIFY(h.fakes.browser.urls.isEmpty());
    QVERIFY(h.fakes.messages.shown.isEmpty());
    if (!silent) {
        const QString offline =
            QUrl::fromLocalFile(h.dir.file(QStringLiteral("html/offline.html"))).toString();
        QVERIFY(waitFor([&] { return w->WebBrowser1->LocationURL() == offline; }));
    }
}

void TestEditor::missingDictionaryEnds()
{
    EditorHarness h(m_server);
    QVERIFY(h.dir.remove(QStringLiteral("data/dict.dict")));
    QVERIFY(!Editor::startEditor(h.context, {QStringLiteral("pixelmorrowtide")}));
    QCOMPARE(h.fakes.messages.shown.size(), 1);
    QCOMPARE(h.fakes.messages.shown.first().title, QStringLiteral("提示"));
    QCOMPARE(h.fakes.messages.shown.first().text,
             QStringLiteral("词典文件损坏或丢失，请到官网下载完整安装包！"));
    QTest::qWait(50);
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY(!w->isVisible());
}

void TestEditor::missingEditingPageDisablesAdvancedPane()
{
    EditorHarness h(m_server);
    QVERIFY(h.dir.remove(QStringLiteral("edit/index.html")));
    QVERIFY(h.dir.write(QStringLiteral("data/dict.dict"), Dictionary));
    std::unique_ptr<Editor::FrmMain> w =
        Editor::startEditor(h.context, {QStringLiteral("pixelmorrowtide")});
    QVERIFY(w);
    QVERIFY(waitFor([&] { return w->isVisible(); }));
    w->jcbutton1->click();
    QVERIFY(!w->advancedReady());
    for (QPushButton *b : {w->CmdWyc, w->CmdFt, w->CmdSave})
        QVERIFY(!b->isEnabled());
    QVERIFY(w->ProgressBar2->format().startsWith(QStringLiteral("找不到编辑页面")));
    QVERIFY(w->ProgressBar2->format().contains(QStringLiteral("index.html")));
    // A call that slips past the disabled button changes nothing and writes nothing.
    w->CmdSave_Click();
    QVERIFY(!QFile::exists(EditorOutput::path(h.dir.path())));
    // The simple pane still works.
    w->jcbutton2->click();
    w->TxtContent->setPlainText(QStringLiteral("这是用来测试的一段文字"));
    w->CmdDo->click();
    QCOMPARE(w->TxtContent->toPlainText(), QStringLiteral("这是用来考试的一段文本"));
    QVERIFY(h.fakes.messages.shown.isEmpty());
}

void TestEditor::simplePaneRewrites_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("option"); // 0 none, 1 paragraph, 2 sentence
    QTest::addColumn<bool>("synonyms");
    QTest::addColumn<bool>("changes");

    QTest::newRow("9 characters are left alone")
        << QStringLiteral("测试功能文字一二三") << 0 << true << false;
    QTest::newRow("10 characters are rewritten")
        << QStringLiteral("测试功能文字一二三四") << 0 << true << true;
    QTest::newRow("paragraphs, blank lines dropped")
        << QStringLiteral("第一段测试\n\n\n第二段功能\n第三段文字\n第四段abc内容\n") << 1 << true
        << true;
    QTest::newRow("sentences without synonyms")
        << QStringLiteral("一句测试。二句功能。三句文字。四句。") << 2 << false << true;
}

void TestEditor::simplePaneRewrites()
{
    QFETCH(QString, text);
    QFETCH(int, option);
    QFETCH(bool, synonyms);
    QFETCH(bool, changes);
    EditorHarness h(m_server);
    std::unique_ptr<Editor::FrmMain> w = started(h);
    QVERIFY(w);
    w->TxtContent->setPlainText(text);
    if (option == 1)
        w->Option1->setChecked(true);
    if (option == 2)
        w->Option2->setChecked(true);
    w->Check1->setChecked(synonyms);
    scriptRandom(h.fakes.random);
    ScriptedRandom expectedRandom;
    scriptRandom(expectedRandom);
    const SplitMode mode = option == 1   ? SplitMode::Paragraph
                           : option == 2 ? SplitMode::Sentence
                                         : SplitMode::None;
    const std::optional<QString> expected =
        WycProcess(Codec::toCrLf(text), mode, synonyms, dictionaryPass(), expectedRandom);
    QCOMPARE(expected.has_value(), changes);

    w->CmdDo->click();
    if (!changes) {
        QCOMPARE(w->TxtContent->toPlainText(), text);
        QCOMPARE(w->ProgressBar1->format(), QStringLiteral("等待中..."));
        QCOMPARE(h.fakes.random.draws, 0);
        return;
    }
    QCOMPARE(w->TxtContent->toPlainText(), Codec::toLf(*expected));
    QCOMPARE(w->ProgressBar1->format(), QStringLiteral("伪原创处理完成！"));
    // The other pane is not touched.
    QCOMPARE(w->ProgressBar2->format(), QStringLiteral("等待中..."));
    if (option == 1) // the line without a bar deletes its word; the blank lines are gone
        QVERIFY(!w->TxtContent->toPlainText().contains(QStringLiteral("abc")));
    if (option == 1)
        QCOMPARE(w->TxtContent->toPlainText().count(u'\n'), 3);
}

// At the start of the synonym pass the bar goes back to 0 and shows "伪原创处理中....", painted
// while the pass runs (it does not return to the event loop before it ends).
void TestEditor::synonymPassShowsCaptionFromZero()
{
    EditorHarness h(m_server);
    std::unique_ptr<Editor::FrmMain> w = started(h);
    QVERIFY(w);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QStringList paints;
    struct PaintSpy : QObject
    {
        QStringList *out = nullptr;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() == QEvent::Paint) {
                auto *bar = static_cast<QProgressBar *>(o);
                *out << bar->format() + u'@' + QString::number(bar->value());
            }
            return false;
        }
    } spy;
    spy.out = &paints;
    w->ProgressBar1->installEventFilter(&spy);
    QStringList paragraphs;
    for (int i = 0; i < 30; ++i)
        paragraphs << QStringLiteral("第%1段文字，足够长。").arg(i);
    w->TxtContent->setPlainText(paragraphs.join(u'\n'));
    w->Option1->setChecked(true);
    w->Check1->setChecked(true);
    scriptRandom(h.fakes.random);
    w->CmdDo->click();
    QVERIFY2(paints.contains(QStringLiteral("伪原创处理中....@0")), qPrintable(paints.join(u'|')));
    QCOMPARE(w->ProgressBar1->format(), QStringLiteral("伪原创处理完成！"));
}

void TestEditor::rewritingThatOutgrowsIsStopped()
{
    // Every entry doubles each 测: twenty of them would make millions of characters of ten.
    EditorHarness h(m_server);
    std::unique_ptr<Editor::FrmMain> w =
        started(h, QString(), Codec::encodeAnsi(QStringLiteral("测|测测\r\n").repeated(20)));
    QVERIFY(w);
    const QString text = QStringLiteral("测试测试测试测试测试");
    w->TxtContent->setPlainText(text);
    w->CmdDo->click();
    QCOMPARE(w->TxtContent->toPlainText(), text);
    QCOMPARE(w->ProgressBar1->format(), QStringLiteral("等待中..."));
    QCOMPARE(h.fakes.messages.shown.size(), 1);
    QCOMPARE(h.fakes.messages.shown.first().icon, MessageIcon::Error);
    QCOMPARE(h.fakes.messages.shown.first().text,
             outgrownReason(SynonymPass::growthLimit(text.size())));
}

void TestEditor::advancedPaneRewritesSerialisedHtml()
{
    EditorHarness h(m_server);
    std::unique_ptr<Editor::FrmMain> w = started(h);
    QVERIFY(w);
    w->jcbutton1->click();
    // CR LF pairs inside and between elements: the page keeps them as line breaks, and paragraph
    // mode cuts there, not at the paragraph elements.
    const QString html = QStringLiteral("<p>第一段测试</p>\r\n<p>第二段<br>\r\n下半段功能</p>\r\n"
                                        "<p\r\nclass=\"x\">第三段文字</p>\r\n<p>第四段</p>");
    QVERIFY(setEditableBody(w->WebBrowser2, html));
    const QString serialised = Codec::toCrLf(editableBody(w->WebBrowser2));
    // The line break inside the tag is not part of the serialised document.
    QCOMPARE(serialised.count(QStringLiteral("\r\n")), 4);
    QVERIFY(serialised.contains(QStringLiteral("<p class=\"x\">")));

    w->Option3->setChecked(true);
    scriptRandom(h.fakes.random);
    ScriptedRandom expectedRandom;
    scriptRandom(expectedRandom);
    const std::optional<QString> expected =
        WycProcess(serialised, SplitMode::Paragraph, true, dictionaryPass(), expectedRandom);
    QVERIFY(expected);
    QVERIFY(clickAdvanced(*w, w->CmdWyc));
    QCOMPARE(h.fakes.random.draws, 5);
    QCOMPARE(w->ProgressBar2->format(), QStringLiteral("伪原创处理完成完成！"));
    QCOMPARE(w->ProgressBar1->format(), QStringLiteral("等待中..."));
    const QString actual = editableBody(w->WebBrowser2);
    QVERIFY(actual.contains(QStringLiteral("考试")));
    QCOMPARE(actual, asSerialised(w->WebBrowser2, *expected));
    QVERIFY(h.fakes.messages.shown.isEmpty());
}

void TestEditor::advancedPaneLeavesShortTextAlone()
{
    EditorHarness h(m_server);
    std::unique_ptr<Editor::FrmMain> w = started(h);
    QVERIFY(w);
    w->jcbutton1->click();
    QVERIFY(setEditableBody(w->WebBrowser2, QStringLiteral("测试功能文字一二三")));
    QVERIFY(clickAdvanced(*w, w->CmdWyc));
    QCOMPARE(editableBody(w->WebBrowser2), QStringLiteral("测试功能文字一二三"));
    QCOMPARE(w->ProgressBar2->format(), QStringLiteral("等待中..."));
    QCOMPARE(h.fakes.random.draws, 0);
}

void TestEditor::firstRewritingIsTheSameEveryStart()
{
    const QString text = QStringLiteral("甲段测试\n乙段功能\n丙段文字\n丁段\n戊段\n己段");
    QStringList firsts;
    QString second;
    for (int run = 0; run < 2; ++run) {
        EditorHarness h(m_server);
        std::unique_ptr<RandomSource> random = Editor::newRandom();
        h.context.seams.random = random.get();
        std::unique_ptr<Editor::FrmMain> w = started(h);
        QVERIFY(w);
        w->Option1->setChecked(true);
        w->TxtContent->setPlainText(text);
        w->CmdDo->click();
        firsts << w->TxtContent->toPlainText();
        w->TxtContent->setPlainText(text);
        w->CmdDo->click();
        second = w->TxtContent->toPlainText();
    }
    QCOMPARE(firsts.at(0), firsts.at(1));
    std::unique_ptr<RandomSource> fresh = Editor::newRandom();
    QCOMPARE(firsts.at(0), Codec::toLf(*WycProcess(Codec::toCrLf(text), SplitMode::Paragraph, true,
                                                   dictionaryPass(), *fresh)));
    // The state carries on within a run: the second rewriting draws new numbers.
    QVERIFY(second != firsts.at(0));
}

void TestEditor::convertsToTraditional()
{
    EditorHarness h(m_server);
    std::unique_ptr<Editor::FrmMain> w = started(h);
    QVERIFY(w);
    w->jcbutton1->click();
    // Phrases decide the character (头发 → 頭髮, 发展 → 發展, 皇后 stays); emoji, a character
    // beyond the basic plane, Latin with accents and kana are kept.
    QVERIFY(setEditableBody(
        w->WebBrowser2,
        QStringLiteral("<p>头发和发展，皇后后来说：😀𠀀é café かな</p>\r\n<p>里程碑</p>")));
    QVERIFY(clickAdvanced(*w, w->CmdFt));
    QCOMPARE(editableBody(w->WebBrowser2),
             QStringLiteral("<p>頭髮和發展，皇后後來說：😀𠀀é café かな</p>\n<p>里程碑</p>"));
    QCOMPARE(w->ProgressBar2->format(), QStringLiteral("转换成繁体成功！"));
    QVERIFY(h.fakes.messages.shown.isEmpty());
}

void TestEditor::missingConversionConfigLeavesText()
{
    EditorHarness h(m_server);
    std::unique_ptr<Editor::FrmMain> w = started(h, h.dir.file(QStringLiteral("no-such/s2t.json")));
    QVERIFY(w);
    w->jcbutton1->click();
    QVERIFY(setEditableBody(w->WebBrowser2, QStringLiteral("头发和发展")));
    QVERIFY(clickAdvanced(*w, w->CmdFt));
    QCOMPARE(editableBody(w->WebBrowser2), QStringLiteral("头发和发展"));
    QCOMPARE(w->ProgressBar2->format(), QStringLiteral("等待中..."));
    QCOMPARE(h.fakes.messages.shown.size(), 1);
    QCOMPARE(h.fakes.messages.shown.first().icon, MessageIcon::Error);
    QVERIFY(h.fakes.messages.shown.first().text.contains(QStringLiteral("s2t.json")));
    QVERIFY(w->advancedReady());
}

void TestEditor::savesTwice()
{
    EditorHarness h(m_server);
    std::unique_ptr<Editor::FrmMain> w = started(h);
    QVERIFY(w);
    w->jcbutton1->click();
    QVERIFY(setEditableBody(w->WebBrowser2, QStringLiteral("<p>第一次保存的内容\r\n很长</p>")));
    QVERIFY(clickAdvanced(*w, w->CmdSave));
    const QString output = h.dir.file(QStringLiteral("已处理文本.txt"));
    QCOMPARE(EditorOutput::path(h.dir.path()), output);
    QCOMPARE(h.dir.read(QStringLiteral("已处理文本.txt")),
             Codec::encodeAnsi(QStringLiteral("<p>第一次保存的内容\r\n很长</p>\r\n")));

    // Characters outside GBK are kept too: the file is GB18030.
    QVERIFY(setEditableBody(w->WebBrowser2, QStringLiteral("第二次 😀𠀀")));
    QVERIFY(clickAdvanced(*w, w->CmdSave));
    QCOMPARE(h.dir.read(QStringLiteral("已处理文本.txt")),
             QByteArray("\xb5\xda\xb6\xfe\xb4\xce \x94\x39\xfc\x36\x95\x32\x82\x36\r\n"));
    QCOMPARE(h.fakes.messages.shown.size(), 2);
    for (const ShownMessage &m : h.fakes.messages.shown) {
        QCOMPARE(m.icon, MessageIcon::Information);
        QCOMPARE(m.title, QStringLiteral("成功提示"));
        // The message names the file written.
        QCOMPARE(m.text, QStringLiteral("已成功将文件保存到当前目录下：") + QDir::toNativeSeparators(output));
    }
    QCOMPARE(QDir(h.dir.path()).entryList({QStringLiteral("*.txt*")}, QDir::Files),
             QStringList{QStringLiteral("已处理文本.txt")});
}

void TestEditor::saveFailureIsReported_data()
{
    QTest::addColumn<bool>("plainFile");
    QTest::newRow("program directory is a plain file") << true;
    QTest::newRow("program directory is missing") << false;
}

void TestEditor::saveFailureIsReported()
{
    QFETCH(bool, plainFile);
    EditorHarness h(m_server);
    std::unique_ptr<Editor::FrmMain> w = started(h);
    QVERIFY(w);
    w->jcbutton1->click();
    QVERIFY(setEditableBody(w->WebBrowser2, QStringLiteral("要保存的文字")));
    const QString target = h.dir.file(QStringLiteral("elsewhere"));
    if (plainFile)
        QVERIFY(h.dir.write(QStringLiteral("elsewhere"), "not a folder"));
    h.context.programDir = target;
    QVERIFY(clickAdvanced(*w, w->CmdSave));
    QCOMPARE(h.fakes.messages.shown.size(), 1);
    const ShownMessage m = h.fakes.messages.shown.first();
    QCOMPARE(m.icon, MessageIcon::Error);
    QVERIFY(!m.text.startsWith(QStringLiteral("已成功将文件保存到当前目录下")));
    QVERIFY2(m.text.startsWith(QStringLiteral("无法保存文件 ")), qPrintable(m.text));
    QVERIFY(m.text.contains(QStringLiteral("已处理文本.txt")));
    QVERIFY(m.text.contains(plainFile ? QStringLiteral("不是文件夹") : QStringLiteral("不存在")));
    QCOMPARE(QFileInfo(target).isFile(), plainFile);
    QVERIFY(!QFileInfo::exists(EditorOutput::path(target)));
    QVERIFY(w->advancedReady());
}

void TestEditor::switchingKeepsBothPanes()
{
    EditorHarness h(m_server);
    std::unique_ptr<Editor::FrmMain> w = started(h);
    QVERIFY(w);
    w->TxtContent->setPlainText(QStringLiteral("精简模式里的测试文字内容"));
    w->Option2->setChecked(true);
    w->Check1->setChecked(false);
    w->CmdDo->click();
    const QString simpleText = w->TxtContent->toPlainText();
    QCOMPARE(w->ProgressBar1->format(), QStringLiteral("伪原创处理完成！"));

    w->jcbutton1->click();
    QVERIFY(w->Frame2->isHidden());
    QVERIFY(!w->Frame1->isHidden());
    QCOMPARE(w->Frame1->x(), 0);
    QCOMPARE(w->Frame1->width(), 720);
    QVERIFY(setEditableBody(w->WebBrowser2, QStringLiteral("高级模式里的测试文字内容")));
    w->Option3->setChecked(true);
    w->Check3->setChecked(false);
    QVERIFY(clickAdvanced(*w, w->CmdFt));
    QCOMPARE(w->ProgressBar2->format(), QStringLiteral("转换成繁体成功！"));

    for (int round = 0; round < 2; ++round) {
        w->jcbutton2->click();
        QVERIFY(!w->Frame2->isHidden());
        QVERIFY(w->Frame1->isHidden());
        QCOMPARE(w->Frame2->x(), 0);
        QCOMPARE(w->Frame2->width(), 720);
        QCOMPARE(w->TxtContent->toPlainText(), simpleText);
        QVERIFY(w->Option2->isChecked());
        QVERIFY(!w->Check1->isChecked());
        QCOMPARE(w->ProgressBar1->format(), QStringLiteral("伪原创处理完成！"));
        w->jcbutton1->click();
        QVERIFY(!w->Frame1->isHidden());
        QVERIFY(w->Option3->isChecked());
        QVERIFY(!w->Check3->isChecked());
        QCOMPARE(w->ProgressBar2->format(), QStringLiteral("转换成繁体成功！"));
        QCOMPARE(editableBody(w->WebBrowser2), QStringLiteral("高級模式裏的測試文字內容"));
    }
}

MORVANE_GUI_TEST_MAIN(TestEditor)
#include "tst_editor.moc"
