// FrmArticleData: the article manager.
#include "articles/frm_article_data.h"

#include "ui/window_placement.h"

#include "ui/app_context.h"
#include "articles/article_export.h"
#include "articles/article_list_model.h"
#include "articles/article_store.h"
#include "articles/frm_add_article.h"
#include "articles/frm_edit.h"
#include "articles/frm_out.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeView>
#include <QScrollBar>
#include <QVBoxLayout>

FrmArticleData::FrmArticleData(AppContext &context, QWidget *parent)
    : QWidget(parent, Qt::Window), m_context(context),
      m_model(new ArticleListModel(context.programDir, this))
{
    setObjectName(QStringLiteral("FrmArticleData"));
    setWindowTitle(QStringLiteral("文章管理"));
    WindowPlacement::placeOnFirstShow(this);
    resize(680, 520);
    ListView1 = new QTreeView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true); // rows are laid out without asking for each one
    // Scrolled by whole rows: the scroll bar's value is the top row, which reloads keep.
    ListView1->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    ListView1->setModel(m_model);

    TxtSearch = new QLineEdit(this);
    TxtSearch->setObjectName(QStringLiteral("TxtSearch"));
    TxtSearch->setPlaceholderText(QStringLiteral("搜索标题"));
    TxtSearch->setClearButtonEnabled(true);
    LabelCount = new QLabel(this);
    LabelCount->setObjectName(QStringLiteral("LabelCount"));

    const auto button = [this](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    CmdClearAll = button("CmdClearAll", QStringLiteral("清空所有文章"));
    CmdOut = button("CmdOut", QStringLiteral("导出所有的文章"));
    Cmddel = button("Cmddel", QStringLiteral("删除文章"));
    CmdEdit = button("CmdEdit", QStringLiteral("编辑文章"));
    CmdAddArticle = button("CmdAddArticle", QStringLiteral("手动添加文章"));
    CmdImportLegacy = button("CmdImportLegacy", QStringLiteral("导入旧版文章库…"));
    CmdImportLegacy->setEnabled(false);

    tMenu = new QMenu(QStringLiteral("弹出菜单"), this);
    tMenu->setObjectName(QStringLiteral("tMenu"));
    QAction *edit = tMenu->addAction(QStringLiteral("编辑"));
    edit->setObjectName(QStringLiteral("edit"));
    QAction *del = tMenu->addAction(QStringLiteral("删除"));
    del->setObjectName(QStringLiteral("delete"));

    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {CmdEdit, Cmddel, CmdAddArticle, CmdImportLegacy, CmdOut, CmdClearAll})
        buttons->addWidget(b);
    auto *search = new QHBoxLayout;
    search->addWidget(new QLabel(QStringLiteral("标题搜索："), this));
    search->addWidget(TxtSearch, 1);
    search->addWidget(LabelCount);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(search);
    layout->addWidget(ListView1);
    layout->addLayout(buttons);

    connect(CmdEdit, &QPushButton::clicked, this, &FrmArticleData::OpenArticleForEdit);
    connect(edit, &QAction::triggered, this, &FrmArticleData::OpenArticleForEdit);
    connect(ListView1, &QTreeView::doubleClicked, this, &FrmArticleData::OpenArticleForEdit);
    // Enter and Return on the list open the selected article as a double click does.
    ListView1->installEventFilter(this);
    connect(Cmddel, &QPushButton::clicked, this, &FrmArticleData::DeleteSelectedArticle);
    connect(del, &QAction::triggered, this, &FrmArticleData::DeleteSelectedArticle);
    connect(CmdClearAll, &QPushButton::clicked, this, &FrmArticleData::CmdClearAll_Click);
    connect(CmdAddArticle, &QPushButton::clicked, this, &FrmArticleData::CmdAddArticle_Click);
    connect(CmdOut, &QPushButton::clicked, this, &FrmArticleData::CmdOut_Click);
    connect(CmdImportLegacy, &QPushButton::clicked, this, &FrmArticleData::CmdImportLegacy_Click);
    // The custom context menu request comes from the right button only.
    connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        tMenu->popup(ListView1->viewport()->mapToGlobal(at));
    });

    // Every reload keeps the selected article and the row at the top of the list.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, &FrmArticleData::savePlace);
    connect(m_model, &QAbstractItemModel::modelReset, this, &FrmArticleData::restorePlace);
    connect(m_model, &ArticleListModel::countChanged, this, &FrmArticleData::showCount);

    // The search runs once typing pauses, so that a large store is not searched per key.
    m_searchDelay.setSingleShot(true);
    m_searchDelay.setInterval(250);
    connect(TxtSearch, &QLineEdit::textChanged, &m_searchDelay, qOverload<>(&QTimer::start));
    connect(TxtSearch, &QLineEdit::returnPressed, this, [this] {
        m_searchDelay.stop();
        m_model->setFilter(TxtSearch->text());
    });
    connect(&m_searchDelay, &QTimer::timeout, this,
            [this] { m_model->setFilter(TxtSearch->text()); });

    refreshTimer.setInterval(1000);
    connect(&refreshTimer, &QTimer::timeout, m_model, &ArticleListModel::refresh);
    refreshTimer.start();

    LoadArticleList();
    // The window opens on the first article, so that the keyboard starts on one (Enter opens
    // it, Down goes to the second); a reload later keeps the user's own choice.
    if (m_model->rowCount() > 0)
        ListView1->setCurrentIndex(m_model->index(0, 0));
}

