// relaypub's window.
#include "relaypub/publish_window.h"

#include "articles/article_store.h"
#include "common/codec.h"
#include "common/settings.h"
#include "ui/window_placement.h"
#include "publishing/publish_ledger.h"
#include "relaypub/site_dialog.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStyle>
#include <QTableWidget>
#include <QTime>
#include <QVBoxLayout>

namespace RelayPub {

namespace {

const QString Title = QStringLiteral("提示");

// What 原样发布 means, for the mark's tooltip and the note under the list.
const QString RawMeaning = QStringLiteral(
    "原样发布：标题和正文按文章库中的原样发出，不经过净化。正文里的脚本、事件属性和 javascript: 链接"
    "会在该网站上对每位访客运行，只适合自己写的文章。（在 publish.ini 中该网站一节设置：原样发布 = 1）");

} // namespace

PublishWindow::PublishWindow(AppContext &context, QWidget *parent)
    : QWidget(parent), m_context(context)
{
    setWindowTitle(QStringLiteral("内容发布程式 - 文章发布到自己的网站"));

    // Sites.
    m_siteList = new QListWidget(this);
    m_siteList->setIconSize(QSize(16, 16));
    m_rawNote = new QLabel(QStringLiteral("所选网站设为原样发布：正文不经净化直接发出，其中的脚本和链接会在网站上运行。"),
                           this);
    m_rawNote->setWordWrap(true);
    m_rawNote->setStyleSheet(QStringLiteral("color: #b00000"));
    m_rawNote->setToolTip(RawMeaning);
    m_rawNote->hide();
    m_addButton = new QPushButton(QStringLiteral("添加"), this);
    m_editButton = new QPushButton(QStringLiteral("编辑"), this);
    m_deleteButton = new QPushButton(QStringLiteral("删除"), this);
    m_testButton = new QPushButton(QStringLiteral("测试连接"), this);
    auto *siteButtons = new QHBoxLayout;
    for (QPushButton *b : {m_addButton, m_editButton, m_deleteButton, m_testButton})
        siteButtons->addWidget(b);
    auto *siteBox = new QGroupBox(QStringLiteral("网站"), this);
    auto *siteLayout = new QVBoxLayout(siteBox);
    siteLayout->addWidget(m_siteList);
    siteLayout->addWidget(m_rawNote);
    siteLayout->addLayout(siteButtons);

    // Articles.
    m_all = new QRadioButton(QStringLiteral("所有未发布到该网站的文章"), this);
    m_range = new QRadioButton(QStringLiteral("ID 范围："), this);
    m_all->setChecked(true);
    m_first = new QSpinBox(this);
    m_last = new QSpinBox(this);
    for (QSpinBox *s : {m_first, m_last})
        s->setRange(1, 999999999);
    m_last->setValue(100);
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("标题包含（可不填）"));
    m_countLabel = new QLabel(this);
    auto *rangeRow = new QHBoxLayout;
    rangeRow->addWidget(m_range);
    rangeRow->addWidget(m_first);
    rangeRow->addWidget(new QLabel(QStringLiteral("至"), this));
    rangeRow->addWidget(m_last);
    rangeRow->addStretch();
    auto *articleBox = new QGroupBox(QStringLiteral("选择文章"), this);
    auto *articleLayout = new QVBoxLayout(articleBox);
    articleLayout->addWidget(m_all);
    articleLayout->addLayout(rangeRow);
    articleLayout->addWidget(m_search);
    articleLayout->addWidget(m_countLabel);

