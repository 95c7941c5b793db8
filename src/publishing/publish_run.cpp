// One publishing run.
#include "publishing/publish_run.h"

#include "articles/article_store.h"
#include "common/html_sanitizer.h"
#include "pictures/picture_links.h"
#include "publishing/picture_uploader.h"
#include "publishing/post_text.h"
#include "publishing/publish_ledger.h"
#include "publishing/metaweblog_client.h"
#include "publishing/wordpress_client.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHostInfo>
#include <QUrl>
#include <QUuid>

#include <algorithm>

namespace {

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QString rawWarning(const QString &site)
{
    return QStringLiteral("注意：网站“") + site
           + QStringLiteral("”设为原样发布，标题和正文不经净化直接发出，其中的脚本和链接会在该网站上运行");
}

} // namespace

PublishRun::PublishRun(HttpClient &http, const QString &programDir, const PublishSite &site,
                       QObject *parent)
    : PublishRun(SiteClient::create(http, site, nullptr), programDir, site, parent)
{
}

PublishRun::PublishRun(SiteClient *client, const QString &programDir, const PublishSite &site,
                       QObject *parent)
    : QObject(parent), m_programDir(programDir), m_site(site), m_client(client)
{
    m_client->setParent(this);
    m_leaseTimer.setParent(this);
    connect(&m_leaseTimer, &QTimer::timeout, this, &PublishRun::renewLease);
}

void PublishRun::setRequestTimeoutMs(int ms)
{
    m_timeoutMs = ms;
    if (auto *wp = qobject_cast<WordPressClient *>(m_client))
        wp->setTimeout(ms);
    else if (auto *rpc = qobject_cast<MetaWeblogClient *>(m_client))
        rpc->setTimeout(ms);
}

QString PublishRun::busyMessage(const QString &siteName, const QString &host, qint64 pid)
{
    return QStringLiteral("网站“") + siteName + QStringLiteral("”正在由另一个发布任务使用（主机 ")
           + host + QStringLiteral("，进程 ") + QString::number(pid) + QStringLiteral("）");
}

bool PublishRun::takeLease()
{
    SiteLease mine;
    mine.host = QHostInfo::localHostName();
    mine.pid = QCoreApplication::applicationPid();
    mine.owner = mine.host + u':' + QString::number(mine.pid) + u':'
                 + QUuid::createUuid().toString(QUuid::WithoutBraces);
    SiteLease holder;
    switch (m_ledger->takeLease(m_site.name, mine, m_leaseMs, &holder)) {
    case PublishLedger::LeaseResult::Taken:
        m_leaseOwner = mine.owner;
        m_leaseHeld = true;
        m_leaseTimer.start(int(std::max<qint64>(m_leaseMs / 3, 100)));
        return true;
    case PublishLedger::LeaseResult::Busy:
        m_summary.fatal = busyMessage(m_site.name, holder.host, holder.pid);
        return false;
    case PublishLedger::LeaseResult::Failed:
        break;
    }
    m_summary.fatal = QStringLiteral("无法读取发布记录：") + m_ledger->errorText();
    return false;
}

void PublishRun::renewLease()
{
    if (!m_running || !m_leaseHeld || !m_ledger)
        return;
    if (m_ledger->renewLease(m_site.name, m_leaseOwner, m_leaseMs))
        return;
    if (m_ledger->errorText() == u"租约已失效") {
        // Another run took the site (this one was stalled past its lease): no new post.
        m_leaseHeld = false;
        m_leaseTimer.stop();
        if (m_summary.fatal.isEmpty())
            m_summary.fatal = QStringLiteral("发布任务对网站“") + m_site.name
                              + QStringLiteral("”的占用已过期，已停止");
        m_stopRequested = true;
    }
    // A store that failed once is tried again at the next renewal.
}

PublishRun::~PublishRun() = default;

void PublishRun::start(const QList<PlannedPost> &posts, const PublishOptions &options)
{
    if (m_running)
        return;
    m_running = true;
    m_stopRequested = false;
    m_posts = posts;
    m_options = options;
    m_summary = PublishSummary();
    m_summary.total = int(posts.size());
    m_next = 0;
    m_prepared.reset();
    m_checks.clear();
    m_termsReady = false;
    m_unreachable.clear();
    m_leaseHeld = false;
    m_selected.clear();
    for (const PlannedPost &p : posts)
        m_selected.insert(p.articleId);
    m_store = std::make_unique<ArticleStore>(m_programDir);
    m_ledger = std::make_unique<PublishLedger>(m_programDir);
    delete m_uploader;
    m_uploader = new PictureUploader(*m_client, m_programDir, m_site.name, this);
    m_uploader->setSettleMs(2 * qint64(m_timeoutMs));
    connect(m_uploader, &PictureUploader::message, this, &PublishRun::message);
    emit progress(0, m_summary.total, 0);
    if (m_site.raw)
        emit message(rawWarning(m_site.name));
    if (const QString why = PublishSites::loadProblem(m_site); !why.isEmpty()) {
        m_summary.fatal = why;
        finish();
        return;
    }
    if (!takeLease()) {
        finish();
        return;
    }
    checkPending();
}

