// A Chinese interface throughout: Qt's standard buttons and dialogs read Chinese whatever the
// machine's locale, and a web view that cannot reach its address shows the local Chinese page
// instead of the engine's error page.
#include "common/desktop_seams.h"
#include "common/web_browser.h"
#include "gui_test_main.h"
#include "temp_program_dir.h"
#include "ui/chinese_ui.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QAbstractProxyModel>
#include <QFileSystemModel>
#include <QFontDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTextEdit>
#include <QTreeView>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cstdio>

namespace {

const char *const DialogTextsArgument = "--dialog-texts";

// The texts a user reads that hold a Latin word, one line each ("where: text"). A shortcut after
// a tab ("Ctrl+Z") and the accelerator in "(&U)" are not words.
class LatinTexts
{
public:
    void check(const QString &where, QString text)
    {
        text = text.section(u'\t', 0, 0);
        static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
        if (word.match(text).hasMatch() && !m_allowed.contains(text))
            m_found << where + QStringLiteral(": ") + text;
    }
    void allow(const QString &text) { m_allowed << text; }

    void checkMenu(const QString &where, QMenu *menu)
    {
        for (QAction *a : menu->actions())
            check(where, a->text());
    }

    // Buttons, labels, group titles, list items of combo boxes, column headers, actions and tool
    // tips of a dialog and everything in it.
    void checkWidget(const QString &where, QWidget *w)
    {
        check(where, w->windowTitle());
        QList<QObject *> all = w->findChildren<QObject *>();
        all.prepend(w);
        for (QObject *o : std::as_const(all)) {
            if (auto *b = qobject_cast<QAbstractButton *>(o))
                check(where, b->text());
            if (auto *l = qobject_cast<QLabel *>(o))
                check(where, l->text());
            if (auto *g = qobject_cast<QGroupBox *>(o))
                check(where, g->title());
            if (auto *c = qobject_cast<QComboBox *>(o); c && !c->isEditable()) {
                for (int i = 0; i < c->count(); ++i)
                    check(where, c->itemText(i));
            }
            if (auto *h = qobject_cast<QHeaderView *>(o); h && h->model()) {
                for (int i = 0; i < h->count(); ++i)
                    check(where, h->model()->headerData(i, h->orientation()).toString());
            }
            if (auto *a = qobject_cast<QAction *>(o)) {
                check(where, a->text());
                check(where, a->toolTip());
            }
            if (auto *v = qobject_cast<QWidget *>(o))
                check(where, v->toolTip());
        }
    }

