// Form1: the long-tail keyword miner's window.
#include "keywords/long_tail_window.h"

#include "ui/window_placement.h"

#include "keywords/frm_key_words.h"
#include "keywords/long_tail_miner.h"
#include "ui/app_context.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCursor>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

// Builds the widgets, gives the miner the shared HTTP client and hosts, then wires the miner's
// signals into the list and status label, so the list widget is filled and emptied only through
// the miner.
Form1::Form1(AppContext &context, QWidget *parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("百度关键词工具"));
    WindowPlacement::placeOnFirstShow(this);
    // Each widget gets its member's name as its object name, which lets findChild reach it by that
    // name.
    const auto named = [](QObject *o, const char *name) {
        o->setObjectName(QString::fromLatin1(name));
    };
    Label1 = new QLabel(QStringLiteral("请输入源关键词："), this);
    named(Label1, "Label1");
    Text2 = new QLineEdit(this);
    named(Text2, "Text2");
    Command2 = new QPushButton(QStringLiteral("采集长尾词"), this);
    named(Command2, "Command2");
    Command3 = new QPushButton(QStringLiteral("停止采集"), this);
    named(Command3, "Command3");
    CmdClear = new QPushButton(QStringLiteral("清除结果"), this);
    named(CmdClear, "CmdClear");
    Check1 = new QCheckBox(QStringLiteral("结果中必须包含源关键词"), this);
    named(Check1, "Check1");
    List1 = new QListWidget(this);
    named(List1, "List1");
    // Uniform item sizes let the view skip measuring each row, which counts when a run appends up
    // to MaxEntries rows.
    List1->setUniformItemSizes(true);
    List1->setSelectionMode(QAbstractItemView::SingleSelection);
    Label3 = new QLabel(this);
    named(Label3, "Label3");
    Frame1 = new QGroupBox(QStringLiteral("提示"), this);
    named(Frame1, "Frame1");
    auto *hint = new QLabel(
        QStringLiteral("点击列表进行更多操作。解决了长尾关键词你的网站流量将会有个质的提升！"), Frame1);
    hint->setWordWrap(true);
    auto *frameLayout = new QVBoxLayout(Frame1);
    frameLayout->addWidget(hint);

    tMenu = new QMenu(QStringLiteral("菜单"), this);
    named(tMenu, "tMenu");
    tkey = tMenu->addAction(QStringLiteral("采集相关文章"));
    named(tkey, "tkey");
    topen = tMenu->addAction(QStringLiteral("查看搜索结果"));
    named(topen, "topen");
    tcopy = tMenu->addAction(QStringLiteral("复制"));
    named(tcopy, "tcopy");

    auto *top = new QHBoxLayout;
    top->addWidget(Label1);
    top->addWidget(Text2, 1);
    top->addWidget(Command2);
    top->addWidget(Command3);
    top->addWidget(CmdClear);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Check1);
    layout->addWidget(List1, 1);
    layout->addWidget(Label3);
    layout->addWidget(Frame1);
    resize(560, 480);

    // The miner is a child of the dialog and is destroyed with it.
    m_miner = new LongTailMiner(*context.http, context.hosts, this);
    // The box's text as it stands when each page is processed.
    m_miner->setFilterSource([this]() -> std::optional<QString> {
        // Unticked, no filter applies. Ticked, a phrase must contain the box's current text, which
        // differs from the seed if the box was edited during the run.
        if (!Check1->isChecked())
            return std::nullopt;
        return Text2->text();
    });
    // Rows are appended in the order the miner adds entries, so the index argument is not needed
    // to place them.
    connect(m_miner, &LongTailMiner::entryAdded, this,
            [this](int, const QString &entry) { List1->addItem(entry); });
    connect(m_miner, &LongTailMiner::cleared, List1, &QListWidget::clear);
    connect(m_miner, &LongTailMiner::statusChanged, Label3, &QLabel::setText);

    connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Form1::Command3_Click);
    connect(CmdClear, &QPushButton::clicked, this, &Form1::CmdClear_Click);
    connect(tkey, &QAction::triggered, this, &Form1::tkey_Click);
    connect(topen, &QAction::triggered, this, &Form1::topen_Click);
    connect(tcopy, &QAction::triggered, this, &Form1::tcopy_Click);
    // The enabled state is worked out again each time the menu opens, because the selection may
    // have changed since the last time.
    connect(tMenu, &QMenu::aboutToShow, this, [this] {
        // The items act on the selected entry: without one they cannot work.
        const bool selected = List1->currentItem() != nullptr;
        for (QAction *a : {tkey, topen, tcopy})
            a->setEnabled(selected);
    });
    // Mouse events go to the list's viewport rather than to the list itself, so the filter is
    // installed there.
    List1->viewport()->installEventFilter(this);
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    // Any click on the list pops up the menu at the mouse, after the list has taken the click.
    if (watched == List1->viewport() && event->type() == QEvent::MouseButtonRelease) {
        // popup() takes global coordinates, so the event's global position is used rather than its
        // viewport position.
        const QPoint at = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        tMenu->popup(at);
    }
    // The release is not consumed, so the list still handles it as usual.
    return QDialog::eventFilter(watched, event);
}

QString Form1::currentPhrase() const
{
    const QListWidgetItem *item = List1->currentItem();
    // An empty string when no row is current.
    return item ? item->text() : QString();
}

void Form1::Command2_Click()
{
    // If start refuses the seed, the miner's own message is shown with no icon and no title.
    if (!m_miner->start(Text2->text()))
        m_context.seams.messages->show(MessageIcon::None, QString(),
                                       LongTailMiner::emptySeedMessage());
}

void Form1::Command3_Click()
{
    m_miner->stop();
}

void Form1::CmdClear_Click()
{
    // The widget empties through the miner's cleared signal.
    m_miner->clear();
}

void Form1::tkey_Click()
{
    // The menu disables this item when nothing is selected. The check also covers a direct call to
    // the slot.
    if (!List1->currentItem())
        return;
    const QString phrase = currentPhrase();
    // The collector outlives this window: it belongs to the window that opened the miner.
    FrmKeyWords *collector = FrmKeyWords::open(m_context, parentWidget(), false);
    if (!collector)
        return; // the dictionary is missing (the user has been told); the list stays
    // The phrase goes into the collector's keyword box, and its back button is shown. This is done
    // only after open succeeded.
    collector->TxtKeyWords->setText(phrase);
    collector->CmdBack->setVisible(true);
    close();
}

void Form1::topen_Click()
{
    if (!List1->currentItem())
        return;
    // Opens the phrase's own search, the same address the miner fetches for it.
    m_context.seams.browser->openUrl(LongTailMiner::searchUrl(m_context.hosts, currentPhrase()));
}

void Form1::tcopy_Click()
{
    if (!List1->currentItem())
        return;
    // Copies the row's text as it is shown in the list.
    QGuiApplication::clipboard()->setText(currentPhrase());
    m_context.seams.messages->show(MessageIcon::Information, QStringLiteral("提示"),
                                   QStringLiteral("复制成功！"));
}
