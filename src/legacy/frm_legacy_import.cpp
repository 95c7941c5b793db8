// FrmLegacyImport: import of an old Access database's table into the article store.
#include "legacy/frm_legacy_import.h"

#include "articles/frm_article_data.h"
#include "legacy/legacy_import.h"
#include "ui/app_context.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

FrmLegacyImport::FrmLegacyImport(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), m_cancel(std::make_shared<std::atomic_bool>(false))
{
    setObjectName(QStringLiteral("FrmLegacyImport"));
    setWindowTitle(QStringLiteral("导入旧版文章库"));
    resize(560, 460);

    LabelFile = new QLabel(this);
    LabelFile->setObjectName(QStringLiteral("LabelFile"));
    LabelFile->setWordWrap(true);
    ListTables = new QTreeWidget(this);
    ListTables->setObjectName(QStringLiteral("ListTables"));
    ListTables->setRootIsDecorated(false);
    ListTables->setHeaderLabels({QStringLiteral("表"), QStringLiteral("行数")});
    ListTables->setSelectionMode(QAbstractItemView::SingleSelection);
    ListTables->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    ComboTitle = new QComboBox(this);
    ComboTitle->setObjectName(QStringLiteral("ComboTitle"));
    ComboBody = new QComboBox(this);
    ComboBody->setObjectName(QStringLiteral("ComboBody"));
    ChkSkipExisting = new QCheckBox(QStringLiteral("跳过已有的文章（标题和正文都相同）"), this);
    ChkSkipExisting->setObjectName(QStringLiteral("ChkSkipExisting"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    LabelStatus = new QLabel(this);
    LabelStatus->setObjectName(QStringLiteral("LabelStatus"));
    LabelStatus->setWordWrap(true);
    CmdImport = new QPushButton(QStringLiteral("导入"), this);
    CmdImport->setObjectName(QStringLiteral("CmdImport"));
    CmdCancel = new QPushButton(QStringLiteral("关闭"), this);
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));

    auto *columns = new QFormLayout;
    columns->addRow(QStringLiteral("标题列："), ComboTitle);
    columns->addRow(QStringLiteral("正文列："), ComboBody);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CmdImport);
    buttons->addWidget(CmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LabelFile);
    layout->addWidget(new QLabel(QStringLiteral("选择要导入的表："), this));
    layout->addWidget(ListTables, 1);
    layout->addLayout(columns);
    layout->addWidget(ChkSkipExisting);
    layout->addWidget(ProgressBar1);
    layout->addWidget(LabelStatus);
    layout->addLayout(buttons);

    connect(ListTables, &QTreeWidget::currentItemChanged, this, &FrmLegacyImport::tableChanged);
    connect(CmdImport, &QPushButton::clicked, this, &FrmLegacyImport::CmdImport_Click);
    connect(CmdCancel, &QPushButton::clicked, this, &FrmLegacyImport::CmdCancel_Click);
}

FrmLegacyImport::~FrmLegacyImport()
{
    // A window closed while its import runs: the import stops after the batch in hand.
    if (m_worker) {
        m_cancel->store(true);
        m_worker->wait();
    }
}

void FrmLegacyImport::offerTo(FrmArticleData &manager, AppContext &context)
{
    manager.setLegacyImport([&context](FrmArticleData &m) {
        const QString path = context.seams.dialogs->openFile(
            QStringLiteral("导入旧版文章库"),
            QStringLiteral("Access 数据库 (*.mdb *.MDB *.accdb);;所有文件 (*)"), QString());
        if (path.isEmpty())
            return;
        auto *import = new FrmLegacyImport(context, &m);
        import->setAttribute(Qt::WA_DeleteOnClose);
        if (!import->load(path)) {
            context.seams.messages->show(MessageIcon::Error, QStringLiteral("错误"),
                                         import->errorText()
                                             + QStringLiteral("\n没有导入任何文章。"));
            delete import;
            return;
        }
        connect(import, &FrmLegacyImport::imported, &m, &FrmArticleData::LoadArticleList);
        import->setWindowModality(Qt::ApplicationModal);
        import->show();
    });
}

bool FrmLegacyImport::load(const QString &path)
{
    m_path = path;
    AccessFile file;
    if (!file.open(path)) {
        m_error = file.errorText();
        return false;
    }
    m_tables = file.tables();
    if (m_tables.isEmpty()) {
        m_error = QStringLiteral("文件中没有数据表：") + QDir::toNativeSeparators(path);
        return false;
    }
    LabelFile->setText(QStringLiteral("文件：") + QDir::toNativeSeparators(path));
    ListTables->clear();
    QTreeWidgetItem *preferred = nullptr;
    for (const AccessTable &table : m_tables) {
        auto *item = new QTreeWidgetItem(ListTables, {table.name, QString::number(table.rowCount)});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        if (!preferred && table.name.compare(QStringLiteral("文章列表"), Qt::CaseInsensitive) == 0)
            preferred = item;
    }
    ListTables->setCurrentItem(preferred ? preferred : ListTables->topLevelItem(0));
    return true;
}

void FrmLegacyImport::tableChanged()
{
    ComboTitle->clear();
    ComboBody->clear();
    const QTreeWidgetItem *item = ListTables->currentItem();
    if (!item)
        return;
    const AccessTable &table =
        m_tables.at(ListTables->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item)));
    ComboTitle->addItems(table.columns);
    ComboBody->addItems(table.columns);
    const auto preselect = [&table](QComboBox *combo, const QString &name, int fallback) {
        const QString found = AccessFile::findColumn(table, name);
        if (!found.isEmpty())
            combo->setCurrentText(found);
        else if (fallback < combo->count())
            combo->setCurrentIndex(fallback);
    };
    preselect(ComboTitle, QStringLiteral("标题"), 0);
    preselect(ComboBody, QStringLiteral("内容"), 1);
}

