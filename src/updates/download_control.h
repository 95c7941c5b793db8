// bkDLControl: downloads one file from a URL into a folder in the background and reports the
// download's course through events. The body is streamed into a temporary file beside the target
// and renamed over it only when the read is complete, so a failed or cancelled download never
// leaves a half file under the target's name. Redirects are reported, never followed silently.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class MessageBoxes;
class QNetworkAccessManager;
class QNetworkReply;
class QTemporaryFile;
class QTimer;
class QUrl;

class bkDLControl : public QObject
{
    Q_OBJECT
public:
    // Error codes of DLError.
    enum ErrorCode {
        HostRefused = 1,    // the read could not be started
        Redirected = 2,     // redirect while FailOnRedirect
        ZeroBytes = 3,      // completion with no bytes
        SaveFailed = 4,     // the file could not be stored (or may not be stored there)
        ChecksumFailed = 5, // the bytes differ from the expected SHA-256
        HostError = 99,     // the transfer failed (HTTP error, dropped, stalled, too large)
    };

    static constexpr qint64 DefaultMaxBytes = 2LL * 1024 * 1024 * 1024;
    static constexpr int DefaultTimeoutMs = 30000;
    static constexpr qint64 DefaultFloorBytes = 1024;
    static constexpr int DefaultFloorWindowMs = 60000;

    // manager: the program's network access manager; the control makes its own when null.
    explicit bkDLControl(QNetworkAccessManager *manager = nullptr, QObject *parent = nullptr);
    // A download still under way is cancelled without events.
    ~bkDLControl() override;

    QString FileURL() const { return m_fileUrl; }
    void setFileURL(const QString &url);
    QString SaveFilePath() const { return m_saveFilePath; }
    void setSaveFilePath(const QString &folder);
    // SaveFilePath, a separator unless it ends with one, and the URL's last segment.
    QString SaveFileName() const { return m_saveFileName; }

    bool FailOnRedirect() const { return m_failOnRedirect; }
    void setFailOnRedirect(bool on) { m_failOnRedirect = on; }
    bool RenameOnRedirect() const { return m_renameOnRedirect; }
    void setRenameOnRedirect(bool on) { m_renameOnRedirect = on; }
    bool ShowProgress() const { return m_showProgress; }
    void setShowProgress(bool on);

    bool Downloading() const { return m_downloading; }
    bool Succeeded() const { return m_succeeded; }
    float Percent() const { return m_percent; }
    qint64 FileSize() const { return m_fileSize; }
    qint64 BytesRead() const { return m_bytesRead; }
    QString ConnectionAddress() const { return m_connectionAddress; }
    QString CacheFile() const { return m_cacheFile; }
    QString RedirectFile() const { return m_redirectFile; }
    QString MIMEType() const { return m_mimeType; }

    // Safety settings of the program that uses the control (none by default).
    // When root is set, the save folder, the target file and every path of alsoInside must lie
    // inside root after resolving ".", ".." and symbolic links; otherwise the download is refused
    // with code 4 before anything is fetched or written.
    void setConfinement(const QString &root, const QStringList &alsoInside = {});
    // Files and folders a download may never replace or write into (the user's data): a target
    // at or below one of them is refused with code 4 before anything is fetched.
    void setProtectedPaths(const QStringList &paths) { m_protected = paths; }
    // The stored file that is to be run: a new file gets execute permission too. (A replaced
    // file keeps the mode of the file it replaces; a new one gets the ordinary mode.)
    void setExecutablePath(const QString &path) { m_executablePath = path; }
    // 64 hexadecimal digits: a download whose bytes differ fails with code 5 and is not kept.
    void setExpectedSha256(const QString &hex) { m_expectedSha256 = hex.trimmed().toLower(); }
    // A transfer that receives nothing for this long fails (code 99).
    void setTimeout(int ms) { m_timeoutMs = ms > 0 ? ms : DefaultTimeoutMs; }
    // A transfer that receives fewer than bytes within any window of windowMs (counted in
    // consecutive windows from the start) fails (code 99): a trickle never keeps it alive.
    void setProgressFloor(qint64 bytes, int windowMs)
    {
        m_floorBytes = bytes;
        m_floorWindowMs = windowMs;
    }
    // A body larger than this fails (code 99) as soon as it is announced or exceeded.
    void setMaxBytes(qint64 bytes) { m_maxBytes = bytes; }
    // Where the internal-error message box of a refused start goes; none when null.
    void setMessages(MessageBoxes *messages) { m_messages = messages; }

