// WordPress's REST API.
#include "publishing/wordpress_client.h"

#include "common/http.h"
#include "publishing/post_text.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>

namespace {

// Term and post names come back HTML-escaped (&amp;, &#8211; ...): compared unescaped.
QString unescapeHtml(QString s)
{
    // Matches decimal references ("&#8211;") and hex ones ("&#x2013;"). Hex letters are accepted
    // without the x as well, but toUInt in base 10 then fails and "&#12a;" is kept as written.
    static const QRegularExpression numeric(QStringLiteral("&#(x?)([0-9a-fA-F]+);"));
    QString out;
    qsizetype last = 0;
    auto it = numeric.globalMatch(s);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(s).mid(last, m.capturedStart() - last);
        bool ok = false;
        const uint code = m.captured(2).toUInt(&ok, m.captured(1).isEmpty() ? 10 : 16);
        // Zero and values above U+10FFFF are not code points, so such a reference stays as text.
        if (ok && code > 0 && code <= 0x10FFFF) {
            const char32_t c = code;
            out += QString::fromUcs4(&c, 1);
        } else {
            out += m.captured(0);
        }
        last = m.capturedEnd();
    }
    out += QStringView(s).mid(last);
    // &amp; is replaced last, so "&amp;lt;" becomes "&lt;" and not "<".
    out.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return out;
}

// The post object of a 2xx answer: its JSON may come after noise (a PHP notice printed before
// it) or be followed by some.
QJsonObject postObject(const QJsonDocument &json, const QByteArray &body)
{
    // A clean JSON object is used as it is; the scan below runs only when the body failed to parse
    // as one.
    if (json.isObject())
        return json.object();
    qsizetype from = 0;
    // Each '{' found in the body, up to 64 of them, is tried as the start of the object; from
    // moves past each one so the next try looks further on.
    for (int tries = 0; tries < 64; ++tries) {
        const qsizetype brace = body.indexOf('{', from);
        if (brace < 0)
            break;
        from = brace + 1;
        QJsonParseError error;
        QJsonDocument doc = QJsonDocument::fromJson(body.mid(brace), &error);
        // With trailing noise, the parse is repeated on only the bytes before the offset where the
        // garbage starts.
        if (error.error == QJsonParseError::GarbageAtEnd)
            doc = QJsonDocument::fromJson(body.mid(brace, error.offset));
        // A positive id is required, so a brace inside a PHP notice that happens to parse as some
        // other object is passed over.
        if (doc.isObject() && doc.object().value(u"id").toInteger() > 0)
            return doc.object();
    }
    return {};
}

QString messageOf(const QJsonDocument &json)
{
    return json.isObject() ? json.object().value(u"message").toString() : QString();
}

QString codeOf(const QJsonDocument &json)
{
    return json.isObject() ? json.object().value(u"code").toString() : QString();
}

// The REST index (or any wp/v2 answer) names its namespaces.
bool isWpIndex(const QJsonDocument &json)
{
    // Both /wp-json/ and ?rest_route=/ return this index, so the same test serves both probes.
    return json.isObject()
           && json.object().value(u"namespaces").toArray().contains(QStringLiteral("wp/v2"));
}

bool looksLikeWordPress(const QByteArray &page)
{
    // Markers that a WordPress page carries in its HTML even when the REST API is off.
    return page.contains("wp-content/") || page.contains("wp-includes/")
           || page.contains("api.w.org");
}

QString titleText(const QJsonValue &title)
{
    const QJsonObject o = title.toObject();
    // "raw" comes only with context=edit; otherwise the escaped "rendered" title is unescaped so
    // comparisons see plain text.
    return o.contains(u"raw") ? o.value(u"raw").toString()
                              : unescapeHtml(o.value(u"rendered").toString());
}

} // namespace

WordPressClient::WordPressClient(HttpClient &http, const PublishSite &site, QObject *parent)
    : SiteClient(parent), m_http(http), m_site(site)
{
}

QString WordPressClient::root() const
{
    QString r = m_site.address.trimmed();
    while (r.endsWith(u'/'))
        r.chop(1);
    return r;
}

