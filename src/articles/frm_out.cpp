// FrmOut: the export window.
#include "articles/frm_out.h"

#include "ui/window_placement.h"

#include "ui/app_context.h"
#include "articles/article_export.h"
#include "articles/article_store.h"

#include "common/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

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
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdStart);
    buttons->addWidget(CmdStop);
    layout->addWidget(TxtSkipped, 2, 0, 1, 3);
    layout->addLayout(buttons, 3, 0, 1, 3);
    resize(480, 140);

    Timer1.setInterval(800);
    connect(&Timer1, &QTimer::timeout, this, &FrmOut::Timer1_Tick);
    connect(CmdPath, &QPushButton::clicked, this, &FrmOut::CmdPath_Click);
    connect(CmdStart, &QPushButton::clicked, this, &FrmOut::CmdStart_Click);
    connect(CmdStop, &QPushButton::clicked, this, &FrmOut::CmdStop_Click);

    // The folder of the last export is offered again.
    TxtPath->setText(SettingsFile(context.programDir).ReadSetting(folderKey(), QString()));

    // The export's cursor is read when the window opens. A store that cannot be read is said
    // here, and nothing can be exported.
    ArticleStore store(context.programDir);
    m_ids = store.idsNewestFirst(&m_storeOpen);
    if (!m_storeOpen) {
        Label1->setText(QStringLiteral("无法打开文章数据库：") + store.errorText());
        CmdStart->setEnabled(false);
    }
}

QString FrmOut::folderKey()
{
    return QStringLiteral("ExportFolder");
}

QString FrmOut::summaryText(qint64 written, qint64 overwritten, qsizetype skipped,
                            qsizetype failed)
{
    // The headline says success only when every article has its file.
    QString headline;
    if (failed > 0)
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
    if (!m_storeOpen)
        return;
    if (TxtPath->text().isEmpty()) {
        m_context.seams.messages->show(MessageIcon::Error, QStringLiteral("提示"),
                                       QStringLiteral("请选择保存路径！"));
        return;
    }
    if (!m_session) {
        if (!prepareFolder(TxtPath->text()))
            return;
        SettingsFile(m_context.programDir).WriteSetting(folderKey(), TxtPath->text());
        m_session = std::make_unique<ArticleExport::Session>(TxtPath->text());
    }
    CmdStart->setEnabled(false);
    Timer1.start();
}

void FrmOut::CmdStop_Click()
{
    Timer1.stop();
    CmdStart->setEnabled(m_storeOpen);
    close();
}

void FrmOut::Timer1_Tick()
{
    if (!ExportNext())
        return;
    Label1->setText(QStringLiteral("正在导出文章：  ") + TxtTittle);
    WriteArticleFile();
}

bool FrmOut::ExportNext()
{
    // Rows deleted since the window opened are passed over.
    ArticleStore store(m_context.programDir);
    while (m_next < m_ids.size()) {
        const std::optional<Article> article = store.read(m_ids.at(m_next++));
        if (!article)
            continue;
        TxtTittle = ArticleExport::trimBlanks(article->title);
        TxtArticle = ArticleExport::trimBlanks(article->content);
        return true;
    }
    Timer1.stop();
    const qint64 written = m_session ? m_session->written() : 0;
    const qint64 overwritten = m_session ? m_session->overwritten() : 0;
    const qsizetype skipped = m_session ? m_session->skipped().size() : 0;
    const qsizetype failed = m_session ? m_session->failed().size() : 0;
    if (!skipped && !failed)
        Label1->setText(QStringLiteral("恭喜全部文章导出完毕"));
    m_context.seams.messages->show(failed ? MessageIcon::Error : MessageIcon::Information,
                                   QStringLiteral("提示"),
                                   summaryText(written, overwritten, skipped, failed));
    if (skipped || failed) {
        // The list of what gave no file stays on screen; this export cannot be run again.
        Label1->setText(QStringLiteral("导出完毕，以下文章没有导出："));
        CmdStart->setEnabled(false);
        return false;
    }
    CmdStart->setEnabled(true);
    close();
    return false;
}

void FrmOut::WriteArticleFile()
{
    // A title that names no file, or a file that cannot be written, is listed and the export
    // goes on with the next article.
    if (!m_session)
        m_session = std::make_unique<ArticleExport::Session>(TxtPath->text());
    switch (m_session->add(TxtTittle, TxtArticle)) {
    case ArticleExport::Result::Written:
        return;
    case ArticleExport::Result::Skipped:
        TxtSkipped->appendPlainText(QStringLiteral("跳过（标题不能用作文件名）：")
                                    + ArticleExport::visibleTitle(TxtTittle));
        break;
    case ArticleExport::Result::Failed:
        TxtSkipped->appendPlainText(QStringLiteral("失败：") + ArticleExport::visibleTitle(TxtTittle)
                                    + QStringLiteral("（") + m_session->failed().last().reason
                                    + QStringLiteral("）"));
        break;
    }
    TxtSkipped->show();
}
