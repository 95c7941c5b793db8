// The PageRank and Alexa queries.
#include "queries/rank_queries.h"

#include "common/codec.h"
#include "common/inet.h"
#include "queries/query_rules.h"
#include "queries/site_query.h"

#include <limits>

PageRankQuery::PageRankQuery(Inet &inet, const ServiceHosts &hosts, QObject *parent)
    : QObject(parent), m_inet(inet), m_hosts(hosts)
{
    connect(&m_inet, &Inet::StateChanged, this, &PageRankQuery::onState);
}

bool PageRankQuery::start(const QString &domain)
{
    if (!m_inet.Execute(QueryUrls::pageRank(m_hosts, domain), QStringLiteral("get")))
        return false;
    m_waiting = true;
    return true;
}

void PageRankQuery::onState(int state)
{
    if (!m_waiting || (state != Inet::StateResponseCompleted && state != Inet::StateError))
        return;
    m_waiting = false;
    if (state == Inet::StateError) {
        emit finished(false, QString(), m_inet.errorText());
        return;
    }
    // The whole reply as text in the system's code page.
    const QString reply = Codec::decodeAnsi(m_inet.GetChunkBytes(std::numeric_limits<int>::max()));
    emit finished(true, QueryRules::pageRank(reply), QString());
}

AlexaQuery::AlexaQuery(Inet &inet, const ServiceHosts &hosts, QObject *parent)
    : QObject(parent), m_inet(inet), m_hosts(hosts)
{
    connect(&m_inet, &Inet::StateChanged, this, &AlexaQuery::onState);
}

QString AlexaQuery::failedText(const QString &reason)
{
    return QStringLiteral("查询失败：") + reason;
}

QString AlexaQuery::noRankText()
{
    return QStringLiteral("无该网站排名信息");
}

bool AlexaQuery::start(const QString &domain)
{
    return m_inet.Execute(QueryUrls::alexa(m_hosts, domain), QStringLiteral("get"));
}

void AlexaQuery::onState(int state)
{
    if (state == Inet::StateError) {
        emit transferFailed(m_inet.errorText());
        return;
    }
    if (state != Inet::StateResponseCompleted)
        return;
    QString reply;
    for (QString piece = m_inet.GetChunkText(1024); !piece.isEmpty();
         piece = m_inet.GetChunkText(1024))
        reply += piece;
    const std::optional<QString> text = QueryRules::alexaRank(reply);
    if (text)
        emit rank(*text);
    else
        emit noRank();
}
