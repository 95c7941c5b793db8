// The article manager, the edit and entry windows on the visual editor, and the export window.
// Keyboard, wheel and mouse cases drive the widgets; data-loss cases check the stored text.
#include "app/main_window.h"
#include "app_harness.h"
#include "articles/article_list_model.h"
#include "articles/article_store.h"
#include "articles/frm_add_article.h"
#include "articles/frm_article_data.h"
#include "articles/frm_edit.h"
#include "articles/frm_out.h"
#include "common/codec.h"
#include "common/desktop_seams.h"
#include "common/web_browser.h"
#include "gui_test_main.h"
#include "pg_test_database.h"
#include "pictures/picture_store.h"
#include "pictures/picture_view.h"
#include "test_pictures.h"

#include <QAction>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTreeView>

namespace {

// Makes the row current in column 0 of the manager's list. The tests then read selectedRows() and
// open the "selected" article, so they rely on the view selecting the row it moves to. Callers
// pass rows that exist in the current model.
void select(FrmArticleData &m, int row)
{
    m.ListView1->setCurrentIndex(m.model()->index(row, 0));
}

QStringList titles(FrmArticleData &m)
{
    // Reads each title in model row order, so whole-list comparisons also check ordering; a row
    // stored with an empty title contributes an empty string rather than being dropped.
    QStringList out;
    for (int r = 0; r < m.model()->rowCount(); ++r)
        out << m.model()->titleAt(r);
    return out;
}

// Waits until the editor page of a window has loaded.
bool waitLoaded(WebBrowser *view)
{
    // Spins the event loop while polling both the page state and the busy flag, for at most 20 s.
    // It returns false on timeout, so callers can give up instead of touching a half-loaded page.
    return QTest::qWaitFor([view] { return view->ReadyState() == 4 && !view->Busy(); }, 20000);
}

// An edit window a test opened; it is a window of its own, so the test closes it.
struct EditWindow
{
    // A QPointer clears itself when the window is destroyed. Several windows delete themselves
    // after a save or close, so the destructor's delete then gets a null pointer and does nothing.
    QPointer<FrmEdit> window;
    ~EditWindow() { delete window.data(); }
    // The arrow operator and the conversion let an EditWindow stand wherever a FrmEdit pointer is
    // expected, such as clickTab(edit, 1) or QSignalSpy(edit, ...).
    FrmEdit *operator->() const { return window; }
    operator FrmEdit *() const { return window; }
};

// Opens a row of the manager in the edit window and waits until the editor holds the article.
FrmEdit *openForEdit(FrmArticleData &m, int row)
{
    // Opens through the manager's own button rather than by building an FrmEdit, so the manager's
    // choice of window (new or reused) is exercised as well.
    select(m, row);
    m.CmdEdit->click();
    FrmEdit *edit = m.editWindow();
    // There are two waits in turn: first the page must finish loading, then the editor must report
    // that it holds the article. Any timeout yields nullptr, so the caller's QVERIFY fails before
    // it acts on an empty editor.
    if (!edit || !waitLoaded(edit->WebBrowser1))
        return nullptr;
    return QTest::qWaitFor([edit] { return edit->editorHasArticle(); }, 20000) ? edit : nullptr;
}

FrmEdit *openFirstForEdit(FrmArticleData &m)
{
    return openForEdit(m, 0);
}

// Clicks a tab the way a user does.
void clickTab(FrmEdit *edit, int index)
{
    // Aims a real left click at the centre of the tab's rectangle, so the tab bar's own mouse
    // handling changes the index and emits whatever a user's click would. Calling setCurrentIndex
    // would skip that path.
    QTest::mouseClick(edit->TabStrip1, Qt::LeftButton, {}, edit->TabStrip1->tabRect(index).center());
}

void wheel(QWidget *widget, int steps)
{
    // The point is the widget's centre in local coordinates; its global form is passed as well, as
    // QWheelEvent needs both.
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    // Qt counts one wheel notch as 120 angle-delta units, so steps=2 sends y=240. In these tests
    // +1 moves the tab bar back one tab and -1 scrolls the list down. The pixel delta is left
    // empty so only the angle delta counts, and the event is not marked as inverted.
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers synchronously, so the tab index or scroll position can be checked right
    // after wheel() returns.
    QApplication::sendEvent(widget, &event);
}

// Types text the way an input method commits it (Chinese is not typed key by key).
void typeText(QWidget *widget, const QString &text)
{
    // An event with only a commit string and no preedit inserts the whole text at the cursor in
    // one step, as a finished composition does. The search box therefore sees "新闻" arrive at once,
    // not character by character.
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(widget, &event);
}

// Answers the next question box with a key once it is on screen (its exec() runs its own loop).
void pressInNextBox(int key)
{
    // The timer has no parent and deletes itself once it has pressed a key. It must be armed
    // before the click that opens the box, because that click does not return until the box's own
    // event loop ends; the timer's ticks fire inside that loop.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, key] {
        // activeModalWidget() returns the topmost modal window, and qobject_cast gives null for
        // anything that is not a QMessageBox. In that case the tick does nothing and the timer
        // tries again 20 ms later.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // The data rows store keys as int, so the value is cast back to Qt::Key for keyClick.
        QTest::keyClick(box, Qt::Key(key));
        timer->deleteLater();
    });
    timer->start(20);
}

QString editorBody(WebBrowser *view)
{
    // std::optional separates "no answer yet" from an answer that is an empty body; the reply
    // arrives asynchronously through the callback.
    std::optional<QString> html;
    // Only the text is kept; the callback's first argument is ignored.
    view->readEditableBody([&](bool, const QString &h) { html = h; });
    QTest::qWaitFor([&] { return html.has_value(); }, 10000);
    // After a 10 s wait with no reply, the marker text is returned, so a timeout shows up as a
    // distinct value in a failed comparison.
    return html.value_or(QStringLiteral("<none>"));
}

void setEditorBody(WebBrowser *view, const QString &html)
{
    bool done = false;
    // Waits up to 10 s for the write's callback. Its flag is ignored and a timeout is not
    // reported, so callers find out only through their later reads of the editor or the store.
    view->writeEditableBody(html, [&](bool) { done = true; });
    QTest::qWaitFor([&] { return done; }, 10000);
}

} // namespace

// QtTest runs the private slots in declaration order, and each name_data slot supplies rows for
// the test of the same name. Every test builds its own AppHarness over the one shared m_server.
class TestArticleWindows : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before any test; when the server fails to start, the whole run stops here.
    void initTestCase() { QVERIFY(m_server.start()); }
    void managerOpensOnceWithoutBlocking();
    void listShowsRows();
    // addEngineRows supplies the engine column that deleteAndClear, addArticle, exportWindow,
    // managerSearchesTitles and managerShowsNewArticles read with QFETCH, so each of these runs
    // once per row.
    void deleteAndClear_data() { addEngineRows(); }
    void deleteAndClear();
    void openForEditThreeWays();
    void contextMenuOnRightButtonOnly();
    void editSaveBeforeEditorLoaded();
    void editInVisualMode();
    void editorShowsKeptPictures();
    void tabSelectionReloadsEditor();
    void addArticle_data() { addEngineRows(); }
    void addArticle();
    void exportWindow_data() { addEngineRows(); }
    void exportWindow();
    void exportStopAndSkips();
    void exportSkipsAndFailures();
    void exportWithoutStore();
    void clearAllQuestionDefaultsToNo_data();
    void clearAllQuestionDefaultsToNo();
    void clearAllBacksUpFirst();
    void openingAnotherArticleFillsBothPanes();
    void unsavedChangesAskFirst();
    void editWindowOutlivesManager();
    void openForEditByKey_data();
    void openForEditByKey();
    void tabChangesByKeyboardAndWheel();
    void visualEditsCarriedIntoCode();
    void untouchedTextSavedByteForByte();
    void editorBodyTakesClicksEverywhere();
    void managerKeepsPlaceAcrossReloads();
    void managerSearchesTitles_data() { addEngineRows(); }
    void managerSearchesTitles();
    void managerShowsNewArticles_data() { addEngineRows(); }
    void managerShowsNewArticles();
    void managerRestoredFromMinimised();

private:
    // Started in initTestCase and handed to every AppHarness; it lives for the whole run.
    FixtureServer m_server;
};

