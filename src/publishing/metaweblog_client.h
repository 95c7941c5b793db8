// A blog or CMS through MetaWeblog XML-RPC (metaWeblog.newPost and its companions), as
// WordPress's xmlrpc.php and many other systems speak it. The site's address is the endpoint.
// MetaWeblog itself cannot list media; where the site also offers wp.getMediaLibrary (WordPress
// does, as system.listMethods tells) a picture is looked up there by its file name.
#pragma once

#include "publishing/publish_sites.h"
#include "publishing/site_client.h"
#include "publishing/xmlrpc.h"

#include <optional>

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
    // Whether the site offers wp.getMediaLibrary: asked once through system.listMethods; a site
    // without that list is taken to offer it (the call itself then tells).
    void mediaLibraryOffered(std::function<void(const SiteError &, bool)> done);
    // One page of the media library, newest first, searched for the file name.
    void searchMedia(const QString &fileName, int offset, std::function<void(const FoundMedia &)> done);

    HttpClient &m_http;
    PublishSite m_site;
    QString m_blogId;
    std::optional<bool> m_mediaLibrary;
    int m_timeoutMs = 0;
};