QUrl WordPressClient::endpoint(const QString &route,
                               const QList<QPair<QString, QString>> &query) const
{
    // Values percent-encoded by hand: QUrlQuery leaves '+' alone, which PHP reads as a blank.
    QByteArray q;
    const auto add = [&q](const QString &k, const QString &v) {
        // '/' is left unencoded in values, while '+', '&' and blanks are encoded: "a+b c" becomes
        // "a%2Bb%20c".
        q += (q.isEmpty() ? "" : "&") + QUrl::toPercentEncoding(k) + '=' + QUrl::toPercentEncoding(v, "/");
    };
    QByteArray address;
    // Set by discover: sites without the /wp-json/ path get the route as rest_route=/wp/v2/...,
    // with its slashes kept.
    if (m_queryRoute) {
        address = root().toUtf8() + "/";
        add(QStringLiteral("rest_route"), u'/' + route);
    } else {
        address = root().toUtf8() + "/wp-json/" + route.toUtf8();
    }
    for (const auto &[k, v] : query)
        add(k, v);
    if (!q.isEmpty())
        address += '?' + q;
    // fromEncoded takes the bytes as already encoded, so the percent-escapes built above are not
    // encoded a second time.
    return QUrl::fromEncoded(address);
}

void WordPressClient::request(const QByteArray &method, const QUrl &url, const QByteArray &body,
                              ReplyFn done, bool authenticated, const QByteArray &bodyType,
                              const QList<std::pair<QByteArray, QByteArray>> &headers)
{
    HttpRequest req(url);
    req.setMethod(method).addHeader("Accept", "application/json");
    // Without a positive timeout, the request keeps HttpClient's own.
    if (m_timeoutMs > 0)
        req.setTimeout(m_timeoutMs);
    if (authenticated) {
        // The secret is sent exactly as stored, including the inner blanks of an application
        // password.
        req.addHeader("Authorization",
                      "Basic " + (m_site.user + u':' + m_site.secret).toUtf8().toBase64());
    }
    // A POST always gets a body and a Content-Type, even an empty one; a GET with no body sends
    // neither.
    if (!body.isEmpty() || method == "POST") {
        req.setBody(body);
        req.addHeader("Content-Type",
                      bodyType.isEmpty() ? QByteArray("application/json; charset=utf-8") : bodyType);
    }
    // The extra headers are added after the defaults.
    for (const auto &[name, value] : headers)
        req.addHeader(name, value);
    HttpHandler *h = m_http.start(req);
    // this is the connection's context, so the continuation is dropped if the client is destroyed
    // before the answer arrives.
    QObject::connect(h, &HttpHandler::finished, this, [done](const HttpResult &r) {
        Reply reply;
        reply.transportOk = r.ok;
        reply.status = r.status;
        reply.transportError = r.errorText;
        reply.body = r.data;
        // Any body is tried as JSON; a body that is not JSON gives a null document, from which
        // every field reads as empty.
        reply.json = QJsonDocument::fromJson(r.data);
        done(reply);
    });
}

// Shared by post and uploadMedia: it turns an answer into an id and an address, or into an error.
WordPressClient::Created WordPressClient::created(const Reply &r, QStringView urlKey,
                                                  const QString &missingId)
{
    Created c;
    c.error = errorOf(r);
    // Example: a 404 or a refused connection sets notCreated; a 500 or a time-out does not,
    // because the item may have been saved.
    c.notCreated = (r.transportOk && SiteErrors::refusedBeforeCreating(r.status)) || c.error.notSent;
    if (!c.error.ok())
        return c;
    const QJsonObject o = postObject(r.json, r.body);
    // A 2xx with no usable id becomes Refused with missingId as the message. notCreated stays
    // false, so the caller treats the item as possibly created.
    if (o.value(u"id").toInteger() <= 0) {
        c.error.kind = SiteError::Refused;
        c.error.status = r.status;
        c.error.message = missingId;
        return c;
    }
    c.id = QString::number(o.value(u"id").toInteger());
    c.url = o.value(urlKey).toString();
    return c;
}

