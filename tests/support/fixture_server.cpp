// A small HTTP server on 127.0.0.1 for network tests.
#include "fixture_server.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// The flood routes' writer threads: each writes into a duplicate of its connection's socket
// until the client goes away or the server ends.
struct FixtureServer::Floods
{
    std::atomic<bool> stop{false};
    std::atomic<qint64> sent{0};
    std::vector<std::thread> threads;

    ~Floods()
    {
        stop = true;
        for (std::thread &t : threads)
            t.join();
    }
};
#include <memory>

FixtureRoute FixtureRoute::page(const QByteArray &body, const QByteArray &contentType)
{
    FixtureRoute r;
    r.body = body;
    r.headers.append({"Content-Type", contentType});
    return r;
}

FixtureRoute FixtureRoute::corruptGzip()
{
    // A gzip header, a stored deflate block that decodes to a page's beginning, then a block of
    // the reserved type, which no decoder accepts.
    const QByteArray start = "<html><title>partial</title><body>cut";
    QByteArray body = QByteArray::fromHex("1f8b08000000000000ff");
    body += char(0x00); // not the last block, stored
    body += char(start.size() & 0xff);
    body += char(start.size() >> 8);
    body += char(~start.size() & 0xff);
    body += char((~start.size() >> 8) & 0xff);
    body += start;
    body += char(0x07); // the last block, of the reserved type
    body += QByteArray(16, '\0');
    FixtureRoute r = page(body);
    r.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
    return r;
}

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &[n, v] : headers) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    }
    return QByteArray();
}

FixtureServer::FixtureServer(QObject *parent)
    : QObject(parent), m_server(new QTcpServer(this)), m_floods(std::make_unique<Floods>())
{
    connect(m_server, &QTcpServer::newConnection, this, &FixtureServer::onNewConnection);
}

FixtureServer::~FixtureServer() = default;

bool FixtureServer::start()
{
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 FixtureServer::port() const
{
    return m_server->serverPort();
}

QString FixtureServer::url(const QString &pathAndQuery) const
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(port()) + pathAndQuery;
}

void FixtureServer::route(const QString &pathAndQuery, const FixtureRoute &r)
{
    m_routes.insert(pathAndQuery, r);
}

void FixtureServer::page(const QString &pathAndQuery, const QByteArray &body)
{
    route(pathAndQuery, FixtureRoute::page(body));
}

int FixtureServer::requestCount(const QString &pathAndQuery) const
{
    int n = 0;
    for (const RecordedRequest &r : m_requests)
        n += QString::fromUtf8(r.target) == pathAndQuery ? 1 : 0;
    return n;
}

void FixtureServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        m_buffers.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void FixtureServer::onReadyRead(QTcpSocket *socket)
{
    if (!m_buffers.contains(socket)) {
        socket->readAll();
        return;
    }
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    RecordedRequest request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = value.toLongLong();
    }
    if (buffer.size() < headerEnd + 4 + contentLength)
        return;
    request.body = buffer.mid(headerEnd + 4, contentLength);
    m_buffers.remove(socket); // one request per connection
    m_requests.append(request);
    emit requestReceived(request);
    answer(socket, request);
}

void FixtureServer::answer(QTcpSocket *socket, const RecordedRequest &request)
{
    const QString target = QString::fromUtf8(request.target);
    FixtureRoute r;
    if (m_routes.contains(target)) {
        r = m_routes.value(target);
    } else {
        const QString path = target.section(u'?', 0, 0);
        if (m_routes.contains(path)) {
            r = m_routes.value(path);
        } else {
            r.status = 404;
            r.body = "not found";
        }
    }
    if (!r.requireReferer.isEmpty() && !request.header("Referer").startsWith(r.requireReferer)) {
        r = FixtureRoute();
        r.status = 403;
        r.body = "hotlinking refused";
    }
    if (r.neverAnswer)
        return;
    if (r.delayMs > 0) {
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(r.delayMs, this, [this, guard, r] {
            if (guard && guard->state() == QAbstractSocket::ConnectedState)
                respond(guard, r);
        });
        return;
    }
    respond(socket, r);
}

void FixtureServer::respond(QTcpSocket *socket, const FixtureRoute &r)
{
    int status = r.status;
    QList<QPair<QByteArray, QByteArray>> headers = r.headers;
    if (!r.redirectTo.isEmpty()) {
        status = 302;
        const QString location = r.redirectTo.startsWith(u'/') ? url(r.redirectTo) : r.redirectTo;
        headers.append({"Location", location.toUtf8()});
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " Fixture\r\n";
    for (const auto &[n, v] : headers)
        head += n + ": " + v + "\r\n";
    head += "Connection: close\r\n";
    if (r.flood) {
        startFlood(socket, head + "Transfer-Encoding: chunked\r\n\r\n");
        return;
    }
    if (r.endless) {
        socket->write(head + "\r\n" + r.endlessPrefix);
        auto *timer = new QTimer(socket);
        QPointer<QTcpSocket> guard(socket);
        connect(timer, &QTimer::timeout, socket, [guard, chunk = r.endlessChunk] {
            if (guard && guard->state() == QAbstractSocket::ConnectedState
                && guard->bytesToWrite() < 4 * chunk.size())
                guard->write(chunk);
        });
        timer->start(r.endlessIntervalMs);
        return;
    }
    if (r.generatedBytes > 0) {
        // Large bodies are made piece by piece, so the server itself holds little of them.
        socket->write(head + "Content-Length: " + QByteArray::number(r.generatedBytes)
                      + "\r\n\r\n");
        auto left = std::make_shared<qint64>(r.generatedBytes);
        const QByteArray piece(256 * 1024, 'x');
        auto feed = [socket, left, piece] {
            while (*left > 0 && socket->bytesToWrite() < 2 * piece.size()) {
                const qint64 n = qMin<qint64>(*left, piece.size());
                socket->write(piece.constData(), n);
                *left -= n;
            }
            if (*left == 0) {
                *left = -1;
                socket->disconnectFromHost();
            }
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, feed);
        feed();
        return;
    }
    head += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n\r\n";
    if (r.stallMidBody) {
        socket->write(head + r.body.left(r.body.size() / 2));
        socket->flush();
        return;
    }
    if (r.dropMidBody) {
        socket->write(head + r.body.left(r.body.size() / 2));
        socket->flush();
        socket->disconnectFromHost();
        return;
    }
    socket->write(head + r.body);
    socket->disconnectFromHost();
}

qint64 FixtureServer::floodBytesSent() const
{
    return m_floods->sent.load();
}

void FixtureServer::startFlood(QTcpSocket *socket, const QByteArray &head)
{
    const int fd = ::fcntl(int(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        socket->abort();
        return;
    }
    Floods *floods = m_floods.get();
    floods->threads.emplace_back([fd, head, floods] {
        QByteArray chunks;
        const QByteArray chunk(64 * 1024, 'x');
        for (int i = 0; i < 16; ++i)
            chunks += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
        QByteArray pending = head;
        qsizetype offset = 0;
        // The descriptor is non-blocking (shared with the server's socket): wait until it can
        // take more, looking at the stop flag now and then.
        while (!floods->stop.load()) {
            if (offset == pending.size()) {
                pending = chunks;
                offset = 0;
            }
            const ssize_t n = ::send(fd, pending.constData() + offset,
                                     size_t(pending.size() - offset), MSG_NOSIGNAL);
            if (n > 0) {
                offset += n;
                floods->sent += n;
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 50);
                continue;
            }
            break; // the client closed the connection
        }
        ::close(fd);
    });
}