void FrmLegacyImport::CmdImport_Click()
{
    if (m_running)
        return;
    const QTreeWidgetItem *item = ListTables->currentItem();
    if (!item || ComboTitle->currentText().isEmpty() || ComboBody->currentText().isEmpty()) {
        m_context.seams.messages->show(MessageIcon::Information, QStringLiteral("提示"),
                                       QStringLiteral("请选择要导入的表和它的标题列、正文列！"));
        return;
    }
    LegacyImportOptions options;
    options.table = item->text(0);
    options.titleColumn = ComboTitle->currentText();
    options.bodyColumn = ComboBody->currentText();
    options.skipExisting = ChkSkipExisting->isChecked();

    m_running = true;
    m_cancel->store(false);
    for (QWidget *w : std::initializer_list<QWidget *>{ListTables, ComboTitle, ComboBody,
                                                       ChkSkipExisting, CmdImport})
        w->setEnabled(false);
    CmdCancel->setText(QStringLiteral("停止"));
    ProgressBar1->setRange(0, 0); // busy while the table is read through once
    LabelStatus->setText(QStringLiteral("正在读取……"));

    // The worker owns everything it touches (the file, its own store connections); it reports
    // back through queued calls, which are dropped if this window is gone.
    const QString path = m_path;
    const QString programDir = m_context.programDir;
    const std::shared_ptr<std::atomic_bool> cancel = m_cancel;
    QPointer<FrmLegacyImport> self(this);
    QThread *worker = QThread::create([path, programDir, options, cancel, self] {
        LegacyImport import;
        if (!import.prepare(path, options)) {
            const QString error = import.errorText();
            QMetaObject::invokeMethod(
                self,
                [self, error] {
                    if (self)
                        self->finish(false, false, QString(), error, 0, false);
                },
                Qt::QueuedConnection);
            return;
        }
        const auto progress = [self](qint64 done, qint64 total) {
            QMetaObject::invokeMethod(
                self,
                [self, done, total] {
                    if (!self)
                        return;
                    self->ProgressBar1->setRange(0, int(qMax<qint64>(total, 1)));
                    self->ProgressBar1->setValue(int(done));
                    self->LabelStatus->setText(
                        QStringLiteral("已处理 %1 / %2 行").arg(done).arg(total));
                },
                Qt::QueuedConnection);
        };
        const bool ok = import.run(articleStoreSink(programDir), keywordStoreSink(programDir),
                                   progress, cancel.get());
        const QString summary = LegacyImport::summaryText(import.summary(), false);
        const QString error = import.errorText();
        const qint64 stored = import.summary().imported;
        const bool cancelled = import.wasCancelled();
        QMetaObject::invokeMethod(
            self,
            [self, ok, summary, error, stored, cancelled] {
                if (self)
                    self->finish(ok, true, summary, error, stored, cancelled);
            },
            Qt::QueuedConnection);
    });
    m_worker = worker;
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void FrmLegacyImport::finish(bool ok, bool prepared, const QString &summary, const QString &error,
                             qint64 stored, bool cancelled)
{
    m_running = false;
    for (QWidget *w : std::initializer_list<QWidget *>{ListTables, ComboTitle, ComboBody,
                                                       ChkSkipExisting, CmdImport})
        w->setEnabled(true);
    CmdCancel->setText(QStringLiteral("关闭"));
    if (ProgressBar1->maximum() == 0)
        ProgressBar1->setRange(0, 1);
    if (!prepared) {
        ProgressBar1->setValue(0);
        LabelStatus->setText(QStringLiteral("没有导入任何文章。"));
        m_context.seams.messages->show(MessageIcon::Error, QStringLiteral("错误"),
                                       error + QStringLiteral("\n没有导入任何文章。"));
        emit importFinished(false);
        return;
    }
    LabelStatus->setText(summary);
    if (stored > 0)
        emit imported();
    if (ok) {
        m_context.seams.messages->show(MessageIcon::Information, QStringLiteral("提示"), summary);
    } else if (cancelled) {
        m_context.seams.messages->show(
            MessageIcon::Information, QStringLiteral("提示"),
            summary + QStringLiteral("\n导入已停止。已导入的文章保留；勾选“跳过已有的文章”再导入"
                                     "一次可以接着导入。"));
    } else {
        m_context.seams.messages->show(
            MessageIcon::Error, QStringLiteral("错误"),
            summary + QStringLiteral("\n导入中断：") + error +
                QStringLiteral("\n已导入的文章保留；勾选“跳过已有的文章”再导入一次可以接着导入。"));
    }
    emit importFinished(ok);
}

void FrmLegacyImport::CmdCancel_Click()
{
    if (m_running) {
        m_cancel->store(true);
        LabelStatus->setText(QStringLiteral("正在停止……"));
        return;
    }
    close();
}

void FrmLegacyImport::closeEvent(QCloseEvent *event)
{
    // Closing while importing asks the import to stop; the window closes once it has.
    if (m_running) {
        m_cancel->store(true);
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void FrmLegacyImport::reject()
{
    if (m_running) {
        m_cancel->store(true);
        return;
    }
    QDialog::reject();
}