    // Options.
    m_status = new QComboBox(this);
    m_status->addItem(QStringLiteral("立即发布"), int(PostStatus::Publish));
    m_status->addItem(QStringLiteral("草稿"), int(PostStatus::Draft));
    m_status->addItem(QStringLiteral("定时发布"), int(PostStatus::Future));
    m_category = new QLineEdit(this);
    m_category->setPlaceholderText(QStringLiteral("没有时自动创建"));
    m_tags = new QLineEdit(this);
    m_tags->setPlaceholderText(QStringLiteral("多个标签用逗号分隔，没有时自动创建"));
    m_perDay = new QSpinBox(this);
    m_perDay->setRange(1, 1440);
    m_perDay->setValue(5);
    m_fromHour = new QSpinBox(this);
    m_fromHour->setRange(0, 23);
    m_fromHour->setValue(8);
    m_toHour = new QSpinBox(this);
    m_toHour->setRange(1, 24);
    m_toHour->setValue(22);
    m_startDate = new QDateEdit(QDate::currentDate(), this);
    m_startDate->setCalendarPopup(true);
    m_startDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    auto *hoursRow = new QHBoxLayout;
    hoursRow->addWidget(m_fromHour);
    hoursRow->addWidget(new QLabel(QStringLiteral("点 至"), this));
    hoursRow->addWidget(m_toHour);
    hoursRow->addWidget(new QLabel(QStringLiteral("点"), this));
    hoursRow->addStretch();
    auto *optionBox = new QGroupBox(QStringLiteral("发布选项"), this);
    auto *form = new QFormLayout(optionBox);
    form->addRow(QStringLiteral("发布方式："), m_status);
    form->addRow(QStringLiteral("分类："), m_category);
    form->addRow(QStringLiteral("标签："), m_tags);
    form->addRow(QStringLiteral("每天发布："), m_perDay);
    form->addRow(QStringLiteral("发布时段："), hoursRow);
    form->addRow(QStringLiteral("开始日期："), m_startDate);

    // Plan, progress, log.
    m_planButton = new QPushButton(QStringLiteral("生成发布计划"), this);
    m_planTable = new QTableWidget(0, 3, this);
    m_planTable->setHorizontalHeaderLabels(
        {QStringLiteral("ID"), QStringLiteral("标题"), QStringLiteral("发布时间")});
    m_planTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    m_planTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_planTable->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Interactive);
    m_planTable->setWordWrap(false);
    m_planTable->verticalHeader()->hide();
    m_planTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_progress->setTextVisible(true);
    m_log = new QPlainTextEdit(this);
    m_log->setReadOnly(true);
    m_startButton = new QPushButton(QStringLiteral("开始发布"), this);
    m_stopButton = new QPushButton(QStringLiteral("停止"), this);
    m_stopButton->setEnabled(false);
    setProgress(0, 0, 0);

    auto *left = new QVBoxLayout;
    left->addWidget(siteBox, 1);
    left->addWidget(articleBox);
    left->addWidget(optionBox);
    auto *runButtons = new QHBoxLayout;
    runButtons->addWidget(m_planButton);
    runButtons->addStretch();
    runButtons->addWidget(m_startButton);
    runButtons->addWidget(m_stopButton);
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("发布计划："), this));
    right->addWidget(m_planTable, 2);
    right->addLayout(runButtons);
    right->addWidget(m_progress);
    right->addWidget(new QLabel(QStringLiteral("发布日志："), this));
    right->addWidget(m_log, 1);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 2);
    layout->addLayout(right, 3);
    fitPlanColumns();
    resize(980, 640);
    WindowPlacement::placeOnFirstShow(this);

    connect(m_addButton, &QPushButton::clicked, this, &PublishWindow::onAdd);
    connect(m_editButton, &QPushButton::clicked, this, &PublishWindow::onEdit);
    connect(m_deleteButton, &QPushButton::clicked, this, &PublishWindow::onDelete);
    connect(m_testButton, &QPushButton::clicked, this, &PublishWindow::onTest);
    connect(m_siteList, &QListWidget::itemDoubleClicked, this, &PublishWindow::onEdit);
    connect(m_planButton, &QPushButton::clicked, this, &PublishWindow::makePlan);
    connect(m_startButton, &QPushButton::clicked, this, &PublishWindow::startPublishing);
    connect(m_stopButton, &QPushButton::clicked, this, &PublishWindow::stopPublishing);
    // Any change of the choice counts again; any change of choice or options drops the plan.
    connect(m_siteList, &QListWidget::currentRowChanged, this, &PublishWindow::restoreSiteOptions);
    connect(m_siteList, &QListWidget::currentRowChanged, this, &PublishWindow::updateCount);
    connect(m_siteList, &QListWidget::currentRowChanged, this, &PublishWindow::updateRawNote);
    connect(m_all, &QRadioButton::toggled, this, &PublishWindow::updateCount);
    connect(m_first, &QSpinBox::valueChanged, this, &PublishWindow::updateCount);
    connect(m_last, &QSpinBox::valueChanged, this, &PublishWindow::updateCount);
    connect(m_search, &QLineEdit::textChanged, this, &PublishWindow::updateCount);
    connect(m_status, &QComboBox::currentIndexChanged, this, &PublishWindow::invalidatePlan);
    for (QSpinBox *s : {m_perDay, m_fromHour, m_toHour})
        connect(s, &QSpinBox::valueChanged, this, &PublishWindow::invalidatePlan);
    connect(m_startDate, &QDateEdit::dateChanged, this, &PublishWindow::invalidatePlan);
    connect(m_category, &QLineEdit::textChanged, this, &PublishWindow::invalidatePlan);
    connect(m_tags, &QLineEdit::textChanged, this, &PublishWindow::invalidatePlan);
    connect(m_status, &QComboBox::currentIndexChanged, this, [this] {
        const bool scheduled = status() == PostStatus::Future;
        for (QWidget *w : std::initializer_list<QWidget *>{m_perDay, m_fromHour, m_toHour, m_startDate})
            w->setEnabled(scheduled);
    });
    for (QWidget *w : std::initializer_list<QWidget *>{m_perDay, m_fromHour, m_toHour, m_startDate})
        w->setEnabled(false);
}