SiteError WordPressClient::errorOf(const Reply &r)
{
    // Any 2xx is success; a 3xx counts as an error.
    if (r.transportOk && r.status >= 200 && r.status < 300)
        return {};
    SiteError e = SiteErrors::fromHttp(r.transportOk, r.status, r.transportError, messageOf(r.json));
    // WordPress's own refusals carry codes starting with "rest_". Other 403s are downgraded from
    // NoPermission to Refused, so endsRun is false and only this article fails.
    if (r.transportOk && r.status == 403 && !codeOf(r.json).startsWith(u"rest_")) {
        // Not WordPress refusing the user but something in front of it (a firewall rule that
        // dislikes this one body): the article fails, the run goes on.
        e.kind = SiteError::Refused;
        e.message = QStringLiteral("网站拒绝了请求（HTTP 403，可能被网站的安全防护拦截）");
        if (!messageOf(r.json).isEmpty())
            e.message += QStringLiteral("（网站返回：") + messageOf(r.json) + u'）';
    }
    return e;
}

void WordPressClient::discover(std::function<void(const SiteError &)> done)
{
    // Only success is cached; after a failure, the next call probes again.
    if (m_discovered) {
        done({});
        return;
    }
    // Reset before probing so that no endpoint built meanwhile uses a stale route form.
    m_queryRoute = false;
    // The index is asked without credentials: it is public, and a wrong password must not hide
    // whether the site is WordPress at all.
    request("GET", QUrl(root() + QStringLiteral("/wp-json/")), {}, [this, done](const Reply &r) {
        if (!r.transportOk) {
            done(errorOf(r));
            return;
        }
        if (r.status == 200 && isWpIndex(r.json)) {
            m_discovered = true;
            done({});
            return;
        }
        // The fallback for sites where the /wp-json/ path does not resolve: the same index through
        // the rest_route parameter.
        const QUrl alternative = QUrl::fromEncoded(root().toUtf8() + "/?rest_route=/");
        // The first answer is kept so that both can be weighed as evidence.
        request("GET", alternative, {}, [this, done, first = r](const Reply &r2) {
            if (r2.transportOk && r2.status == 200 && isWpIndex(r2.json)) {
                m_discovered = true;
                m_queryRoute = true;
                done({});
                return;
            }
            SiteError e;
            e.status = r2.status;
            // A rest_ error code in either answer proves WordPress is there even though its index
            // could not be read.
            const bool restAnswer = codeOf(first.json).startsWith(u"rest_")
                                    || codeOf(r2.json).startsWith(u"rest_");
            // A transport failure on the second probe is reported as such, even when the first
            // probe got an answer.
            if (!r2.transportOk) {
                done(errorOf(r2));
            } else if (restAnswer || looksLikeWordPress(first.body)
                       || looksLikeWordPress(r2.body)) {
                e.kind = SiteError::RestDisabled;
                const QString own = messageOf(r2.json).isEmpty() ? messageOf(first.json)
                                                                  : messageOf(r2.json);
                e.message = QStringLiteral("该网站是 WordPress，但 REST API 已关闭或无法访问")
                            + (own.isEmpty() ? QString() : QStringLiteral("（网站返回：") + own + u'）');
                done(e);
            } else {
                e.kind = SiteError::NotWordPress;
                e.message = QStringLiteral("该地址不是 WordPress 网站（找不到 REST API）");
                done(e);
            }
        }, false);
    }, false);
}