void PublishRun::stop()
{
    m_stopRequested = true;
}

void PublishRun::checkPending()
{
    bool ok = false;
    const QList<PostRecord> records = m_ledger->records(m_site.name, &ok);
    if (!ok) {
        m_summary.fatal = QStringLiteral("无法读取发布记录：") + m_ledger->errorText();
        finish();
        return;
    }
    // This run holds the site, so every pending record is a dead or finished run's. Its last
    // post may still be on its way: the check waits until that post has had time to land (it
    // was sent at most one request time after its record was written).
    for (const PostRecord &r : records) {
        if (r.state == PostRecord::State::Pending)
            m_checks.append({r.articleId, QString(),
                             r.time.toMSecsSinceEpoch() + 2 * qint64(m_timeoutMs), false});
    }
    if (!m_checks.isEmpty()) {
        emit message(QStringLiteral("发现 ") + QString::number(m_checks.size())
                     + QStringLiteral(" 条未完成的发布记录，正在与网站核对..."));
    }
    checkNextPending();
}

void PublishRun::checkNextPending()
{
    if (!m_running)
        return;
    if (m_checks.isEmpty()) {
        if (m_termsReady)
            postNext();
        else
            prepareTerms();
        return;
    }
    if (m_stopRequested || !m_summary.fatal.isEmpty()) {
        // The records stay pending: the next run checks them.
        for (const PendingCheck &c : std::as_const(m_checks)) {
            if (!c.reason.isEmpty())
                fail(c.articleId, c.reason + QStringLiteral("（是否已发布未知，下次发布前将与网站核对）"));
        }
        m_checks.clear();
        postNext();
        return;
    }
    PendingCheck &first = m_checks.first();
    const qint64 wait = first.notBeforeMs - nowMs();
    if (wait > 0) {
        if (!first.announced) {
            first.announced = true;
            emit message(QStringLiteral("等待 ") + QString::number((wait + 999) / 1000)
                         + QStringLiteral(" 秒，待可能仍在途中的文章 ")
                         + QString::number(first.articleId) + QStringLiteral(" 到达网站后再核对"));
        }
        QTimer::singleShot(int(std::min<qint64>(wait, 500)), this, &PublishRun::checkNextPending);
        return;
    }
    const PendingCheck check = m_checks.takeFirst();
    const qint64 id = check.articleId;
    const std::optional<Article> article = m_store->read(id);
    if (!article) {
        // The article is gone: nothing to check by, nothing left to post.
        m_ledger->release(id, m_site.name);
        if (!check.reason.isEmpty())
            fail(id, check.reason);
        checkNextPending();
        return;
    }
    QPointer<PublishRun> self(this);
    m_client->findByTitle(PostText::title(article->title, m_site.raw),
                          [this, self, id, check](const FoundPost &found) {
        if (!self || !m_running)
            return;
        if (stopIfUnreachable(found.error)) {
            // The record stays pending: the next run checks it.
            if (!check.reason.isEmpty())
                fail(id, check.reason + QStringLiteral("（是否已发布未知，下次发布前将与网站核对）"));
            checkNextPending();
            return;
        }
        if (!found.error.ok()) {
            if (found.error.endsRun()) {
                m_summary.fatal = found.error.message;
                if (!check.reason.isEmpty())
                    fail(id, check.reason + QStringLiteral("（是否已发布未知，下次发布前将与网站核对）"));
                finish();
                return;
            }
            // Undecided: the record stays pending, the article is not posted by this run.
            emit message(QStringLiteral("无法核对文章 ") + QString::number(id) + QStringLiteral("：")
                         + found.error.message);
            if (!check.reason.isEmpty()) {
                fail(id, check.reason + QStringLiteral("（是否已发布未知，下次发布前将与网站核对）"));
            } else if (m_selected.contains(id)) {
                m_selected.remove(id);
                fail(id, QStringLiteral("无法核对未完成的发布记录：") + found.error.message);
            }
            checkNextPending();
            return;
        }
        if (found.postId) {
            if (!m_ledger->complete(id, m_site.name, *found.postId, found.url)) {
                m_summary.fatal = QStringLiteral("无法写入发布记录：") + m_ledger->errorText();
                finish();
                return;
            }
            emit message(QStringLiteral("文章 ") + QString::number(id)
                         + QStringLiteral(" 已在网站上，记录已补全：")
                         + QUrl::fromEncoded(found.url.toUtf8()).toDisplayString());
            if (m_selected.contains(id)) {
                m_selected.remove(id);
                ++m_summary.posted;
                emit posted(id, found.url);
                emit progress(m_summary.posted, m_summary.total, m_summary.failed);
            }
        } else {
            if (!m_ledger->release(id, m_site.name)) {
                m_summary.fatal = QStringLiteral("无法写入发布记录：") + m_ledger->errorText();
                finish();
                return;
            }
            // A post of this run that the site does not have: it failed, and may go next time.
            if (!check.reason.isEmpty()) {
                m_selected.remove(id);
                fail(id, check.reason + QStringLiteral("（核对后确认未发布）"));
            }
        }
        checkNextPending();
    });
}