PublishWindow::~PublishWindow() = default;

void PublishWindow::load()
{
    QString error;
    QStringList skipped;
    if (!PublishSites::load(m_context.programDir, m_sites, &error, &skipped)) {
        m_context.seams.messages->show(MessageIcon::Error, QStringLiteral("错误"),
                                       QStringLiteral("无法读取 publish.ini：") + error);
    }
    for (const QString &name : std::as_const(skipped))
        appendLog(QStringLiteral("publish.ini 中网站“") + name + QStringLiteral("”的类型无法识别，已忽略"));
    refreshSites(m_sites.isEmpty() ? -1 : 0);
    updateCount();
}

void PublishWindow::refreshSites(int select)
{
    m_siteList->clear();
    for (const PublishSite &s : std::as_const(m_sites)) {
        auto *item = new QListWidgetItem(
            s.name + QStringLiteral("  （")
                + (s.kind == SiteKind::WordPress ? QStringLiteral("WordPress")
                                                 : QStringLiteral("MetaWeblog"))
                + QStringLiteral("，") + s.address + u'）',
            m_siteList);
        if (s.raw) {
            // Posted without the sanitizer: never a surprise. The mark goes first, where a long
            // address cannot push it out of sight.
            item->setText(QStringLiteral("【原样发布】") + item->text());
            item->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
            item->setForeground(QColor(0xb0, 0, 0));
            item->setToolTip(RawMeaning);
        }
    }
    if (select >= 0 && select < m_sites.size())
        m_siteList->setCurrentRow(select);
    updateRawNote();
}

bool PublishWindow::saveSites(const QList<PublishSite> &sites)
{
    QString error;
    if (!PublishSites::save(m_context.programDir, sites, &error)) {
        m_context.seams.messages->show(MessageIcon::Error, QStringLiteral("错误"),
                                       QStringLiteral("无法保存 publish.ini：") + error);
        return false;
    }
    m_sites = sites;
    return true;
}

