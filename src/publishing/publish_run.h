// One publishing run to one site. It holds the site's lease in the store for as long as it runs
// (one run per site at a time, across processes and machines). First the pending records left
// by an earlier run that stopped, crashed or lost the network are checked against the site, once
// a post still in flight when that run ended has had time to land (a post with the title there
// completes the record, none releases it), then the run's category and tags are made sure of, then every
// planned article is posted in turn: pending record written and committed, post made, record
// completed. A failed post is reported and the run goes on, unless the site refuses the
// credentials or the right to publish, or cannot be reached at all (connection refused, host not
// found): then every later request would fail the same way, so the run stops at the first such
// failure, with the articles not sent left as they were for the next run. Asynchronous: signals
// report each step.
//
// While the site works on one post, the next article is read and its pending record written, and
// a post's record is completed after the next post has gone out: the store's durable writes
// overlap the site's time instead of adding to it. Both orders keep the rule that matters — a
// post is only ever made after its pending record is committed; a record left pending by a
// crash is settled by the check at the next start.
#pragma once

#include "publishing/publish_plan.h"
#include "publishing/publish_sites.h"
#include "publishing/site_client.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

class ArticleStore;
class HttpClient;
class PictureUploader;
class PublishLedger;

struct PublishOptions
{
    PostStatus status = PostStatus::Publish;
    QString category;
    QStringList tags;
};

struct PublishSummary
{
    int posted = 0;    // posts made by this run (and found made by an earlier one)
    int failed = 0;
    int total = 0;
    bool stopped = false;     // stopped by the user
    QString fatal;            // why the run ended early (credentials, store), empty otherwise
};

class PublishRun : public QObject
{
    Q_OBJECT
public:
    // The client is created for the site and owned by the run.
    PublishRun(HttpClient &http, const QString &programDir, const PublishSite &site,
               QObject *parent = nullptr);
    // A run over a given client (tests hand in a fake or a prepared one); takes ownership.
    PublishRun(SiteClient *client, const QString &programDir, const PublishSite &site,
               QObject *parent = nullptr);
    ~PublishRun() override;

    void start(const QList<PlannedPost> &posts, const PublishOptions &options);
    // How long the lease on the site lasts unless renewed (renewed every third of it).
    void setLeaseMs(qint64 ms) { m_leaseMs = ms; }
    // The request time limit: a record left pending by a run that ended is checked only once a
    // post it had in flight can have landed (twice this after the record was written).
    void setRequestTimeoutMs(int ms);
    // The message of a run refused because another run holds the site.
    static QString busyMessage(const QString &siteName, const QString &host, qint64 pid);
    // No new post starts; the one under way finishes and is recorded.
    void stop();
    bool isRunning() const { return m_running; }
    const PublishSummary &summary() const { return m_summary; }

signals:
    void progress(int posted, int total, int failed);
    // A post made (or one an earlier run made and this one found on the site).
    void posted(qint64 articleId, const QString &url);
    void postFailed(qint64 articleId, const QString &reason);
    // A line for the log, in Chinese.
    void message(const QString &text);
    void finished(const PublishSummary &summary);

private:
    bool takeLease();
    void renewLease();
    void checkPending();
    void checkNextPending();
    void prepareTerms();
    void postNext();
    void prepareNext();
    void sendPrepared();
    void onPosted(qint64 articleId, const PostResult &result);
    void finish();
    void fail(qint64 articleId, const QString &reason);
    // Ends the run's work when the error says the site was never reached; true then.
    bool stopIfUnreachable(const SiteError &error);

    QString m_programDir;
    PublishSite m_site;
    SiteClient *m_client;
    std::unique_ptr<ArticleStore> m_store;
    std::unique_ptr<PublishLedger> m_ledger;
    PictureUploader *m_uploader = nullptr;
    QList<PlannedPost> m_posts;
    // The next article, read and with its pending record written, waiting for its turn.
    struct Prepared
    {
        PlannedPost planned;
        QString title;
        QString content;
        // The body as stored: its picture addresses are replaced by the site's before it is
        // made safe again.
        QString stored;
    };
    std::optional<Prepared> m_prepared;
    void sendPost(const Prepared &current, const QString &featuredMedia);
    // Records to settle against the site before the next post: left by an earlier run, or a
    // post of this run whose fate is unknown (reason: its failure, for the report).
    struct PendingCheck
    {
        qint64 articleId = 0;
        QString reason;
        qint64 notBeforeMs = 0;
        bool announced = false;
    };
    QList<PendingCheck> m_checks;
    bool m_termsReady = false;
    // Why the site could not be reached, once it could not (the run stops then).
    QString m_unreachable;
    QString m_leaseOwner;
    bool m_leaseHeld = false;
    qint64 m_leaseMs = 60000;
    int m_timeoutMs = 30000;
    QTimer m_leaseTimer;
    QSet<qint64> m_selected;
    PublishOptions m_options;
    PublishSummary m_summary;
    qsizetype m_next = 0;
    bool m_running = false;
    bool m_stopRequested = false;
};