// The main window's "Button5" opens the article manager as a child window, not modal. A second
// press must not create a second manager.
void TestArticleWindows::managerOpensOnceWithoutBlocking()
{
    AppHarness h(m_server);
    FrmMain w(h.context);
    w.show();
    // click() returns here; with a window shown through exec() it would not return until that
    // window closed.
    w.findChild<QPushButton *>(QStringLiteral("Button5"))->click();
    auto *manager = w.findChild<FrmArticleData *>();
    QVERIFY(manager && manager->isVisible());
    QVERIFY(!manager->isModal());
    QCOMPARE(manager->windowTitle(), QStringLiteral("文章管理"));
    w.findChild<QPushButton *>(QStringLiteral("Button5"))->click();
    // findChildren counts the managers under the main window; 1 after the second press shows the
    // existing one was reused.
    QCOMPARE(w.findChildren<FrmArticleData *>().size(), 1);
    QCOMPARE(manager->CmdClearAll->text(), QStringLiteral("清空所有文章"));
    QCOMPARE(manager->CmdOut->text(), QStringLiteral("导出所有的文章"));
    QCOMPARE(manager->Cmddel->text(), QStringLiteral("删除文章"));
    QCOMPARE(manager->CmdEdit->text(), QStringLiteral("编辑文章"));
    QCOMPARE(manager->CmdAddArticle->text(), QStringLiteral("手动添加文章"));
}

void TestArticleWindows::listShowsRows()
{
    AppHarness h(m_server);
    FrmArticleData empty(h.context);
    // An empty store gives zero rows, yet the header still reports its two columns.
    QCOMPARE(empty.model()->rowCount(), 0);
    QCOMPARE(empty.ListView1->header()->count(), 2);

    ArticleStore store(h.dir.path());
    QVERIFY(store.SaveArticle(QStringLiteral("第一"), QStringLiteral("a")));
    QVERIFY(store.SaveArticle(QString(), QStringLiteral("b"))); // stored as an empty title
    FrmArticleData m(h.context);
    QCOMPARE(m.model()->rowCount(), 2);
    // Column 0 shows the article id in the text form that ArticleStore::idText produces;
    // list().first().first is the id of the first stored pair.
    QCOMPARE(m.model()->data(m.model()->index(0, 0)).toString(),
             ArticleStore::idText(store.list().first().first));
    // Rows follow save order, and the empty title stays in place as an empty string.
    QCOMPARE(titles(m), (QStringList{u"第一"_qs, QString()}));
}

void TestArticleWindows::deleteAndClear()
{
    AppHarness h(m_server);
    QFETCH(QString, engine);
    MORVANE_USE_ENGINE(pg, h.dir.path(), engine);
    ArticleStore store(h.dir.path());
    QVERIFY(store.SaveArticle(QStringLiteral("甲"), QStringLiteral("a")));
    QVERIFY(store.SaveArticle(QStringLiteral("乙"), QStringLiteral("b")));
    FrmArticleData m(h.context);
    // With no selection the delete button does nothing at all. The asked list holds exactly one
    // entry after the next click, so this click asked nothing either.
    m.ListView1->clearSelection();
    m.Cmddel->click(); // nothing selected: nothing happens
    QVERIFY(h.fakes.messages.shown.isEmpty());
    QCOMPARE(store.count(), 2);

    // The delete asks first, naming the article, and defaults to No.
    select(m, 0);
    // No answer is queued, so the fake turns the question down; the count staying at 2 shows that
    // a declined question deletes nothing.
    m.Cmddel->click();
    QCOMPARE(h.fakes.messages.asked.size(), 1);
    QCOMPARE(h.fakes.messages.asked.last().title, QStringLiteral("用户确认"));
    QCOMPARE(h.fakes.messages.asked.last().text, QStringLiteral("确定要删除文章“甲”吗？"));
    QCOMPARE(h.fakes.messages.askedDefaults.last(), DefaultAnswer::No);
    QVERIFY(h.fakes.messages.shown.isEmpty());
    QCOMPARE(store.count(), 2);
    // The queued yes lets the delete proceed; the manager then reloads, leaving only 乙.
    h.fakes.messages.answers.enqueue(true);
    m.Cmddel->click();
    QCOMPARE(h.fakes.messages.shown.last().title, QStringLiteral("温馨提示"));
    QCOMPARE(h.fakes.messages.shown.last().text, QStringLiteral("文章已经删除"));
    QCOMPARE(titles(m), QStringList{u"乙"_qs});

    // A row that another window deleted already.
    QVERIFY(store.remove(m.model()->idAt(0)));
    select(m, 0);
    h.fakes.messages.answers.enqueue(true);
    // The context menu's "delete" action is triggered on the stale row. Afterwards the list is
    // empty, so an article that is already gone leaves the view without a second copy appearing.
    m.tMenu->findChild<QAction *>(QStringLiteral("delete"))->trigger();
    QCOMPARE(titles(m), QStringList{});

    QVERIFY(store.SaveArticle(QStringLiteral("丙"), QStringLiteral("c")));
    // Articles saved after the manager was built appear only after this explicit reload.
    m.LoadArticleList();
    // A declined clear-all keeps the single article; the yes that follows empties both the store
    // and the model.
    h.fakes.messages.answers.enqueue(false);
    m.CmdClearAll->click();
    QCOMPARE(h.fakes.messages.asked.last().title, QStringLiteral("用户确认"));
    QCOMPARE(h.fakes.messages.asked.last().text, QStringLiteral("本操作将会删除所有数据，你确认吗？"));
    QCOMPARE(store.count(), 1);
    h.fakes.messages.answers.enqueue(true);
    m.CmdClearAll->click();
    QCOMPARE(store.count(), 0);
    QCOMPARE(m.model()->rowCount(), 0);
}

void TestArticleWindows::openForEditThreeWays()
{
    AppHarness h(m_server);
    ArticleStore store(h.dir.path());
    QVERIFY(store.SaveArticle(QStringLiteral("标题"), QStringLiteral("<p>内容</p>\r\n<p>二</p>")));
    FrmArticleData m(h.context);
    // The id text is read before any window opens and later compared with the edit window's
    // TxtCdid, tying the window to that row.
    const QString idText = m.model()->idTextAt(0);
    EditWindow opened;
    // All three ways of opening must show the same window and contents. The first call records the
    // window; each later call requires the same one, so at most one edit window exists.
    const auto check = [&] {
        FrmEdit *edit = m.editWindow();
        QVERIFY(edit && edit->isVisible());
        QVERIFY(!opened.window || opened.window == edit); // one edit window
        opened.window = edit;
        QCOMPARE(edit->windowTitle(), QStringLiteral("文章编辑"));
        QCOMPARE(edit->TxtTittle->text(), QStringLiteral("标题"));
        // The CR LF stored in the content reads back as a plain LF in the code pane.
        QCOMPARE(edit->Text1->toPlainText(), QStringLiteral("<p>内容</p>\n<p>二</p>"));
        QCOMPARE(edit->TxtCdid, idText);
    };
    select(m, 0);
    m.CmdEdit->click();
    check();
    // A changed title: the switch asks first; 否 drops the change.
    m.editWindow()->TxtTittle->setText(QStringLiteral("changed"));
    // The changed title makes opening another article ask first. The queued No discards the change
    // and reloads the article, so check() again sees the stored title.
    h.fakes.messages.threeWay.enqueue(Answer::No);
    m.tMenu->findChild<QAction *>(QStringLiteral("edit"))->trigger();
    // A count of 1 here means the first open asked nothing.
    QCOMPARE(h.fakes.messages.asked.size(), 1);
    QCOMPARE(h.fakes.messages.asked.last().text, QStringLiteral("文章已修改，是否保存？"));
    check();
    // The signal is emitted directly for column 1, so a double click on either column opens the
    // article.
    emit m.ListView1->doubleClicked(m.model()->index(0, 1));
    check();
}

// Enter and Return on the list open the selected article as a double click does; with nothing
// selected they open nothing.
void TestArticleWindows::openForEditByKey_data()
{
    // Keys are stored as int in the rows and cast back to Qt::Key in the test.
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
}

