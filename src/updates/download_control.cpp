// bkDLControl: one file downloaded in the background, streamed to disk.
#include "updates/download_control.h"

#include "common/chinese_reason.h"
#include "common/seams.h"
#include "updates/confinement.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>

#include <sodium.h>

#include <filesystem>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

struct bkDLControl::HashState
{
    crypto_hash_sha256_state state;
};

namespace {

constexpr qint64 ReadPiece = 256 * 1024;
// Bounds what the network layer buffers ahead of the disk.
constexpr qint64 ReplyBufferBytes = 4 * 1024 * 1024;

bool isHttp(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

bool unusableName(const QString &name)
{
    return name.isEmpty() || name == u"." || name == u"..";
}

QString withBrackets(const QString &description, const QString &target)
{
    return description + QStringLiteral(" [") + target + u']';
}

} // namespace

bkDLControl::bkDLControl(QNetworkAccessManager *manager, QObject *parent)
    : QObject(parent), m_manager(manager), m_idle(new QTimer(this)), m_floor(new QTimer(this))
{
    if (!m_manager)
        m_manager = new QNetworkAccessManager(this);
    m_idle->setSingleShot(true);
    connect(m_idle, &QTimer::timeout, this, &bkDLControl::onStalled);
    connect(m_floor, &QTimer::timeout, this, &bkDLControl::onFloorCheck);
}

bkDLControl::~bkDLControl()
{
    dropTransfer();
}

void bkDLControl::setFileURL(const QString &url)
{
    m_fileUrl = url;
    recomputeFileName();
}

void bkDLControl::setSaveFilePath(const QString &folder)
{
    m_saveFilePath = folder;
    recomputeFileName();
}

void bkDLControl::setShowProgress(bool on)
{
    m_showProgress = on;
    Refresh();
}

void bkDLControl::setConfinement(const QString &root, const QStringList &alsoInside)
{
    m_confinementRoot = root;
    m_alsoInside = alsoInside;
}

QString bkDLControl::lastSegment(const QString &address)
{
    QString s = address;
    s.replace(u'/', u'\\');
    return s.mid(s.lastIndexOf(u'\\') + 1);
}

QString bkDLControl::deriveFileName(const QString &folder, const QString &address)
{
    if (folder.isEmpty() || address.isEmpty())
        return QString();
    const bool endsWithSeparator = folder.endsWith(u'/') || folder.endsWith(u'\\');
    return folder + (endsWithSeparator ? QString() : QStringLiteral("/")) + lastSegment(address);
}

void bkDLControl::recomputeFileName()
{
    m_saveFileName = deriveFileName(m_saveFilePath, m_fileUrl);
}

QString bkDLControl::targetProblem(const QString &target) const
{
    const QString name = lastSegment(target);
    if (unusableName(name))
        return QStringLiteral("下载地址没有可用的文件名");
    for (const QString &path : m_protected) {
        if (Confinement::isInside(path, target) || Confinement::isInside(path, m_saveFilePath)) {
            return QStringLiteral("升级不能替换用户的数据（data、Rule、setting.ini、services.ini、"
                                  "update.pub）：") + path;
        }
    }
    if (m_confinementRoot.isEmpty())
        return QString();
    if (!Confinement::isInside(m_confinementRoot, m_saveFilePath) ||
        !Confinement::isInside(m_confinementRoot, target)) {
        return QStringLiteral("保存位置不在程序目录内");
    }
    for (const QString &path : m_alsoInside) {
        if (!Confinement::isInside(m_confinementRoot, path))
            return QStringLiteral("要运行的文件不在程序目录内：") + path;
    }
    return QString();
}

bool bkDLControl::BeginDownload(std::function<void(bool Succeeded)> Wait)
{
    if (m_downloading || m_fileUrl.isEmpty() || m_saveFilePath.isEmpty())
        return false;
    const QUrl url(m_fileUrl, QUrl::TolerantMode);
    if (!isHttp(url)) {
        const int number = QNetworkReply::ProtocolUnknownError;
        const QString description = QStringLiteral("不支持的下载地址：") + m_fileUrl;
        errorStep(HostRefused, description);
        if (m_messages) {
            m_messages->show(
                MessageIcon::Error,
                QStringLiteral("bkDLControl Internal Error: ") + QString::number(number),
                QStringLiteral("Error: ") + QString::number(number) + u'\n' + description);
        }
        return false;
    }
    if (const QString problem = targetProblem(m_saveFileName); !problem.isEmpty()) {
        errorStep(SaveFailed, withBrackets(problem, m_saveFileName));
        return false;
    }
    // The body goes to a hidden temporary file in the target's folder, so that the final rename
    // stays on one file system. The control creates no folders: a missing one fails here.
    auto temp = std::make_unique<QTemporaryFile>(QFileInfo(m_saveFileName).absolutePath() +
                                                 QStringLiteral("/.download-XXXXXX.part"));
    if (!temp->open()) {
        errorStep(SaveFailed, withBrackets(ChineseReason::file(*temp), m_saveFileName));
        return false;
    }
    if (sodium_init() < 0) {
        errorStep(HostRefused, QStringLiteral("libsodium could not be initialised"));
        return false;
    }

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(10);
    // Always a fresh copy from the server.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    // The file's own bytes, so that sizes and checksums are those of the file.
    request.setRawHeader("Accept-Encoding", "identity");

    m_temp = std::move(temp);
    // Hashing costs time on every byte: only when a checksum is to be compared.
    m_hash.reset();
    if (!m_expectedSha256.isEmpty()) {
        m_hash = std::make_unique<HashState>();
        crypto_hash_sha256_init(&m_hash->state);
    }
    m_wait = std::move(Wait);
    ++m_run;
    m_downloading = true;
    m_fileSize = 0;
    m_connectionAddress.clear();
    m_cacheFile.clear();
    m_redirectFile.clear();
    m_mimeType.clear();
    m_bytesRead = 0;
    m_succeeded = false;
    m_connectedRaised = false;
    m_begun = false;
    m_failed = false;

    QNetworkReply *reply = m_manager->get(request);
    reply->setParent(this);
    reply->setReadBufferSize(ReplyBufferBytes);
    m_reply = reply;
    connect(reply, &QNetworkReply::socketStartedConnecting, this, &bkDLControl::onConnecting);
    connect(reply, &QNetworkReply::redirected, this, &bkDLControl::onRedirected);
    connect(reply, &QNetworkReply::metaDataChanged, this, &bkDLControl::onMetaData);
    connect(reply, &QNetworkReply::readyRead, this, &bkDLControl::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &bkDLControl::onFinished);
    m_idle->start(m_timeoutMs);
    m_floorStartBytes = 0;
    if (m_floorBytes > 0 && m_floorWindowMs > 0)
        m_floor->start(m_floorWindowMs);
    return true;
}

void bkDLControl::CancelDownload()
{
    if (!m_downloading)
        return;
    dropTransfer();
    m_percent = 0.0f;
    Refresh();
    m_downloading = false;
    emit DLCanceled();
    ended(false);
}

void bkDLControl::dropTransfer()
{
    m_idle->stop();
    m_floor->stop();
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    // An uncommitted temporary file removes itself.
    m_temp.reset();
}

void bkDLControl::ended(bool succeeded)
{
    if (auto wait = std::exchange(m_wait, {}))
        wait(succeeded);
}

void bkDLControl::errorStep(int code, const QString &text)
{
    dropTransfer();
    m_percent = 0.0f;
    Refresh();
    m_downloading = false;
    const quint64 run = m_run;
    QPointer<bkDLControl> self(this);
    auto wait = std::exchange(m_wait, {});
    emit DLError(code, text);
    if (!self)
        return;
    emit DLComplete(0);
    if (self && wait && run == m_run)
        wait(false);
}

void bkDLControl::onConnecting()
{
    if (!m_downloading || !m_reply)
        return;
    m_connectedRaised = true;
    m_connectionAddress = m_reply->url().host();
    emit DLConnected(m_connectionAddress);
}

void bkDLControl::onRedirected(const QUrl &url)
{
    if (!m_downloading || !m_reply)
        return;
    m_redirectFile = url.toString();
    if (m_failOnRedirect) {
        errorStep(Redirected, QStringLiteral("Redirected to ") + m_redirectFile);
        return;
    }
    if (!isHttp(url)) {
        errorStep(HostError, QStringLiteral("重定向到不支持的地址：") + m_redirectFile);
        return;
    }
    const quint64 run = m_run;
    QPointer<bkDLControl> self(this);
    emit DLRedirect(m_redirectFile);
    if (!self || run != m_run || !m_downloading)
        return;
    if (m_renameOnRedirect) {
        // The file will be named after the redirect address: refuse now rather than after the
        // whole transfer.
        const QString renamed = deriveFileName(m_saveFilePath, m_redirectFile);
        if (const QString problem = targetProblem(renamed); !problem.isEmpty()) {
            errorStep(SaveFailed, withBrackets(problem, renamed));
            return;
        }
    }
    m_connectedRaised = false;
    m_idle->start(m_timeoutMs);
    m_reply->redirectAllowed();
}

void bkDLControl::onMetaData()
{
    if (!m_downloading || !m_reply || m_begun)
        return;
    const QVariant statusValue = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusValue.isValid())
        return;
    const int status = statusValue.toInt();
    if (status >= 300 && status < 400 && m_reply->hasRawHeader("Location"))
        return; // the redirect notice follows
    m_idle->start(m_timeoutMs);
    const quint64 run = m_run;
    QPointer<bkDLControl> self(this);
    const auto gone = [&] { return !self || run != m_run || !m_downloading; };
    if (!m_connectedRaised) {
        // A reused connection is not announced by the network layer.
        m_connectedRaised = true;
        m_connectionAddress = m_reply->url().host();
        emit DLConnected(m_connectionAddress);
        if (gone())
            return;
    }
    if (status < 200 || status >= 300) {
        const QString text = ChineseReason::httpStatus(status);
        // Not from inside the network layer's own notice: it must finish its error handling.
        m_begun = true;
        m_failed = true;
        QTimer::singleShot(0, this, [this, run, text] {
            if (run == m_run && m_downloading)
                errorStep(HostError, text);
        });
        return;
    }
    m_begun = true;
    m_mimeType = m_reply->header(QNetworkRequest::ContentTypeHeader).toString();
    if (!m_mimeType.isEmpty()) {
        emit DLMIMEType(m_mimeType);
        if (gone())
            return;
    }
    m_cacheFile = m_temp->fileName();
    emit DLCacheFile(m_cacheFile);
    if (gone())
        return;
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    m_fileSize = length.isValid() ? qMax<qint64>(0, length.toLongLong()) : 0;
    if (m_fileSize > m_maxBytes) {
        errorStep(HostError, QStringLiteral("文件大小超过上限：") + QString::number(m_fileSize));
        return;
    }
    emit DLFileSize(m_fileSize);
    if (gone())
        return;
    emit DLBeginDownload();
    Refresh();
}

