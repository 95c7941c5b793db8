// A WordPress site through its REST API (wp/v2), authenticated with an application password.
// The API's address is found by trying: ROOT/wp-json/ (pretty links), then ROOT/?rest_route=/
// (pretty links off).
#pragma once

#include "publishing/publish_sites.h"
#include "publishing/site_client.h"

#include <QHash>
#include <QJsonDocument>
#include <QUrlQuery>

class HttpClient;
struct HttpResult;

class WordPressClient : public SiteClient
{
    Q_OBJECT
public:
    WordPressClient(HttpClient &http, const PublishSite &site, QObject *parent = nullptr);

    void test(std::function<void(const SiteError &)> done) override;
    void prepare(const QString &category, const QStringList &tags,
                 std::function<void(const SiteError &)> done) override;
    void post(const PostRequest &request, std::function<void(const PostResult &)> done) override;
    void findByTitle(const QString &title, std::function<void(const FoundPost &)> done) override;
    void uploadMedia(const MediaRequest &request,
                     std::function<void(const MediaResult &)> done) override;
    void findMedia(const QString &fileName, std::function<void(const FoundMedia &)> done) override;

    // The address of a route ("wp/v2/posts") with query items, in the form found by discovery.
    QUrl endpoint(const QString &route, const QList<QPair<QString, QString>> &query = {}) const;
    // True once discovery found the API in the ?rest_route= form.
    bool usesQueryRoute() const { return m_queryRoute; }
    void setTimeout(int ms) { m_timeoutMs = ms; }

private:
    struct Reply
    {
        bool transportOk = false;
        int status = 0;
        QString transportError;
        QJsonDocument json;
        QByteArray body;
    };
    using ReplyFn = std::function<void(const Reply &)>;

    void discover(std::function<void(const SiteError &)> done);
    // A body is sent as JSON unless bodyType names its type; extra headers go as given.
    void request(const QByteArray &method, const QUrl &url, const QByteArray &body, ReplyFn done,
                 bool authenticated = true, const QByteArray &bodyType = {},
                 const QList<std::pair<QByteArray, QByteArray>> &headers = {});
    void ensureTerm(const QString &taxonomy, const QString &name,
                    std::function<void(const SiteError &, qint64 id)> done);
    void ensureTags(QStringList tags, std::function<void(const SiteError &)> done);
    static SiteError errorOf(const Reply &r);
    // What an answer to a create request (a post, a picture) says: the new object's ID and the
    // address under urlKey, or the error and whether it proves nothing was created. A 2xx
    // without an ID is an error that proves nothing.
    struct Created
    {
        SiteError error;
        bool notCreated = false;
        QString id;
        QString url;
    };
    static Created created(const Reply &r, QStringView urlKey, const QString &missingId);
    QString root() const;

    HttpClient &m_http;
    PublishSite m_site;
    bool m_discovered = false;
    bool m_queryRoute = false;
    int m_timeoutMs = 0;
    // Term ids by name, per taxonomy ("categories", "tags").
    QHash<QString, QHash<QString, qint64>> m_terms;
};