void TestArticleWindows::openForEditByKey()
{
    QFETCH(int, key);
    AppHarness h(m_server);
    ArticleStore store(h.dir.path());
    QVERIFY(store.SaveArticle(QStringLiteral("一"), QStringLiteral("<p>一</p>")));
    QVERIFY(store.SaveArticle(QStringLiteral("二"), QStringLiteral("<p>二</p>")));
    FrmArticleData m(h.context);
    // Just opened, the first article is chosen, so the keyboard starts on an article.
    const QModelIndexList chosen = m.ListView1->selectionModel()->selectedRows();
    QVERIFY(chosen.size() == 1 && chosen.first().row() == 0);
    // After the selection is cleared, the key opens nothing and editWindow() stays null.
    m.ListView1->clearSelection();
    QTest::keyClick(m.ListView1, Qt::Key(key));
    QVERIFY(!m.editWindow());
    select(m, 1);
    QTest::keyClick(m.ListView1, Qt::Key(key));
    // EditWindow takes the window, so it is deleted when the test returns.
    EditWindow opened{m.editWindow()};
    QVERIFY(opened.window && opened->isVisible());
    QCOMPARE(opened->TxtTittle->text(), m.model()->titleAt(1));
}

void TestArticleWindows::contextMenuOnRightButtonOnly()
{
    AppHarness h(m_server);
    // The store exists only for this statement; its save result is not checked.
    ArticleStore(h.dir.path()).SaveArticle(QStringLiteral("t"), QStringLiteral("c"));
    FrmArticleData m(h.context);
    m.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    QCOMPARE(m.tMenu->title(), QStringLiteral("弹出菜单"));
    // A left click on the first row's area must not open the menu.
    QTest::mouseClick(m.ListView1->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
    QVERIFY(!m.tMenu->isVisible());
    // A Mouse-reason context menu event is what a right click produces. QTRY_VERIFY then gives the
    // menu time to appear after the event returns.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 5));
    QApplication::sendEvent(m.ListView1->viewport(), &event);
    QTRY_VERIFY(m.tMenu->isVisible());
    // The menu is closed so it does not stay open into the next test.
    m.tMenu->close();
}

void TestArticleWindows::editSaveBeforeEditorLoaded()
{
    // The editor page's own empty body never replaces an article's content.
    AppHarness h(m_server);
    ArticleStore store(h.dir.path());
    QVERIFY(store.SaveArticle(QStringLiteral("原题"), QStringLiteral("<p>原文</p>")));
    FrmArticleData m(h.context);
    select(m, 0);
    m.CmdEdit->click();
    EditWindow edit{m.editWindow()};
    QVERIFY(edit.window);
    edit->CmdSave->click(); // at once, before the editor page has loaded
    // The stored body is unchanged, even though the save went ahead and reported success.
    QCOMPARE(store.read(m.model()->idAt(0))->content, QStringLiteral("<p>原文</p>"));
    QCOMPARE(h.fakes.messages.shown.last().title, QStringLiteral("系统提示"));
    QCOMPARE(h.fakes.messages.shown.last().text, QStringLiteral("修改成功"));
    // A saved edit window deletes itself; QTRY_VERIFY waits for that deferred deletion to clear
    // the pointer.
    QTRY_VERIFY(edit.window.isNull());
}

void TestArticleWindows::editInVisualMode()
{
    AppHarness h(m_server);
    ArticleStore store(h.dir.path());
    QVERIFY(store.SaveArticle(QStringLiteral("原题"), QStringLiteral("<p>原文</p>")));
    FrmArticleData m(h.context);
    EditWindow edit{openFirstForEdit(m)};
    QVERIFY(edit.window);
    QCOMPARE(edit->TabStrip1->tabText(0), QStringLiteral("HTML代码模式"));
    QCOMPARE(edit->TabStrip1->tabText(1), QStringLiteral("编辑器模式"));
    // Frame1 holds the two panes: index 0 is the code pane, index 1 the editor. isVisibleTo()
    // checks them against the window even before it is shown.
    QVERIFY(edit->Frame1[0]->isVisibleTo(edit) && !edit->Frame1[1]->isVisibleTo(edit));
    // clickTab sends a real mouse event, so the window is shown before the first click.
    edit->show();
    clickTab(edit, 1);
    QVERIFY(edit->Frame1[1]->isVisibleTo(edit) && !edit->Frame1[0]->isVisibleTo(edit));
    // Switching to the editor tab loads the stored body into the editor unchanged.
    QCOMPARE(editorBody(edit->WebBrowser1), QStringLiteral("<p>原文</p>"));
    setEditorBody(edit->WebBrowser1, QStringLiteral("<p>改过的<b>正文</b></p>"));
    edit->TxtTittle->setText(QStringLiteral("新题"));
    edit->CmdSave->click();
    // The save is polled for up to 10 s: a save from the editor pane reads the body
    // asynchronously, while saves from the code pane are checked at once elsewhere in this file.
    QTRY_COMPARE_WITH_TIMEOUT(store.read(m.model()->idAt(0))->content,
                              QStringLiteral("<p>改过的<b>正文</b></p>"), 10000);
    QCOMPARE(store.read(m.model()->idAt(0))->title, QStringLiteral("新题"));
    QTRY_COMPARE(titles(m), QStringList{u"新题"_qs}); // the manager's list follows
}

void TestArticleWindows::editorShowsKeptPictures()
{
    // The source site is gone (nothing listens there): the editor shows the kept picture, and
    // an edit saves the original address, never the inlined bytes.
    AppHarness h(m_server);
    // With kept pictures switched on, the editor is given stored picture bytes in place of
    // addresses it cannot reach.
    h.context.showPictures = PictureView::withKeptPictures;
    // The kept entry records the address with a plain ampersand, while the article's HTML escapes
    // it as &amp; inside the attribute.
    const QString gone = QStringLiteral("http://127.0.0.1:9/pic/a.png?x=1&y=2");
    const QString body = QStringLiteral("<p>前</p><img src=\"http://127.0.0.1:9/pic/a.png?x=1&amp;y=2\" alt=\"图\">");
    ArticleStore store(h.dir.path());
    QVERIFY(store.SaveArticle(QStringLiteral("有图"), body));
    // A 23-pixel-wide picture; its width is checked again once the editor has decoded it.
    const QByteArray png = TestPictures::png(23, 17, 3);
    PictureEntry e;
    e.raw = gone;
    e.address = gone;
    e.bytes = png;
    e.info = PictureSniffer::sniff(png);
    // The picture is kept for article id 1, the one saved just above; store.read(1) later reads
    // the same article.
    QVERIFY(PictureStore(h.dir.path()).keep(1, {e}));

    FrmArticleData m(h.context);
    EditWindow edit{openFirstForEdit(m)};
    QVERIFY(edit.window);
    edit->show();
    clickTab(edit, 1);
    // The editor holds a PNG data URL in place of the unreachable address.
    QVERIFY(editorBody(edit->WebBrowser1).contains(QStringLiteral("src=\"data:image/png;base64,")));
    std::optional<int> width;
    // Each attempt clears the width, asks the editor's first frame for the decoded width of its
    // first image, and waits up to 5 s for the reply. The whole check repeats for up to 10 s until
    // it reads 23, which shows the bytes decoded as the kept picture.
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
        width.reset();
        edit->WebBrowser1->view()->page()->runJavaScript(
            QStringLiteral("window.frames[0].document.images[0].naturalWidth"),
            [&width](const QVariant &v) { width = v.toInt(); });
        QTest::qWaitFor([&] { return width.has_value(); }, 5000);
        return width.value_or(0) == 23;
    }()), 10000);

    // Nothing edited: saved byte for byte. Edited: the original address comes back.
    setEditorBody(edit->WebBrowser1, editorBody(edit->WebBrowser1) + QStringLiteral("<p>加</p>"));
    edit->CmdSave->click();
    // The added paragraph reaching the store marks the asynchronous save as done.
    QTRY_VERIFY_WITH_TIMEOUT(store.read(1)->content.contains(QStringLiteral("<p>加</p>")), 10000);
    const QString saved = store.read(1)->content;
    // The saved src is the original address, escaped as in the stored HTML, and no data URL
    // remains anywhere.
    QVERIFY2(saved.contains(QStringLiteral("src=\"http://127.0.0.1:9/pic/a.png?x=1&amp;y=2\"")), qPrintable(saved));
    QVERIFY(!saved.contains(QStringLiteral("data:")));
}

