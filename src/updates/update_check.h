// What the updater window and the command-line tool share: fetching and judging the update list
// (with its signature when the program directory holds update.pub), preparing the download
// control for the release, and the steps after a stored download.
#pragma once

#include "updates/update_list.h"

#include <QObject>
#include <QString>

#include <functional>

class HttpClient;
class ProcessLauncher;
class ServiceHosts;
class bkDLControl;

struct UpdateCheckResult
{
    // Unreachable: the list could not be fetched (no network, an error page); nothing is known.
    enum State { UpToDate, Offered, Refused, Unreachable };
    State state = UpToDate;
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
    static UpdateCheckResult judge(const QString &installed, const QByteArray &listBytes,
                                   const QByteArray &publicKey, const QByteArray &signature);

private:
    // done gets the body, or the reason it could not be fetched.
    void fetch(const QString &url,
               std::function<void(const QByteArray &body, const QString &failure)> done);

    QString m_programDir;
    HttpClient &m_http;
    QString m_listUrl;
    int m_timeoutMs = 0;
};

namespace UpdateInstall {

// Sets FileURL, SaveFilePath, the confinement to the program directory (with the program to be
// started) and the expected checksum on the control; returns the plan.
InstallPlan prepare(bkDLControl &dl, const QString &programDir, const UpdateList &list);

// Stores the list's version as Ver.
bool storeVersion(const QString &programDir, const UpdateList &list);

// When the plan asks for it: makes the program executable and starts it with its arguments,
// without waiting. True when nothing was asked or the start succeeded; else the reason in error.
bool startProgram(const InstallPlan &plan, ProcessLauncher &launcher, QString *error);

} // namespace UpdateInstall
