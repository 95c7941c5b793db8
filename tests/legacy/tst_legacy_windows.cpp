// "导入旧版文章库…" in the article manager: the file dialog, the table and column choice, the
// import with its progress bar and summary, and the refusal of a file that is no database.
#include "articles/article_list_model.h"
#include "articles/article_store.h"
#include "articles/frm_article_data.h"
#include "fake_seams.h"
#include "gui_test_main.h"
#include "legacy/frm_legacy_import.h"
#include "temp_program_dir.h"
#include "ui/app_context.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>

namespace {

// Texts from UTF-8 literals.
QStringList texts(std::initializer_list<const char *> list)
{
    // Keeps the order of the literals, so the list compares directly with titles(), which reads
    // the manager's rows from top to bottom.
    QStringList out;
    for (const char *s : list)
        out << QString::fromUtf8(s);
    return out;
}

QString fixture()
{
    // The fixture path is built by joining string literals at compile time, so
    // MORVANE_FIXTURES_DIR must expand to a string literal.
    return QStringLiteral(MORVANE_FIXTURES_DIR "/node-adodb.mdb");
}

// Each test builds its own Harness, so every test gets a fresh temporary program directory and
// fresh fake seams. Dialog answers are queued on the fakes, and shown messages are read back from
// them. The dir and fakes members are declared before context, so they exist before the
// constructor body points context at them.
struct Harness
{
    Harness()
    {
        context.programDir = dir.path();
        context.seams = fakes.seams();
    }
    TempProgramDir dir;
    FakeSeams fakes;
    AppContext context;
};

// Reads the titles through the manager's own model, so a test sees exactly the rows the manager
// shows after an import.
QStringList titles(FrmArticleData &m)
{
    QStringList out;
    for (int r = 0; r < m.model()->rowCount(); ++r)
        out << m.model()->titleAt(r);
    return out;
}

} // namespace

class TestLegacyWindows : public QObject
{
    Q_OBJECT

private slots:
    void importsThroughTheManager();
    void tableChoiceRefillsColumns();
    void refusesAFileThatIsNoDatabase();
    void unreadableRowsImportNothing();
    void cancelledDialogDoesNothing();
};

void TestLegacyWindows::importsThroughTheManager()
{
    Harness h;
    FrmArticleData manager(h.context);
    // Only after offerTo does the manager carry the legacy-import button whose text is checked
    // next.
    FrmLegacyImport::offerTo(manager, h.context);
    QCOMPARE(manager.CmdImportLegacy->text(), QStringLiteral("导入旧版文章库…"));
    // The fake file dialog answers from this queue, so the file is queued before the click that
    // opens the dialog.
    h.fakes.dialogs.files.enqueue(fixture());
    manager.CmdImportLegacy->click();
    // The import window is created as a child of the manager, which is how the tests find it, or
    // find that it is absent.
    auto *import = manager.findChild<FrmLegacyImport *>();
    QVERIFY(import);
    QVERIFY(import->isVisible());
    QCOMPARE(import->windowTitle(), QStringLiteral("导入旧版文章库"));

    // The tables with their row counts; without 文章列表 the first table and its first two
    // columns are chosen.
    QCOMPARE(import->ListTables->topLevelItemCount(), 1);
    QCOMPARE(import->ListTables->topLevelItem(0)->text(0), QStringLiteral("Users"));
    // Column 1 holds the table's row count as text; the fixture's Users table has 3 rows.
    QCOMPARE(import->ListTables->topLevelItem(0)->text(1), QStringLiteral("3"));
    QCOMPARE(import->ComboTitle->currentText(), QStringLiteral("UserId"));
    QCOMPARE(import->ComboBody->currentText(), QStringLiteral("UserName"));

    import->ComboTitle->setCurrentText(QStringLiteral("UserName"));
    import->ComboBody->setCurrentText(QStringLiteral("UserSex"));
    // The spy is created before the click, so an emission that comes during the run is not lost.
    QSignalSpy finished(import, &FrmLegacyImport::importFinished);
    import->CmdImport->click();
    // The import runs in the background: right after the click it is still running, and its button
    // stays disabled until it finishes.
    QVERIFY(import->isRunning());
    QVERIFY(!import->CmdImport->isEnabled());
    QVERIFY(finished.wait(20000));
    // The signal's first argument is true on success.
    QCOMPARE(finished.first().first().toBool(), true);

    const QString summary = QStringLiteral("导入 3 篇，跳过 0 篇（重复），失败 0 篇");
    QCOMPARE(import->LabelStatus->text(), summary);
    // The bar's maximum is the table's row count (3), and its value reaches that count when all 3
    // rows have been imported.
    QCOMPARE(import->ProgressBar1->value(), 3);
    QCOMPARE(import->ProgressBar1->maximum(), 3);
    // The same summary is also shown once as a message, besides the status label.
    QCOMPARE(h.fakes.messages.texts(), QStringList{summary});
    // The new rows appear in the manager.
    QCOMPARE(titles(manager), texts({"Nuintun", "Angela", "张三"}));

    // Once more with "跳过已有的文章": nothing new.
    import->ChkSkipExisting->setChecked(true);
    import->CmdImport->click();
    // The spy is reused; wait() returns on the next emission, which comes from this second run.
    QVERIFY(finished.wait(20000));
    QCOMPARE(import->LabelStatus->text(),
             QStringLiteral("导入 0 篇，跳过 3 篇（重复），失败 0 篇"));
    // The skip option leaves the manager at the 3 rows from the first run.
    QCOMPARE(titles(manager).size(), 3);
    import->close();
}

