// The dialog that adds or edits a plan.
#include "plans/plan_editor.h"

#include "common/program_dir.h"
#include "plans/plan_steps.h"
#include "publishing/publish_plan.h"
#include "publishing/publish_sites.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>

// Every control starts from the given plan, and m_original keeps a copy so that plan() can build
// on it and carry over the fields that this dialog does not show, such as the id.
PlanEditor::PlanEditor(const QString &programDir, const Plan &plan, QWidget *parent)
    : QDialog(parent), m_programDir(programDir), m_original(plan)
{
    // An id of 0 marks a new plan, which gets the "add" title; any other id gets the "edit" title.
    setWindowTitle(plan.id ? QStringLiteral("修改计划") : QStringLiteral("添加计划"));
    auto *form = new QFormLayout(this);
    TxtName = new QLineEdit(plan.name, this);
    form->addRow(QStringLiteral("名称："), TxtName);

    ListRules = new QListWidget(this);
    QStringList names;
    const QDir ruleDir(ProgramDir::file(programDir, QStringLiteral("Rule")));
    for (const QFileInfo &f : ruleDir.entryInfoList({QStringLiteral("*.Rule")}, QDir::Files, QDir::Name))
        names << f.completeBaseName();
    for (const QString &n : plan.ruleNames()) {
        if (!names.contains(n))
            names << n; // kept with the plan's text where the file is not on this machine
    }
    for (const QString &n : std::as_const(names)) {
        auto *item = new QListWidgetItem(n, ListRules);
        // Only the rules the plan already names start checked.
        item->setCheckState(plan.ruleNames().contains(n) ? Qt::Checked : Qt::Unchecked);
    }
    form->addRow(QStringLiteral("规则："), ListRules);

    OptEvery = new QRadioButton(QStringLiteral("每隔"), this);
    OptAt = new QRadioButton(QStringLiteral("每天在"), this);
    TxtEvery = new QLineEdit(this);
    TxtEvery->setPlaceholderText(QStringLiteral("30m、6h"));
    TxtAt = new QLineEdit(this);
    TxtAt->setPlaceholderText(QStringLiteral("08:00,12:30,20:00"));
    // A new plan always starts on the interval option with "6h". The stored text is "at HH:MM,..."
    // or "every N<unit>", and mid(3) or mid(6) strips that prefix, so "every 30m" shows as "30m".
    if (plan.id && !plan.schedule.isEvery()) {
        OptAt->setChecked(true);
        TxtAt->setText(plan.schedule.text().mid(3));
    } else {
        OptEvery->setChecked(true);
        TxtEvery->setText(plan.id ? plan.schedule.text().mid(6) : QStringLiteral("6h"));
    }
    auto *when = new QHBoxLayout;
    when->addWidget(OptEvery);
    when->addWidget(TxtEvery);
    when->addWidget(OptAt);
    when->addWidget(TxtAt);
    form->addRow(QStringLiteral("时间："), when);

    ChkHtml = new QCheckBox(QStringLiteral("去除无用的网页元素"), this);
    ChkSeo = new QCheckBox(QStringLiteral("关键词链接"), this);
    ChkWyc = new QCheckBox(QStringLiteral("伪原创"), this);
    ChkFallback = new QCheckBox(QStringLiteral("标记失败时自动识别正文"), this);
    ChkImages = new QCheckBox(QStringLiteral("下载图片"), this);
    ComboShuffle = new QComboBox(this);
    ComboShuffle->addItem(QStringLiteral("不打乱"), QStringLiteral("none"));
    ComboShuffle->addItem(QStringLiteral("段落打乱"), QStringLiteral("paragraph"));
    ComboShuffle->addItem(QStringLiteral("句子打乱"), QStringLiteral("sentence"));
    ChkHtml->setChecked(plan.collect.stripHtml);
    ChkSeo->setChecked(plan.collect.seo);
    ChkWyc->setChecked(plan.collect.wyc);
    ChkFallback->setChecked(plan.collect.fallback);
    ChkImages->setChecked(plan.collect.images);
    // findData gives -1 for a shuffle value the combo does not list, and qMax turns that into the
    // first item, "none".
    ComboShuffle->setCurrentIndex(qMax(0, ComboShuffle->findData(plan.collect.shuffle)));
    auto *collect = new QHBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(ChkHtml), static_cast<QWidget *>(ChkSeo),
                       static_cast<QWidget *>(ChkWyc), static_cast<QWidget *>(ComboShuffle),
                       static_cast<QWidget *>(ChkFallback), static_cast<QWidget *>(ChkImages)})
        collect->addWidget(w);
    form->addRow(QStringLiteral("采集："), collect);

    ComboSite = new QComboBox(this);
    ComboSite->addItem(QStringLiteral("（不发布）"), QString());
    QList<PublishSite> sites;
    PublishSites::load(programDir, sites);
    for (const PublishSite &s : std::as_const(sites))
        ComboSite->addItem(s.name, s.name);
    // A site the plan names but publish.ini no longer has is added as its own item, so it stays
    // selected instead of falling back to no publishing.
    if (!plan.publish.site.isEmpty() && ComboSite->findData(plan.publish.site) < 0)
        ComboSite->addItem(plan.publish.site, plan.publish.site);
    // An empty site matches the first item's empty data, which means no publishing.
    ComboSite->setCurrentIndex(qMax(0, ComboSite->findData(plan.publish.site)));
    form->addRow(QStringLiteral("发布到："), ComboSite);
    ComboStatus = new QComboBox(this);
    ComboStatus->addItem(QStringLiteral("立即发布"), QStringLiteral("publish"));
    ComboStatus->addItem(QStringLiteral("草稿"), QStringLiteral("draft"));
    ComboStatus->addItem(QStringLiteral("定时发布"), QStringLiteral("future"));
    ComboStatus->setCurrentIndex(qMax(0, ComboStatus->findData(plan.publish.status)));
    TxtCategory = new QLineEdit(plan.publish.category, this);
    TxtTags = new QLineEdit(plan.publish.tags.join(u','), this);
    TxtPerDay = new QSpinBox(this);
    // The posts-per-day box only accepts 1 to 1440, so values outside that range are clamped by
    // the spin box.
    TxtPerDay->setRange(1, 1440);
    TxtPerDay->setValue(plan.publish.perDay);
    // The publishing hours are shown as "from-to", for example 8-22, which is the form parseHours
    // reads back.
    TxtHours = new QLineEdit(QStringLiteral("%1-%2").arg(plan.publish.fromHour).arg(plan.publish.toHour), this);
    auto *pub = new QHBoxLayout;
    pub->addWidget(ComboStatus);
    pub->addWidget(TxtPerDay);
    pub->addWidget(TxtHours);
    form->addRow(QStringLiteral("方式/每天篇数/时段："), pub);
    form->addRow(QStringLiteral("分类："), TxtCategory);
    form->addRow(QStringLiteral("标签（逗号分隔）："), TxtTags);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

