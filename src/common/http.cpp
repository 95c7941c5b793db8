// HTTP access.
#include "common/http.h"

#include "common/chinese_reason.h"
#include "common/codec.h"
#include "common/inflater.h"

#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>

HttpRequest::HttpRequest(const QString &address) : url(QUrl(address, QUrl::TolerantMode)) {}

HttpHandler::HttpHandler(QObject *parent) : QObject(parent) {}

HttpHandler::~HttpHandler() = default;

void HttpHandler::attach(QNetworkReply *reply, int timeoutMs, qint64 maxBytes)
{
    m_reply = reply;
    m_maxBytes = maxBytes;
    m_deadlineAt = QDeadlineTimer(timeoutMs, Qt::PreciseTimer);
    reply->setParent(this);
    // Without a bound the network thread reads as fast as the server sends and queues it all for
    // this thread; with it, reading waits until this side has taken what came.
    reply->setReadBufferSize(HttpRequest::ReadBufferBytes);
    connect(reply, &QNetworkReply::readyRead, this, &HttpHandler::onReadyRead);
    connect(reply, &QNetworkReply::downloadProgress, this, &HttpHandler::onProgress);
    connect(reply, &QNetworkReply::finished, this, &HttpHandler::onFinished);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        if (!m_reply || pastDeadline())
            return;
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > m_maxBytes)
            fail(ChineseReason::tooLarge());
    });
    // The limit covers the whole transfer, so a server that trickles an endless body ends too.
    // The timer ends a silent connection; a busy one is checked against the clock as bytes come.
    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    m_deadline->setTimerType(Qt::PreciseTimer);
    connect(m_deadline, &QTimer::timeout, this, [this] { fail(ChineseReason::timedOut()); });
    m_deadline->start(timeoutMs);
}

bool HttpHandler::pastDeadline()
{
    if (!m_deadlineAt.hasExpired())
        return false;
    fail(ChineseReason::timedOut());
    return true;
}

void HttpHandler::cancel()
{
    fail(ChineseReason::cancelled());
}

void HttpHandler::fail(const QString &why)
{
    if (m_done)
        return;
    HttpResult result;
    result.errorText = why;
    complete(result);
}

void HttpHandler::onReadyRead()
{
    if (m_done || !m_reply || pastDeadline())
        return;
    if (!m_encodingKnown) {
        // Decompressed here rather than by the network layer, which decompresses an endless
        // stream into memory without ever handing it over.
        m_encodingKnown = true;
        const QByteArray encoding = m_reply->rawHeader("Content-Encoding");
        if (Inflater::handles(encoding))
            m_inflater = std::make_unique<Inflater>(encoding, m_maxBytes);
    }
    if (m_inflater) {
        const Inflater::Result r = m_inflater->feed(m_reply->readAll(), m_buffer);
        if (r == Inflater::Result::TooLarge)
            fail(ChineseReason::tooLarge());
        else if (r == Inflater::Result::Corrupt)
            fail(ChineseReason::network(QNetworkReply::ProtocolFailure));
        return;
    }
    // Never more than one byte past the cap: that is enough to know the body is too big. (read
    // sets aside as much as it is asked for, so ask only for what is there.)
    const qint64 room = m_maxBytes - m_buffer.size() + 1;
    m_buffer += m_reply->read(qBound<qint64>(0, m_reply->bytesAvailable(), room));
    if (m_buffer.size() > m_maxBytes)
        fail(ChineseReason::tooLarge());
}

void HttpHandler::onProgress(qint64 received, qint64 total)
{
    if (m_done || !m_reply || pastDeadline())
        return;
    if (received > m_maxBytes || total > m_maxBytes)
        fail(ChineseReason::tooLarge());
}