void TestArticleWindows::tabSelectionReloadsEditor()
{
    // A change of mode carries the pane left into the pane shown: code edits reach the editor.
    AppHarness h(m_server);
    ArticleStore store(h.dir.path());
    QVERIFY(store.SaveArticle(QStringLiteral("题"), QStringLiteral("<p>一</p>")));
    FrmArticleData m(h.context);
    EditWindow edit{openFirstForEdit(m)};
    QVERIFY(edit.window);
    edit->show();
    // The spy starts after the article's first load, so it counts only reloads caused by switching
    // tabs.
    QSignalSpy loaded(edit, &FrmEdit::editorLoaded);
    // The change is made only in the code pane; the tab switch must carry it into the editor.
    edit->Text1->setPlainText(QStringLiteral("<p>代码里改的</p>"));
    clickTab(edit, 1);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 10000);
    QCOMPARE(editorBody(edit->WebBrowser1), QStringLiteral("<p>代码里改的</p>"));
    clickTab(edit, 1); // the shown tab again: the editor keeps what it holds
    edit->CmdSave->click();
    QTRY_COMPARE_WITH_TIMEOUT(store.read(m.model()->idAt(0))->content,
                              QStringLiteral("<p>代码里改的</p>"), 10000);
    // Still exactly one load: the second click on the tab already shown triggered no reload.
    QCOMPARE(loaded.size(), 1);
}

void TestArticleWindows::addArticle()
{
    AppHarness h(m_server);
    QFETCH(QString, engine);
    MORVANE_USE_ENGINE(pg, h.dir.path(), engine);
    FrmArticleData m(h.context);
    m.show();
    m.CmdAddArticle->click();
    // The add window is created as a child of the manager and is modal.
    auto *add = m.findChild<FrmAddArticle *>();
    QVERIFY(add);
    QVERIFY(add->isModal());
    QCOMPARE(add->windowTitle(), QStringLiteral("新增文章"));
    // OK with an empty title is refused with a warning, and nothing is stored.
    add->CmdOK->click();
    QCOMPARE(h.fakes.messages.shown.last().text, QStringLiteral("请填写文章标题"));
    QCOMPARE(ArticleStore(h.dir.path()).count(), 0);
    // The page must be loaded before its body can be written.
    QVERIFY(waitLoaded(add->WebBrowser1));
    setEditorBody(add->WebBrowser1, QStringLiteral("<p>手写的</p>"));
    // A title of only spaces passes the check that stopped the empty one and, as the read-back
    // shows, is stored untrimmed.
    add->TxtTittle->setText(QStringLiteral("  "));
    // The guard detects the dialog deleting itself after a successful add.
    QPointer<FrmAddArticle> guard(add);
    add->CmdOK->click();
    QTRY_COMPARE_WITH_TIMEOUT(ArticleStore(h.dir.path()).count(), 1, 10000);
    QCOMPARE(h.fakes.messages.shown.last().text, QStringLiteral("添加成功！"));
    // The manager's row 0 gives the new article's id, which shows the list reloaded after the add.
    const Article a = *ArticleStore(h.dir.path()).read(m.model()->idAt(0));
    QCOMPARE(a.title, QStringLiteral("  "));
    QCOMPARE(a.content, QStringLiteral("<p>手写的</p>"));
    QCOMPARE(m.model()->rowCount(), 1);
    QTRY_VERIFY(guard.isNull());
}

void TestArticleWindows::exportWindow()
{
    AppHarness h(m_server);
    QFETCH(QString, engine);
    MORVANE_USE_ENGINE(pg, h.dir.path(), engine);
    ArticleStore store(h.dir.path());
    // Two articles share the title 同题. The other titles carry a slash and outer spaces, to
    // exercise file naming, and the last body holds quotes.
    QVERIFY(store.SaveArticle(QStringLiteral("同题"), QStringLiteral(" 旧的 ")));
    QVERIFY(store.SaveArticle(QStringLiteral("2012/04 股市"), QStringLiteral("x")));
    QVERIFY(store.SaveArticle(QStringLiteral("同题"), QStringLiteral("新的")));
    QVERIFY(store.SaveArticle(QStringLiteral(" 普通 "), QStringLiteral("他说\"好\"")));
    FrmArticleData m(h.context);
    m.show();
    m.CmdOut->click();
    auto *out = m.findChild<FrmOut *>();
    QVERIFY(out && out->isModal());
    QCOMPARE(out->windowTitle(), QStringLiteral("导出所有文章"));
    // Starting without a folder warns and leaves Start enabled.
    out->CmdStart->click();
    QCOMPARE(h.fakes.messages.shown.last().text, QStringLiteral("请选择保存路径！"));
    QVERIFY(out->CmdStart->isEnabled());

    QTemporaryDir target;
    // The file name matches the title " 普通 " with its outer spaces trimmed, so this empty file
    // clashes with one export.
    QFile mine(QDir(target.path()).filePath(QStringLiteral("普通.txt"))); // the user's own file
    QVERIFY(mine.open(QIODevice::WriteOnly));
    mine.close();
    // The fake folder dialog hands back the queued path, and the window copies it into TxtPath.
    h.fakes.dialogs.folders.enqueue(target.path());
    out->CmdPath->click();
    QCOMPARE(out->TxtPath->text(), target.path());
    QCOMPARE(h.fakes.dialogs.requests.last(), QStringLiteral("请选择保存路径"));
    QPointer<FrmOut> guard(out);
    int barValue = -1;
    int barMaximum = -1;
    // The progress bar is read when exportEnded fires, before the window closes itself.
    connect(out, &FrmOut::exportEnded, this, [&] {
        barValue = out->ProgressBar1->value();
        barMaximum = out->ProgressBar1->maximum();
    });
    // The user's own file has the name of an article's file: asked once, 是 replaces it.
    h.fakes.messages.answers.enqueue(true);
    out->CmdStart->click();
    // Start is disabled and exporting() is true as soon as the click returns, so the export goes
    // on after the click.
    QVERIFY(!out->CmdStart->isEnabled());
    QVERIFY(out->exporting());
    // Every article written: the window closes after the summary.
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 10000);
    // Exactly one clash: 普通.txt.
    QCOMPARE(h.fakes.messages.asked.last().text, u"文件夹中已有 1 个同名文件，是否覆盖？"_qs);
    QCOMPARE(h.fakes.messages.askedDefaults.last(), DefaultAnswer::No);
    QCOMPARE(h.fakes.messages.shown.last().icon, MessageIcon::Information);
    QCOMPARE(h.fakes.messages.shown.last().text,
             QStringLiteral("文章全部导出完毕！\n写入文件 4 个（其中覆盖文件夹中原有的文件 1 个）；跳过 0 篇；失败 0 篇。"));
    // The bar's maximum is the article count, 4, and its value reaches it.
    QCOMPARE(barMaximum, 4);
    QCOMPARE(barValue, 4);
    QDir folder(target.path());
    QStringList files = folder.entryList(QDir::Files);
    files.sort();
    // The slash becomes an underscore in the file name, and the second 同题 gets "(2)".
    QStringList expected{u"同题.txt"_qs, u"同题(2).txt"_qs, u"普通.txt"_qs, u"2012_04 股市.txt"_qs};
    expected.sort();
    QCOMPARE(files, expected);
    QFile older(folder.filePath(QStringLiteral("同题(2).txt")));
    QVERIFY(older.open(QIODevice::ReadOnly));
    // The body " 旧的 " is trimmed, wrapped in quotes, ended with CR LF and written in the ANSI
    // encoding that Codec::encodeAnsi produces.
    QCOMPARE(older.readAll(), Codec::encodeAnsi(u"\"旧的\"\r\n"_qs)); // newest first: the older numbered
    QFile quoted(folder.filePath(QStringLiteral("普通.txt")));
    QVERIFY(quoted.open(QIODevice::ReadOnly));
    // The body's inner quotes are kept as they are inside the outer pair; nothing is doubled or
    // escaped.
    QCOMPARE(quoted.readAll(), Codec::encodeAnsi(u"\"他说\"好\"\"\r\n"_qs));

    // The folder is offered again the next time. Exported again, 否 keeps the four files and
    // numbers the new ones.
    FrmOut again(h.context);
    // A new export window starts with the folder used last time.
    QCOMPARE(again.TxtPath->text(), target.path());
    QSignalSpy ended(&again, &FrmOut::exportEnded);
    h.fakes.messages.answers.enqueue(false);
    again.CmdStart->click();
    QVERIFY(ended.wait(10000));
    // All four first-choice names (同题, 同题(2), 普通, 2012_04 股市) now exist, so 4 clashes are
    // reported. With 否 none is overwritten: the two 同题 articles take (3) and (4) because (2) is
    // taken, and each other article gets "(2)".
    QCOMPARE(h.fakes.messages.asked.last().text, u"文件夹中已有 4 个同名文件，是否覆盖？"_qs);
    QCOMPARE(h.fakes.messages.shown.last().text,
             QStringLiteral("文章全部导出完毕！\n写入文件 4 个（其中覆盖文件夹中原有的文件 0 个）；跳过 0 篇；失败 0 篇。"));
    files = folder.entryList(QDir::Files);
    files.sort();
    expected << u"同题(3).txt"_qs << u"同题(4).txt"_qs << u"普通(2).txt"_qs << u"2012_04 股市(2).txt"_qs;
    expected.sort();
    QCOMPARE(files, expected);
    QFile kept(folder.filePath(QStringLiteral("同题(2).txt")));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), Codec::encodeAnsi(u"\"旧的\"\r\n"_qs)); // untouched
}