void TestLegacyWindows::tableChoiceRefillsColumns()
{
    Harness h;
    FrmLegacyImport import(h.context);
    // load() opens the file directly, without the manager or the file dialog.
    QVERIFY(import.load(fixture()));
    // The fixture's only table has 5 columns.
    QCOMPARE(import.ComboTitle->count(), 5);
    // Choosing another table refills both column lists from it.
    import.ListTables->setCurrentItem(nullptr);
    // With no table chosen, both column lists are emptied.
    QCOMPARE(import.ComboTitle->count(), 0);
    import.ListTables->setCurrentItem(import.ListTables->topLevelItem(0));
    QCOMPARE(import.ComboBody->count(), 5);
    // Nothing chosen: the import asks for a choice instead of running.
    import.ListTables->setCurrentItem(nullptr);
    import.CmdImport->click();
    // The click does not start a run while no table is chosen; only the prompt below is shown.
    QVERIFY(!import.isRunning());
    QCOMPARE(h.fakes.messages.texts(),
             QStringList{QStringLiteral("请选择要导入的表和它的标题列、正文列！")});
}

void TestLegacyWindows::refusesAFileThatIsNoDatabase()
{
    Harness h;
    // Plain text saved under a .mdb name, to show that the check looks at content and not at the
    // extension.
    QVERIFY(h.dir.write(QStringLiteral("notes.mdb"), QByteArray("这不是数据库\r\n")));
    FrmArticleData manager(h.context);
    FrmLegacyImport::offerTo(manager, h.context);
    h.fakes.dialogs.files.enqueue(h.dir.file(QStringLiteral("notes.mdb")));
    manager.CmdImportLegacy->click();
    // The file is refused before any import window is created.
    QVERIFY(!manager.findChild<FrmLegacyImport *>());
    QCOMPARE(h.fakes.messages.shown.size(), 1);
    QCOMPARE(h.fakes.messages.shown.first().icon, MessageIcon::Error);
    QVERIFY2(h.fakes.messages.shown.first().text.contains(QStringLiteral("不是 Access 数据库文件")),
             qPrintable(h.fakes.messages.shown.first().text));
    QVERIFY(h.fakes.messages.shown.first().text.contains(QStringLiteral("没有导入任何文章")));
    // The manager gains no rows.
    QCOMPARE(manager.model()->rowCount(), 0);
}

void TestLegacyWindows::unreadableRowsImportNothing()
{
    // A copy cut short after the table list: the window opens, the import finds the rows missing.
    Harness h;
    QFile whole(fixture());
    QVERIFY(whole.open(QIODevice::ReadOnly));
    // Keeps the first 26 × 4096 = 106 496 bytes of the fixture.
    QVERIFY(h.dir.write(QStringLiteral("cut.mdb"), whole.read(26 * 4096)));
    FrmArticleData manager(h.context);
    FrmLegacyImport::offerTo(manager, h.context);
    h.fakes.dialogs.files.enqueue(h.dir.file(QStringLiteral("cut.mdb")));
    manager.CmdImportLegacy->click();
    auto *import = manager.findChild<FrmLegacyImport *>();
    QVERIFY(import);
    QSignalSpy finished(import, &FrmLegacyImport::importFinished);
    import->CmdImport->click();
    QVERIFY(finished.wait(20000));
    // false marks a failed import.
    QCOMPARE(finished.first().first().toBool(), false);
    QCOMPARE(h.fakes.messages.shown.size(), 1);
    QCOMPARE(h.fakes.messages.shown.first().icon, MessageIcon::Error);
    QVERIFY2(h.fakes.messages.shown.first().text.contains(QStringLiteral("文件不完整或已损坏")),
             qPrintable(h.fakes.messages.shown.first().text));
    QCOMPARE(import->LabelStatus->text(), QStringLiteral("没有导入任何文章。"));
    // After a failure the import button is enabled again, so the user can retry.
    QVERIFY(import->CmdImport->isEnabled());
    QCOMPARE(manager.model()->rowCount(), 0);
    import->close();
}

void TestLegacyWindows::cancelledDialogDoesNothing()
{
    Harness h;
    FrmArticleData manager(h.context);
    FrmLegacyImport::offerTo(manager, h.context);
    // No file is queued, so the fake dialog returns no file.
    manager.CmdImportLegacy->click(); // the file dialog answers with nothing
    QVERIFY(!manager.findChild<FrmLegacyImport *>());
    // A cancelled dialog is silent: no error message is shown.
    QVERIFY(h.fakes.messages.shown.isEmpty());
}

MORVANE_GUI_TEST_MAIN(TestLegacyWindows)
#include "tst_legacy_windows.moc"
