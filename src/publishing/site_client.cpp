// The site client interface and the Chinese texts of its errors.
#include "publishing/site_client.h"

#include "publishing/metaweblog_client.h"
#include "publishing/publish_sites.h"
#include "publishing/wordpress_client.h"

#include "common/chinese_reason.h"

// Publish breaks out to the shared return, which also covers a value outside the three
// enumerators.
QString postStatusText(PostStatus status)
{
    switch (status) {
    case PostStatus::Draft:
        return QStringLiteral("draft");
    case PostStatus::Future:
        return QStringLiteral("future");
    case PostStatus::Publish:
        break;
    }
    return QStringLiteral("publish");
}

// Every kind other than MetaWeblog gets the WordPress client; the new object belongs to parent.
SiteClient *SiteClient::create(HttpClient &http, const PublishSite &site, QObject *parent)
{
    if (site.kind == SiteKind::MetaWeblog)
        return new MetaWeblogClient(http, site, parent);
    return new WordPressClient(http, site, parent);
}

namespace SiteErrors {

bool refusedBeforeCreating(int status)
{
    // These are the statuses that let PostResult::notCreated be set; any other failing status
    // leaves it false.
    return status == 400 || status == 401 || status == 403 || status == 404 || status == 413
           || status == 415;
}

bool neverReached(const QString &transportError)
{
    // Matching is done on the error text, so it holds only while the transport reports its errors
    // through these same ChineseReason functions.
    return transportError == ChineseReason::network(QNetworkReply::ConnectionRefusedError)
           || transportError == ChineseReason::network(QNetworkReply::HostNotFoundError)
           || transportError == ChineseReason::invalidAddress();
}

SiteError fromHttp(bool transportOk, int status, const QString &transportError,
                   const QString &siteMessage)
{
    SiteError e;
    e.status = status;
    // The site's own message is trimmed and wrapped in full-width parentheses; when blank, nothing
    // is appended.
    const QString own = siteMessage.trimmed().isEmpty()
                            ? QString()
                            : QStringLiteral("（网站返回：") + siteMessage.trimmed() + u'）';
    // On a transport failure the given status is kept as it is. notSent is assigned inside the
    // condition, so it is true only for the never-reached cases, not for a time-out.
    if (!transportOk) {
        e.kind = SiteError::Unreachable;
        e.transport = transportError;
        if (transportError == ChineseReason::timedOut())
            e.message = QStringLiteral("网站响应超时");
        else if ((e.notSent = neverReached(transportError)))
            e.message = QStringLiteral("无法连接到网站（") + transportError + u'）';
        else
            e.message = QStringLiteral("无法连接到网站：") + transportError;
        return e;
    }
    // Example: status 500 with the message "x" becomes Refused with "网站返回错误 HTTP 500（网站返回：x）". A
    // 2xx passed here would also become Refused.
    if (status == 401) {
        e.kind = SiteError::BadCredentials;
        e.message = QStringLiteral("用户名或密码错误") + own;
    } else if (status == 403) {
        e.kind = SiteError::NoPermission;
        e.message = QStringLiteral("该用户没有发布文章的权限") + own;
    } else {
        e.kind = SiteError::Refused;
        e.message = QStringLiteral("网站返回错误 HTTP ") + QString::number(status) + own;
    }
    return e;
}

} // namespace SiteErrors
