// A blog or CMS through MetaWeblog XML-RPC (metaWeblog.newPost and its companions), as
// WordPress's xmlrpc.php and many other systems speak it. The site's address is the endpoint.
#pragma once

#include "publishing/publish_sites.h"
#include "publishing/site_client.h"
#include "publishing/xmlrpc.h"

class HttpClient;

class MetaWeblogClient : public SiteClient
{
    Q_OBJECT
public:
    MetaWeblogClient(HttpClient &http, const PublishSite &site, QObject *parent = nullptr);

    void test(std::function<void(const SiteError &)> done) override;
    void prepare(const QString &category, const QStringList &tags,
                 std::function<void(const SiteError &)> done) override;
    void post(const PostRequest &request, std::function<void(const PostResult &)> done) override;
    void findByTitle(const QString &title, std::function<void(const FoundPost &)> done) override;
    void uploadMedia(const MediaRequest &request,
                     std::function<void(const MediaResult &)> done) override;
    void findMedia(const QString &fileName, std::function<void(const FoundMedia &)> done) override;
    void setTimeout(int ms) { m_timeoutMs = ms; }

private:
    using CallFn = std::function<void(const SiteError &, const XmlRpc::Response &)>;
    void call(const QString &method, const QVariantList &params, CallFn done);
    void blogId(std::function<void(const SiteError &)> done);

    HttpClient &m_http;
    PublishSite m_site;
    QString m_blogId;
    int m_timeoutMs = 0;
};