void PublishRun::prepareTerms()
{
    if (m_options.category.trimmed().isEmpty() && m_options.tags.isEmpty()) {
        m_termsReady = true;
        postNext();
        return;
    }
    QPointer<PublishRun> self(this);
    m_client->prepare(m_options.category, m_options.tags, [this, self](const SiteError &e) {
        if (!self)
            return;
        if (!e.ok()) {
            if (!stopIfUnreachable(e))
                m_summary.fatal = e.message;
            finish();
            return;
        }
        m_termsReady = true;
        postNext();
    });
}

void PublishRun::fail(qint64 articleId, const QString &reason)
{
    ++m_summary.failed;
    emit postFailed(articleId, reason);
    emit progress(m_summary.posted, m_summary.total, m_summary.failed);
}

void PublishRun::prepareNext()
{
    if (!m_running)
        return;
    while (!m_prepared && m_summary.fatal.isEmpty() && m_next < m_posts.size()) {
        const PlannedPost planned = m_posts.at(m_next++);
        if (!m_selected.contains(planned.articleId))
            continue; // settled while checking the pending records
        const std::optional<Article> article = m_store->read(planned.articleId);
        if (!article) {
            fail(planned.articleId, m_store->errorText().isEmpty()
                                        ? QStringLiteral("文章不存在")
                                        : QStringLiteral("无法读取文章：") + m_store->errorText());
            continue;
        }
        bool tooDeep = false;
        QString content = PostText::content(article->content, m_site.raw, &tooDeep);
        if (tooDeep) {
            fail(planned.articleId, QStringLiteral("正文嵌套超过 ")
                                        + QString::number(HtmlSanitizer::MaxNesting)
                                        + QStringLiteral(" 层，无法净化，不作发布"));
            continue;
        }
        const QDateTime scheduled =
            m_options.status == PostStatus::Future ? planned.time : QDateTime();
        switch (m_ledger->markPending(planned.articleId, m_site.name, scheduled)) {
        case PublishLedger::Claim::Exists:
            // Posted meanwhile (another run): never a second time.
            emit message(QStringLiteral("文章 ") + QString::number(planned.articleId)
                         + QStringLiteral(" 已发布到该网站，跳过"));
            --m_summary.total;
            emit progress(m_summary.posted, m_summary.total, m_summary.failed);
            continue;
        case PublishLedger::Claim::Failed:
            m_summary.fatal = QStringLiteral("无法写入发布记录：") + m_ledger->errorText();
            return;
        case PublishLedger::Claim::Claimed:
            m_prepared = Prepared{planned, PostText::title(article->title, m_site.raw),
                                  std::move(content), article->content};
            break;
        }
    }
}

void PublishRun::postNext()
{
    if (m_stopRequested && m_summary.fatal.isEmpty())
        m_summary.stopped = true;
    if (!m_stopRequested && m_summary.fatal.isEmpty() && !m_prepared)
        prepareNext();
    if (m_stopRequested || !m_summary.fatal.isEmpty() || !m_prepared) {
        finish();
        return;
    }
    sendPrepared();
}

void PublishRun::sendPrepared()
{
    Prepared current = std::move(*m_prepared);
    m_prepared.reset();
    // The article's pictures go to the site first; the post points at the site's copies.
    QPointer<PublishRun> self(this);
    m_uploader->carry(current.planned.articleId, HtmlSanitizer::plainText(current.title),
                      [this, self, current](const CarriedPictures &carried) mutable {
        if (!self || !m_running)
            return;
        if (stopIfUnreachable(carried.unreachable)) {
            // Nothing of this article reached the site: its record goes, as after a refusal.
            m_ledger->release(current.planned.articleId, m_site.name);
            postNext();
            return;
        }
        if (!carried.addresses.isEmpty()) {
            const QString withCopies = PictureLinks::rewrite(
                current.stored, [&carried](const QString &raw) { return carried.addresses.value(raw); });
            current.content = PostText::content(withCopies, m_site.raw);
        }
        sendPost(current, m_site.featuredImage ? carried.firstMediaId : QString());
    });
}