void TestArticleWindows::exportStopAndSkips()
{
    AppHarness h(m_server);
    ArticleStore store(h.dir.path());
    QList<Article> many;
    for (int i = 0; i < 2000; ++i)
        many.append({0, QStringLiteral("第%1篇").arg(i), QStringLiteral("c")});
    // 2000 articles make an export long enough to stop partway.
    QCOMPARE(store.saveArticles(many, false).stored, 2000);
    QTemporaryDir target;

    // 停止导出 while the files are written: the export ends after the file in hand, and the
    // summary says what was written.
    auto *out = new FrmOut(h.context);
    out->setAttribute(Qt::WA_DeleteOnClose);
    out->TxtPath->setText(target.path());
    // Stop is pressed from inside the writingStarted handler, so it lands while files are being
    // written.
    connect(out, &FrmOut::writingStarted, out, [out] { out->CmdStop->click(); });
    QPointer<FrmOut> guard(out);
    out->CmdStart->click();
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 10000);
    // Fewer than 2000 files on disk shows the stop took effect, and the summary's count must equal
    // what is actually in the folder.
    const qsizetype files = QDir(target.path()).entryList(QDir::Files).size();
    QVERIFY2(files < 2000, qPrintable(QString::number(files)));
    // The folder was empty, so no overwrite question came first; the summary is the only message.
    QCOMPARE(h.fakes.messages.shown.size(), 1);
    QCOMPARE(h.fakes.messages.shown.last().text,
             QStringLiteral("导出已停止。\n写入文件 %1 个（其中覆盖文件夹中原有的文件 0 个）；跳过 0 篇；失败 0 篇。")
                 .arg(files));

    // Stopped before a file is written.
    QTemporaryDir empty;
    auto *early = new FrmOut(h.context);
    early->setAttribute(Qt::WA_DeleteOnClose);
    early->TxtPath->setText(empty.path());
    QPointer<FrmOut> guardEarly(early);
    // Stop is pressed right after Start returns, before any writing begins, so the folder stays
    // empty and the summary reports 0.
    early->CmdStart->click();
    early->CmdStop->click();
    QTRY_VERIFY_WITH_TIMEOUT(guardEarly.isNull(), 10000);
    QVERIFY(QDir(empty.path()).isEmpty());
    QCOMPARE(h.fakes.messages.shown.last().text,
             QStringLiteral("导出已停止。\n写入文件 0 个（其中覆盖文件夹中原有的文件 0 个）；跳过 0 篇；失败 0 篇。"));
}

void TestArticleWindows::exportSkipsAndFailures()
{
    AppHarness h(m_server);
    ArticleStore store(h.dir.path());
    // The second title contains a control character (U+0007), so it cannot be used as a file name
    // and is skipped.
    for (const char16_t *t : {u"一", u"a\u0007b", u"二", u"三", u"四"})
        QVERIFY(store.SaveArticle(QString::fromUtf16(t), QStringLiteral("c")));
    QTemporaryDir target;

    // A folder that does not exist: the window asks to create it; No starts nothing.
    const QString missing = target.filePath(QStringLiteral("新的/文件夹"));
    auto *out2 = new FrmOut(h.context);
    out2->setAttribute(Qt::WA_DeleteOnClose);
    out2->TxtPath->setText(missing);
    QPointer<FrmOut> guard2(out2);
    out2->CmdStart->click();
    // No answer is queued, so the question to create the folder is declined; nothing starts and no
    // folder is made.
    QCOMPARE(h.fakes.messages.asked.size(), 1);
    QCOMPARE(h.fakes.messages.asked.last().text, QStringLiteral("文件夹不存在，是否创建？\n") + missing);
    QVERIFY(!out2->exporting());
    QVERIFY(out2->CmdStart->isEnabled());
    QVERIFY(!QFileInfo::exists(missing));

    // Yes creates it and the export runs.
    QSignalSpy ended(out2, &FrmOut::exportEnded);
    h.fakes.messages.answers.enqueue(true);
    // The queued yes creates the folder during the click itself, before the export ends.
    out2->CmdStart->click();
    QVERIFY(QFileInfo(missing).isDir());
    QVERIFY(ended.wait(10000));
    // Four files for five articles: the one with the control character was skipped.
    QCOMPARE(QDir(missing).entryList(QDir::Files).size(), 4);
    // The skipped title is shown with the control character written as \x07.
    QCOMPARE(out2->TxtSkipped->toPlainText(), QStringLiteral("跳过（标题不能用作文件名）：a\\x07b"));
    delete out2;

    // A file that cannot be written (a folder in its place, replaced on 是) fails with its
    // reason in Chinese, and the headline does not claim success.
    const QString blocked = target.filePath(QStringLiteral("blocked"));
    // A folder named 四.txt stands where that article's file would go, so writing it fails even
    // after 是.
    QVERIFY(QDir().mkpath(blocked + QStringLiteral("/四.txt")));
    FrmOut out3(h.context);
    out3.TxtPath->setText(blocked);
    QSignalSpy ended3(&out3, &FrmOut::exportEnded);
    h.fakes.messages.answers.enqueue(true);
    out3.CmdStart->click();
    QVERIFY(ended3.wait(10000));
    QCOMPARE(h.fakes.messages.asked.last().text, u"文件夹中已有 1 个同名文件，是否覆盖？"_qs);
    QCOMPARE(out3.Label1->text(), QStringLiteral("导出完毕，以下文章没有导出："));
    QCOMPARE(h.fakes.messages.shown.last().icon, MessageIcon::Error);
    // 3 written and 0 overwritten, because the blocked file was never replaced; 1 skipped for its
    // title and 1 failed.
    QCOMPARE(h.fakes.messages.shown.last().text,
             QStringLiteral("有 1 篇文章导出失败！\n写入文件 3 个（其中覆盖文件夹中原有的文件 0 个）；跳过 1 篇；失败 1 篇。"));
    const QStringList lines = out3.TxtSkipped->toPlainText().split(u'\n');
    // Failures are listed before skips, each with its reason.
    QCOMPARE(lines, (QStringList{u"失败：四（已有同名文件夹）"_qs, u"跳过（标题不能用作文件名）：a\\x07b"_qs}));
    QVERIFY(!out3.Label1->text().contains(QStringLiteral("恭喜")));
    // After an export with problems, Start stays disabled and the window stays open with the list.
    QVERIFY(!out3.CmdStart->isEnabled());
}

