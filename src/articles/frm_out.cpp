// FrmOut: the export window.
#include "articles/frm_out.h"

#include "ui/window_placement.h"

#include "ui/app_context.h"
#include "articles/article_export.h"
#include "articles/article_store.h"

#include "common/settings.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

#include <climits>

FrmOut::FrmOut(AppContext &context, QWidget *parent)
    : QWidget(parent, Qt::Window), m_context(context)
{
    setObjectName(QStringLiteral("FrmOut"));
    setWindowTitle(QStringLiteral("导出所有文章"));
    WindowPlacement::placeOnFirstShow(this);
    TxtPath = new QLineEdit(this);
    TxtPath->setObjectName(QStringLiteral("TxtPath"));
    CmdPath = new QPushButton(QStringLiteral("..."), this);
    CmdPath->setObjectName(QStringLiteral("CmdPath"));
    CmdStart = new QPushButton(QStringLiteral("开始导出"), this);
    CmdStart->setObjectName(QStringLiteral("CmdStart"));
    CmdStop = new QPushButton(QStringLiteral("停止导出"), this);
    CmdStop->setObjectName(QStringLiteral("CmdStop"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    TxtSkipped = new QPlainTextEdit(this);
    TxtSkipped->setObjectName(QStringLiteral("TxtSkipped"));
    TxtSkipped->setReadOnly(true);
    TxtSkipped->setLineWrapMode(QPlainTextEdit::NoWrap);
    TxtSkipped->hide();
    auto *label2 = new QLabel(QStringLiteral("请选择保存路径："), this);
    label2->setObjectName(QStringLiteral("Label2"));
    auto *layout = new QGridLayout(this);
    layout->addWidget(label2, 0, 0);
    layout->addWidget(TxtPath, 0, 1);
    layout->addWidget(CmdPath, 0, 2);
    layout->addWidget(Label1, 1, 0, 1, 3);
    layout->addWidget(ProgressBar1, 2, 0, 1, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdStart);
    buttons->addWidget(CmdStop);
    layout->addWidget(TxtSkipped, 3, 0, 1, 3);
    layout->addLayout(buttons, 4, 0, 1, 3);
    resize(480, 160);

    m_progressTimer.setInterval(100);
    connect(&m_progressTimer, &QTimer::timeout, this, &FrmOut::showProgress);
    connect(CmdPath, &QPushButton::clicked, this, &FrmOut::CmdPath_Click);
    connect(CmdStart, &QPushButton::clicked, this, &FrmOut::CmdStart_Click);
    connect(CmdStop, &QPushButton::clicked, this, &FrmOut::CmdStop_Click);

    // The folder of the last export is offered again.
    TxtPath->setText(SettingsFile(context.programDir).ReadSetting(folderKey(), QString()));

    // The articles to export are read when the window opens. A store that cannot be read is
    // said here, and nothing can be exported.
    ArticleStore store(context.programDir);
    m_ids = store.idsNewestFirst(&m_storeOpen);
    if (!m_storeOpen) {
        Label1->setText(QStringLiteral("无法打开文章数据库：") + store.errorText());
        CmdStart->setEnabled(false);
    }
}

FrmOut::~FrmOut()
{
    abandon();
}

QString FrmOut::folderKey()
{
    return QStringLiteral("ExportFolder");
}

QString FrmOut::summaryText(qint64 written, qint64 overwritten, qsizetype skipped,
                            qsizetype failed, bool stopped)
{
    // The headline says success only when every article has its file.
    QString headline;
    if (stopped)
        headline = QStringLiteral("导出已停止。");
    else if (failed > 0)
        headline = QStringLiteral("有 %1 篇文章导出失败！").arg(failed);
    else if (skipped > 0)
        headline = QStringLiteral("导出结束，有 %1 篇文章没有导出。").arg(skipped);
    else
        headline = QStringLiteral("文章全部导出完毕！");
    return headline
           + QStringLiteral("\n写入文件 %1 个（其中覆盖文件夹中原有的文件 %2 个）；跳过 %3 篇；失败 %4 篇。")
                 .arg(written)
                 .arg(overwritten)
                 .arg(skipped)
                 .arg(failed);
}

QString FrmOut::replaceQuestion(qint64 count)
{
    return QStringLiteral("文件夹中已有 %1 个同名文件，是否覆盖？").arg(count);
}

bool FrmOut::prepareFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (info.isDir())
        return true;
    MessageBoxes &messages = *m_context.seams.messages;
    if (info.exists()) {
        messages.show(MessageIcon::Error, QStringLiteral("提示"),
                      QStringLiteral("保存路径不是文件夹：") + QDir::toNativeSeparators(folder));
        return false;
    }
    if (!messages.ask(QStringLiteral("用户确认"),
                      QStringLiteral("文件夹不存在，是否创建？\n") + QDir::toNativeSeparators(folder),
                      DefaultAnswer::Yes))
        return false;
    QString error;
    if (!ArticleExport::createFolder(folder, &error)) {
        messages.show(MessageIcon::Error, QStringLiteral("提示"),
                      QStringLiteral("无法创建文件夹 ") + QDir::toNativeSeparators(folder)
                          + QStringLiteral("：") + error);
        return false;
    }
    return true;
}

void FrmOut::CmdPath_Click()
{
    const QString folder = m_context.seams.dialogs->chooseFolder(QStringLiteral("请选择保存路径"));
    if (!folder.isEmpty())
        TxtPath->setText(folder);
}

void FrmOut::CmdStart_Click()
{
    if (!m_storeOpen || m_job)
        return;
    if (TxtPath->text().isEmpty()) {
        m_context.seams.messages->show(MessageIcon::Error, QStringLiteral("提示"),
                                       QStringLiteral("请选择保存路径！"));
        return;
    }
    if (!prepareFolder(TxtPath->text()))
        return;
    SettingsFile(m_context.programDir).WriteSetting(folderKey(), TxtPath->text());
    CmdStart->setEnabled(false);
    TxtSkipped->clear();
    TxtSkipped->hide();
    Label1->setText(QStringLiteral("正在准备导出..."));
    ProgressBar1->setRange(0, int(qMin<qint64>(m_ids.size(), INT_MAX)));
    ProgressBar1->setValue(0);
    auto job = std::make_shared<ExportJob>(m_context.programDir, TxtPath->text(), m_ids);
    m_job = job;
    auto planned = std::make_shared<bool>(false);
    runOffThread([job, planned] { *planned = job->plan(); },
                 [this, planned] { onPlanned(*planned); });
}

void FrmOut::onPlanned(bool ok)
{
    if (!ok) {
        m_context.seams.messages->show(MessageIcon::Error, QStringLiteral("提示"),
                                       QStringLiteral("无法读取文章数据库：") + m_job->errorText());
        m_job.reset();
        Label1->clear();
        CmdStart->setEnabled(m_storeOpen);
        emit exportEnded();
        return;
    }
    if (m_job->cancelled()) {
        // Stopped before a file was written: the summary says so all the same.
        onWritten(true);
        return;
    }
    // Files that were in the folder are replaced only when the user says so; otherwise the new
    // files take the next free number beside them.
    ArticleExport::Existing existing = ArticleExport::Existing::Replace;
    if (m_job->replacedCount() > 0
        && !m_context.seams.messages->ask(QStringLiteral("用户确认"),
                                          replaceQuestion(m_job->replacedCount()),
                                          DefaultAnswer::No))
        existing = ArticleExport::Existing::KeepBoth;
    std::shared_ptr<ExportJob> job = m_job;
    auto written = std::make_shared<bool>(false);
    m_progressTimer.start();
    runOffThread([job, written, existing] { *written = job->write(existing); },
                 [this, written] { onWritten(*written); });
    emit writingStarted();
}

void FrmOut::showProgress()
{
    if (!m_job)
        return;
    ProgressBar1->setValue(int(qMin<qint64>(m_job->done(), ProgressBar1->maximum())));
    const QString title = m_job->currentTitle();
    if (!title.isEmpty())
        Label1->setText(QStringLiteral("正在导出文章：  ") + ArticleExport::visibleTitle(title));
}

void FrmOut::onWritten(bool ok)
{
    m_progressTimer.stop();
    showProgress();
    const std::shared_ptr<ExportJob> job = std::move(m_job);
    const ArticleExport::Session *session = job->session();
    // A title that names no file, or a file that cannot be written, is listed.
    for (const ExportJob::Problem &p : job->problems()) {
        if (p.failed)
            TxtSkipped->appendPlainText(QStringLiteral("失败：") + ArticleExport::visibleTitle(p.title)
                                        + QStringLiteral("（") + p.reason + QStringLiteral("）"));
        else
            TxtSkipped->appendPlainText(QStringLiteral("跳过（标题不能用作文件名）：")
                                        + ArticleExport::visibleTitle(p.title));
    }
    if (!job->problems().isEmpty())
        TxtSkipped->show();
    const qint64 written = session ? session->written() : 0;
    const qint64 overwritten = session ? session->overwritten() : 0;
    const qsizetype skipped = session ? session->skipped().size() : 0;
    qsizetype failed = session ? session->failed().size() : 0;
    if (!ok)
        TxtSkipped->appendPlainText(QStringLiteral("无法读取文章数据库：") + job->errorText());
    const bool stopped = job->cancelled();
    if (!stopped && ok && !skipped && !failed)
        Label1->setText(QStringLiteral("恭喜全部文章导出完毕"));
    m_context.seams.messages->show(failed || !ok ? MessageIcon::Error : MessageIcon::Information,
                                   QStringLiteral("提示"),
                                   summaryText(written, overwritten, skipped, failed, stopped));
    emit exportEnded();
    if (skipped || failed || !ok) {
        // The list of what gave no file stays on screen; this export cannot be run again.
        Label1->setText(QStringLiteral("导出完毕，以下文章没有导出："));
        CmdStart->setEnabled(false);
        return;
    }
    CmdStart->setEnabled(true);
    close();
}

void FrmOut::CmdStop_Click()
{
    // A running export ends after the file in hand; its summary follows.
    if (m_job) {
        m_job->cancel();
        return;
    }
    close();
}

void FrmOut::closeEvent(QCloseEvent *event)
{
    // Closed while it runs: the export stops and its summary is still shown.
    if (m_job) {
        m_job->cancel();
        event->ignore();
        connect(this, &FrmOut::exportEnded, this, &QWidget::close, Qt::SingleShotConnection);
        return;
    }
    QWidget::closeEvent(event);
}

void FrmOut::runOffThread(std::function<void()> work, std::function<void()> then)
{
    QThread *thread = QThread::create(std::move(work));
    m_thread = thread;
    connect(thread, &QThread::finished, this, [this, thread, then = std::move(then)] {
        if (m_thread == thread)
            m_thread = nullptr;
        thread->deleteLater();
        then();
    });
    thread->start();
}

void FrmOut::abandon()
{
    if (!m_thread)
        return;
    if (m_job)
        m_job->cancel();
    // The worker ends after the file in hand.
    m_thread->disconnect(this);
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}