void bkDLControl::onReadyRead()
{
    if (!m_downloading || !m_reply || m_failed)
        return;
    if (!m_begun) {
        onMetaData();
        if (!m_downloading || !m_begun)
            return;
    }
    bool any = false;
    while (m_reply->bytesAvailable() > 0) {
        const QByteArray piece = m_reply->read(ReadPiece);
        if (piece.isEmpty())
            break;
        any = true;
        m_bytesRead += piece.size();
        if (m_bytesRead > m_maxBytes) {
            errorStep(HostError, QStringLiteral("文件大小超过上限"));
            return;
        }
        if (m_hash)
            crypto_hash_sha256_update(&m_hash->state,
                                      reinterpret_cast<const unsigned char *>(piece.constData()),
                                      static_cast<unsigned long long>(piece.size()));
        if (m_temp->write(piece) != piece.size()) {
            errorStep(SaveFailed, withBrackets(ChineseReason::file(*m_temp), m_saveFileName));
            return;
        }
    }
    if (!any)
        return;
    m_idle->start(m_timeoutMs);
    m_percent = m_fileSize >= 1 ? float(m_bytesRead) / float(m_fileSize) : 0.0f;
    emit DLProgress(m_percent, m_bytesRead, m_fileSize);
    Refresh();
}

void bkDLControl::onStalled()
{
    if (!m_downloading)
        return;
    errorStep(HostError, QStringLiteral("下载超时：") + QString::number(m_timeoutMs / 1000.0) +
                             QStringLiteral(" 秒内没有收到数据"));
}