void TestArticleWindows::exportWithoutStore()
{
    AppHarness h(m_server);
    // A file of 1024 'x' bytes where the store's file goes cannot be opened; the window says so
    // and disables Start.
    QVERIFY(h.dir.write(QStringLiteral("data/Article.db"), QByteArray(1024, 'x')));
    QTemporaryDir target;
    FrmOut out(h.context);
    QVERIFY(out.Label1->text().startsWith(QStringLiteral("无法打开文章数据库")));
    QVERIFY(!out.CmdStart->isEnabled());
    out.TxtPath->setText(target.path());
    // Calling the handler directly goes around the disabled button; still nothing runs and nothing
    // is written.
    out.CmdStart_Click();
    QVERIFY(!out.exporting());
    QVERIFY(QDir(target.path()).isEmpty());
}

void TestArticleWindows::clearAllQuestionDefaultsToNo_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("enter") << int(Qt::Key_Return);
    QTest::newRow("escape") << int(Qt::Key_Escape);
}

void TestArticleWindows::clearAllQuestionDefaultsToNo()
{
    // The real question box: Enter and Escape both keep every article.
    QFETCH(int, key);
    AppHarness h(m_server);
    // Real message boxes are swapped in, so the question appears as a QMessageBox and its default
    // button decides Enter.
    QtMessageBoxes boxes;
    h.context.seams.messages = &boxes;
    ArticleStore store(h.dir.path());
    QVERIFY(store.SaveArticle(QStringLiteral("甲"), QStringLiteral("a")));
    FrmArticleData m(h.context);
    m.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    // Armed before the click, because the click blocks inside the box's exec().
    pressInNextBox(key);
    m.CmdClearAll->click();
    QCOMPARE(store.count(), 1);
    // With the question declined, no backup folder is made, so the backup happens only after a
    // yes.
    QVERIFY(!QDir(h.dir.file(QStringLiteral("data/backup"))).exists());
}

void TestArticleWindows::clearAllBacksUpFirst()
{
    AppHarness h(m_server);
    ArticleStore store(h.dir.path());
    QVERIFY(store.SaveArticle(QStringLiteral("甲"), QStringLiteral("内容\u00a0一")));
    QVERIFY(store.SaveArticle(QStringLiteral("乙"), QStringLiteral("b")));
    FrmArticleData m(h.context);
    h.fakes.messages.answers.enqueue(true);
    m.CmdClearAll->click();
    // Exactly one question was asked, and it defaulted to No.
    QCOMPARE(h.fakes.messages.askedDefaults, QList<DefaultAnswer>{DefaultAnswer::No});
    QCOMPARE(store.count(), 0);
    QCOMPARE(m.model()->rowCount(), 0);
    // The backup is a file named Article-*.db in data/backup, and the message names its full path.
    const QStringList backups =
        QDir(h.dir.file(QStringLiteral("data/backup"))).entryList({u"Article-*.db"_qs}, QDir::Files);
    QCOMPARE(backups.size(), 1);
    const QString backup = h.dir.file(QStringLiteral("data/backup/") + backups.first());
    QCOMPARE(h.fakes.messages.shown.last().text,
             QStringLiteral("所有文章已清空。清空前的文章已备份到：") + backup);
    // The copy is a store like any other, holding the articles as they were.
    TempProgramDir restored(TempProgramDir::Empty);
    QVERIFY(restored.write(QStringLiteral("data/Article.db"), h.dir.read(QStringLiteral("data/backup/") + backups.first())));
    ArticleStore copy(restored.path());
    const auto rows = copy.list();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(copy.read(rows.first().first)->content, QStringLiteral("内容\u00a0一"));

    // Kept: the newest few only.
    for (int i = 0; i < FrmArticleData::KeptBackups + 2; ++i) {
        QVERIFY(store.SaveArticle(QString::number(i), QStringLiteral("c")));
        h.fakes.messages.answers.enqueue(true);
        m.CmdClearAll->click();
    }
    QCOMPARE(QDir(h.dir.file(QStringLiteral("data/backup"))).entryList({u"Article-*.db"_qs}, QDir::Files).size(),
             FrmArticleData::KeptBackups);
}

void TestArticleWindows::openingAnotherArticleFillsBothPanes()
{
    AppHarness h(m_server);
    ArticleStore store(h.dir.path());
    QVERIFY(store.SaveArticle(QStringLiteral("甲"), QStringLiteral("<p>甲的正文</p>")));
    QVERIFY(store.SaveArticle(QStringLiteral("乙"), QStringLiteral("<p>乙的正文</p>")));
    FrmArticleData m(h.context);
    EditWindow edit{openForEdit(m, 0)};
    QVERIFY(edit.window);
    edit->show();
    clickTab(edit, 1);
    QCOMPARE(editorBody(edit->WebBrowser1), QStringLiteral("<p>甲的正文</p>"));
    // The spy starts after the first article's load, so it counts only the reload for the second
    // article.
    QSignalSpy loaded(edit, &FrmEdit::editorLoaded);
    select(m, 1);
    m.CmdEdit->click();
    // The manager reuses the window already open.
    QCOMPARE(m.editWindow(), edit.window.data());
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 10000);
    QCOMPARE(edit->TxtTittle->text(), QStringLiteral("乙"));
    QCOMPARE(edit->Text1->toPlainText(), QStringLiteral("<p>乙的正文</p>"));
    QCOMPARE(editorBody(edit->WebBrowser1), QStringLiteral("<p>乙的正文</p>"));
    // The save goes to the second article; the first one's body is left as stored.
    setEditorBody(edit->WebBrowser1, QStringLiteral("<p>乙改过</p>"));
    edit->CmdSave->click();
    QTRY_COMPARE_WITH_TIMEOUT(store.read(m.model()->idAt(1))->content, QStringLiteral("<p>乙改过</p>"),
                              10000);
    QCOMPARE(store.read(m.model()->idAt(0))->content, QStringLiteral("<p>甲的正文</p>"));
}

// Changes are not dropped without "文章已修改，是否保存？": not by closing the window, not by
// opening another article; 取消 keeps them, 是 saves them, 否 drops them.
void TestArticleWindows::unsavedChangesAskFirst()
{
    AppHarness h(m_server);
    ArticleStore store(h.dir.path());
    QVERIFY(store.SaveArticle(QStringLiteral("原题"), QStringLiteral("<p>原文</p>")));
    QVERIFY(store.SaveArticle(QStringLiteral("另一篇"), QStringLiteral("<p>另</p>")));
    FrmArticleData m(h.context);
    const qint64 first = m.model()->idAt(0);
    const qint64 second = m.model()->idAt(1);
    EditWindow edit{openForEdit(m, 0)};
    QVERIFY(edit.window);
    edit->show();
    FakeMessages &messages = h.fakes.messages;

    edit->Text1->setPlainText(QStringLiteral("<p>改过</p>"));
    messages.threeWay.enqueue(Answer::Cancel);
    // With Cancel, close() returns false and the window stays open with the change.
    QVERIFY(!edit->close());
    QCOMPARE(messages.asked.size(), 1);
    QCOMPARE(messages.asked.last().title, QStringLiteral("用户确认"));
    QCOMPARE(messages.asked.last().text, QStringLiteral("文章已修改，是否保存？"));
    QVERIFY(edit->isVisible());
    QCOMPARE(edit->Text1->toPlainText(), QStringLiteral("<p>改过</p>"));

    // An edit made in the visual editor counts too.
    clickTab(edit, 1);
    // The change made in the code pane is what the editor shows after the switch.
    QTRY_COMPARE_WITH_TIMEOUT(editorBody(edit->WebBrowser1), QStringLiteral("<p>改过</p>"), 10000);
    setEditorBody(edit->WebBrowser1, QStringLiteral("<p>编辑器里改的</p>"));
    // Cancel while opening another article: the window keeps 原题, and nothing is saved.
    messages.threeWay.enqueue(Answer::Cancel);
    select(m, 1);
    m.CmdEdit->click();
    QTRY_COMPARE_WITH_TIMEOUT(messages.asked.size(), 2, 10000);
    // A short wait gives a load that must not happen time to show up before the title is checked.
    QTest::qWait(100);
    QCOMPARE(edit->TxtTittle->text(), QStringLiteral("原题"));
    QCOMPARE(store.read(first)->content, QStringLiteral("<p>原文</p>"));

    // With Yes, the editor's body is saved to the first article before the second one loads.
    messages.threeWay.enqueue(Answer::Yes);
    m.CmdEdit->click();
    QTRY_COMPARE_WITH_TIMEOUT(edit->TxtTittle->text(), QStringLiteral("另一篇"), 10000);
    QCOMPARE(messages.asked.size(), 3);
    QCOMPARE(store.read(first)->content, QStringLiteral("<p>编辑器里改的</p>"));
    QVERIFY(edit->isVisible());

    edit->TxtTittle->setText(QStringLiteral("另一篇改"));
    // With No on close, the window goes away and the changed title is not stored.
    messages.threeWay.enqueue(Answer::No);
    edit->close();
    QTRY_VERIFY_WITH_TIMEOUT(edit.window.isNull(), 10000);
    QCOMPARE(messages.asked.size(), 4);
    QCOMPARE(store.read(second)->title, QStringLiteral("另一篇"));

    // Nothing changed: no question.
    EditWindow plain{openForEdit(m, 1)};
    QVERIFY(plain.window);
    plain->close();
    QTRY_VERIFY_WITH_TIMEOUT(plain.window.isNull(), 10000);
    QCOMPARE(messages.asked.size(), 4);
}

