// The updater's window: checks the vendor's update list on load, shows the notice or the release
// description, downloads the release with the download control and records the new version.
#pragma once

#include "common/seams.h"
#include "common/services.h"
#include "updates/update_check.h"

#include <QWidget>

class CaptionProgressBar;
class HttpClient;
class LinkLabel;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class bkDLControl;

namespace Updater {

// What the window is given: the program directory, the seams, the service hosts, the network.
struct Context
{
    QString programDir;
    Seams seams;
    ServiceHosts hosts;
    HttpClient *http = nullptr;
    int listTimeoutMs = 0; // 0: the client's default
};

class FrmMain : public QWidget
{
    Q_OBJECT
public:
    explicit FrmMain(const Context &context, QWidget *parent = nullptr);
    ~FrmMain() override;

    // The window's load: reads Ver, fetches and judges the list; loaded() when it is done.
    void load();
    bool isLoaded() const { return m_loaded; }
    const UpdateCheckResult &check() const { return m_check; }

    QLabel *Image1;
    QPlainTextEdit *TxtUP;
    CaptionProgressBar *ProgressBar1;
    QPushButton *CmdUpdate;
    QPushButton *CmdCancel;
    LinkLabel *LabelLink;
    bkDLControl *DL;

signals:
    void loaded();

private:
    void showCheck(const UpdateCheckResult &result);
    // A failure: the whole text in a message box, the caption and its tooltip.
    void showFailure(const QString &text);
    void CmdUpdate_Click();
    void DL_DLProgress(float percent, qint64 bytesRead, qint64 totalBytes);
    void DL_DLError(int code, const QString &description);
    void DL_DLComplete(qint64 bytes);

    Context m_context;
    UpdateChecker *m_checker;
    UpdateCheckResult m_check;
    InstallPlan m_plan;
    bool m_loaded = false;
};

} // namespace Updater
