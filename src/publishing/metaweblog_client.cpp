// MetaWeblog XML-RPC.
#include "publishing/metaweblog_client.h"

#include "common/http.h"
#include "publishing/post_text.h"

#include <QPointer>
#include <QUrl>

namespace {

// What the common servers' fault codes mean: 403 a failed login (WordPress, many others), 401
// a missing right; everything else is the site's own refusal.
SiteError faultError(const XmlRpc::Response &r)
{
    SiteError e;
    // The site's own fault text is kept in parentheses after the message, whichever of the three
    // kinds the code gives.
    const QString own = QStringLiteral("（网站返回：") + r.faultString + u'）';
    // For example, fault 403 becomes BadCredentials, 401 becomes NoPermission, and a code such as
    // 500 becomes Refused with "错误代码 500" in its message.
    if (r.faultCode == 403) {
        e.kind = SiteError::BadCredentials;
        e.message = QStringLiteral("用户名或密码错误") + own;
    } else if (r.faultCode == 401) {
        e.kind = SiteError::NoPermission;
        e.message = QStringLiteral("该用户没有发布文章的权限") + own;
    } else {
        e.kind = SiteError::Refused;
        e.message = QStringLiteral("网站拒绝了请求，错误代码 ") + QString::number(r.faultCode) + own;
    }
    return e;
}

} // namespace

MetaWeblogClient::MetaWeblogClient(HttpClient &http, const PublishSite &site, QObject *parent)
    : SiteClient(parent), m_http(http), m_site(site)
{
}

void MetaWeblogClient::call(const QString &method, const QVariantList &params, CallFn done)
{
    // Every call is a POST of the XML-RPC method call to the site's address, trimmed of
    // surrounding spaces.
    HttpRequest req(QUrl(m_site.address.trimmed()));
    req.setMethod("POST")
        .setBody(XmlRpc::methodCall(method, params))
        .addHeader("Content-Type", "text/xml; charset=utf-8");
    // A timeout is set only when m_timeoutMs is positive; otherwise the request keeps its default.
    if (m_timeoutMs > 0)
        req.setTimeout(m_timeoutMs);
    HttpHandler *h = m_http.start(req);
    // With this as the connection's context, the handler does not run once the client has been
    // destroyed.
    QObject::connect(h, &HttpHandler::finished, this, [done](const HttpResult &r) {
        const XmlRpc::Response response = XmlRpc::parse(r.data);
        SiteError e;
        // A transport failure, or a status other than 200 whose body is not XML-RPC, is an HTTP
        // error. A well-formed body is read even with another status, so a 500 carrying a fault
        // reaches faultError.
        if (!r.ok || (r.status != 200 && !response.wellFormed)) {
            e = SiteErrors::fromHttp(r.ok, r.status, r.errorText, QString());
        } else if (response.tooDeep) {
            e.kind = SiteError::Refused;
            e.status = r.status;
            e.message = QStringLiteral("网站的 XML-RPC 回答嵌套超过 100 层，无法读取");
        } else if (!response.wellFormed) {
            e.kind = SiteError::NotWordPress;
            e.status = r.status;
            e.message = QStringLiteral("该地址不是 XML-RPC 接口（回答不是 XML-RPC 格式）");
        } else if (response.fault) {
            e = faultError(response);
        }
        // done is always called with the parsed response, also on error; e stays default when
        // nothing went wrong.
        done(e, response);
    });
}

void MetaWeblogClient::blogId(std::function<void(const SiteError &)> done)
{
    // The blog id is fetched once and kept; every later call reuses it until test clears it.
    if (!m_blogId.isEmpty()) {
        done({});
        return;
    }
    // self turns null when the client is destroyed, so the callback returns without touching
    // members.
    QPointer<MetaWeblogClient> self(this);
    // The first argument is an empty string; the user's blogs come back as a list.
    call(QStringLiteral("blogger.getUsersBlogs"), {QString(), m_site.user, m_site.secret},
         [this, self, done](const SiteError &e, const XmlRpc::Response &r) {
             if (!self)
                 return;
             if (e.ok()) {
                 const QVariantList blogs = r.value.toList();
                 // The first blog's blogid is taken; no blogs, or an empty id, give "1". On error
                 // m_blogId stays empty, so the next call asks again.
                 m_blogId = blogs.isEmpty()
                                ? QStringLiteral("1")
                                : blogs.first().toMap().value(QStringLiteral("blogid")).toString();
                 if (m_blogId.isEmpty())
                     m_blogId = QStringLiteral("1");
             }
             done(e);
         });
}