// Checks run in order and the first failure writes its reason through error, with no null check,
// and returns nothing. The result starts from the copied original, so fields not edited here keep
// their values.
std::optional<Plan> PlanEditor::plan(QString *error) const
{
    Plan p = m_original;
    p.name = TxtName->text().trimmed();
    // A name containing a tab is refused with the same message as an empty name.
    if (p.name.isEmpty() || p.name.contains(u'\t')) {
        *error = QStringLiteral("请填写计划名称");
        return std::nullopt;
    }
    // Both parsers set error themselves when they reject the text.
    const std::optional<PlanSchedule> schedule =
        OptEvery->isChecked() ? PlanSchedule::parseEvery(TxtEvery->text(), error)
                              : PlanSchedule::parseAt(TxtAt->text(), error);
    if (!schedule)
        return std::nullopt;
    p.schedule = *schedule;
    QList<PlanRule> rules;
    for (int i = 0; i < ListRules->count(); ++i) {
        const QListWidgetItem *item = ListRules->item(i);
        if (item->checkState() != Qt::Checked)
            continue;
        PlanRule rule{item->text(), QString()};
        QString why;
        // The rule file is read fresh each time. If that gives no text, the text stored with the
        // original plan under the same name is used, and the last match wins.
        rule.text = PlanSteps::readRuleFile(m_programDir, rule.name, nullptr, &why);
        if (rule.text.isEmpty()) {
            for (const PlanRule &old : m_original.rules) {
                if (old.name == rule.name)
                    rule.text = old.text;
            }
        }
        // A checked rule with no text, or whose pages cannot be worked out, stops the whole
        // result. why comes from readRuleFile or from pagesOf, prefixed with the rule name.
        if (rule.text.isEmpty() || !PlanSteps::pagesOf(rule.text, &why)) {
            *error = rule.name + QStringLiteral("：") + why;
            return std::nullopt;
        }
        rules << rule;
    }
    if (rules.isEmpty()) {
        *error = QStringLiteral("请至少选择一个规则");
        return std::nullopt;
    }
    p.rules = rules;
    p.collect.stripHtml = ChkHtml->isChecked();
    p.collect.seo = ChkSeo->isChecked();
    p.collect.wyc = ChkWyc->isChecked();
    p.collect.fallback = ChkFallback->isChecked();
    p.collect.images = ChkImages->isChecked();
    p.collect.shuffle = ComboShuffle->currentData().toString();
    p.publish.site = ComboSite->currentData().toString();
    p.publish.status = ComboStatus->currentData().toString();
    p.publish.category = TxtCategory->text().trimmed();
    p.publish.tags.clear();
    // Empty and blank pieces are dropped and the rest are trimmed, so "a, ,b," gives the tags a
    // and b.
    for (const QString &t : TxtTags->text().split(u',', Qt::SkipEmptyParts)) {
        if (!t.trimmed().isEmpty())
            p.publish.tags << t.trimmed();
    }
    p.publish.perDay = TxtPerDay->value();
    // parseHours writes straight into fromHour and toHour; on failure the copy p is discarded
    // anyway.
    if (!PublishPlan::parseHours(TxtHours->text().trimmed(), p.publish.fromHour, p.publish.toHour)) {
        *error = QStringLiteral("时段的写法不对（例如 8-22）");
        return std::nullopt;
    }
    return p;
}