void TestArticleWindows::editWindowOutlivesManager()
{
    AppHarness h(m_server);
    ArticleStore store(h.dir.path());
    QVERIFY(store.SaveArticle(QStringLiteral("题"), QStringLiteral("<p>原文</p>")));
    FrmMain w(h.context);
    w.show();
    w.findChild<QPushButton *>(QStringLiteral("Button5"))->click();
    QPointer<FrmArticleData> manager = w.findChild<FrmArticleData *>();
    QVERIFY(manager);
    EditWindow edit{openFirstForEdit(*manager)};
    QVERIFY(edit.window);
    edit->Text1->setPlainText(QStringLiteral("<p>还没保存的修改</p>"));
    // The manager deletes itself on close; the edit window must survive it, with its unsaved text.
    manager->close();
    QTRY_VERIFY(manager.isNull());
    QVERIFY(edit.window && edit->isVisible());
    QCOMPARE(edit->Text1->toPlainText(), QStringLiteral("<p>还没保存的修改</p>"));
    // Saving works without the manager; the code-pane save is in the store when the click returns.
    edit->CmdSave->click();
    QCOMPARE(store.read(store.list().first().first)->content, QStringLiteral("<p>还没保存的修改</p>"));
    QTRY_VERIFY(edit.window.isNull());

    // A manager opened again finds an edit window left open and uses it.
    QVERIFY(store.SaveArticle(QStringLiteral("二"), QStringLiteral("<p>二</p>")));
    // A new manager is opened while the window for article 0 stays open.
    w.findChild<QPushButton *>(QStringLiteral("Button5"))->click();
    manager = w.findChild<FrmArticleData *>();
    EditWindow first{openForEdit(*manager, 0)};
    QVERIFY(first.window);
    manager->close();
    QTRY_VERIFY(manager.isNull());
    w.findChild<QPushButton *>(QStringLiteral("Button5"))->click();
    manager = w.findChild<FrmArticleData *>();
    QVERIFY(manager);
    select(*manager, 1);
    manager->CmdEdit->click();
    // The new manager adopts the window left open rather than making another one; the count under
    // the main window confirms there is only one.
    QCOMPARE(manager->editWindow(), first.window.data());
    QCOMPARE(first->TxtTittle->text(), QStringLiteral("二"));
    QCOMPARE(w.findChildren<FrmEdit *>().size(), 1);
}

void TestArticleWindows::tabChangesByKeyboardAndWheel()
{
    AppHarness h(m_server);
    ArticleStore store(h.dir.path());
    QVERIFY(store.SaveArticle(QStringLiteral("题"), QStringLiteral("<p>键盘</p>")));
    FrmArticleData m(h.context);
    EditWindow edit{openFirstForEdit(m)};
    QVERIFY(edit.window);
    edit->show();
    QVERIFY(QTest::qWaitForWindowExposed(edit));
    // The window is activated and the tab bar focused so the arrow keys reach it.
    edit->activateWindow();
    edit->TabStrip1->setFocus();
    // The hint to switch to the editor is shown in the code pane only.
    QVERIFY(edit->Label2->isVisibleTo(edit));
    // Right moves to tab 1, the editor; mode() then reports 1, and the hint label in the code pane
    // hides.
    QTest::keyClick(edit->TabStrip1, Qt::Key_Right);
    QCOMPARE(edit->TabStrip1->currentIndex(), 1);
    QVERIFY(edit->Frame1[1]->isVisibleTo(edit) && !edit->Frame1[0]->isVisibleTo(edit));
    QVERIFY(!edit->Label2->isVisibleTo(edit));
    QCOMPARE(edit->mode(), 1);
    setEditorBody(edit->WebBrowser1, QStringLiteral("<p>滚轮前改的</p>"));
    QSignalSpy code(edit, &FrmEdit::codeLoaded);
    // One wheel notch back returns to tab 0, the code pane.
    wheel(edit->TabStrip1, 1);
    QCOMPARE(edit->TabStrip1->currentIndex(), 0);
    QVERIFY(edit->Frame1[0]->isVisibleTo(edit) && !edit->Frame1[1]->isVisibleTo(edit));
    QVERIFY(edit->Label2->isVisibleTo(edit));
    // The code pane is filled from the editor asynchronously, and codeLoaded marks when that is
    // done.
    QTRY_COMPARE_WITH_TIMEOUT(code.size(), 1, 10000);
    QCOMPARE(edit->Text1->toPlainText(), QStringLiteral("<p>滚轮前改的</p>"));
    // Right again returns to the editor.
    QTest::keyClick(edit->TabStrip1, Qt::Key_Right);
    QCOMPARE(edit->mode(), 1);
    QVERIFY(edit->Frame1[1]->isVisibleTo(edit));
}

