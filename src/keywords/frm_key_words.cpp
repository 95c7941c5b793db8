// FrmKeyWords: the keyword collector's window.
#include "keywords/frm_key_words.h"

#include "ui/window_placement.h"

#include "articles/article_store.h"
#include "common/program_dir.h"
#include "common/settings.h"
#include "keywords/keyword_collector.h"
#include "rewriting/frm_seo.h"
#include "rewriting/rewrite_steps.h"
#include "rewriting/synonym_dict.h"
#include "ui/app_context.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Twips to pixels at 96 dots per inch.
constexpr int px(int twips)
{
    // Integer division truncates: 9600 twips give 640 px, 1000 give 66, and 8000 give 533.
    return twips / 15;
}

} // namespace

// Builds the widgets and wires them to a KeywordCollector. The synonym table and the saved fields
// are not loaded here but in load(), which open() calls before showing.
FrmKeyWords::FrmKeyWords(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context),
      m_store(std::make_unique<ArticleStore>(context.programDir))
{
    setObjectName(QStringLiteral("FrmKeyWords"));
    setWindowTitle(QStringLiteral("关键词采集程式"));
    WindowPlacement::placeOnFirstShow(this);
    // Each widget's object name is set to its member name.
    const auto named = [](QWidget *w, const char *name) {
        w->setObjectName(QString::fromLatin1(name));
    };

    TxtKeyWords = new QLineEdit(this);
    named(TxtKeyWords, "TxtKeyWords");
    CmdRun = new QPushButton(QStringLiteral("开始采集"), this);
    named(CmdRun, "CmdRun");
    CmdStop = new QPushButton(QStringLiteral("停止采集"), this);
    named(CmdStop, "CmdStop");
    CmdBack = new QPushButton(QStringLiteral("返回主界面"), this);
    named(CmdBack, "CmdBack");
    // Hidden from the start, though still connected to CmdBack_Click below.
    CmdBack->setVisible(false);

    FrameSet = new QGroupBox(QStringLiteral("参数配置"), this);
    named(FrameSet, "FrameSet");
    ChkWyc = new QCheckBox(QStringLiteral("单篇采集后，伪原创处理"), FrameSet);
    named(ChkWyc, "ChkWyc");
    ChkSeo = new QCheckBox(QStringLiteral("进行关键词替换功能"), FrameSet);
    named(ChkSeo, "ChkSeo");
    Chkhtml = new QCheckBox(QStringLiteral("过滤无用网页元素"), FrameSet);
    named(Chkhtml, "Chkhtml");
    Chktx = new QCheckBox(QStringLiteral("采集完成声音提醒"), FrameSet);
    named(Chktx, "Chktx");
    Chkdl = new QCheckBox(QStringLiteral("启用文章内容打乱功能"), FrameSet);
    named(Chkdl, "Chkdl");
    Optjz = new QRadioButton(QStringLiteral("将句子随即打乱"), FrameSet);
    named(Optjz, "Optjz");
    Optdl = new QRadioButton(QStringLiteral("将段落随机打乱"), FrameSet);
    named(Optdl, "Optdl");
    // The shuffle modes stay disabled until Chkdl is checked; Chkdl_Click enables them.
    Optjz->setEnabled(false);
    Optdl->setEnabled(false);
    // TxtTotal starts empty and TxtInterval at "3". load() uses these texts as defaults when no
    // setting is stored.
    TxtTotal = new QLineEdit(FrameSet);
    named(TxtTotal, "TxtTotal");
    TxtInterval = new QLineEdit(QStringLiteral("3"), FrameSet);
    named(TxtInterval, "TxtInterval");

    ListView1 = new QTreeWidget(this);
    named(ListView1, "ListView1");
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);

    ProgressBar1 = new QProgressBar(this);
    named(ProgressBar1, "ProgressBar1");
    // Values come from progressChanged in the range 0 to 100. The empty text set next leaves the
    // bar with no label until a status arrives.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(true);
    setProgressText(QString());

    // Row 0 holds three checkboxes. Row 1 holds the sound box, Chkdl and the two radio buttons.
    // Row 2 holds the limit and interval fields, spanning all three columns.
    auto *options = new QGridLayout(FrameSet);
    options->addWidget(ChkWyc, 0, 0);
    options->addWidget(ChkSeo, 0, 1);
    options->addWidget(Chkhtml, 0, 2);
    options->addWidget(Chktx, 1, 0);
    options->addWidget(Chkdl, 1, 1);
    auto *shuffle = new QHBoxLayout;
    shuffle->addWidget(Optjz);
    shuffle->addWidget(Optdl);
    options->addLayout(shuffle, 1, 2);
    auto *limits = new QHBoxLayout;
    limits->addWidget(new QLabel(QStringLiteral("采集到文章："), FrameSet));
    limits->addWidget(TxtTotal);
    limits->addWidget(new QLabel(QStringLiteral("篇后停止采集"), FrameSet));
    limits->addSpacing(24);
    limits->addWidget(new QLabel(QStringLiteral("文章采集间隔："), FrameSet));
    limits->addWidget(TxtInterval);
    limits->addWidget(new QLabel(QStringLiteral("秒"), FrameSet));
    limits->addStretch();
    options->addLayout(limits, 2, 0, 1, 3);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("请输入关键词："), this));
    // Stretch factor 1 gives the keyword field the spare width; ListView1 below likewise takes the
    // spare height.
    top->addWidget(TxtKeyWords, 1);
    top->addWidget(CmdRun);
    top->addWidget(CmdStop);
    top->addWidget(CmdBack);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(FrameSet);
    layout->addWidget(ListView1, 1);
    layout->addWidget(ProgressBar1);
    layout->addWidget(new QLabel(QStringLiteral("海量文章来源，随心所欲采集！"), this));
    resize(px(9600), px(7800));

    // The collector is a child of this window, so Qt deletes it with the window. It is given the
    // store held by m_store and the path of the completion sound.
    m_engine = new KeywordCollector(*context.http, *m_store, *context.seams.sound, context.hosts,
                                    ProgramDir::file(context.programDir,
                                                     QStringLiteral("data/complete.wav")),
                                    this);
    // The collector pulls its options through this callback instead of being given them once, so
    // it sees the fields as they are whenever it calls. The limit and interval pass as raw text.
    m_engine->setOptionsSource([this] {
        KeywordRunOptions o;
        o.keyword = TxtKeyWords->text();
        o.limit = TxtTotal->text();
        o.interval = TxtInterval->text();
        o.stripHtml = Chkhtml->isChecked();
        o.seo = ChkSeo->isChecked();
        o.wyc = ChkWyc->isChecked();
        o.sound = Chktx->isChecked();
        return o;
    });
    // The steps' completion notes go to the status line.
    const LogSink note = [this](const QString &m) {
        // Only the exact line from wycDoneLine() is replaced by the longer status text; every
        // other note is shown as it is.
        setProgressText(m == wycDoneLine() ? QStringLiteral("文章伪原创处理中....伪原创处理完成！")
                                           : m);
    };
    m_engine->setSeoStep(makeSeoStep(context.programDir, note));
    // m_pass is passed here before load() assigns it from the synonym table.
    m_engine->setWycStep(makeWycStep(
        m_pass, *context.seams.random,
        [this] {
            // Optdl is tested first. With neither checked, as after Chkdl is cleared, the mode is
            // None.
            if (Optdl->isChecked())
                return SplitMode::Paragraph;
            if (Optjz->isChecked())
                return SplitMode::Sentence;
            return SplitMode::None;
        },
        note));

    connect(m_engine, &KeywordCollector::statusChanged, this, &FrmKeyWords::setProgressText);
    connect(m_engine, &KeywordCollector::progressChanged, ProgressBar1, &QProgressBar::setValue);
    // CmdRun is disabled from runStarted to runEnded, so a second start cannot be clicked during a
    // run. CmdStop stays enabled throughout.
    connect(m_engine, &KeywordCollector::runStarted, this, [this] { CmdRun->setEnabled(false); });
    connect(m_engine, &KeywordCollector::runEnded, this, [this] { CmdRun->setEnabled(true); });
    connect(m_engine, &KeywordCollector::refused, this, [this](const QString &message) {
        m_context.seams.messages->show(MessageIcon::Error, QStringLiteral("提示"), message);
    });
    connect(m_engine, &KeywordCollector::articleCollected, this,
            [this](qint64 number, const QString &title) {
                // Each collected article adds a row, with its number in column 0 and its title in
                // column 1.
                auto *row = new QTreeWidgetItem(ListView1);
                row->setText(0, QString::number(number));
                row->setText(1, title);
            });

    connect(CmdRun, &QPushButton::clicked, this, &FrmKeyWords::CmdRun_Click);
    connect(CmdStop, &QPushButton::clicked, this, &FrmKeyWords::CmdStop_Click);
    connect(CmdBack, &QPushButton::clicked, this, &FrmKeyWords::CmdBack_Click);
    connect(ChkSeo, &QCheckBox::clicked, this, &FrmKeyWords::ChkSeo_Click);
    connect(Chkdl, &QCheckBox::clicked, this, &FrmKeyWords::Chkdl_Click);
}

