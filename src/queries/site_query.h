// The fetching side of the site query tools: the services' addresses, a page fetch that tells a
// failure apart from an empty page, and the site indexing run (five queries, one after another).
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class HttpClient;
class HttpHandler;
class ServiceHosts;

// A fetched page: answered is false when no response came (the page text is then empty) or when
// the response is an error page (HTTP 400 and above: error names the status, text holds the
// page).
struct FetchedPage
{
    bool answered = false;
    QString text;
    QString error;
    int status = 0; // the HTTP status when a response came
};

// Fetches url and decodes the body as GetHtml does; done runs on context's thread.
HttpHandler *FetchPage(HttpClient &http, const QString &url, QObject *context,
                       std::function<void(const FetchedPage &)> done);

enum class SiteQueryKind { Aizhan, Snapshot, BaiduIndex, GoogleIndex, YahooLinks };

struct SiteQueryResult
{
    SiteQueryKind kind = SiteQueryKind::Aizhan;
    QString url;
    bool answered = false;
    QString error;
    std::optional<QString> figure;
};

namespace QueryUrls {

// Each service's address with the domain appended as it is (no trimming, no encoding).
QString site(const ServiceHosts &hosts, SiteQueryKind kind, const QString &domain);
// The page cache's address prefix, the snapshot's end marker.
QString baiduCachePrefix(const ServiceHosts &hosts);
QString pageRank(const ServiceHosts &hosts, const QString &domain);
QString alexa(const ServiceHosts &hosts, const QString &domain);
QString whois(const ServiceHosts &hosts, const QString &domain);
// The site address followed by "morvspider.txt"; "/" is put between when the address has no path.
QString spiderLog(const QString &siteUrl);

} // namespace QueryUrls

// The five queries of the site indexing window in their order, each completely before the next.
class SiteIndexQuery : public QObject
{
    Q_OBJECT
public:
    SiteIndexQuery(HttpClient &http, const ServiceHosts &hosts, QObject *parent = nullptr);
    ~SiteIndexQuery() override;

    static QList<SiteQueryKind> order();

    // False (nothing started) while a run is going on.
    bool start(const QString &domain);
    bool isRunning() const { return m_running; }

signals:
    void queryFinished(const SiteQueryResult &result);
    void finished(const QList<SiteQueryResult> &results);

private:
    void next();

    HttpClient &m_http;
    const ServiceHosts &m_hosts;
    QString m_domain;
    QList<SiteQueryResult> m_results;
    QPointer<HttpHandler> m_handler;
    bool m_running = false;
};
