// The collection page (Frame2).
#include "collector/collect_page.h"

#include "collector/collection_engine.h"
#include "controls/link_label.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// Builds the page's widgets and arranges them as a top row of controls above the log, with the
// options box to its right. Every named widget gets an object name equal to its field name.
// Widgets in the options box are children of FrameSet; the others are children of the page.
CollectPage::CollectPage(QWidget *parent) : QGroupBox(QStringLiteral("采集窗口"), parent)
{
    setObjectName(QStringLiteral("Frame2"));
    // Small helper that sets a widget's object name from a Latin-1 literal.
    const auto named = [](QWidget *w, const char *name) {
        w->setObjectName(QString::fromLatin1(name));
    };
    ButtonStart = new QPushButton(QStringLiteral("开始采集"), this);
    named(ButtonStart, "ButtonStart");
    ButtonStop = new QPushButton(QStringLiteral("停止采集"), this);
    named(ButtonStop, "ButtonStop");
    CmdQueue = new QPushButton(QStringLiteral("任务队列"), this);
    named(CmdQueue, "CmdQueue");
    CmdPlans = new QPushButton(QStringLiteral("计划任务"), this);
    named(CmdPlans, "CmdPlans");
    Labelinsert = new LinkLabel(QStringLiteral("导入规则"), this);
    named(Labelinsert, "Labelinsert");
    // The rule label starts with noRuleText(), the same text the static function returns
    // elsewhere.
    Labelgz = new QLabel(noRuleText(), this);
    named(Labelgz, "Labelgz");
    // The label starts empty and gets its text only through showProgress.
    LabelProgress = new QLabel(this);
    named(LabelProgress, "LabelProgress");

    TxtLog = new QPlainTextEdit(this);
    named(TxtLog, "TxtLog");
    TxtLog->setReadOnly(true);
    // The log is read-only but can still be selected with mouse and keyboard, so its lines can be
    // copied.
    TxtLog->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    TxtLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TxtLog->setPlainText(QStringLiteral("程序等待中..."));

    FrameSet = new QGroupBox(QStringLiteral("其它参数"), this);
    named(FrameSet, "FrameSet");
    Chkhtml = new QCheckBox(QStringLiteral("去除无用的网页元素"), FrameSet);
    named(Chkhtml, "Chkhtml");
    Labelhtml1 = new LinkLabel(QStringLiteral("什么意思？"), FrameSet);
    named(Labelhtml1, "Labelhtml1");
    auto *slowHint = new QLabel(QStringLiteral("提示：如有必要可以选中，但会大大降低采集速度"), FrameSet);
    slowHint->setWordWrap(true);
    ChkSeo = new QCheckBox(QStringLiteral("启动关键词优化功能"), FrameSet);
    named(ChkSeo, "ChkSeo");
    ChkWyc = new QCheckBox(QStringLiteral("单篇文章采集完成后对文章进行伪原创处理"), FrameSet);
    named(ChkWyc, "ChkWyc");
    Chkdl = new QCheckBox(QStringLiteral("启用文章内容打乱功能"), FrameSet);
    named(Chkdl, "Chkdl");
    Optdl = new QRadioButton(QStringLiteral("将段落随机打乱"), FrameSet);
    named(Optdl, "Optdl");
    Optjz = new QRadioButton(QStringLiteral("将句子随即打乱"), FrameSet);
    named(Optjz, "Optjz");
    // Both shuffle modes start disabled, and nothing in this constructor enables them.
    Optdl->setEnabled(false);
    Optjz->setEnabled(false);
    Chktx = new QCheckBox(QStringLiteral("完成后声音提醒"), FrameSet);
    named(Chktx, "Chktx");
    ChkAuto = new QCheckBox(QStringLiteral("标记失败时自动识别正文"), FrameSet);
    named(ChkAuto, "ChkAuto");
    ChkImages = new QCheckBox(QStringLiteral("下载图片"), FrameSet);
    named(ChkImages, "ChkImages");
    ChkImages->setToolTip(QStringLiteral("把文章中的图片保存到文章库，发布时上传到网站"));
    ChkNewOnly = new QCheckBox(QStringLiteral("只采集新文章"), FrameSet);
    named(ChkNewOnly, "ChkNewOnly");
    ChkNewOnly->setToolTip(QStringLiteral("列表规则：跳过以前已经采集过的文章地址"));
    // Starts disabled; this constructor never enables it.
    ChkNewOnly->setEnabled(false);

    // The options column follows the declaration order above, with a stretch at the end that keeps
    // the boxes at the top.
    auto *options = new QVBoxLayout(FrameSet);
    auto *htmlRow = new QHBoxLayout;
    htmlRow->addWidget(Chkhtml);
    htmlRow->addWidget(Labelhtml1);
    htmlRow->addStretch();
    options->addLayout(htmlRow);
    options->addWidget(slowHint);
    options->addWidget(ChkSeo);
    options->addWidget(ChkWyc);
    options->addWidget(Chkdl);
    options->addWidget(Optdl);
    options->addWidget(Optjz);
    options->addWidget(Chktx);
    options->addWidget(ChkAuto);
    options->addWidget(ChkImages);
    options->addWidget(ChkNewOnly);
    options->addStretch();

    auto *top = new QHBoxLayout;
    top->addWidget(ButtonStart);
    top->addWidget(ButtonStop);
    top->addSpacing(16);
    top->addWidget(Labelinsert);
    top->addSpacing(16);
    top->addWidget(new QLabel(QStringLiteral("当前规则名："), this));
    // Only the rule label has a stretch factor in the top row, so it takes all spare width and
    // pushes the progress label and both window buttons to the right edge.
    top->addWidget(Labelgz, 1);
    top->addWidget(LabelProgress);
    top->addWidget(CmdQueue);
    top->addWidget(CmdPlans);

    auto *body = new QHBoxLayout;
    // Spare width is split 3 to 1 between the log and the options. For example, 400 extra pixels
    // give the log about 300 and the options about 100.
    body->addWidget(TxtLog, 3);
    body->addWidget(FrameSet, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(body);
}

// The text comes from CollectionEngine::progressText, the same text the engine writes into its
// log; for example, (2, 5) shows "第 2/5 页".
void CollectPage::showProgress(int page, int pages)
{
    LabelProgress->setText(CollectionEngine::progressText(page, pages));
}

QString CollectPage::autoSettingKey()
{
    return QStringLiteral("AutoMainText");
}

QString CollectPage::imagesSettingKey()
{
    return QStringLiteral("KeepImages");
}

QString CollectPage::noRuleText()
{
    return QStringLiteral("当前没有导入任何规则文件");
}