    QStringList found() const { return m_found; }

private:
    QStringList m_found;
    QStringList m_allowed;
};

// What Qt's standard dialogs, buttons and text menus show in this process, as a program shows
// them after installTranslations: each Latin text, one per line on standard output. Runs in a
// process of its own so that the machine's locale can be chosen before Qt reads it.
int dialogTexts(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (!ChineseUi::installTranslations(app)) {
        std::printf("Qt's Chinese translations are not installed\n");
        return 1;
    }
    LatinTexts texts;
    texts.allow(QStringLiteral("HTML(&H)：")); // the colour dialog's colour code

    // The file dialog as the seams open it: Qt's own, in its detail view, over a folder with a
    // folder and a file in it.
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("文件夹"));
    QFile file(dir.filePath(QStringLiteral("规则.Rule")));
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(200, 'x')) != 200)
        return 1;
    file.close();
    texts.allow(QDir::toNativeSeparators(dir.path()));
    texts.allow(QStringLiteral("载入规则文件 (*.Rule)"));
    {
        QFileDialog dialog(nullptr, QStringLiteral("文章采集规则文件"), dir.path(),
                           QStringLiteral("载入规则文件 (*.Rule)"));
        if (!QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs))
            std::printf("the desktop's own file dialog is used\n");
        dialog.setViewMode(QFileDialog::Detail);
        QtFileDialogs::chineseSizesAndDates(dialog);
        auto *model = dialog.findChild<QFileSystemModel *>();
        dialog.show();
        if (!QTest::qWaitFor([&] { return model->rowCount(model->index(dir.path())) == 2; }, 10000))
            std::printf("the file dialog did not list the folder\n");
        const QModelIndex root = model->index(dir.path());
        for (int row = 0; row < model->rowCount(root); ++row) {
            texts.check(QStringLiteral("文件对话框类型"), model->index(row, 2, root).data().toString());
            // Size ("200 bytes") and date ("13 Dec 2026") as the list shows them.
            for (const int column : {1, 3}) {
                const QModelIndex shown = dialog.proxyModel()->mapFromSource(model->index(row, column, root));
                texts.check(QStringLiteral("文件对话框大小和日期"), shown.data().toString());
            }
        }
        texts.checkWidget(QStringLiteral("文件对话框"), &dialog);
        // The context menu of the file list: read and closed from a timer, as it runs its own
        // event loop.
        auto *list = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
        list->setCurrentIndex(model->index(0, 0, root));
        bool menuSeen = false;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                texts.checkMenu(QStringLiteral("文件对话框菜单"), menu);
                menuSeen = true;
                menu->close();
            }
        });
        closer.start(50);
        QMetaObject::invokeMethod(&dialog, "_q_showContextMenu", Q_ARG(QPoint, QPoint(4, 4)));
        if (!menuSeen)
            std::printf("the file list's menu did not open\n");
    }
    for (const QFileDialog::FileMode mode : {QFileDialog::Directory, QFileDialog::AnyFile}) {
        QFileDialog dialog(nullptr, QString(), dir.path());
        dialog.setFileMode(mode);
        if (mode == QFileDialog::AnyFile)
            dialog.setAcceptMode(QFileDialog::AcceptSave);
        texts.checkWidget(QStringLiteral("文件对话框"), &dialog);
    }

    QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("是否保存？"));
    box.setStandardButtons(QMessageBox::StandardButtons(0x07FFFF00)); // every standard button
    box.setDetailedText(QStringLiteral("详细"));
    texts.checkWidget(QStringLiteral("消息框"), &box);
    QDialogButtonBox buttons(QDialogButtonBox::StandardButtons(0x07FFFF00));
    texts.checkWidget(QStringLiteral("按钮组"), &buttons);

    for (const QInputDialog::InputMode mode :
         {QInputDialog::TextInput, QInputDialog::IntInput, QInputDialog::DoubleInput}) {
        QInputDialog input;
        input.setInputMode(mode);
        input.show();
        texts.checkWidget(QStringLiteral("输入框"), &input);
    }
    QColorDialog colour;
    colour.show();
    texts.checkWidget(QStringLiteral("颜色对话框"), &colour);
    QFontDialog font;
    font.show();
    texts.checkWidget(QStringLiteral("字体对话框"), &font);

    QLineEdit line(QStringLiteral("文字"));
    line.selectAll();
    std::unique_ptr<QMenu> lineMenu(line.createStandardContextMenu());
    texts.checkMenu(QStringLiteral("单行编辑框菜单"), lineMenu.get());
    QTextEdit rich(QStringLiteral("文字"));
    rich.selectAll();
    std::unique_ptr<QMenu> richMenu(rich.createStandardContextMenu());
    texts.checkMenu(QStringLiteral("文本框菜单"), richMenu.get());
    QPlainTextEdit plain(QStringLiteral("文字"));
    plain.selectAll();
    std::unique_ptr<QMenu> plainMenu(plain.createStandardContextMenu());
    texts.checkMenu(QStringLiteral("文本框菜单"), plainMenu.get());

    for (const QString &line : texts.found())
        std::printf("%s\n", qPrintable(line));
    return 0;
}

} // namespace

class TestChineseUi : public QObject
{
    Q_OBJECT
private slots:
    void standardButtonsReadChinese_data();
    void standardButtonsReadChinese();
    void dialogsReadChineseWhateverTheLocale_data();
    void dialogsReadChineseWhateverTheLocale();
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

// The file dialog, message boxes, button boxes, input, colour and font dialogs and the menus of
// text boxes, each under a machine locale that is not Chinese.
void TestChineseUi::dialogsReadChineseWhateverTheLocale_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::newRow("LANG=C") << QStringList{u"LANG=C"_qs};
    QTest::newRow("LANG=C.UTF-8") << QStringList{u"LANG=C.UTF-8"_qs};
    QTest::newRow("LANG=en_US.UTF-8") << QStringList{u"LANG=en_US.UTF-8"_qs};
    QTest::newRow("LC_ALL=en_US.UTF-8") << QStringList{u"LC_ALL=en_US.UTF-8"_qs, u"LANG=zh_CN.UTF-8"_qs};
    QTest::newRow("LC_TIME=en_GB.UTF-8")
        << QStringList{u"LANG=zh_CN.UTF-8"_qs, u"LC_TIME=en_GB.UTF-8"_qs};
    QTest::newRow("LANGUAGE=de") << QStringList{u"LANG=de_DE.UTF-8"_qs, u"LANGUAGE=de"_qs};
}

void TestChineseUi::dialogsReadChineseWhateverTheLocale()
{
    QFETCH(QStringList, environment);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"LANG", "LANGUAGE", "LC_ALL", "LC_TIME", "LC_MESSAGES", "LC_NUMERIC"})
        env.remove(QString::fromLatin1(name));
    for (const QString &pair : std::as_const(environment))
        env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(DialogTextsArgument)});
    QVERIFY(child.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(out + QString::fromUtf8(child.readAllStandardError())));
    QVERIFY2(out.isEmpty(), qPrintable(out));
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

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], DialogTextsArgument) == 0)
        return dialogTexts(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Morvane"));
    TestChineseUi tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_chinese_ui.moc"