void MetaWeblogClient::test(std::function<void(const SiteError &)> done)
{
    // Clearing the cached id forces a fresh request, so the address and credentials are checked
    // now.
    m_blogId.clear();
    blogId(done);
}

void MetaWeblogClient::prepare(const QString &category, const QStringList &tags,
                               std::function<void(const SiteError &)> done)
{
    // Tags travel as mt_keywords and are created by the site. A missing category is added
    // through wp.newCategory where the site has it; elsewhere the site decides.
    QPointer<MetaWeblogClient> self(this);
    blogId([this, self, category, done](const SiteError &e) {
        if (!self)
            return;
        // A blogId error or an empty category ends here; without a category nothing more is asked.
        if (!e.ok() || category.trimmed().isEmpty()) {
            done(e);
            return;
        }
        call(QStringLiteral("metaWeblog.getCategories"), {m_blogId, m_site.user, m_site.secret},
             [this, self, category, done](const SiteError &ce, const XmlRpc::Response &r) {
                 if (!self)
                     return;
                 if (!ce.ok()) {
                     done(ce);
                     return;
                 }
                 // A category matches by categoryName or by title, compared with the trimmed name;
                 // the first match ends with no error.
                 for (const QVariant &c : r.value.toList()) {
                     const QVariantMap m = c.toMap();
                     if (m.value(QStringLiteral("categoryName")).toString() == category.trimmed()
                         || m.value(QStringLiteral("title")).toString() == category.trimmed()) {
                         done({});
                         return;
                     }
                 }
                 QVariantMap cat{{QStringLiteral("name"), category.trimmed()}};
                 // Only a category that was not found is created; any error of wp.newCategory
                 // other than an unknown method is passed on.
                 call(QStringLiteral("wp.newCategory"),
                      {m_blogId, m_site.user, m_site.secret, cat},
                      [done](const SiteError &ne, const XmlRpc::Response &nr) {
                          // -32601: the site has no such method; the post still names it.
                          done(nr.fault && nr.faultCode == -32601 ? SiteError() : ne);
                      });
             });
    });
}

void MetaWeblogClient::post(const PostRequest &req, std::function<void(const PostResult &)> done)
{
    QPointer<MetaWeblogClient> self(this);
    blogId([this, self, req, done](const SiteError &e) {
        if (!self)
            return;
        if (!e.ok()) {
            // The post was not sent when the blog id could not be read, so notCreated is true.
            done({e, true, {}, {}});
            return;
        }
        QVariantMap content{{QStringLiteral("title"), req.title},
                            {QStringLiteral("description"), req.content}};
        if (!req.category.trimmed().isEmpty())
            content.insert(QStringLiteral("categories"), QVariantList{req.category.trimmed()});
        if (!req.tags.isEmpty())
            content.insert(QStringLiteral("mt_keywords"), req.tags.join(u','));
        // A future post with a valid date sets dateCreated and date_created_gmt to that same
        // value; without a valid date, no date is sent.
        if (req.status == PostStatus::Future && req.date.isValid()) {
            content.insert(QStringLiteral("dateCreated"), req.date);
            content.insert(QStringLiteral("date_created_gmt"), req.date);
        }
        if (req.status == PostStatus::Draft)
            content.insert(QStringLiteral("post_status"), QStringLiteral("draft"));
        // WordPress's own field; other systems ignore what they do not know.
        if (!req.featuredMedia.isEmpty())
            content.insert(QStringLiteral("wp_post_thumbnail"), req.featuredMedia);
        // Only a draft sends the publish flag false; a future post sends true together with its
        // date.
        const bool publish = req.status != PostStatus::Draft;
        call(QStringLiteral("metaWeblog.newPost"),
             {m_blogId, m_site.user, m_site.secret, content, publish},
             [this, self, done](const SiteError &pe, const XmlRpc::Response &r) {
                 if (!self)
                     return;
                 PostResult result;
                 // notCreated is true when the request was not sent, when the fault code is one
                 // that refusedBeforeCreating accepts, or when an answer that is not XML-RPC
                 // carries an HTTP status it accepts.
                 result.error = pe;
                 // A fault is the site's own answer: the login and rights faults come before
                 // anything is created.
                 result.notCreated = pe.notSent
                                     || (r.fault && SiteErrors::refusedBeforeCreating(r.faultCode))
                                     || (!r.wellFormed && !r.tooDeep
                                         && SiteErrors::refusedBeforeCreating(pe.status));
                 // A fault leaves postId empty; an answer without error but with no id is turned
                 // into a Refused error.
                 result.postId = r.fault ? QString() : r.value.toString();
                 if (pe.ok() && result.postId.isEmpty()) {
                     result.error.kind = SiteError::Refused;
                     result.error.message = QStringLiteral("网站的回答里没有文章编号");
                 }
                 if (!result.error.ok()) {
                     done(result);
                     return;
                 }
                 // The address comes from the post itself; without it the post still stands.
                 call(QStringLiteral("metaWeblog.getPost"),
                      {result.postId, m_site.user, m_site.secret},
                      [result, done](const SiteError &, const XmlRpc::Response &g) mutable {
                          // The getPost error is ignored: link is used, else permaLink, and the
                          // url may stay empty while the result still reports success.
                          const QVariantMap m = g.value.toMap();
                          result.url = m.value(QStringLiteral("link")).toString();
                          if (result.url.isEmpty())
                              result.url = m.value(QStringLiteral("permaLink")).toString();
                          done(result);
                      });
             });
    });
}