    // Starts the download and returns true, or returns false and does nothing while a download is
    // under way or FileURL or SaveFilePath is empty. A start the host refuses (code 1) or a target
    // that cannot be written there (code 4) runs the error step and returns false.
    // Wait, when given, is the waiting form: it is called with Succeeded once the download has
    // ended in any way (stored, failed or cancelled). Nothing waits inside this call.
    bool BeginDownload(std::function<void(bool Succeeded)> Wait = {});
    // Stops a download under way: DLCanceled, no DLComplete. Nothing when idle.
    void CancelDownload();
    // Asks the surface (if any) to repaint.
    void Refresh() { emit repaintRequested(); }

    // SaveFileName's rule: folder, a separator unless it ends with one, and the part of address
    // behind its last "/" or "\"; empty when either is empty.
    static QString deriveFileName(const QString &folder, const QString &address);
    // The last segment of address by that rule.
    static QString lastSegment(const QString &address);

signals:
    void DLProgress(float Percent, qint64 BytesRead, qint64 TotalBytes);
    void DLCanceled();
    void DLError(int code, const QString &description);
    void DLComplete(qint64 Bytes);
    void DLConnected(const QString &ConnAddr);
    void DLRedirect(const QString &address);
    void DLCacheFile(const QString &FileName);
    void DLMIMEType(const QString &MIMEType);
    void DLFileSize(qint64 size);
    void DLBeginDownload();
    void repaintRequested();

private:
    void recomputeFileName();
    // The reason the target may not be written, or empty.
    QString targetProblem(const QString &target) const;
    void onConnecting();
    void onRedirected(const QUrl &url);
    void onMetaData();
    void onReadyRead();
    void onFinished();
    void onStalled();
    void onFloorCheck();
    // The mode the stored file gets: that of the file it replaces, else the ordinary one.
    bool applyMode(int fd);
    void errorStep(int code, const QString &text);
    void complete();
    void dropTransfer();
    void ended(bool succeeded);

    QNetworkAccessManager *m_manager;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QTemporaryFile> m_temp;
    QTimer *m_idle;
    QTimer *m_floor;
    qint64 m_floorStartBytes = 0;
    MessageBoxes *m_messages = nullptr;
    std::function<void(bool)> m_wait;
    struct HashState;
    std::unique_ptr<HashState> m_hash;

    QString m_fileUrl;
    QString m_saveFilePath;
    bool m_downloading = false;
    float m_percent = 0.0f;
    bool m_failOnRedirect = true;
    QString m_saveFileName;
    bool m_showProgress = true;
    bool m_succeeded = false;
    qint64 m_fileSize = 0;
    QString m_connectionAddress;
    qint64 m_bytesRead = 0;
    QString m_cacheFile;
    QString m_redirectFile;
    QString m_mimeType;
    bool m_renameOnRedirect = true;

    QString m_confinementRoot;
    QStringList m_alsoInside;
    QString m_expectedSha256;
    QStringList m_protected;
    QString m_executablePath;
    qint64 m_floorBytes = DefaultFloorBytes;
    int m_floorWindowMs = DefaultFloorWindowMs;
    int m_timeoutMs = DefaultTimeoutMs;
    qint64 m_maxBytes = DefaultMaxBytes;
    bool m_connectedRaised = false;
    bool m_begun = false;
    bool m_failed = false; // an error status waits for its error step
    quint64 m_run = 0;
};
