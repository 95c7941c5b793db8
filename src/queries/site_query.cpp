// The site indexing run and the services' addresses.
#include "queries/site_query.h"

#include "common/chinese_reason.h"
#include "common/http.h"
#include "common/services.h"
#include "queries/query_rules.h"

#include <QUrl>

HttpHandler *FetchPage(HttpClient &http, const QString &url, QObject *context,
                       std::function<void(const FetchedPage &)> done)
{
    HttpHandler *handler = http.start(HttpRequest(url));
    QObject::connect(handler, &HttpHandler::finished, context,
                     [done = std::move(done)](const HttpResult &r) {
                         FetchedPage page;
                         // An error page is a failed query: its status is the reason. Its text
                         // is still kept for the page-source viewer, which shows any page.
                         page.answered = r.ok && r.status < 400;
                         page.error = r.ok && r.status >= 400 ? ChineseReason::httpStatus(r.status)
                                                              : r.errorText;
                         page.status = r.status;
                         if (r.ok)
                             page.text = DecodeBody(r.data);
                         done(page);
                     });
    return handler;
}

namespace QueryUrls {

QString site(const ServiceHosts &hosts, SiteQueryKind kind, const QString &domain)
{
    const auto key = [](const char *k) { return QString::fromLatin1(k); };
    switch (kind) {
    case SiteQueryKind::Aizhan:
        return hosts.url(key(ServiceHosts::Aizhan), QStringLiteral("/baidu/") + domain);
    case SiteQueryKind::Snapshot:
        return hosts.url(key(ServiceHosts::Baidu), QStringLiteral("/s?wd=http://") + domain);
    case SiteQueryKind::BaiduIndex:
        return hosts.url(key(ServiceHosts::Baidu), QStringLiteral("/s?wd=site%3A") + domain);
    case SiteQueryKind::GoogleIndex:
        return hosts.url(key(ServiceHosts::Google), QStringLiteral("/search?q=site%3A") + domain);
    case SiteQueryKind::YahooLinks:
        return hosts.url(key(ServiceHosts::Yahoo),
                         QStringLiteral("/search?bwm=i&bwmf=s&bwmo=d&p=") + domain);
    }
    return QString();
}

QString baiduCachePrefix(const ServiceHosts &hosts)
{
    return hosts.base(QString::fromLatin1(ServiceHosts::BaiduCache)) + u'/';
}

QString pageRank(const ServiceHosts &hosts, const QString &domain)
{
    // Trimmed of spaces only, as the box's text is.
    qsizetype b = 0, e = domain.size();
    while (b < e && domain.at(b) == u' ')
        ++b;
    while (e > b && domain.at(e - 1) == u' ')
        --e;
    return hosts.url(QString::fromLatin1(ServiceHosts::PageRank),
                     QStringLiteral("/pr.php?id=") + domain.mid(b, e - b));
}

QString alexa(const ServiceHosts &hosts, const QString &domain)
{
    qsizetype b = 0;
    while (b < domain.size() && domain.at(b) == u' ')
        ++b;
    return hosts.url(QString::fromLatin1(ServiceHosts::Alexa),
                     QStringLiteral("/data?cli=10&dat=snba&url=") + domain.mid(b));
}

QString whois(const ServiceHosts &hosts, const QString &domain)
{
    return hosts.url(QString::fromLatin1(ServiceHosts::Whois),
                     QStringLiteral("/whois.asp?domain=") + domain);
}

QString spiderLog(const QString &siteUrl)
{
    // An address without a path ("http://example.com") gets its "/": pasted on directly, the
    // file name would become part of the host name.
    const QUrl url(siteUrl, QUrl::StrictMode);
    if (url.isValid() && !url.host().isEmpty() && url.path().isEmpty() && !url.hasQuery()
        && !url.hasFragment())
        return siteUrl + QStringLiteral("/morvspider.txt");
    return siteUrl + QStringLiteral("morvspider.txt");
}

} // namespace QueryUrls

SiteIndexQuery::SiteIndexQuery(HttpClient &http, const ServiceHosts &hosts, QObject *parent)
    : QObject(parent), m_http(http), m_hosts(hosts)
{
}

SiteIndexQuery::~SiteIndexQuery()
{
    if (m_handler)
        m_handler->disconnect(this);
    if (m_handler)
        m_handler->cancel();
}

QList<SiteQueryKind> SiteIndexQuery::order()
{
    return {SiteQueryKind::Aizhan, SiteQueryKind::Snapshot, SiteQueryKind::BaiduIndex,
            SiteQueryKind::GoogleIndex, SiteQueryKind::YahooLinks};
}

bool SiteIndexQuery::start(const QString &domain)
{
    if (m_running)
        return false;
    m_running = true;
    m_domain = domain;
    m_results.clear();
    next();
    return true;
}

void SiteIndexQuery::next()
{
    const QList<SiteQueryKind> kinds = order();
    if (m_results.size() == kinds.size()) {
        m_running = false;
        emit finished(m_results);
        return;
    }
    const SiteQueryKind kind = kinds.at(m_results.size());
    const QString url = QueryUrls::site(m_hosts, kind, m_domain);
    m_handler = FetchPage(m_http, url, this, [this, kind, url](const FetchedPage &page) {
        SiteQueryResult r;
        r.kind = kind;
        r.url = url;
        r.answered = page.answered;
        r.error = page.error;
        // An error page holds no figure, whatever its text looks like.
        const QString text = page.answered ? page.text : QString();
        switch (kind) {
        case SiteQueryKind::Aizhan:
            r.figure = QueryRules::aizhanWeight(text);
            break;
        case SiteQueryKind::Snapshot:
            r.figure =
                QueryRules::snapshot(text, m_domain, QueryUrls::baiduCachePrefix(m_hosts));
            break;
        case SiteQueryKind::BaiduIndex:
            r.figure = QueryRules::baiduIndex(text);
            break;
        case SiteQueryKind::GoogleIndex:
            r.figure = QueryRules::googleIndex(text);
            break;
        case SiteQueryKind::YahooLinks:
            r.figure = QueryRules::yahooLinks(text);
            break;
        }
        m_results.append(r);
        emit queryFinished(r);
        // Queued: the finished reply hands its connection back before the next request starts.
        QMetaObject::invokeMethod(this, &SiteIndexQuery::next, Qt::QueuedConnection);
    });
}
