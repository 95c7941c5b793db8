// robots.txt read once per origin for requests made one by one.
#include "common/robots_gate.h"

#include "common/chinese_reason.h"
#include "common/http.h"

#include <QPointer>

RobotsGate::RobotsGate(HttpClient &http, const QString &userAgent, QObject *parent)
    : QObject(parent), m_http(http), m_userAgent(userAgent)
{
}

RobotsGate::~RobotsGate() = default;

QString RobotsGate::disallowed()
{
    return QStringLiteral("robots.txt 禁止");
}

QString RobotsGate::unreachable(const QString &cause)
{
    return QStringLiteral("robots.txt 无法获取（") + cause + QStringLiteral("），按标准视为禁止");
}

QString RobotsGate::originOf(const QUrl &address)
{
    const QString scheme = address.scheme().toLower();
    const int port = address.port(scheme == u"https" ? 443 : 80);
    return scheme + QStringLiteral("://") + address.host().toLower() + u':' + QString::number(port);
}

void RobotsGate::decide(const QUrl &address, const Rules &rules,
                        const std::function<void(const QString &)> &go) const
{
    const QByteArray path =
        address.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (rules.robots.isAllowed(QString::fromLatin1(path)))
        go(QString());
    else
        go(rules.unreachable.isEmpty() ? disallowed() : rules.unreachable);
}

void RobotsGate::check(const QUrl &address, std::function<void(const QString &refusal)> go)
{
    const QString origin = originOf(address);
    if (const auto known = m_rules.constFind(origin); known != m_rules.constEnd()) {
        decide(address, **known, go);
        return;
    }
    const bool asking = m_waiting.contains(origin);
    m_waiting[origin].append([this, address, origin, go = std::move(go)] {
        decide(address, *m_rules.value(origin), go);
    });
    if (asking)
        return;
    QUrl robots = address;
    robots.setUserInfo(QString());
    robots.setPath(QStringLiteral("/robots.txt"));
    robots.setQuery(QString());
    robots.setFragment(QString());
    HttpRequest request(robots);
    request.setMaxRedirects(5).setMaxBodyBytes(m_maxBodyBytes);
    if (m_timeoutMs > 0)
        request.setTimeout(m_timeoutMs);
    HttpHandler *h = m_http.start(request);
    connect(h, &HttpHandler::finished, this, [this, origin](const HttpResult &r) {
        auto rules = std::make_shared<Rules>();
        if (r.ok && r.status >= 200 && r.status < 300) {
            rules->robots = RobotsTxt::parse(r.data, m_userAgent);
        } else if ((r.ok && r.status >= 400 && r.status < 500) || r.tooManyRedirects) {
            rules->robots = RobotsTxt::allowAll();
        } else {
            rules->robots = RobotsTxt::disallowAll();
            rules->unreachable = unreachable(r.ok ? ChineseReason::httpStatus(r.status) : r.errorText);
        }
        m_rules.insert(origin, rules);
        // A waiting request may drop the gate (its run ended): stop once that happens.
        QPointer<RobotsGate> self(this);
        const QList<std::function<void()>> waiting = m_waiting.take(origin);
        for (const auto &w : waiting) {
            if (!self)
                return;
            w();
        }
    });
}
