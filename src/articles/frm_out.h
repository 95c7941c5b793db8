// FrmOut: exports every article, newest first, into a folder it offers to create. The files are
// written off the window's thread (as fast as `morvane-cli export` writes them) while a progress
// bar follows; files of the folder that the export would replace are counted first and the user
// is asked once. "停止导出" ends the export after the file in hand. It ends with what happened:
// files written, files of the folder replaced, articles skipped or failed (listed in the window).
#pragma once

#include "articles/export_job.h"

#include <QList>
#include <QTimer>
#include <QWidget>

#include <memory>

struct AppContext;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QThread;

class FrmOut : public QWidget
{
    Q_OBJECT
public:
    FrmOut(AppContext &context, QWidget *parent = nullptr);
    ~FrmOut() override;

    void CmdPath_Click();
    void CmdStart_Click();
    void CmdStop_Click();

    // Whether an export is under way (counting or writing).
    bool exporting() const { return m_job != nullptr; }

    // The setting.ini key of the folder of the last export.
    static QString folderKey();
    // The message at the end of an export; stopped: the user ended it early.
    static QString summaryText(qint64 written, qint64 overwritten, qsizetype skipped,
                               qsizetype failed, bool stopped = false);
    // The question before files of the folder are replaced.
    static QString replaceQuestion(qint64 count);

    QLineEdit *TxtPath;
    QPushButton *CmdPath, *CmdStart, *CmdStop;
    QLabel *Label1;
    QProgressBar *ProgressBar1;
    // Articles that gave no file, with the reason; shown once there is one.
    QPlainTextEdit *TxtSkipped;

signals:
    // The files are being written (after the question about files of the folder, if any).
    void writingStarted();
    // The export has ended (its summary shown).
    void exportEnded();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // True when folder is there to write into, after asking to create it when it is missing.
    bool prepareFolder(const QString &folder);
    // Runs work on a thread of its own; then continues on the window's thread.
    void runOffThread(std::function<void()> work, std::function<void()> then);
    void onPlanned(bool ok);
    void onWritten(bool ok);
    void showProgress();
    // Ends the thread in hand: the job is cancelled and its thread waited for.
    void abandon();

    AppContext &m_context;
    QList<qint64> m_ids; // the articles to export, newest first, read when the window opened
    bool m_storeOpen = false;
    std::shared_ptr<ExportJob> m_job;
    QThread *m_thread = nullptr;
    QTimer m_progressTimer;
};