void TestArticleWindows::visualEditsCarriedIntoCode()
{
    AppHarness h(m_server);
    ArticleStore store(h.dir.path());
    QVERIFY(store.SaveArticle(QStringLiteral("题"), QStringLiteral("<p>一</p>")));
    FrmArticleData m(h.context);
    EditWindow edit{openFirstForEdit(m)};
    QVERIFY(edit.window);
    edit->show();
    clickTab(edit, 1);
    setEditorBody(edit->WebBrowser1, QStringLiteral("<p>编辑中</p>"));
    QSignalSpy code(edit, &FrmEdit::codeLoaded);
    clickTab(edit, 0);
    QTRY_COMPARE_WITH_TIMEOUT(code.size(), 1, 10000);
    QCOMPARE(edit->Text1->toPlainText(), QStringLiteral("<p>编辑中</p>"));
    // Further changes in the code pane are what the save stores.
    QTest::keyClick(edit->Text1, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(edit->Text1, QStringLiteral("<br>"));
    edit->CmdSave->click();
    QTRY_COMPARE_WITH_TIMEOUT(store.read(m.model()->idAt(0))->content, QStringLiteral("<p>编辑中</p><br>"),
                              10000);
}

void TestArticleWindows::untouchedTextSavedByteForByte()
{
    // Non-breaking spaces, a lone CR, CR LF and trailing blanks come back exactly.
    const QString content = QStringLiteral("甲\u00a0乙\r丙\r\n丁 \u00a0\n戊");
    AppHarness h(m_server);
    ArticleStore store(h.dir.path());
    QVERIFY(store.SaveArticle(QStringLiteral("题"), content));
    FrmArticleData m(h.context);
    {
        EditWindow edit{openFirstForEdit(m)};
        QVERIFY(edit.window);
        QVERIFY(store.rewrite(m.model()->idAt(0), QStringLiteral("题"), QStringLiteral("x")));
        edit->CmdSave->click(); // in code mode, nothing typed
        QCOMPARE(store.read(m.model()->idAt(0))->content, content);
    }
    {
        // Through the visual editor and back without an edit, then saved in either mode.
        EditWindow edit{openFirstForEdit(m)};
        QVERIFY(edit.window);
        edit->show();
        clickTab(edit, 1);
        QVERIFY(store.rewrite(m.model()->idAt(0), QStringLiteral("题"), QStringLiteral("x")));
        edit->CmdSave->click();
        QTRY_COMPARE_WITH_TIMEOUT(store.read(m.model()->idAt(0))->content, content, 10000);
    }
    {
        // Through the editor and back to code: the save from the code pane stores the original
        // exactly.
        EditWindow edit{openFirstForEdit(m)};
        QVERIFY(edit.window);
        edit->show();
        clickTab(edit, 1);
        QSignalSpy code(edit, &FrmEdit::codeLoaded);
        clickTab(edit, 0);
        QTRY_COMPARE_WITH_TIMEOUT(code.size(), 1, 10000);
        QVERIFY(store.rewrite(m.model()->idAt(0), QStringLiteral("题"), QStringLiteral("x")));
        edit->CmdSave->click();
        QCOMPARE(store.read(m.model()->idAt(0))->content, content);
    }
}

void TestArticleWindows::editorBodyTakesClicksEverywhere()
{
    // The point just above the bottom of the editing frame is inside the editable body.
    AppHarness h(m_server);
    FrmAddArticle add(h.context);
    add.resize(700, 500);
    add.show();
    QVERIFY(waitLoaded(add.WebBrowser1));
    std::optional<QString> hit;
    // Takes the point 20 pixels in and 4 pixels above the bottom of the iframe, checks whether
    // that element is the body, and appends the frame's height.
    add.WebBrowser1->view()->page()->runJavaScript(
        QStringLiteral("(function () { var f = document.querySelector('iframe');"
                       " var d = f.contentDocument; var h = f.contentWindow.innerHeight;"
                       " var e = d.elementFromPoint(20, h - 4);"
                       " return (e === d.body) + ' ' + h; })()"),
        [&](const QVariant &v) { hit = v.toString(); });
    QTRY_VERIFY_WITH_TIMEOUT(hit.has_value(), 10000);
    // The reply starts with "true " (5 characters), and the height after it must be over 100, so
    // the frame is not collapsed.
    QVERIFY2(hit->startsWith(u"true "_qs), qPrintable(*hit));
    QVERIFY2(hit->mid(5).toInt() > 100, qPrintable(*hit));
}

void TestArticleWindows::managerKeepsPlaceAcrossReloads()
{
    AppHarness h(m_server);
    ArticleStore store(h.dir.path());
    // 300 rows give enough height to scroll.
    for (int i = 0; i < 300; ++i)
        QVERIFY(store.SaveArticle(QStringLiteral("文章%1").arg(i), QStringLiteral("c")));
    FrmArticleData m(h.context);
    m.resize(600, 400);
    m.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    // Fifteen notches down move the top row past row 20.
    for (int i = 0; i < 15; ++i)
        wheel(m.ListView1->viewport(), -1);
    const QModelIndex top = m.ListView1->indexAt(QPoint(1, 1));
    QVERIFY(top.row() > 20);
    // The click aims at the row three below the top, in column 1.
    const QRect row = m.ListView1->visualRect(m.model()->index(top.row() + 3, 1));
    QTest::mouseClick(m.ListView1->viewport(), Qt::LeftButton, {}, row.center());
    const qint64 selected = m.model()->idAt(top.row() + 3);
    const qint64 topId = m.model()->idAt(top.row());
    const auto selectedId = [&] {
        const QModelIndexList rows = m.ListView1->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : m.model()->idAt(rows.first().row());
    };
    QCOMPARE(selectedId(), selected);

    // Another window stores one article and deletes one above: the list reloads.
    QVERIFY(store.SaveArticle(QStringLiteral("新来的"), QStringLiteral("c")));
    // One article is added and the top article of the list deleted, so every row index shifts, yet
    // the reload keeps the selection and the top row by id.
    QVERIFY(store.remove(m.model()->idAt(0)));
    m.LoadArticleList();
    QCOMPARE(selectedId(), selected);
    QCOMPARE(m.model()->idAt(m.ListView1->indexAt(QPoint(1, 1)).row()), topId);

    // The next click lands on the row the user sees there.
    QTest::mouseClick(m.ListView1->viewport(), Qt::LeftButton, {}, row.center());
    QCOMPARE(selectedId(), selected);

    // Deleting the selected article keeps the place and selects nothing else.
    h.fakes.messages.answers.enqueue(true);
    // Deleting the selected article leaves nothing selected, and the view stays on the same top
    // row.
    m.Cmddel->click();
    QVERIFY(!store.read(selected));
    QCOMPARE(selectedId(), -1);
    QCOMPARE(m.model()->idAt(m.ListView1->indexAt(QPoint(1, 1)).row()), topId);
}

void TestArticleWindows::managerSearchesTitles()
{
    AppHarness h(m_server);
    QFETCH(QString, engine);
    MORVANE_USE_ENGINE(pg, h.dir.path(), engine);
    ArticleStore store(h.dir.path());
    for (const char16_t *t : {u"今日新闻快报", u"体育", u"新闻联播回顾", u"天气", u"财经新闻"})
        QVERIFY(store.SaveArticle(QString::fromUtf16(t), QStringLiteral("c")));
    FrmArticleData m(h.context);
    m.show();
    QCOMPARE(m.LabelCount->text(), QStringLiteral("共 5 篇文章"));
    m.TxtSearch->setFocus();
    // Titles are matched on the text anywhere within them: 3 of 5.
    typeText(m.TxtSearch, QStringLiteral("新闻"));
    // The typed text filters after a delay, so the check polls.
    QTRY_COMPARE(m.model()->rowCount(), 3);
    QCOMPARE(titles(m), (QStringList{u"今日新闻快报"_qs, u"新闻联播回顾"_qs, u"财经新闻"_qs}));
    QCOMPARE(m.LabelCount->text(), QStringLiteral("找到 3 篇（共 5 篇）"));
    // The box now holds 新闻联. Return applies the filter at once, so this check does not poll.
    typeText(m.TxtSearch, QStringLiteral("联"));
    QTest::keyClick(m.TxtSearch, Qt::Key_Return);
    QCOMPARE(titles(m), QStringList{u"新闻联播回顾"_qs});
    // The opened article is the one found.
    select(m, 0);
    m.CmdEdit->click();
    EditWindow edit{m.editWindow()};
    QVERIFY(edit.window);
    QCOMPARE(edit->TxtTittle->text(), QStringLiteral("新闻联播回顾"));
    // Clearing the box brings all 5 back.
    m.TxtSearch->clear();
    QTRY_COMPARE(m.model()->rowCount(), 5);
    QCOMPARE(m.LabelCount->text(), QStringLiteral("共 5 篇文章"));
}

void TestArticleWindows::managerShowsNewArticles()
{
    // Articles stored by a collector (another connection, another process) appear on their own.
    AppHarness h(m_server);
    QFETCH(QString, engine);
    MORVANE_USE_ENGINE(pg, h.dir.path(), engine);
    ArticleStore store(h.dir.path());
    QVERIFY(store.SaveArticle(QStringLiteral("一"), QStringLiteral("c")));
    FrmArticleData m(h.context);
    m.show();
    select(m, 0);
    // The save comes from another ArticleStore; the manager picks it up within 10 s with no reload
    // call.
    QVERIFY(store.SaveArticle(QStringLiteral("采集来的"), QStringLiteral("c")));
    QTRY_COMPARE_WITH_TIMEOUT(m.model()->rowCount(), 2, 10000);
    QCOMPARE(titles(m), (QStringList{u"一"_qs, u"采集来的"_qs}));
    QCOMPARE(m.LabelCount->text(), QStringLiteral("共 2 篇文章"));
    // The existing selection survives the refresh.
    QCOMPARE(m.ListView1->selectionModel()->selectedRows().size(), 1);
}

void TestArticleWindows::managerRestoredFromMinimised()
{
    AppHarness h(m_server);
    FrmMain w(h.context);
    w.show();
    auto *button = w.findChild<QPushButton *>(QStringLiteral("Button5"));
    button->click();
    auto *manager = w.findChild<FrmArticleData *>();
    QVERIFY(manager);
    manager->showMinimized();
    QTRY_VERIFY(manager->isMinimized());
    // A second press of the button restores the minimised manager rather than opening another.
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(!manager->isMinimized());
    QVERIFY(manager->isVisible());
    QCOMPARE(w.findChildren<FrmArticleData *>().size(), 1);
}

MORVANE_GUI_TEST_MAIN(TestArticleWindows)
#include "tst_article_windows.moc"