bool PublishWindow::addSite(const PublishSite &site)
{
    const QString why = PublishSites::problem(site, m_sites);
    if (!why.isEmpty()) {
        m_context.seams.messages->show(MessageIcon::Error, Title, why);
        return false;
    }
    QList<PublishSite> sites = m_sites;
    sites.append(site);
    if (!saveSites(sites))
        return false;
    refreshSites(int(m_sites.size()) - 1);
    return true;
}

bool PublishWindow::replaceSite(int row, const PublishSite &site)
{
    if (row < 0 || row >= m_sites.size())
        return false;
    QList<PublishSite> others = m_sites;
    others.removeAt(row);
    const QString why = PublishSites::problem(site, others);
    if (!why.isEmpty()) {
        m_context.seams.messages->show(MessageIcon::Error, Title, why);
        return false;
    }
    QList<PublishSite> sites = m_sites;
    sites[row] = site;
    if (!saveSites(sites))
        return false;
    // A renamed site is another site to the ledger: its posts are not carried over.
    refreshSites(row);
    updateCount();
    return true;
}

bool PublishWindow::deleteSite(int row)
{
    if (row < 0 || row >= m_sites.size())
        return false;
    if (!m_context.seams.messages->ask(QStringLiteral("用户确认"),
                                       QStringLiteral("确定要删除网站“") + m_sites.at(row).name
                                           + QStringLiteral("”吗？")))
        return false;
    QList<PublishSite> sites = m_sites;
    sites.removeAt(row);
    if (!saveSites(sites))
        return false;
    refreshSites(m_sites.isEmpty() ? -1 : std::min<int>(row, int(m_sites.size()) - 1));
    updateCount();
    return true;
}

void PublishWindow::onAdd()
{
    SiteDialog dialog({}, m_sites, this);
    if (dialog.exec() == QDialog::Accepted)
        addSite(dialog.site());
}

void PublishWindow::onEdit()
{
    const int row = m_siteList->currentRow();
    if (row < 0 || row >= m_sites.size())
        return;
    QList<PublishSite> others = m_sites;
    others.removeAt(row);
    SiteDialog dialog(m_sites.at(row), others, this);
    if (dialog.exec() == QDialog::Accepted)
        replaceSite(row, dialog.site());
}

void PublishWindow::onDelete()
{
    deleteSite(m_siteList->currentRow());
}

void PublishWindow::onTest()
{
    testSite(m_siteList->currentRow());
}

void PublishWindow::testSite(int row)
{
    if (row < 0 || row >= m_sites.size()) {
        m_context.seams.messages->show(MessageIcon::Information, Title, QStringLiteral("请先选择网站"));
        return;
    }
    const PublishSite site = m_sites.at(row);
    m_testButton->setEnabled(false);
    appendLog(QStringLiteral("正在测试连接：") + site.name);
    m_tester.reset(SiteClient::create(*m_context.http, site, nullptr));
    m_tester->test([this, site](const SiteError &e) {
        m_testButton->setEnabled(true);
        m_tester.release()->deleteLater();
        if (e.ok()) {
            appendLog(site.name + QStringLiteral("：连接成功"));
            m_context.seams.messages->show(MessageIcon::Information, QStringLiteral("成功提示"),
                                           site.name + QStringLiteral("：连接成功，可以发布文章。"));
        } else {
            appendLog(site.name + QStringLiteral("：") + e.message);
            m_context.seams.messages->show(MessageIcon::Error, QStringLiteral("错误"),
                                           site.name + QStringLiteral("：") + e.message);
        }
        emit siteTested(site.name, e.ok());
    });
}

std::optional<PublishSite> PublishWindow::currentSite()
{
    const int row = m_siteList->currentRow();
    if (row < 0 || row >= m_sites.size())
        return std::nullopt;
    return m_sites.at(row);
}

