// A small HTTP server on 127.0.0.1 for network tests: routes defined by the test (exact bytes,
// status, headers, a delay, a redirect, a connection dropped mid-body, a body that never ends, a
// request never answered, a flood), and a record of every request received.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <memory>

class QTcpServer;
class QTcpSocket;

struct FixtureRoute
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int delayMs = 0;          // wait this long before answering
    bool neverAnswer = false; // read the request, then stay silent
    bool dropMidBody = false; // announce the whole body, send half of it, close
    bool endless = false;     // a body without end: endlessChunk every endlessIntervalMs
    // Shared, so that making a route (every answer makes one) copies no 64 KB.
    QByteArray endlessChunk = defaultEndlessChunk();
    QByteArray endlessPrefix; // written once before the first endlessChunk
    int endlessIntervalMs = 1;
    QString redirectTo;       // answer 302 with this Location
    // When set, a request whose Referer does not start with it gets 403 and a placeholder, as
    // sites that refuse their pictures to other sites answer.
    QByteArray requireReferer;
    // A chunked body without end, written from a thread of its own as fast as the client takes
    // it, so that the client's reading, not this server, sets the pace. Bytes written so far:
    // FixtureServer::floodBytesSent().
    bool flood = false;
    bool stallMidBody = false; // announce the whole body, send half of it, then stay silent
    qint64 generatedBytes = 0; // a body of this many bytes, written as the socket drains

    static FixtureRoute page(const QByteArray &body, const QByteArray &contentType = "text/html");
    static QByteArray defaultEndlessChunk()
    {
        static const QByteArray chunk(64 * 1024, 'x');
        return chunk;
    }
    // A 200 page announced as gzip whose compressed data turns invalid after its first block.
    static FixtureRoute corruptGzip();
};

struct RecordedRequest
{
    QByteArray method;
    QByteArray target; // path with query
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QByteArray header(const QByteArray &name) const;
};

class FixtureServer : public QObject
{
    Q_OBJECT
public:
    explicit FixtureServer(QObject *parent = nullptr);
    ~FixtureServer() override;

    // Listens on 127.0.0.1 on a free port.
    bool start();
    quint16 port() const;
    // http://127.0.0.1:port + pathAndQuery
    QString url(const QString &pathAndQuery = QStringLiteral("/")) const;

    // A route matches the request target exactly, or else its path without the query.
    void route(const QString &pathAndQuery, const FixtureRoute &r);
    void page(const QString &pathAndQuery, const QByteArray &body);

    QList<RecordedRequest> requests() const { return m_requests; }
    int requestCount(const QString &pathAndQuery) const;
    void clearRequests() { m_requests.clear(); }
    // Everything the flood routes have written, over all their connections.
    qint64 floodBytesSent() const;

signals:
    void requestReceived(const RecordedRequest &request);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const RecordedRequest &request);
    void respond(QTcpSocket *socket, const FixtureRoute &r);
    void startFlood(QTcpSocket *socket, const QByteArray &head);

    QTcpServer *m_server;
    QHash<QString, FixtureRoute> m_routes;
    QList<RecordedRequest> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    struct Floods;
    std::unique_ptr<Floods> m_floods;
};
