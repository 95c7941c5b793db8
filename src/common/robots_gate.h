// robots.txt for requests made one by one (an article's pictures, a redirect followed): the
// robots.txt of each origin (scheme, host, port) is read once per gate, the first time one of its
// addresses is asked about, and every address is checked against it. Requests asked about while
// an origin's robots.txt is on its way wait for it. What is read follows RFC 9309 2.3.1: a 2xx is
// read, a 4xx or too many redirects allows everything, a 5xx or no answer disallows everything.
#pragma once

#include "common/robots_txt.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class HttpClient;

class RobotsGate : public QObject
{
    Q_OBJECT
public:
    // userAgent names this crawler to the robots.txt it reads (a product token or a header).
    explicit RobotsGate(HttpClient &http, const QString &userAgent = QStringLiteral("Morvane"),
                        QObject *parent = nullptr);
    ~RobotsGate() override;

    void setMaxBodyBytes(qint64 bytes) { m_maxBodyBytes = bytes; }
    void setTimeout(int ms) { m_timeoutMs = ms; }

    // Calls go with nothing when the robots.txt of the address's origin allows it, else with the
    // reason; from the event loop when robots.txt has to be read first, else at once.
    void check(const QUrl &address, std::function<void(const QString &refusal)> go);

    // The reasons go is given.
    static QString disallowed(); // "robots.txt 禁止"
    // robots.txt could not be had (cause: why, in Chinese): nothing may be fetched.
    static QString unreachable(const QString &cause);

    // The origin as robots.txt is kept per origin: "http://example.com:80".
    static QString originOf(const QUrl &address);

private:
    struct Rules
    {
        RobotsTxt robots;
        QString unreachable; // the refusal when robots.txt could not be had
    };
    void decide(const QUrl &address, const Rules &rules,
                const std::function<void(const QString &)> &go) const;

    HttpClient &m_http;
    QString m_userAgent;
    qint64 m_maxBodyBytes = 4 * 1024 * 1024;
    int m_timeoutMs = 0;
    QHash<QString, std::shared_ptr<Rules>> m_rules;
    QHash<QString, QList<std::function<void()>>> m_waiting;
};
