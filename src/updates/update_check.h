// What the updater window and the command-line tool share: fetching and judging the update list
// (with its signature when the program directory holds update.pub), preparing the download
// control for the release, and the steps after a stored download.
#pragma once

#include "updates/update_list.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class HttpClient;
class ProcessLauncher;
class ServiceHosts;
class bkDLControl;

struct UpdateCheckResult
{
    // Unreachable: the list could not be fetched (no network, an error page); nothing is known.
    // Refused: a bad signature, or a list whose files lie outside the program directory or would
    // replace the user's data. Unverified: the list offers a newer version but cannot be verified
    // (no update.pub) and unsigned updates are not allowed, so nothing is downloaded.
    enum State { UpToDate, Offered, Refused, Unreachable, Unverified };
    State state = UpToDate;
    // The list's signature was checked against update.pub and holds.
    bool verified = false;
    UpdateList list;
    QString installed;
    // What the text box shows: the up-to-date notice, the release description, or why the list
    // was refused.
    QString TxtUP;
};

class UpdateChecker : public QObject
{
    Q_OBJECT
public:
    UpdateChecker(const QString &programDir, HttpClient &http, const ServiceHosts &hosts,
                  QObject *parent = nullptr);

    static QString listPath() { return QStringLiteral("/software/collector/update.txt"); }
    // The list's address on the vendor's site.
    QString listUrl() const;

    // The request deadline of the list fetch, 0 for the client's default.
    void setTimeout(int ms) { m_timeoutMs = ms; }

    // Reads Ver, fetches the list (and its signature when update.pub is present) and calls done
    // with the verdict. A list that cannot be fetched is said as such (Unreachable), never taken
    // for "up to date".
    void check(std::function<void(const UpdateCheckResult &)> done);

    // The verdict for fetched bytes: signature (when publicKey is not empty: update.pub's text)
    // and version test.
    // Without a key, allowUnsigned (UnsignedUpdates = 1) lets an unverified list offer its
    // release. programDir, when given, is where the release would go: a list whose folder,
    // file or program lies outside it or on the user's data is refused here, before anything
    // is offered.
    static UpdateCheckResult judge(const QString &installed, const QByteArray &listBytes,
                                   const QByteArray &publicKey, const QByteArray &signature,
                                   bool allowUnsigned = false,
                                   const QString &programDir = QString());

private:
    // done gets the body, or the reason it could not be fetched.
    void fetch(const QString &url,
               std::function<void(const QByteArray &body, const QString &failure)> done);

    QString m_programDir;
    HttpClient &m_http;
    QString m_listUrl;
    int m_timeoutMs = 0;
};

namespace UpdateTexts {
inline QString noPublicKey()
{
    return QStringLiteral("未配置升级公钥（update.pub），无法验证升级列表，已停止升级");
}
inline QString unverifiedMark()
{
    return QStringLiteral("（未验证的升级列表）");
}
} // namespace UpdateTexts

namespace UpdateInstall {

// What an update may never replace: data/, Rule/, setting.ini, services.ini and update.pub.
QStringList protectedPaths(const QString &programDir);

// Why the list's save folder, file or program may not be used, or empty: outside the program
// directory, or on the user's data.
QString planProblem(const QString &programDir, const InstallPlan &plan);

// Sets FileURL, SaveFilePath, the confinement to the program directory (with the program to be
// started), the protected paths and the expected checksum on the control, and creates the save
// folder when the plan is allowed and it is missing; returns the plan. When the plan may not be
// used or the folder cannot be made, the reason is in *problem and nothing should be started.
InstallPlan prepare(bkDLControl &dl, const QString &programDir, const UpdateList &list,
                    QString *problem = nullptr);

// Stores the list's version as Ver.
bool storeVersion(const QString &programDir, const UpdateList &list);

// When the plan asks for it: starts the program with its arguments, without waiting. When line 3
// as a whole names an existing file inside the program directory ("\my tool.sh"), that file is
// started with no arguments. True when nothing was asked or the start succeeded; else the reason
// in error.
bool startProgram(const InstallPlan &plan, const QString &programDir, ProcessLauncher &launcher,
                  QString *error);

} // namespace UpdateInstall