void bkDLControl::onFloorCheck()
{
    if (!m_downloading)
        return;
    const qint64 arrived = m_bytesRead - m_floorStartBytes;
    if (arrived < m_floorBytes) {
        errorStep(HostError, QStringLiteral("下载过慢：最近 ") +
                                 QString::number(m_floorWindowMs / 1000.0) +
                                 QStringLiteral(" 秒只收到 ") + QString::number(arrived) +
                                 QStringLiteral(" 字节（下限 ") + QString::number(m_floorBytes) +
                                 QStringLiteral(" 字节），已停止下载"));
        return;
    }
    m_floorStartBytes = m_bytesRead;
}

bool bkDLControl::applyMode(int fd)
{
    mode_t mode = 0;
    struct stat st;
    if (::stat(QFile::encodeName(m_saveFileName).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
        if (!m_executablePath.isEmpty() &&
            QFileInfo(m_executablePath).absoluteFilePath() ==
                QFileInfo(m_saveFileName).absoluteFilePath()) {
            mode |= 0111 & ~mask;
        }
    }
    return ::fchmod(fd, mode) == 0;
}

void bkDLControl::onFinished()
{
    if (!m_downloading || !m_reply || m_failed || sender() != m_reply)
        return;
    const quint64 run = m_run;
    QPointer<bkDLControl> self(this);
    const auto gone = [&] { return !self || run != m_run || !m_downloading; };
    if (m_reply->error() == QNetworkReply::NoError) {
        onReadyRead();
        if (gone())
            return;
    }
    if (!m_begun) {
        // An HTTP error status runs the error step from the headers; what is left is a failure
        // of the connection itself (refused, dropped, too many redirects).
        onMetaData();
        if (gone())
            return;
    }
    if (m_reply->error() != QNetworkReply::NoError) {
        errorStep(HostError, ChineseReason::network(m_reply->error()));
        return;
    }
    if (m_fileSize > 0 && m_bytesRead != m_fileSize) {
        errorStep(HostError, QStringLiteral("连接在文件传完之前中断：收到 ") +
                                 QString::number(m_bytesRead) + QStringLiteral(" 字节，应为 ") +
                                 QString::number(m_fileSize));
        return;
    }
    m_idle->stop();
    m_floor->stop();
    if (m_bytesRead > 0) {
        // The end of the transfer is one more progress notice.
        m_percent = m_fileSize >= 1 ? float(m_bytesRead) / float(m_fileSize) : 0.0f;
        emit DLProgress(m_percent, m_bytesRead, m_fileSize);
        if (gone())
            return;
        Refresh();
    }
    complete();
}

void bkDLControl::complete()
{
    if (m_bytesRead == 0) {
        errorStep(ZeroBytes, QStringLiteral("Zero bytes retrieved"));
        return;
    }
    if (!m_redirectFile.isEmpty() && m_renameOnRedirect)
        m_saveFileName = deriveFileName(m_saveFilePath, m_redirectFile);
    if (m_hash) {
        unsigned char digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256_final(&m_hash->state, digest);
        const QByteArray hex =
            QByteArray(reinterpret_cast<const char *>(digest), sizeof digest).toHex();
        if (QString::fromLatin1(hex) != m_expectedSha256) {
            errorStep(ChecksumFailed,
                      withBrackets(QStringLiteral("文件校验失败：SHA-256 与升级列表不符"),
                                   m_saveFileName));
            return;
        }
    }
    // Checked again at the last moment: the folder may have been swapped for a link meanwhile.
    if (const QString problem = targetProblem(m_saveFileName); !problem.isEmpty()) {
        errorStep(SaveFailed, withBrackets(problem, m_saveFileName));
        return;
    }
    if (!m_temp->flush() || !applyMode(m_temp->handle()) || ::fsync(m_temp->handle()) != 0) {
        errorStep(SaveFailed, withBrackets(ChineseReason::file(*m_temp), m_saveFileName));
        return;
    }
    const QString tempName = m_temp->fileName();
    m_temp->close();
    std::error_code ec;
    std::filesystem::rename(tempName.toStdString(), m_saveFileName.toStdString(), ec);
    if (ec) {
        errorStep(SaveFailed,
                  withBrackets(ChineseReason::system(ec, m_saveFileName), m_saveFileName));
        return;
    }
    m_temp->setAutoRemove(false);
    m_temp.reset();
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    m_succeeded = true;
    const quint64 run = m_run;
    QPointer<bkDLControl> self(this);
    emit DLComplete(m_bytesRead);
    // The temporary file was the only local copy and has become the target: nothing to delete.
    if (!self || run != m_run)
        return;
    m_downloading = false;
    ended(true);
}