void MetaWeblogClient::findByTitle(const QString &title, std::function<void(const FoundPost &)> done)
{
    QPointer<MetaWeblogClient> self(this);
    blogId([this, self, title, done](const SiteError &e) {
        if (!self)
            return;
        if (!e.ok()) {
            done({e, std::nullopt, {}});
            return;
        }
        // Only the posts in the answer to a request for 100 are compared, and the first whose
        // title PostText::sameTitle accepts wins.
        call(QStringLiteral("metaWeblog.getRecentPosts"),
             {m_blogId, m_site.user, m_site.secret, 100},
             [title, done](const SiteError &re, const XmlRpc::Response &r) {
                 FoundPost found;
                 found.error = re;
                 if (re.ok()) {
                     for (const QVariant &p : r.value.toList()) {
                         const QVariantMap m = p.toMap();
                         if (PostText::sameTitle(m.value(QStringLiteral("title")).toString(),
                                                 title)) {
                             found.postId = m.value(QStringLiteral("postid")).toString();
                             found.url = m.value(QStringLiteral("link")).toString();
                             break;
                         }
                     }
                 }
                 // On error or when nothing matches, postId stays unset and done still runs once.
                 done(found);
             });
    });
}

void MetaWeblogClient::uploadMedia(const MediaRequest &media,
                                   std::function<void(const MediaResult &)> done)
{
    QPointer<MetaWeblogClient> self(this);
    blogId([this, self, media, done](const SiteError &e) {
        if (!self)
            return;
        if (!e.ok()) {
            // As in post, a blog id failure means nothing was sent, so notCreated is true.
            done({e, true, {}, {}});
            return;
        }
        // overwrite: systems that honour it replace a file of the same name when an upload is
        // made again after a crash (WordPress ignores it; its library is looked in first).
        const QVariantMap file{{QStringLiteral("name"), media.fileName},
                               {QStringLiteral("type"), QString::fromLatin1(media.mimeType)},
                               {QStringLiteral("bits"), media.bytes},
                               {QStringLiteral("overwrite"), true}};
        call(QStringLiteral("metaWeblog.newMediaObject"), {m_blogId, m_site.user, m_site.secret, file},
             [done](const SiteError &pe, const XmlRpc::Response &r) {
                 MediaResult result;
                 result.error = pe;
                 result.notCreated = pe.notSent
                                     || (r.fault && SiteErrors::refusedBeforeCreating(r.faultCode))
                                     || (!r.wellFormed && !r.tooDeep
                                         && SiteErrors::refusedBeforeCreating(pe.status));
                 // url and id are read even after an error; an answer without error but with no
                 // url becomes Refused, while an empty id alone is accepted.
                 const QVariantMap m = r.value.toMap();
                 result.url = m.value(QStringLiteral("url")).toString();
                 result.mediaId = m.value(QStringLiteral("id")).toString();
                 if (pe.ok() && result.url.isEmpty()) {
                     result.error.kind = SiteError::Refused;
                     result.error.message = QStringLiteral("网站的回答里没有图片地址");
                 }
                 done(result);
             });
    });
}

namespace {

// XML-RPC's fault for a method the server does not have.
constexpr int NoSuchMethod = -32601;
// Media items asked for at a time.
constexpr int MediaPage = 100;

// The file name at the end of an address, without its query.
QString lastSegment(const QString &url)
{
    // QUrl's path leaves out the query, so "/uploads/a.png?ver=2" gives "a.png"; a path without
    // '/' is returned whole, as lastIndexOf gives -1.
    const QString path = QUrl(url).path();
    return path.mid(path.lastIndexOf(u'/') + 1);
}

} // namespace