PublishPlan::Selection PublishWindow::selection() const
{
    PublishPlan::Selection s;
    s.hasRange = m_range->isChecked();
    s.first = m_first->value();
    s.last = m_last->value();
    s.search = m_search->text().trimmed();
    return s;
}

PostStatus PublishWindow::status() const
{
    return PostStatus(m_status->currentData().toInt());
}

void PublishWindow::updateCount()
{
    invalidatePlan();
    const std::optional<PublishSite> site = currentSite();
    if (!site) {
        m_count = 0;
        m_countLabel->setText(QStringLiteral("请先添加并选择网站"));
        return;
    }
    ArticleStore store(m_context.programDir);
    PublishLedger ledger(m_context.programDir);
    QList<PlannedPost> posts;
    QString error;
    if (!PublishPlan::select(store, ledger, site->name, selection(), posts, &error)) {
        m_count = 0;
        m_countLabel->setText(error);
        return;
    }
    m_count = int(posts.size());
    m_countLabel->setText(QStringLiteral("共 ") + QString::number(m_count)
                          + QStringLiteral(" 篇文章待发布到“") + site->name + QStringLiteral("”"));
}

namespace {

QString optionsKey(const QString &site)
{
    return QStringLiteral("发布选项_") + QString::fromLatin1(QUrl::toPercentEncoding(site));
}

} // namespace

void PublishWindow::restoreSiteOptions()
{
    const std::optional<PublishSite> site = currentSite();
    if (!site || isPublishing())
        return;
    const QJsonObject o = QJsonDocument::fromJson(
                              SettingsFile(m_context.programDir)
                                  .ReadSetting(optionsKey(site->name), QString())
                                  .toUtf8())
                              .object();
    if (o.isEmpty())
        return;
    const int statusIndex = m_status->findData(o.value(u"status").toInt(int(PostStatus::Publish)));
    if (statusIndex >= 0)
        m_status->setCurrentIndex(statusIndex);
    m_category->setText(o.value(u"category").toString());
    m_tags->setText(o.value(u"tags").toString());
    m_perDay->setValue(o.value(u"perDay").toInt(m_perDay->value()));
    m_fromHour->setValue(o.value(u"fromHour").toInt(m_fromHour->value()));
    m_toHour->setValue(o.value(u"toHour").toInt(m_toHour->value()));
    if (o.value(u"range").toBool()) {
        m_range->setChecked(true);
        m_first->setValue(o.value(u"first").toInt(m_first->value()));
        m_last->setValue(o.value(u"last").toInt(m_last->value()));
    } else {
        m_all->setChecked(true);
    }
    m_search->setText(o.value(u"search").toString());
}