namespace {

// The errors Qt reports for an HTTP error status (400 is "invalid operation"); the others are
// failures of the transfer itself, "Decompression failed" among them (a protocol failure).
bool isHttpStatusError(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || error == QNetworkReply::ProtocolInvalidOperationError
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

} // namespace

void HttpHandler::onFinished()
{
    if (m_done || !m_reply)
        return;
    onReadyRead();
    if (m_done)
        return;
    if (m_inflater && m_reply->error() == QNetworkReply::NoError
        && m_inflater->finish() != Inflater::Result::Ok) {
        fail(ChineseReason::network(QNetworkReply::ProtocolFailure));
        return;
    }
    // A body shorter than its announced length was cut off, even when the network layer, seeing
    // the close together with the last bytes, reports no error.
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (!m_inflater && m_reply->operation() != QNetworkAccessManager::HeadOperation
        && length.isValid() && m_buffer.size() < length.toLongLong()) {
        fail(ChineseReason::network(QNetworkReply::RemoteHostClosedError));
        return;
    }
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = m_reply->error();
    HttpResult result;
    result.url = m_reply->url();
    result.status = status.toInt();
    // An HTTP error status is an answer like any other, whatever the length of its body (a 404
    // with no body at all says as much as one with a page). Network-level errors (refused,
    // dropped, redirect loops) and bodies that could not be decoded are not, even after a status
    // line said 200; a body cut short was caught above.
    result.ok = error == QNetworkReply::NoError
        || (isHttpStatusError(error) && status.isValid() && result.status >= 400);
    if (result.ok) {
        result.data = m_buffer;
        result.contentType = m_reply->rawHeader("Content-Type");
        if (result.status >= 300 && result.status < 400) {
            const QVariant target = m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
            if (target.isValid())
                result.redirectTarget = m_reply->url().resolved(target.toUrl());
        }
    } else {
        result.tooManyRedirects = error == QNetworkReply::TooManyRedirectsError;
        result.errorText = ChineseReason::network(error, result.status);
    }
    complete(result);
}

void HttpHandler::complete(const HttpResult &result)
{
    m_done = true;
    if (m_deadline)
        m_deadline->stop();
    if (m_reply) {
        m_reply->disconnect(this);
        if (m_reply->isRunning())
            m_reply->abort();
    }
    m_buffer.clear();
    emit finished(result);
    deleteLater();
}

HttpClient::HttpClient(QObject *parent)
    : QObject(parent), m_manager(new QNetworkAccessManager(this))
{
    m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

HttpHandler *HttpClient::start(const HttpRequest &request)
{
    auto *handler = new HttpHandler(this);
    const QString scheme = request.url.scheme().toLower();
    if (!request.url.isValid() || request.url.host().isEmpty()
        || (scheme != u"http" && scheme != u"https")) {
        QTimer::singleShot(0, handler, [handler] {
            handler->fail(ChineseReason::invalidAddress());
        });
        return handler;
    }
    QNetworkRequest req(request.url);
    if (request.maxRedirects > 0)
        req.setMaximumRedirectsAllowed(request.maxRedirects);
    else
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Asked for by this side, so the network layer leaves compressed bodies to HttpHandler.
    req.setRawHeader("Accept-Encoding", "gzip, deflate");
    for (const auto &[name, value] : request.headers)
        req.setRawHeader(name, value);
    QNetworkReply *reply = nullptr;
    const QByteArray method = request.method.toUpper();
    if (method == "GET")
        reply = m_manager->get(req);
    else if (method == "POST")
        reply = m_manager->post(req, request.body);
    else
        reply = m_manager->sendCustomRequest(req, method, request.body);
    handler->attach(reply, request.timeoutMs > 0 ? request.timeoutMs : m_defaultTimeoutMs,
                    request.maxBodyBytes > 0 ? request.maxBodyBytes : m_defaultMaxBytes);
    return handler;
}

void HttpClient::clearCookies()
{
    m_manager->setCookieJar(new QNetworkCookieJar(m_manager));
}

bool IsUtf8Body(const QByteArray &body)
{
    const qsizetype n = body.size();
    if (n < 3)
        return false;
    const auto *b = reinterpret_cast<const unsigned char *>(body.constData());
    if (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        return true;
    const auto cont = [&](qsizetype k) { return (b[k] & 0xC0) == 0x80; };
    qsizetype i = 0;
    qsizetype ascii = 0;
    while (i < n) {
        const unsigned char c = b[i];
        if (c < 0x80) {
            ++ascii;
            ++i;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < n && cont(i + 1)) {
            i += 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < n && cont(i + 1) && cont(i + 2)) {
            i += 3;
        } else if ((c & 0xF8) == 0xF0 && i + 3 < n && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
            // Four-byte sequences (emoji and other supplementary characters) are UTF-8 too;
            // taking such a page for GBK would garble every Chinese character in it.
            i += 4;
        } else {
            return false;
        }
    }
    return ascii != n;
}

QString DecodeBody(const QByteArray &body)
{
    if (body.isEmpty())
        return QString();
    // A UTF-16 byte-order mark says how the page is written, whatever its bytes look like.
    if (body.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringConverter::Utf16LE).decode(body.mid(2));
    if (body.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringConverter::Utf16BE).decode(body.mid(2));
    if (IsUtf8Body(body)) {
        // The byte-order mark is not part of the page's text.
        return Codec::decodeUtf8(body.startsWith("\xEF\xBB\xBF") ? body.mid(3) : body);
    }
    return Codec::decodeAnsi(body);
}

HttpHandler *GetHtml(HttpClient &http, const QString &url, QObject *context,
                     std::function<void(const QString &html)> done, int timeoutMs)
{
    HttpRequest request(url);
    if (timeoutMs > 0)
        request.setTimeout(timeoutMs);
    HttpHandler *handler = http.start(request);
    QObject::connect(handler, &HttpHandler::finished, context,
                     [done = std::move(done)](const HttpResult &r) {
                         done(r.ok ? DecodeBody(r.data) : QString());
                     });
    return handler;
}
