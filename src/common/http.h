// HTTP access: a request value type, a plain result, a cancellable handler with a finished signal,
// and the client that enforces the time limit, the body cap and the redirect limit in one place.
// The limits hold against any server: the reply's read buffer is bounded, so the network thread
// stops reading while this side is behind, the cap is checked as the bytes arrive, and the time
// limit is checked against the clock whenever anything happens, not only by a timer.
// On top of it GetHtml fetches a page and decodes it as UTF-8 or GB2312 decided from the bytes.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class Inflater;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

struct HttpRequest
{
    static constexpr int DefaultTimeoutMs = 30000;
    static constexpr qint64 DefaultMaxBodyBytes = 32LL * 1024 * 1024;
    // What the network thread may hold of a reply before this side has read it.
    static constexpr qint64 ReadBufferBytes = 1024 * 1024;

    HttpRequest() = default;
    explicit HttpRequest(const QString &address);
    explicit HttpRequest(const QUrl &address) : url(address) {}

    HttpRequest &setMethod(const QByteArray &m) { method = m; return *this; }
    HttpRequest &setBody(const QByteArray &b) { body = b; return *this; }
    HttpRequest &addHeader(const QByteArray &name, const QByteArray &value)
    {
        headers.append({name, value});
        return *this;
    }
    HttpRequest &setTimeout(int ms) { timeoutMs = ms; return *this; }
    HttpRequest &setMaxBodyBytes(qint64 bytes) { maxBodyBytes = bytes; return *this; }
    // At most n redirects are followed (10 unless set); with 0 a redirect is the result, its
    // target in HttpResult::redirectTarget, so that the caller decides when to follow it.
    HttpRequest &setMaxRedirects(int n) { maxRedirects = n; return *this; }

    QUrl url;
    QByteArray method = "GET";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    int timeoutMs = 0;       // 0: the client's default
    qint64 maxBodyBytes = 0; // 0: the client's default
    int maxRedirects = 10;
};

struct HttpResult
{
    // A response arrived whole; an HTTP error status counts as a response, with or without a
    // body. A transport or decoding failure (a dropped connection, a body that cannot be
    // decompressed) is a failed fetch, whatever status came before it.
    bool ok = false;
    int status = 0;
    // Why the fetch failed, in Chinese (ChineseReason).
    QString errorText;
    QByteArray data;
    // The Content-Type header as sent (its charset names the page's encoding).
    QByteArray contentType;
    // The address the response came from, after redirects; empty when nothing was requested.
    QUrl url;
    // A redirect that was not followed (maxRedirects 0): where it points, resolved.
    QUrl redirectTarget;
    // The fetch failed because the server redirected more often than allowed.
    bool tooManyRedirects = false;
};

class HttpHandler : public QObject
{
    Q_OBJECT
public:
    ~HttpHandler() override;
    // Ends the request; finished is emitted with a failure unless it was emitted already.
    void cancel();
    bool isFinished() const { return m_done; }

signals:
    // Emitted once; the handler deletes itself afterwards.
    void finished(const HttpResult &result);

private:
    friend class HttpClient;
    explicit HttpHandler(QObject *parent);
    void attach(QNetworkReply *reply, int timeoutMs, qint64 maxBytes);
    void fail(const QString &why);
    void onReadyRead();
    void onProgress(qint64 received, qint64 total);
    void onFinished();
    // Fails the request when the clock has passed its time limit; true when it did.
    bool pastDeadline();
    void complete(const HttpResult &result);

    QPointer<QNetworkReply> m_reply;
    QTimer *m_deadline = nullptr;
    QDeadlineTimer m_deadlineAt;
    QByteArray m_buffer;
    // A gzip or deflate body is decompressed here, as it arrives, and capped as it grows.
    std::unique_ptr<Inflater> m_inflater;
    bool m_encodingKnown = false;
    qint64 m_maxBytes = HttpRequest::DefaultMaxBodyBytes;
    bool m_done = false;
};

class HttpClient : public QObject
{
    Q_OBJECT
public:
    explicit HttpClient(QObject *parent = nullptr);

    // Starts the request at once; the handler belongs to the client and deletes itself after
    // finished. A URL that is not http(s) fails (asynchronously, like any other failure).
    HttpHandler *start(const HttpRequest &request);

    // The time limit and body cap of requests that set none.
    void setDefaultTimeout(int ms) { m_defaultTimeoutMs = ms; }
    void setDefaultMaxBodyBytes(qint64 bytes) { m_defaultMaxBytes = bytes; }

    // Empties the cookie jar of this client.
    void clearCookies();
    QNetworkAccessManager *manager() const { return m_manager; }

private:
    QNetworkAccessManager *m_manager;
    int m_defaultTimeoutMs = HttpRequest::DefaultTimeoutMs;
    qint64 m_defaultMaxBytes = HttpRequest::DefaultMaxBodyBytes;
};

// True when the bytes read as UTF-8: a byte-order mark, or only well-formed sequences of up to
// four bytes with at least one byte above 0x7F. Bodies of fewer than 3 bytes are never UTF-8.
bool IsUtf8Body(const QByteArray &body);
// The body as text: UTF-16 when a UTF-16 byte-order mark begins it, UTF-8 when IsUtf8Body, else
// "GB2312" (decoded with GB18030).
QString DecodeBody(const QByteArray &body);

// Fetches url and calls done with the decoded body, or the empty text on any failure. done runs
// on context's thread and is dropped if context is destroyed first.
HttpHandler *GetHtml(HttpClient &http, const QString &url, QObject *context,
                     std::function<void(const QString &html)> done, int timeoutMs = 0);
