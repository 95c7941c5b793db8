// What the publishing run needs of a site, whatever it speaks (WordPress's REST API or
// MetaWeblog XML-RPC): a connection test, the terms of a run, one post, and a search by title.
// Every call is asynchronous and calls its continuation exactly once, on the client's thread;
// continuations are dropped when the client is destroyed first.
#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class HttpClient;
struct PublishSite;

struct SiteError
{
    enum Kind {
        None,
        Unreachable,    // no answer: refused, DNS, timeout
        NotWordPress,   // it answers, but it is no WordPress (or no XML-RPC endpoint)
        RestDisabled,   // WordPress without a reachable REST API
        BadCredentials, // wrong user or password
        NoPermission,   // the user may not publish
        Refused,        // any other error answer of the site (HTTP status, its own fault)
    };
    Kind kind = None;
    int status = 0;       // HTTP status, 0 when none came
    QString message;      // the reason in Chinese, with the site's own message when it gave one
    bool notSent = false; // the request never reached the site (refused connection, no host)
    QString transport;    // why no answer came ("连接被拒绝"), empty when one came

    bool ok() const { return kind == None; }
    // Errors that end a run: the site refuses the credentials or the right to publish.
    bool endsRun() const { return kind == BadCredentials || kind == NoPermission; }
};

enum class PostStatus { Publish, Draft, Future };
QString postStatusText(PostStatus status); // publish / draft / future

struct PostRequest
{
    QString title;
    QString content;
    PostStatus status = PostStatus::Publish;
    QDateTime date; // for Future (any time spec: sent as UTC)
    // Term ids of the run (WordPress) or their names (MetaWeblog).
    QString category;
    QStringList tags;
    // The site's id of an uploaded picture to show as the post's featured image; empty: none.
    QString featuredMedia;
};

// A picture to upload to the site's media library.
struct MediaRequest
{
    QString fileName; // the name it gets on the site ("morvane-0123abcd.png")
    QByteArray mimeType;
    QByteArray bytes;
    QString alt;      // alternative text
};

struct MediaResult
{
    SiteError error;
    // As for posts: the failure proves nothing was created.
    bool notCreated = false;
    QString mediaId;
    QString url; // the address of the site's copy
};

struct FoundMedia
{
    SiteError error;
    std::optional<QString> mediaId;
    QString url;
    // The site offers no way to look: "none" is a guess, and uploading again may make a copy.
    bool unchecked = false;
};

struct PostResult
{
    SiteError error;
    // The failure proves that nothing was created: the request never reached the site, or the
    // site refused it before creating anything (400, 401, 403, 404, 413, 415). Any other
    // failure (5xx, a time-out, a dropped connection, an answer that cannot be read) may hide a
    // post the site saved.
    bool notCreated = false;
    QString postId;
    QString url;
};

struct FoundPost
{
    SiteError error;
    // The post with exactly the title, when the site has one.
    std::optional<QString> postId;
    QString url;
};

class SiteClient : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Checks the address and the credentials and the right to publish.
    virtual void test(std::function<void(const SiteError &)> done) = 0;
    // Makes sure the run's category and tags exist on the site (created when missing); empty
    // names are left out.
    virtual void prepare(const QString &category, const QStringList &tags,
                         std::function<void(const SiteError &)> done) = 0;
    virtual void post(const PostRequest &request, std::function<void(const PostResult &)> done) = 0;
    // Looks for a post (any status) with this title, compared as the site stores titles
    // (PublishTitles::same).
    virtual void findByTitle(const QString &title,
                             std::function<void(const FoundPost &)> done) = 0;
    // Uploads one picture.
    virtual void uploadMedia(const MediaRequest &request,
                             std::function<void(const MediaResult &)> done) = 0;
    // Looks for a picture uploaded under this file name (the check after a crash). A site that
    // cannot be asked answers "none" with unchecked set.
    virtual void findMedia(const QString &fileName,
                           std::function<void(const FoundMedia &)> done) = 0;

    // A client for the site's kind.
    static SiteClient *create(HttpClient &http, const PublishSite &site, QObject *parent);
};

namespace SiteErrors {

// True for the statuses WordPress (and the servers in front of it) give before creating
// anything.
bool refusedBeforeCreating(int status);
// True when a transport failure means the request never reached the site (refused connection,
// unknown host), so nothing can have been posted.
bool neverReached(const QString &transportError);

// The error for a failed or refused HTTP exchange: transport failures, 401, 403, other
// statuses, with the site's own message appended when it sent one. The texts say what happened
// to the request only; what it means for an article is the caller's to add.
SiteError fromHttp(bool transportOk, int status, const QString &transportError,
                   const QString &siteMessage);

} // namespace SiteErrors