FrmKeyWords::~FrmKeyWords() = default;

FrmKeyWords *FrmKeyWords::open(AppContext &context, QWidget *parent, bool modal)
{
    auto *window = new FrmKeyWords(context, parent);
    // If load() fails, the window is deleted and null is returned, so callers must check the
    // result.
    if (!window->load()) {
        delete window;
        return nullptr;
    }
    // The window deletes itself when closed, so the returned pointer is good only until then.
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (modal) {
        // Modal without a nested event loop: the window blocks input to the others until closed.
        window->setWindowModality(Qt::ApplicationModal);
        window->show();
    } else {
        window->setModal(false);
        window->show();
    }
    return window;
}

bool FrmKeyWords::load()
{
    // Resets the list to two columns of 66 and 533 px before loading the synonym table. Without
    // the table it returns false and leaves the fields untouched.
    ListView1->clear();
    ListView1->setColumnCount(2);
    ListView1->setHeaderLabels({QStringLiteral("编号"), QStringLiteral("已采集文章标题")});
    ListView1->header()->resizeSection(0, px(1000));
    ListView1->header()->resizeSection(1, px(8000));
    std::optional<SynonymTable> table = LoadSynonymDict(m_context.programDir,
                                                        *m_context.seams.messages);
    if (!table)
        return false;
    m_pass = SynonymPass(*table);
    // The limit and the interval of the last use; the interval stays "3" until one is kept.
    const SettingsFile settings(m_context.programDir);
    // The current field text is the default, so an absent key keeps "" for the limit and "3" for
    // the interval.
    TxtTotal->setText(settings.ReadSetting(limitKey(), TxtTotal->text()));
    TxtInterval->setText(settings.ReadSetting(intervalKey(), TxtInterval->text()));
    return true;
}

