// One publishing run.
#include "publishing/publish_run.h"

#include "articles/article_store.h"
#include "publishing/publish_ledger.h"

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
    m_selected.clear();
    for (const PlannedPost &p : posts)
        m_selected.insert(p.articleId);
    m_store = std::make_unique<ArticleStore>(m_programDir);
    m_ledger = std::make_unique<PublishLedger>(m_programDir);
    emit progress(0, m_summary.total, 0);
    checkPending();
}

void PublishRun::stop()
{
    m_stopRequested = true;
}

void PublishRun::checkPending()
{
    bool ok = false;
    m_pending = m_ledger->pending(m_site.name, &ok);
    if (!ok) {
        m_summary.fatal = QStringLiteral("无法读取发布记录：") + m_ledger->errorText();
        finish();
        return;
    }
    if (!m_pending.isEmpty()) {
        emit message(QStringLiteral("发现 ") + QString::number(m_pending.size())
                     + QStringLiteral(" 条未完成的发布记录，正在与网站核对..."));
    }
    checkNextPending();
}

void PublishRun::checkNextPending()
{
    if (m_pending.isEmpty()) {
        prepareTerms();
        return;
    }
    const qint64 id = m_pending.takeFirst();
    const std::optional<Article> article = m_store->read(id);
    if (!article) {
        // The article is gone: nothing to check by, nothing left to post.
        m_ledger->release(id, m_site.name);
        checkNextPending();
        return;
    }
    QPointer<PublishRun> self(this);
    m_client->findByTitle(article->title, [this, self, id](const FoundPost &found) {
        if (!self)
            return;
        if (!found.error.ok()) {
            if (found.error.endsRun()) {
                m_summary.fatal = found.error.message;
                finish();
                return;
            }
            // Undecided: the record stays pending, the article is not posted by this run.
            emit message(QStringLiteral("无法核对文章 ") + QString::number(id) + QStringLiteral("：")
                         + found.error.message);
            if (m_selected.contains(id)) {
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
                         + QStringLiteral(" 已在网站上，记录已补全：") + found.url);
            if (m_selected.contains(id)) {
                m_selected.remove(id);
                ++m_summary.posted;
                emit posted(id, found.url);
                emit progress(m_summary.posted, m_summary.total, m_summary.failed);
            }
        } else if (!m_ledger->release(id, m_site.name)) {
            m_summary.fatal = QStringLiteral("无法写入发布记录：") + m_ledger->errorText();
            finish();
            return;
        }
        checkNextPending();
    });
}

void PublishRun::prepareTerms()
{
    if (m_options.category.trimmed().isEmpty() && m_options.tags.isEmpty()) {
        postNext();
        return;
    }
    QPointer<PublishRun> self(this);
    m_client->prepare(m_options.category, m_options.tags, [this, self](const SiteError &e) {
        if (!self)
            return;
        if (!e.ok()) {
            m_summary.fatal = e.message;
            finish();
            return;
        }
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
        switch (m_ledger->markPending(planned.articleId, m_site.name)) {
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
            m_prepared = Prepared{planned, article->title, article->content};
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
    const Prepared current = std::move(*m_prepared);
    m_prepared.reset();
    PostRequest req;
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
    if (r.error.kind == SiteError::Unreachable) {
        // No answer: the post may or may not have been made. The record stays pending and the
        // next run looks for the title on the site before it posts again.
        fail(id, r.error.message + QStringLiteral("（是否已发布未知，下次发布前将与网站核对）"));
    } else {
        // The site answered with an error: nothing was posted.
        m_ledger->release(id, m_site.name);
        fail(id, r.error.message);
    }
    if (r.error.endsRun())
        m_summary.fatal = r.error.message;
    postNext();
}

void PublishRun::finish()
{
    if (!m_running)
        return;
    m_running = false;
    // A record written ahead for a post that will not be made now.
    if (m_prepared) {
        m_ledger->release(m_prepared->planned.articleId, m_site.name);
        m_prepared.reset();
    }
    m_store.reset();
    m_ledger.reset();
    emit finished(m_summary);
}
