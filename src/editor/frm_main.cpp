// FrmMain of the editor program.
#include "editor/frm_main.h"

#include "ui/window_placement.h"

#include "common/codec.h"
#include "common/http.h"
#include "common/program_dir.h"
#include "common/web_browser.h"
#include "controls/ticker.h"
#include "editor/editor_output.h"
#include "ui/ticker_loader.h"
#include "ui/app_context.h"
#include "ui/chinese_ui.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

namespace Editor {

namespace {

// Twips to pixels at 96 dots per inch.
constexpr int px(int twips)
{
    return twips / 15;
}

constexpr int PaneWidth = px(10800);
constexpr int PaneHeight = 520;

QString waitingCaption()
{
    return QStringLiteral("等待中...");
}

QProgressBar *progressBar(const char *name, QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(true);
    bar->setAlignment(Qt::AlignCenter);
    bar->setFormat(waitingCaption());
    return bar;
}

// The themed bar's caption is drawn over the bar in place of a percentage.
void setCaption(QProgressBar *bar, const QString &caption)
{
    bar->setFormat(caption);
}

RewriteProgress progressOf(QProgressBar *bar)
{
    RewriteProgress progress{[bar](int max) { bar->setMaximum(max); },
                             [bar](int value) { bar->setValue(value); }};
    progress.synonymPassStarting = [bar] { bar->setValue(0); };
    progress.synonymPassStarted = [bar] {
        setCaption(bar, QStringLiteral("伪原创处理中...."));
        // The pass runs without returning to the event loop: paint the caption now.
        bar->repaint();
    };
    return progress;
}

SplitMode modeOf(const QRadioButton *paragraph, const QRadioButton *sentence)
{
    if (paragraph->isChecked())
        return SplitMode::Paragraph;
    if (sentence->isChecked())
        return SplitMode::Sentence;
    return SplitMode::None;
}

template <class T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

QString FrmMain::windowTitleFor(const QString &vendorSite)
{
    const QString gap = QStringLiteral("     ");
    return QStringLiteral("Morvane站长编辑器 V1.1") + gap + QStringLiteral("Morvane软件模块") +
           gap + vendorSite + gap + QStringLiteral("一款永久免费的站长软件！");
}

FrmMain::FrmMain(AppContext &context, const QString &openccConfig, QWidget *parent)
    : QMainWindow(parent), m_context(context), m_openccConfig(openccConfig)
{
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(windowTitleFor(context.hosts.base(QString::fromLatin1(ServiceHosts::Vendor))));
    WindowPlacement::placeOnFirstShow(this);
    setAttribute(Qt::WA_QuitOnClose);
    auto *central = new QWidget(this);
    setCentralWidget(central);
    setFixedSize(PaneWidth, PaneHeight + 34);

    // The simple pane.
    Frame2 = named(new QFrame(central), "Frame2");
    Frame2->setGeometry(0, 0, PaneWidth, PaneHeight);
    jcbutton1 = named(new QPushButton(QStringLiteral("切换到高级模式"), Frame2), "jcbutton1");
    jcbutton1->setGeometry(8, 10, 120, 28);
    CmdDo = named(new QPushButton(QStringLiteral("伪原创处理"), Frame2), "CmdDo");
    CmdDo->setGeometry(136, 10, 100, 28);
    Frame = named(new QGroupBox(QStringLiteral("选项"), Frame2), "Frame");
    Frame->setGeometry(246, 0, 380, 44);
    Option1 = named(new QRadioButton(QStringLiteral("段落随机打乱"), Frame), "Option1");
    Option1->setGeometry(10, 18, 120, 22);
    Option2 = named(new QRadioButton(QStringLiteral("句子随机打乱"), Frame), "Option2");
    Option2->setGeometry(135, 18, 120, 22);
    Check1 = named(new QCheckBox(QStringLiteral("同义词替换"), Frame), "Check1");
    Check1->setGeometry(260, 18, 110, 22);
    Check1->setChecked(true);
    TxtContent = named(new QPlainTextEdit(Frame2), "TxtContent");
    TxtContent->setGeometry(8, 50, PaneWidth - 16, 250);
    TxtContent->setToolTip(QStringLiteral("待伪原创文本"));
    TxtContent->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    WebBrowser1 = named(new WebBrowser(Frame2), "WebBrowser1");
    WebBrowser1->setGeometry(8, 308, PaneWidth - 16, 172);
    ProgressBar1 = progressBar("ProgressBar1", Frame2);
    ProgressBar1->setGeometry(8, 488, PaneWidth - 16, 24);

    // The advanced pane.
    Frame1 = named(new QFrame(central), "Frame1");
    Frame1->setGeometry(0, 0, PaneWidth, PaneHeight);
    Option3 = named(new QRadioButton(QStringLiteral("段落随机打乱"), Frame1), "Option3");
    Option3->setGeometry(8, 12, 110, 22);
    Option4 = named(new QRadioButton(QStringLiteral("句子随机打乱"), Frame1), "Option4");
    Option4->setGeometry(118, 12, 110, 22);
    Check3 = named(new QCheckBox(QStringLiteral("同义词替换"), Frame1), "Check3");
    Check3->setGeometry(228, 12, 96, 22);
    Check3->setChecked(true);
    CmdWyc = named(new QPushButton(QStringLiteral("伪原创处理"), Frame1), "CmdWyc");
    CmdWyc->setGeometry(326, 10, 90, 28);
    CmdFt = named(new QPushButton(QStringLiteral("转为繁体"), Frame1), "CmdFt");
    CmdFt->setGeometry(420, 10, 80, 28);
    CmdSave = named(new QPushButton(QStringLiteral("保存为TXT文本"), Frame1), "CmdSave");
    CmdSave->setGeometry(504, 10, 100, 28);
    jcbutton2 = named(new QPushButton(QStringLiteral("切换到精简模式"), Frame1), "jcbutton2");
    jcbutton2->setGeometry(608, 10, PaneWidth - 616, 28);
    WebBrowser2 = named(new WebBrowser(Frame1), "WebBrowser2");
    WebBrowser2->setGeometry(8, 46, PaneWidth - 16, 434);
    ProgressBar2 = progressBar("ProgressBar2", Frame1);
    ProgressBar2->setGeometry(8, 488, PaneWidth - 16, 24);

    UserControl11 = named(new UserControl1(central), "UserControl11");
    UserControl11->setGeometry(8, PaneHeight + 4, PaneWidth - 16, 24);

    connect(jcbutton1, &QPushButton::clicked, this, &FrmMain::jcbutton1_Click);
    connect(jcbutton2, &QPushButton::clicked, this, &FrmMain::jcbutton2_Click);
    connect(CmdDo, &QPushButton::clicked, this, &FrmMain::CmdDo_Click);
    connect(CmdWyc, &QPushButton::clicked, this, &FrmMain::CmdWyc_Click);
    connect(CmdFt, &QPushButton::clicked, this, &FrmMain::CmdFt_Click);
    connect(CmdSave, &QPushButton::clicked, this, &FrmMain::CmdSave_Click);
    connect(WebBrowser2, &WebBrowser::DocumentComplete, this,
            [this](const QString &, bool ok) { onEditingPageLoaded(ok); });
    connect(UserControl11, &UserControl1::Click, this, [this] {
        const QString address = UserControl11->href();
        if (!address.isEmpty())
            m_context.seams.browser->openUrl(address);
    });
    updateAdvancedControls();
}

FrmMain::~FrmMain() = default;

bool FrmMain::load()
{
    Frame1->hide();
    UserControl11->hide();
    // The vendor's site unreachable: the local Chinese page rather than the engine's error page.
    WebBrowser1->setOfflinePage(ChineseUi::offlinePage(m_context.programDir));
    WebBrowser1->Navigate(m_context.hosts.url(QString::fromLatin1(ServiceHosts::Vendor),
                                              QStringLiteral("/software/wyc/wyc.html")));
    const QString page = ProgramDir::file(m_context.programDir, QStringLiteral("edit/index.html"));
    if (QFileInfo(page).isFile()) {
        WebBrowser2->Navigate(page);
    } else {
        // Without its page the advanced pane has no text to work on: say so and leave its
        // buttons disabled.
        setCaption(ProgressBar2,
                   QStringLiteral("找不到编辑页面 ") + QDir::toNativeSeparators(page));
    }
    setCaption(ProgressBar1, waitingCaption());

    std::optional<SynonymTable> table =
        LoadSynonymDict(m_context.programDir, *m_context.seams.messages);
    if (!table)
        return false;
    m_synonyms = std::move(*table);
    m_pass = SynonymPass(m_synonyms);
    LoadTickerText();
    return true;
}

void FrmMain::LoadTickerText()
{
    const QString url = m_context.hosts.url(QString::fromLatin1(ServiceHosts::Vendor),
                                            QStringLiteral("/software/wyc/info.txt"));
    loadTickerText(*m_context.http, url, UserControl11, m_context.tickerTimeoutMs,
                   [this] { emit loaded(); });
}

void FrmMain::CmdDo_Click()
{
    const QString text = Codec::toCrLf(TxtContent->toPlainText());
    const std::optional<QString> result =
        rewrite(text, modeOf(Option1, Option2), Check1->isChecked(), ProgressBar1);
    if (!result)
        return;
    TxtContent->setPlainText(Codec::toLf(*result));
    setCaption(ProgressBar1, QStringLiteral("伪原创处理完成！"));
}

std::optional<QString> FrmMain::rewrite(const QString &text, SplitMode mode, bool synonyms,
                                        QProgressBar *bar)
{
    QString stopped;
    const QString caption = bar->format();
    std::optional<QString> result = WycProcess(text, mode, synonyms, m_pass,
                                               *m_context.seams.random, progressOf(bar), &stopped);
    // A rewriting that did not happen leaves the caption as it was.
    if (!result)
        setCaption(bar, caption);
    // A dictionary whose replacements keep growing the text stops the rewriting: say so.
    if (!result && !stopped.isEmpty())
        m_context.seams.messages->show(MessageIcon::Error, QStringLiteral("错误"), stopped);
    return result;
}

void FrmMain::CmdWyc_Click()
{
    if (!advancedReady())
        return;
    beginAdvanced();
    withEditorText([this](const QString &text) {
        const std::optional<QString> result =
            rewrite(text, modeOf(Option3, Option4), Check3->isChecked(), ProgressBar2);
        if (!result) {
            finishAdvanced();
            return;
        }
        writeEditorText(
            *result, [this] { setCaption(ProgressBar2, QStringLiteral("伪原创处理完成完成！")); });
    });
}

void FrmMain::CmdFt_Click()
{
    if (!advancedReady())
        return;
    if (!m_converter || !m_converter->isValid())
        m_converter = std::make_unique<TraditionalConverter>(m_openccConfig);
    if (!m_converter->isValid()) {
        m_context.seams.messages->show(MessageIcon::Error, QStringLiteral("错误"),
                                       m_converter->errorText() +
                                           QStringLiteral("，文本未作转换。"));
        emit advancedFinished();
        return;
    }
    beginAdvanced();
    withEditorText([this](const QString &text) {
        writeEditorText(m_converter->convert(text),
                        [this] { setCaption(ProgressBar2, QStringLiteral("转换成繁体成功！")); });
    });
}

void FrmMain::CmdSave_Click()
{
    if (!advancedReady())
        return;
    beginAdvanced();
    withEditorText([this](const QString &text) {
        QString error;
        if (EditorOutput::save(m_context.programDir, text, &error)) {
            m_context.seams.messages->show(
                MessageIcon::Information, QStringLiteral("成功提示"),
                QStringLiteral("已成功将文件保存到当前目录下：")
                    + QDir::toNativeSeparators(EditorOutput::path(m_context.programDir)));
        } else {
            m_context.seams.messages->show(
                MessageIcon::Error, QStringLiteral("错误"),
                QStringLiteral("无法保存文件 ") +
                    QDir::toNativeSeparators(EditorOutput::path(m_context.programDir)) +
                    QStringLiteral("：") + error);
        }
        finishAdvanced();
    });
}

void FrmMain::jcbutton1_Click()
{
    showPane(Frame1);
}

void FrmMain::jcbutton2_Click()
{
    showPane(Frame2);
}

void FrmMain::showPane(QFrame *pane)
{
    QFrame *other = pane == Frame1 ? Frame2 : Frame1;
    other->hide();
    pane->show();
    pane->setGeometry(0, pane->y(), PaneWidth, pane->height());
}

void FrmMain::onEditingPageLoaded(bool ok)
{
    m_pageLoaded = ok;
    if (!ok)
        setCaption(ProgressBar2, QStringLiteral("编辑页面载入失败"));
    updateAdvancedControls();
}

void FrmMain::withEditorText(std::function<void(const QString &)> next)
{
    WebBrowser2->readEditableBody([this, next = std::move(next)](bool ok, const QString &html) {
        if (!ok) {
            m_context.seams.messages->show(MessageIcon::Error, QStringLiteral("错误"),
                                           QStringLiteral("无法读取编辑页面中的文本"));
            finishAdvanced();
            return;
        }
        next(Codec::toCrLf(html));
    });
}

void FrmMain::writeEditorText(const QString &text, std::function<void()> done)
{
    WebBrowser2->writeEditableBody(text, [this, done = std::move(done)](bool ok) {
        if (ok) {
            done();
        } else {
            m_context.seams.messages->show(MessageIcon::Error, QStringLiteral("错误"),
                                           QStringLiteral("无法写入编辑页面"));
        }
        finishAdvanced();
    });
}

void FrmMain::beginAdvanced()
{
    m_busy = true;
    updateAdvancedControls();
}

void FrmMain::finishAdvanced()
{
    m_busy = false;
    updateAdvancedControls();
    emit advancedFinished();
}

void FrmMain::updateAdvancedControls()
{
    const bool ready = advancedReady();
    for (QPushButton *b : {CmdWyc, CmdFt, CmdSave})
        b->setEnabled(ready);
}

} // namespace Editor