void PublishRun::sendPost(const Prepared &current, const QString &featuredMedia)
{
    PostRequest req;
    req.featuredMedia = featuredMedia;
    req.title = current.title;
    req.content = current.content;
    req.status = m_options.status;
    req.date = current.planned.time;
    req.category = m_options.category;
    req.tags = m_options.tags;
    const qint64 id = current.planned.articleId;
    QPointer<PublishRun> self(this);
    m_client->post(req, [this, self, id](const PostResult &r) {
        if (self)
            onPosted(id, r);
    });
    // Queued: the network access starts the request from the event loop, so the store's work
    // must wait its turn behind it.
    QMetaObject::invokeMethod(this, &PublishRun::prepareNext, Qt::QueuedConnection);
}

void PublishRun::onPosted(qint64 id, const PostResult &r)
{
    if (r.error.ok()) {
        const auto record = [this, id, r] {
            if (!m_ledger->complete(id, m_site.name, r.postId, r.url)) {
                // The post stands; its record stays pending and is checked next time.
                m_summary.fatal = QStringLiteral("文章已发布，但无法写入发布记录：")
                                  + m_ledger->errorText();
            }
            ++m_summary.posted;
            emit posted(id, r.url);
            emit progress(m_summary.posted, m_summary.total, m_summary.failed);
        };
        if (m_prepared && !m_stopRequested && m_summary.fatal.isEmpty()) {
            // The next post goes out first; this record is completed while the site works.
            sendPrepared();
            QMetaObject::invokeMethod(this, record, Qt::QueuedConnection);
        } else {
            record();
            postNext();
        }
        return;
    }
    if (r.error.notSent) {
        // Never sent: the record goes, and so does the rest of the run (see finish()).
        m_ledger->release(id, m_site.name);
        stopIfUnreachable(r.error);
        postNext();
        return;
    }
    if (r.error.endsRun())
        m_summary.fatal = r.error.message;
    if (r.notCreated) {
        // The site refused before creating anything (or was never reached).
        m_ledger->release(id, m_site.name);
        fail(id, r.error.message);
        postNext();
        return;
    }
    // The site may have saved the post before the failure (an error after saving, a lost
    // answer, one that cannot be read): the record stays pending and is settled against the
    // site before anything else is posted. A post whose request got no answer may still be
    // landing: the check waits a request time first.
    const bool answered = r.error.kind != SiteError::Unreachable;
    emit message(QStringLiteral("文章 ") + QString::number(id) + QStringLiteral(" 的发布结果未知（")
                 + r.error.message + QStringLiteral("），正在与网站核对..."));
    m_checks.append({id, r.error.message, answered ? 0 : nowMs() + m_timeoutMs, false});
    checkNextPending();
}

bool PublishRun::stopIfUnreachable(const SiteError &error)
{
    if (!error.notSent)
        return false;
    if (m_unreachable.isEmpty() && m_summary.fatal.isEmpty()) {
        m_unreachable = error.transport.isEmpty() ? error.message : error.transport;
        m_summary.fatal = QStringLiteral("无法连接到网站“") + m_site.name + QStringLiteral("”（")
                          + m_unreachable + QStringLiteral("），已停止发布");
    }
    return true;
}

void PublishRun::finish()
{
    if (!m_running)
        return;
    m_running = false;
    if (!m_unreachable.isEmpty()) {
        // Every article neither posted nor failed is left for the next run.
        const int unsent = m_summary.total - m_summary.posted - m_summary.failed;
        if (unsent > 0)
            m_summary.fatal += QStringLiteral("：") + QString::number(unsent)
                               + QStringLiteral(" 篇文章未发出，下次发布时再发");
    }
    m_leaseTimer.stop();
    // A record written ahead for a post that will not be made now.
    if (m_prepared) {
        m_ledger->release(m_prepared->planned.articleId, m_site.name);
        m_prepared.reset();
    }
    if (m_leaseHeld && m_ledger)
        m_ledger->releaseLease(m_site.name, m_leaseOwner);
    m_leaseHeld = false;
    m_store.reset();
    m_ledger.reset();
    if (m_uploader) {
        m_uploader->deleteLater();
        m_uploader = nullptr;
    }
    emit finished(m_summary);
}