void PublishWindow::saveSiteOptions()
{
    const std::optional<PublishSite> site = currentSite();
    if (!site)
        return;
    const QJsonObject o{{QStringLiteral("status"), m_status->currentData().toInt()},
                        {QStringLiteral("category"), m_category->text()},
                        {QStringLiteral("tags"), m_tags->text()},
                        {QStringLiteral("perDay"), m_perDay->value()},
                        {QStringLiteral("fromHour"), m_fromHour->value()},
                        {QStringLiteral("toHour"), m_toHour->value()},
                        {QStringLiteral("range"), m_range->isChecked()},
                        {QStringLiteral("first"), m_first->value()},
                        {QStringLiteral("last"), m_last->value()},
                        {QStringLiteral("search"), m_search->text()}};
    SettingsFile(m_context.programDir)
        .WriteSetting(optionsKey(site->name),
                      QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
}

void PublishWindow::invalidatePlan()
{
    if (isPublishing())
        return;
    m_plan.clear();
    m_planSite.clear();
    m_planTable->setRowCount(0);
}

bool PublishWindow::makePlan()
{
    const std::optional<PublishSite> site = currentSite();
    if (!site) {
        m_context.seams.messages->show(MessageIcon::Information, Title, QStringLiteral("请先选择网站"));
        return false;
    }
    if (m_range->isChecked() && m_first->value() > m_last->value()) {
        m_context.seams.messages->show(MessageIcon::Information, Title,
                                       QStringLiteral("ID 范围无效：起始 ID 不能大于结束 ID"));
        return false;
    }
    Schedule schedule{m_perDay->value(), m_fromHour->value(), m_toHour->value(), m_startDate->date()};
    if (status() == PostStatus::Future) {
        if (const QString why = PublishPlan::problem(schedule); !why.isEmpty()) {
            m_context.seams.messages->show(MessageIcon::Information, Title, why);
            return false;
        }
    }
    QList<PlannedPost> posts;
    QString error;
    {
        ArticleStore store(m_context.programDir);
        PublishLedger ledger(m_context.programDir);
        if (!PublishPlan::select(store, ledger, site->name, selection(), posts, &error)) {
            m_context.seams.messages->show(MessageIcon::Error, QStringLiteral("错误"), error);
            return false;
        }
    }
    QList<QDateTime> taken;
    if (status() == PostStatus::Future) {
        PublishLedger ledger(m_context.programDir);
        if (!PublishPlan::scheduledOnSite(ledger, site->name, taken, &error)) {
            m_context.seams.messages->show(MessageIcon::Error, QStringLiteral("错误"), error);
            return false;
        }
    }
    PublishPlan::assignTimes(posts, status(), schedule, *m_context.seams.random,
                             QDateTime::currentDateTime(), taken);
    if (!taken.isEmpty())
        appendLog(QStringLiteral("“") + site->name + QStringLiteral("”") + PublishPlan::takenNote(taken)
                  + QStringLiteral("，计划只占用其余的时段"));
    saveSiteOptions();
    m_plan = posts;
    m_planSite = site->name;
    m_planTable->setRowCount(int(posts.size()));
    const QString when = status() == PostStatus::Draft ? QStringLiteral("草稿")
                                                       : QStringLiteral("立即");
    for (int i = 0; i < posts.size(); ++i) {
        const PlannedPost &p = posts.at(i);
        m_planTable->setItem(i, 0, new QTableWidgetItem(QString::number(p.articleId)));
        m_planTable->setItem(i, 1, new QTableWidgetItem(p.title));
        m_planTable->setItem(i, 2, new QTableWidgetItem(
                                       p.time.isValid() ? p.time.toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                                        : when));
    }
    fitPlanColumns();
    m_count = int(posts.size());
    return true;
}

void PublishWindow::fitPlanColumns()
{
    // Exactly the measured width leaves a header's last character against the border (and cut
    // where a fallback font draws wider than measured): each column gets a little room beyond
    // its header and contents, and the time column always has room for a scheduled time.
    QHeaderView *header = m_planTable->horizontalHeader();
    const QFontMetrics fm(m_planTable->font());
    const int room = fm.horizontalAdvance(QStringLiteral("中中"));
    for (int column : {0, 2}) {
        int width = std::max(header->sectionSizeHint(column),
                             static_cast<QAbstractItemView *>(m_planTable)->sizeHintForColumn(column));
        if (column == 2)
            width = std::max(width, fm.horizontalAdvance(QStringLiteral("0000-00-00 00:00")) + room / 2);
        header->resizeSection(column, width + room);
    }
}

void PublishWindow::startPublishing()
{
    if (isPublishing())
        return;
    const std::optional<PublishSite> site = currentSite();
    if ((m_plan.isEmpty() || !site || m_planSite != site->name) && !makePlan())
        return;
    if (m_plan.isEmpty()) {
        m_context.seams.messages->show(MessageIcon::Information, Title,
                                       QStringLiteral("没有需要发布的文章"));
        return;
    }
    if (!m_context.seams.messages->ask(QStringLiteral("用户确认"),
                                       QStringLiteral("将按计划发布 ") + QString::number(m_plan.size())
                                           + QStringLiteral(" 篇文章到“") + site->name
                                           + QStringLiteral("”，确定开始吗？")
                                           + (site->raw ? QStringLiteral("\n\n注意：该网站设为原样发布，"
                                                                         "标题和正文不经净化直接发出。")
                                                        : QString()),
                                       DefaultAnswer::Yes))
        return;
    PublishOptions options;
    options.status = status();
    options.category = m_category->text().trimmed();
    for (const QString &t : m_tags->text().split(QRegularExpression(QStringLiteral("[,，]")),
                                                 Qt::SkipEmptyParts)) {
        if (!t.trimmed().isEmpty())
            options.tags.append(t.trimmed());
    }
    m_run = std::make_unique<PublishRun>(*m_context.http, m_context.programDir, *site);
    connect(m_run.get(), &PublishRun::progress, this, &PublishWindow::setProgress);
    connect(m_run.get(), &PublishRun::message, this, &PublishWindow::appendLog);
    connect(m_run.get(), &PublishRun::posted, this, [this](qint64 id, const QString &url) {
        appendLog(QStringLiteral("文章 ") + QString::number(id) + QStringLiteral(" 发布成功：")
                  + QUrl::fromEncoded(url.toUtf8()).toDisplayString());
    });
    connect(m_run.get(), &PublishRun::postFailed, this, [this](qint64 id, const QString &why) {
        appendLog(QStringLiteral("文章 ") + QString::number(id) + QStringLiteral(" 发布失败：") + why);
    });
    connect(m_run.get(), &PublishRun::finished, this, [this](const PublishSummary &s) {
        setBusy(false);
        setProgress(s.posted, s.total, s.failed);
        if (!s.fatal.isEmpty()) {
            appendLog(QStringLiteral("发布中止：") + s.fatal);
            m_context.seams.messages->show(MessageIcon::Error, QStringLiteral("错误"),
                                           QStringLiteral("发布中止：") + s.fatal);
        } else {
            appendLog((s.stopped ? QStringLiteral("发布已停止：") : QStringLiteral("发布完成："))
                      + m_progress->format());
        }
        const PublishSummary copy = s;
        m_run.release()->deleteLater();
        invalidatePlan();
        updateCount();
        emit runFinished(copy);
    });
    if (const QString why = PublishSites::loadProblem(*site); !why.isEmpty()) {
        m_context.seams.messages->show(MessageIcon::Error, QStringLiteral("错误"), why);
        return;
    }
    setBusy(true);
    appendLog(QStringLiteral("开始发布到“") + site->name + QStringLiteral("”，共 ")
              + QString::number(m_plan.size()) + QStringLiteral(" 篇"));
    m_run->start(m_plan, options);
}

void PublishWindow::stopPublishing()
{
    if (!isPublishing())
        return;
    m_run->stop();
    m_stopButton->setEnabled(false);
    appendLog(QStringLiteral("正在停止：当前这篇发布完成后停止"));
}

void PublishWindow::updateRawNote()
{
    const std::optional<PublishSite> site = currentSite();
    m_rawNote->setVisible(site && site->raw);
}

void PublishWindow::setBusy(bool busy)
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_addButton, m_editButton, m_deleteButton,
                                                       m_siteList, m_planButton, m_startButton})
        w->setEnabled(!busy);
    m_stopButton->setEnabled(busy);
}

void PublishWindow::setProgress(int posted, int total, int failed)
{
    m_progress->setRange(0, std::max(total, 1));
    m_progress->setValue(std::min(posted + failed, std::max(total, 1)));
    m_progress->setFormat(QStringLiteral("已发布 ") + QString::number(posted) + QStringLiteral(" / 共 ")
                          + QString::number(total) + QStringLiteral("，失败 ")
                          + QString::number(failed));
}

void PublishWindow::appendLog(const QString &line)
{
    m_log->appendPlainText(m_context.clock().toString(QStringLiteral("HH:mm")) + QStringLiteral(" - ")
                           + line);
}

} // namespace RelayPub