QString FrmKeyWords::limitKey()
{
    // limitKey and intervalKey name the keys that load() reads and rememberFields() writes.
    return QStringLiteral("KeywordLimit");
}

QString FrmKeyWords::intervalKey()
{
    return QStringLiteral("KeywordInterval");
}

void FrmKeyWords::rememberFields() const
{
    // A value written empty removes the key: the window then opens with its defaults.
    const SettingsFile settings(m_context.programDir);
    // A value is written only when it differs, and the read uses an empty default, so an absent
    // key and an empty field compare equal and nothing is written. Example: stored "10" with the
    // field cleared: "10" differs from "", so the empty value is written and the key is removed.
    if (settings.ReadSetting(limitKey(), QString()) != TxtTotal->text())
        settings.WriteSetting(limitKey(), TxtTotal->text());
    if (settings.ReadSetting(intervalKey(), QString()) != TxtInterval->text())
        settings.WriteSetting(intervalKey(), TxtInterval->text());
}

void FrmKeyWords::hideEvent(QHideEvent *event)
{
    // Saving on every hide, closing included, keeps the fields even when no run was started.
    rememberFields();
    QDialog::hideEvent(event);
}

void FrmKeyWords::setProgressText(const QString &text)
{
    // m_progressText keeps the text unescaped. Only the bar's format gets doubled percent signs,
    // so "50%" becomes "50%%" and displays as "50%".
    m_progressText = text;
    // The bar's format treats "%" as the start of a placeholder.
    QString format = text;
    ProgressBar1->setFormat(format.replace(u'%', QStringLiteral("%%")));
}

void FrmKeyWords::CmdRun_Click()
{
    // The fields are saved before starting, so the stored values match what the collector reads
    // through the options callback.
    rememberFields();
    m_engine->start();
}

void FrmKeyWords::CmdStop_Click()
{
    m_engine->stop();
}

void FrmKeyWords::CmdBack_Click()
{
    // The parent is read before close(), then shown, raised and activated. With no parent, only
    // this window closes.
    QWidget *main = parentWidget();
    close();
    if (main) {
        main->show();
        main->raise();
        main->activateWindow();
    }
}

void FrmKeyWords::ChkSeo_Click()
{
    // Opens on every click, whether the box becomes checked or cleared, and leaves the checkbox
    // state alone. Each click makes a new app-modal FrmSEO that deletes itself when closed.
    auto *seo = new FrmSEO(m_context, this);
    seo->setAttribute(Qt::WA_DeleteOnClose);
    seo->setWindowModality(Qt::ApplicationModal);
    seo->show();
}

void FrmKeyWords::Chkdl_Click()
{
    // The reminder appears both when the box is checked and when it is cleared.
    m_context.seams.messages->show(MessageIcon::Information, QStringLiteral("温馨提示"),
                                   QStringLiteral("使用本功能时，请确保您已经选择了文章伪原创选项"));
    const bool on = Chkdl->isChecked();
    // Checking enables both modes without choosing one. Clearing disables and unchecks both, so
    // the split-mode callback then gives None.
    for (QRadioButton *option : {Optjz, Optdl}) {
        option->setEnabled(on);
        if (!on) {
            // Radio buttons of one group cannot all be cleared while exclusive.
            option->setAutoExclusive(false);
            option->setChecked(false);
            option->setAutoExclusive(true);
        }
    }
}