void WordPressClient::test(std::function<void(const SiteError &)> done)
{
    QPointer<WordPressClient> self(this);
    // Each step returns silently if the client was destroyed meanwhile.
    discover([this, self, done](const SiteError &e) {
        if (!self)
            return;
        if (!e.ok()) {
            done(e);
            return;
        }
        // users/me needs the credentials: a 401 becomes BadCredentials through errorOf. With
        // context=edit, the answer carries the user's capabilities.
        request("GET", endpoint(QStringLiteral("wp/v2/users/me"), {{QStringLiteral("context"), QStringLiteral("edit")}}),
                {}, [done](const Reply &r) {
                    SiteError err = errorOf(r);
                    if (!err.ok()) {
                        done(err);
                        return;
                    }
                    const QJsonObject caps = r.json.object().value(u"capabilities").toObject();
                    // A missing capabilities object reads as false here, so it is reported as
                    // NoPermission too.
                    if (!caps.value(u"publish_posts").toBool()) {
                        err.kind = SiteError::NoPermission;
                        err.message = QStringLiteral("该用户没有发布文章的权限");
                    }
                    done(err);
                });
    });
}

// Finds the id of a term with this exact name, creating the term when the search has none, and
// stores it in m_terms; post reads the ids from there afterwards.
void WordPressClient::ensureTerm(const QString &taxonomy, const QString &name,
                                 std::function<void(const SiteError &, qint64)> done)
{
    if (const auto it = m_terms.value(taxonomy).find(name); it != m_terms.value(taxonomy).end()) {
        done({}, it.value());
        return;
    }
    const QString route = QStringLiteral("wp/v2/") + taxonomy;
    // The site's search is loose, so the results are filtered below for an exact match; only the
    // first 100 are looked at.
    request("GET", endpoint(route, {{QStringLiteral("search"), name},
                                    {QStringLiteral("per_page"), QStringLiteral("100")},
                                    {QStringLiteral("context"), QStringLiteral("view")}}),
            {}, [this, taxonomy, name, route, done](const Reply &r) {
                const SiteError e = errorOf(r);
                if (!e.ok()) {
                    done(e, 0);
                    return;
                }
                for (const QJsonValue &v : r.json.array()) {
                    const QJsonObject o = v.toObject();
                    // Names come back escaped ("A &amp; B"), so they are unescaped before the
                    // exact comparison.
                    if (unescapeHtml(o.value(u"name").toString()) == name) {
                        const qint64 id = o.value(u"id").toInteger();
                        m_terms[taxonomy].insert(name, id);
                        done({}, id);
                        return;
                    }
                }
                QJsonObject body{{QStringLiteral("name"), name}};
                request("POST", endpoint(route), QJsonDocument(body).toJson(QJsonDocument::Compact),
                        [this, taxonomy, name, done](const Reply &c) {
                            qint64 id = 0;
                            // Created meanwhile (or differing only in ways search hides): the
                            // site names the existing term.
                            if (codeOf(c.json) == u"term_exists")
                                id = c.json.object().value(u"data").toObject().value(u"term_id").toInteger();
                            else if (errorOf(c).ok())
                                id = c.json.object().value(u"id").toInteger();
                            // This also catches a 2xx with no id. The kind is forced to Refused
                            // when errorOf saw success, so the caller still sees a failure.
                            if (id <= 0) {
                                SiteError e = errorOf(c);
                                e.message = QStringLiteral("无法创建") +
                                            (taxonomy == u"tags" ? QStringLiteral("标签") : QStringLiteral("分类")) +
                                            QStringLiteral("“") + name + QStringLiteral("”：") + e.message;
                                if (e.ok())
                                    e.kind = SiteError::Refused;
                                done(e, 0);
                                return;
                            }
                            m_terms[taxonomy].insert(name, id);
                            done({}, id);
                        });
            });
}

// Tags are handled one at a time, each request starting after the previous one ends; the first
// error stops the chain and goes to done.
void WordPressClient::ensureTags(QStringList tags, std::function<void(const SiteError &)> done)
{
    if (tags.isEmpty()) {
        done({});
        return;
    }
    const QString first = tags.takeFirst();
    QPointer<WordPressClient> self(this);
    ensureTerm(QStringLiteral("tags"), first, [this, self, tags, done](const SiteError &e, qint64) {
        if (!self)
            return;
        if (!e.ok())
            done(e);
        else
            ensureTags(tags, done);
    });
}