void MetaWeblogClient::mediaLibraryOffered(std::function<void(const SiteError &, bool)> done)
{
    // The answer is cached only when system.listMethods returned a list, or after searchMedia met
    // an unknown method.
    if (m_mediaLibrary) {
        done({}, *m_mediaLibrary);
        return;
    }
    QPointer<MetaWeblogClient> self(this);
    call(QStringLiteral("system.listMethods"), {},
         [this, self, done](const SiteError &e, const XmlRpc::Response &r) {
             if (!self)
                 return;
             // A fault is not treated as a failure here; it falls through to the next branch.
             if (!e.ok() && !r.fault) {
                 done(e, false); // no answer, or no XML-RPC answer
                 return;
             }
             // In this case nothing is cached, so the next call asks the site again.
             if (r.fault || r.value.typeId() != QMetaType::QVariantList) {
                 // No list of methods: the media library call answers for itself.
                 done({}, true);
                 return;
             }
             m_mediaLibrary = r.value.toStringList().contains(QStringLiteral("wp.getMediaLibrary"));
             done({}, *m_mediaLibrary);
         });
}

void MetaWeblogClient::searchMedia(const QString &fileName, int offset,
                                   std::function<void(const FoundMedia &)> done)
{
    // WordPress names an XML-RPC upload after its file ("morvane-….png") and an upload through
    // its REST API after the name without the extension; a second file of one name gets "-1"
    // in its address but keeps its title.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // dot > 0 keeps a name such as ".png" whole, while "photo.png" gives the stem "photo".
    const QString stem = dot > 0 ? fileName.left(dot) : fileName;
    const QVariantMap filter{{QStringLiteral("number"), MediaPage},
                             {QStringLiteral("offset"), offset},
                             {QStringLiteral("mime_type"), QStringLiteral("image")}};
    QPointer<MetaWeblogClient> self(this);
    // m_blogId is not fetched here; findMedia reaches this only after blogId succeeded.
    call(QStringLiteral("wp.getMediaLibrary"), {m_blogId, m_site.user, m_site.secret, filter},
         [this, self, fileName, stem, offset, done](const SiteError &e, const XmlRpc::Response &r) {
             if (!self)
                 return;
             FoundMedia found;
             // An unknown method caches false, so later mediaLibraryOffered calls answer false
             // without asking, and the file is reported unchecked rather than missing.
             if (r.fault && r.faultCode == NoSuchMethod) {
                 m_mediaLibrary = false;
                 found.unchecked = true;
                 done(found);
                 return;
             }
             found.error = e;
             if (!e.ok()) {
                 done(found);
                 return;
             }
             const QVariantList items = r.value.toList();
             for (const QVariant &item : items) {
                 const QVariantMap m = item.toMap();
                 const QString title = m.value(QStringLiteral("title")).toString();
                 const QString link = m.value(QStringLiteral("link")).toString();
                 // A match is an item whose title is the full file name or its stem, or whose link
                 // ends in the file name; the first match ends the search.
                 if (title == fileName || title == stem || lastSegment(link) == fileName) {
                     found.mediaId = m.value(QStringLiteral("attachment_id")).toString();
                     found.url = link;
                     done(found);
                     return;
                 }
             }
             // A page shorter than MediaPage is the last one; a full page asks for the next, so
             // offsets go 0, 100, 200 until a short page or a match.
             if (items.size() < MediaPage) {
                 done(found); // the whole library read: not there
                 return;
             }
             // The next page is a new request made from the callback, and done is passed on
             // unchanged.
             searchMedia(fileName, offset + MediaPage, done);
         });
}

void MetaWeblogClient::findMedia(const QString &fileName,
                                 std::function<void(const FoundMedia &)> done)
{
    QPointer<MetaWeblogClient> self(this);
    blogId([this, self, fileName, done](const SiteError &e) {
        if (!self)
            return;
        if (!e.ok()) {
            // Errors before the search report unchecked as false, unlike the cases where no search
            // can be made.
            done({e, std::nullopt, {}, false});
            return;
        }
        mediaLibraryOffered([this, self, fileName, done](const SiteError &le, bool offered) {
            if (!self)
                return;
            if (!le.ok()) {
                done({le, std::nullopt, {}, false});
                return;
            }
            if (!offered) {
                // Nothing to look in: the upload is made again (with overwrite, which some
                // systems honour; WordPress makes a second file).
                FoundMedia none;
                none.unchecked = true;
                done(none);
                return;
            }
            // The search starts at offset 0, with the blog id now known.
            searchMedia(fileName, 0, done);
        });
    });
}
