// The updater's window.
#include "updater/update_window.h"

#include "ui/window_placement.h"

#include "common/http.h"
#include "controls/link_label.h"
#include "updater/caption_progress_bar.h"
#include "updates/download_control.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Updater {

FrmMain::FrmMain(const Context &context, QWidget *parent)
    : QWidget(parent), Image1(new QLabel(QStringLiteral("在线升级"), this)),
      TxtUP(new QPlainTextEdit(this)), ProgressBar1(new CaptionProgressBar(this)),
      CmdUpdate(new QPushButton(QStringLiteral("确定升级"), this)),
      CmdCancel(new QPushButton(QStringLiteral("取消"), this)),
      LabelLink(new LinkLabel(QStringLiteral("下载完整安装包"), this)),
      DL(new bkDLControl(context.http ? context.http->manager() : nullptr, this)),
      m_context(context),
      m_checker(new UpdateChecker(context.programDir, *context.http, context.hosts, this))
{
    setWindowTitle(QStringLiteral("在线升级程序"));
    WindowPlacement::placeOnFirstShow(this);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(371, 258);

    Image1->setAlignment(Qt::AlignCenter);
    Image1->setMinimumHeight(48);
    Image1->setStyleSheet(QStringLiteral(
        "QLabel { background: #1f5fa8; color: white; font-size: 18px; font-weight: bold; }"));
    TxtUP->setReadOnly(true);
    TxtUP->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ProgressBar1->setRange(0, 100);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(LabelLink);
    buttons->addStretch();
    buttons->addWidget(CmdUpdate);
    buttons->addWidget(CmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(Image1);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(8, 0, 8, 0);
    body->addWidget(TxtUP, 1);
    body->addWidget(ProgressBar1);
    body->addLayout(buttons);
    layout->addLayout(body, 1);

    // The control stays out of sight; its events drive the window's bar.
    DL->setMessages(context.seams.messages);
    m_checker->setTimeout(context.listTimeoutMs);

    connect(CmdUpdate, &QPushButton::clicked, this, &FrmMain::CmdUpdate_Click);
    connect(CmdCancel, &QPushButton::clicked, this, &QWidget::close);
    connect(LabelLink, &LinkLabel::clicked, this, [this] {
        if (m_context.seams.browser)
            m_context.seams.browser->openUrl(
                m_context.hosts.base(QString::fromLatin1(ServiceHosts::Vendor)) + u'/');
    });
    connect(DL, &bkDLControl::DLProgress, this, &FrmMain::DL_DLProgress);
    connect(DL, &bkDLControl::DLError, this, &FrmMain::DL_DLError);
    connect(DL, &bkDLControl::DLComplete, this, &FrmMain::DL_DLComplete);
}

// Closing abandons a running download: the control drops its temporary file.
FrmMain::~FrmMain() = default;

void FrmMain::load()
{
    ProgressBar1->setMaximum(100);
    ProgressBar1->setValue(0);
    ProgressBar1->setCaption(UpdateTexts::waiting());
    m_checker->check([this](const UpdateCheckResult &result) { showCheck(result); });
}

void FrmMain::showCheck(const UpdateCheckResult &result)
{
    m_check = result;
    // Texts keep CR LF inside the program; the text box shows LF.
    TxtUP->setPlainText(
        QString(result.TxtUP).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    CmdUpdate->setEnabled(result.state == UpdateCheckResult::Offered);
    m_loaded = true;
    emit loaded();
}

void FrmMain::CmdUpdate_Click()
{
    CmdUpdate->setEnabled(false);
    if (m_check.state != UpdateCheckResult::Offered)
        return;
    QString problem;
    m_plan = UpdateInstall::prepare(*DL, m_context.programDir, m_check.list, &problem);
    if (!problem.isEmpty()) {
        showFailure(DownloadFailureCaption(bkDLControl::SaveFailed, problem));
        return;
    }
    DL->BeginDownload();
}

void FrmMain::showFailure(const QString &text)
{
    // The caption holds one line; the whole text goes to a message box and the tooltip.
    ProgressBar1->setCaption(text);
    ProgressBar1->setToolTip(text);
    if (m_context.seams.messages)
        m_context.seams.messages->show(MessageIcon::Error, QStringLiteral("错误"), text);
}

void FrmMain::DL_DLProgress(float percent, qint64 bytesRead, qint64 totalBytes)
{
    ProgressBar1->setMaximum(100);
    ProgressBar1->setValue(qBound(0, ProgressValue(percent), 100));
    ProgressBar1->setCaption(ProgressCaption(percent, totalBytes));
}

void FrmMain::DL_DLError(int code, const QString &description)
{
    showFailure(DownloadFailureCaption(code, description));
}

void FrmMain::DL_DLComplete(qint64 bytes)
{
    if (bytes <= 0)
        return;
    CmdUpdate->setEnabled(true);
    // Ver is written only once the release is in place and, where the list asks for it, has
    // started: a failed start must not make later checks say the update is installed.
    QString error;
    if (m_plan.run && (!m_context.seams.launcher ||
                       !UpdateInstall::startProgram(m_plan, m_context.programDir,
                                                    *m_context.seams.launcher, &error))) {
        showFailure(QStringLiteral("升级文件已下载，但无法启动：") + error);
        return;
    }
    const bool stored = UpdateInstall::storeVersion(m_context.programDir, m_check.list);
    ProgressBar1->setCaption(UpdateTexts::downloaded());
    if (!stored) {
        showFailure(QStringLiteral("无法记录新版本号：setting.ini 写入失败"));
        return;
    }
    if (m_context.seams.messages)
        m_context.seams.messages->show(MessageIcon::Information, QStringLiteral("提示"),
                                       UpdateTexts::completed());
}

} // namespace Updater