void WordPressClient::prepare(const QString &category, const QStringList &tags,
                              std::function<void(const SiteError &)> done)
{
    QStringList names;
    // Tags are trimmed, and empty ones and repeats are dropped with order kept: [" a", "a", ""]
    // gives ["a"].
    for (const QString &t : tags) {
        if (!t.trimmed().isEmpty() && !names.contains(t.trimmed()))
            names.append(t.trimmed());
    }
    QPointer<WordPressClient> self(this);
    discover([this, self, category, names, done](const SiteError &e) {
        if (!self)
            return;
        if (!e.ok()) {
            done(e);
            return;
        }
        // The category comes first; tags are handled only after it succeeds.
        if (category.trimmed().isEmpty()) {
            ensureTags(names, done);
            return;
        }
        ensureTerm(QStringLiteral("categories"), category.trimmed(),
                   [this, self, names, done](const SiteError &ce, qint64) {
                       if (!self)
                           return;
                       if (!ce.ok())
                           done(ce);
                       else
                           ensureTags(names, done);
                   });
    });
}

void WordPressClient::post(const PostRequest &req, std::function<void(const PostResult &)> done)
{
    QPointer<WordPressClient> self(this);
    // prepare runs before each post; terms already found come from m_terms without a request.
    prepare(req.category, req.tags, [this, self, req, done](const SiteError &e) {
        if (!self)
            return;
        if (!e.ok()) {
            // The terms failed: the post itself was never sent.
            done({e, true, {}, {}});
            return;
        }
        QJsonObject body{{QStringLiteral("title"), req.title},
                         {QStringLiteral("content"), req.content},
                         {QStringLiteral("status"), postStatusText(req.status)}};
        // Only a Future post with a valid date gets date_gmt, formatted without a zone after
        // conversion to UTC.
        if (req.status == PostStatus::Future && req.date.isValid()) {
            body.insert(QStringLiteral("date_gmt"),
                        req.date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
        }
        if (!req.category.trimmed().isEmpty()) {
            // The id comes from m_terms, which prepare has just filled for this trimmed name.
            body.insert(QStringLiteral("categories"),
                        QJsonArray{m_terms.value(QStringLiteral("categories")).value(req.category.trimmed())});
        }
        QJsonArray tagIds;
        for (const QString &t : req.tags) {
            // Tags without a cached id are left out, and each id is sent only once.
            if (const qint64 id = m_terms.value(QStringLiteral("tags")).value(t.trimmed()); id > 0
                && !tagIds.contains(id))
                tagIds.append(id);
        }
        if (!tagIds.isEmpty())
            body.insert(QStringLiteral("tags"), tagIds);
        if (!req.featuredMedia.isEmpty())
            body.insert(QStringLiteral("featured_media"), req.featuredMedia.toLongLong());
        request("POST", endpoint(QStringLiteral("wp/v2/posts")),
                QJsonDocument(body).toJson(QJsonDocument::Compact), [done](const Reply &r) {
                    const Created c = created(r, u"link", QStringLiteral("网站的回答里没有文章编号"));
                    PostResult result;
                    result.error = c.error;
                    result.notCreated = c.notCreated;
                    result.postId = c.id;
                    result.url = c.url;
                    done(result);
                });
    });
}

void WordPressClient::findByTitle(const QString &title, std::function<void(const FoundPost &)> done)
{
    QPointer<WordPressClient> self(this);
    // The site's search first; it splits the title into words and treats a word that starts
    // with "-" as an exclusion, so when it finds nothing the newest posts are looked through too
    // (a pending record comes from the last run, so its post is among them).
    const auto lookIn = [title](const Reply &r, FoundPost &found) {
        // The first post whose title matches wins.
        for (const QJsonValue &v : r.json.array()) {
            const QJsonObject o = v.toObject();
            if (PostText::sameTitle(titleText(o.value(u"title")), title)) {
                found.postId = QString::number(o.value(u"id").toInteger());
                found.url = o.value(u"link").toString();
                return;
            }
        }
    };
    discover([this, self, title, done, lookIn](const SiteError &e) {
        if (!self)
            return;
        if (!e.ok()) {
            done({e, std::nullopt, {}});
            return;
        }
        // status=any with context=edit also covers drafts and scheduled posts, and needs the
        // credentials.
        const QList<QPair<QString, QString>> common{
            {QStringLiteral("status"), QStringLiteral("any")},
            {QStringLiteral("context"), QStringLiteral("edit")},
            {QStringLiteral("per_page"), QStringLiteral("100")}};
        request("GET",
                endpoint(QStringLiteral("wp/v2/posts"),
                         common + QList<QPair<QString, QString>>{{QStringLiteral("search"), title}}),
                {}, [this, self, done, lookIn, common](const Reply &r) {
                    if (!self)
                        return;
                    FoundPost found;
                    found.error = errorOf(r);
                    if (found.error.ok())
                        lookIn(r, found);
                    // Stops on an error or a hit; otherwise the same query without search is sent.
                    if (!found.error.ok() || found.postId) {
                        done(found);
                        return;
                    }
                    request("GET", endpoint(QStringLiteral("wp/v2/posts"), common), {},
                            [done, lookIn](const Reply &recent) {
                                FoundPost latest;
                                latest.error = errorOf(recent);
                                if (latest.error.ok())
                                    lookIn(recent, latest);
                                done(latest);
                            });
                });
    });
}

namespace {

// A media library title: the file name without its extension, as WordPress makes it.
QString stemOf(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // dot > 0 keeps a name like ".png" whole; "a.b.png" gives "a.b".
    return dot > 0 ? fileName.left(dot) : fileName;
}

} // namespace

void WordPressClient::uploadMedia(const MediaRequest &media,
                                  std::function<void(const MediaResult &)> done)
{
    QPointer<WordPressClient> self(this);
    discover([this, self, media, done](const SiteError &e) {
        if (!self)
            return;
        if (!e.ok()) {
            // notCreated is true because discovery failed before any upload was sent.
            done({e, true, {}, {}});
            return;
        }
        // The file goes as the body; its title and alternative text as query parameters, which
        // WordPress reads alongside a raw body.
        const QUrl url = endpoint(QStringLiteral("wp/v2/media"),
                                  {{QStringLiteral("title"), stemOf(media.fileName)},
                                   {QStringLiteral("alt_text"), media.alt}});
        // The file's own MIME type becomes the Content-Type, and Content-Disposition gives the
        // site the file name.
        request("POST", url, media.bytes, [done](const Reply &r) {
            const Created c = created(r, u"source_url", QStringLiteral("网站的回答里没有图片编号"));
            done({c.error, c.notCreated, c.id, c.url});
        }, true, media.mimeType,
                {{"Content-Disposition", "attachment; filename=\"" + media.fileName.toUtf8() + '"'}});
    });
}

void WordPressClient::findMedia(const QString &fileName,
                                std::function<void(const FoundMedia &)> done)
{
    QPointer<WordPressClient> self(this);
    const QString stem = stemOf(fileName);
    discover([this, self, stem, done](const SiteError &e) {
        if (!self)
            return;
        if (!e.ok()) {
            done({e, std::nullopt, {}});
            return;
        }
        request("GET",
                endpoint(QStringLiteral("wp/v2/media"), {{QStringLiteral("search"), stem},
                                                         {QStringLiteral("context"), QStringLiteral("edit")},
                                                         {QStringLiteral("per_page"), QStringLiteral("100")}}),
                {}, [stem, done](const Reply &r) {
                    FoundMedia found;
                    found.error = errorOf(r);
                    if (found.error.ok()) {
                        for (const QJsonValue &v : r.json.array()) {
                            const QJsonObject o = v.toObject();
                            // The match is on the exact title, which WordPress derives from the
                            // file name; only the first 100 search results are checked.
                            if (titleText(o.value(u"title")) == stem) {
                                found.mediaId = QString::number(o.value(u"id").toInteger());
                                found.url = o.value(u"source_url").toString();
                                break;
                            }
                        }
                    }
                    // unchecked stays false, because the site was actually asked.
                    done(found);
                });
    });
}