bool FrmArticleData::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ListView1 && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && mods == Qt::NoModifier) {
            OpenArticleForEdit();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

FrmEdit *FrmArticleData::editWindow() const
{
    return m_edit;
}

void FrmArticleData::savePlace()
{
    const int selected = selectedRow();
    m_placeSelected = selected >= 0 ? m_model->idAt(selected) : -1;
    // The view forgets its rows as the reset begins; the scroll bar counts rows from the top.
    const int top = ListView1->verticalScrollBar()->value();
    m_placeTop = top < m_model->rowCount() ? m_model->idAt(top) : -1;
}

void FrmArticleData::restorePlace()
{
    const int selected = m_placeSelected >= 0 ? m_model->rowOf(m_placeSelected) : -1;
    if (selected >= 0) {
        ListView1->selectionModel()->setCurrentIndex(m_model->index(selected, 0),
                                                     QItemSelectionModel::ClearAndSelect
                                                         | QItemSelectionModel::Rows);
    }
    if (m_placeTop >= 0 && m_model->rowCount() > 0) {
        const int top = qMin(m_model->rowAtOrAfter(m_placeTop), m_model->rowCount() - 1);
        ListView1->scrollTo(m_model->index(top, 0), QAbstractItemView::PositionAtTop);
    }
}

void FrmArticleData::showCount()
{
    const qint64 total = m_model->totalCount();
    if (m_model->filter().isEmpty())
        LabelCount->setText(QStringLiteral("共 %1 篇文章").arg(total));
    else
        LabelCount->setText(
            QStringLiteral("找到 %1 篇（共 %2 篇）").arg(m_model->rowCount()).arg(total));
}

void FrmArticleData::LoadArticleList()
{
    m_model->reload();
    ListView1->header()->resizeSection(0, 1000 / 15);
    ListView1->header()->resizeSection(1, 8000 / 15);
}

int FrmArticleData::selectedRow() const
{
    const QModelIndexList rows = ListView1->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void FrmArticleData::OpenArticleForEdit()
{
    if (m_model->rowCount() == 0)
        return;
    const int row = selectedRow();
    if (row < 0)
        return;
    ArticleStore store(m_context.programDir);
    const std::optional<Article> article = store.read(m_model->idAt(row));
    if (!article)
        return; // deleted meanwhile: nothing to show
    // The edit window is not this window's child, so that closing the manager does not take
    // an unsaved edit with it: it belongs to the main window (and ends with the program). An edit
    // window left open by an earlier manager is used again.
    QWidget *owner = parentWidget();
    if (!m_edit && owner) {
        for (FrmEdit *open : owner->findChildren<FrmEdit *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (open->isVisible()) // not one closed and waiting to be deleted
                m_edit = open;
        }
    }
    if (!m_edit) {
        m_edit = new FrmEdit(m_context, owner);
        m_edit->setAttribute(Qt::WA_DeleteOnClose);
    }
    connect(m_edit, &FrmEdit::saved, this, &FrmArticleData::LoadArticleList, Qt::UniqueConnection);
    m_edit->show();
    m_edit->raise();
    // Changes to the article shown are not dropped without a question.
    const QString idText = m_model->idTextAt(row);
    QPointer<FrmEdit> edit = m_edit;
    edit->confirmLeave([edit, title = article->title, content = article->content,
                        idText](bool proceed) {
        if (proceed && edit)
            edit->setArticle(title, content, idText);
    });
}

void FrmArticleData::DeleteSelectedArticle()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    const qint64 id = m_model->idAt(row);
    if (!m_context.seams.messages->ask(QStringLiteral("用户确认"),
                                       deleteQuestion(m_model->titleAt(row)), DefaultAnswer::No))
        return;
    ArticleStore store(m_context.programDir);
    if (store.remove(id))
        m_context.seams.messages->show(MessageIcon::Information, QStringLiteral("温馨提示"),
                                       QStringLiteral("文章已经删除"));
    else
        m_context.seams.messages->show(MessageIcon::Error, QStringLiteral("温馨提示"),
                                       QStringLiteral("删除失败：") + store.errorText());
    LoadArticleList();
}

QString FrmArticleData::deleteQuestion(const QString &title)
{
    return QStringLiteral("确定要删除文章“") + ArticleExport::visibleTitle(title)
           + QStringLiteral("”吗？");
}

void FrmArticleData::CmdClearAll_Click()
{
    if (!m_context.seams.messages->ask(QStringLiteral("用户确认"),
                                       QStringLiteral("本操作将会删除所有数据，你确认吗？"),
                                       DefaultAnswer::No))
        return;
    // Nothing is deleted without a copy of the store to go back to.
    ArticleStore store(m_context.programDir);
    const QString folder = QDir(m_context.programDir).filePath(QStringLiteral("data/backup"));
    const std::optional<QString> backup = store.removeAllWithBackup(folder, KeptBackups);
    if (backup)
        m_context.seams.messages->show(
            MessageIcon::Information, QStringLiteral("提示"),
            QStringLiteral("所有文章已清空。清空前的文章已备份到：") + QDir::toNativeSeparators(*backup));
    else
        m_context.seams.messages->show(MessageIcon::Error, QStringLiteral("提示"),
                                       QStringLiteral("清空失败，文章没有删除：") + store.errorText());
    LoadArticleList();
}

void FrmArticleData::CmdAddArticle_Click()
{
    auto *add = new FrmAddArticle(m_context, this);
    add->setAttribute(Qt::WA_DeleteOnClose);
    add->setWindowModality(Qt::ApplicationModal);
    connect(add, &FrmAddArticle::saved, this, &FrmArticleData::LoadArticleList);
    add->show();
}

void FrmArticleData::CmdOut_Click()
{
    auto *out = new FrmOut(m_context, this);
    out->setAttribute(Qt::WA_DeleteOnClose);
    out->setWindowModality(Qt::ApplicationModal);
    out->show();
}

void FrmArticleData::CmdImportLegacy_Click()
{
    if (m_legacyImport)
        m_legacyImport(*this);
}

void FrmArticleData::setLegacyImport(std::function<void(FrmArticleData &manager)> import)
{
    m_legacyImport = std::move(import);
    CmdImportLegacy->setEnabled(bool(m_legacyImport));
}
