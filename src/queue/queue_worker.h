// One worker of the page queue: claims up to `concurrency` pages at a time, fetches them at
// once, runs the harvest's own steps on each (cut, strip, keyword links, rewriting) and
// finishes it in the store. All store work runs on the worker's thread between fetches; the
// fetches themselves run outside any transaction. While it holds pages a heartbeat renews their
// leases, so that a lease runs out only when its worker is gone. Redirects are followed by the
// worker itself: each is a request start on its host and waits for the host's interval.
#pragma once

#include "collector/collection_engine.h"
#include "queue/page_queue.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <deque>
#include <memory>

class HarvestedStore;
class HttpClient;
class PictureKeeper;
class RobotsGate;
class HttpHandler;
class SynonymPass;
class SeededRandom;
struct HttpResult;

struct WorkerOptions
{
    ClaimSettings claim;
    int concurrency = 4;
    // Stop when no page is queued or leased.
    bool untilEmpty = false;
    // Where a rule's markers miss, the page's main text is taken instead.
    bool fallback = false;
    // The pictures of each stored article are kept in the store, fetched under the same
    // robots.txt and per-host interval as the pages.
    bool images = false;
    // Back-off of a failed fetch before each retry; failed after the last.
    QList<int> retryDelaysMs = {5000, 30000, 120000};
    // How long a host waits after its robots.txt answered 5xx or not at all, before each
    // further try; after the last the host counts as disallowing everything.
    QList<int> robotsRetryDelaysMs = {15000, 45000, 120000};
    // A robots.txt past this is no robots.txt: it counts as unreachable.
    qint64 robotsMaxBytes = 4 * 1024 * 1024;
    // Redirects followed per page.
    int maxRedirects = 10;
    // The store could not be reached: wait this long, and give up after this many tries in a row.
    int storeRetryMs = 1000;
    int storeRetries = 30;
};

class QueueWorker : public QObject
{
    Q_OBJECT
public:
    QueueWorker(const QString &programDir, HttpClient &http, const WorkerOptions &options,
                QObject *parent = nullptr);
    ~QueueWorker() override;

    void start();
    // Stops claiming; the pages in flight are finished (or given back) before finished().
    void stop();
    bool isRunning() const { return m_running; }
    int inFlight() const { return int(m_fetches.size()); }
    const RunSummary &summary() const { return m_summary; }
    // Fetches that failed, retried ones included.
    int fetchFailures() const { return m_fetchFailures; }
    // Why the worker stopped on its own, when the store could not be reached.
    QString failureText() const { return m_failure; }
    QString name() const { return m_options.claim.worker; }

    // host:pid, the default name of a worker.
    static QString defaultName();
    // What this program directory lacks for a rule's steps (the dictionary for rewriting,
    // keyword rows for keyword links), in Chinese; empty when it has all.
    static QString lacking(const QString &programDir, const OpenRule &rule);
    // The shortest lease a worker may take: one whole fetch and a margin, so that a lease
    // outlasts a fetch even when a heartbeat cannot reach the store.
    static int minimumLeaseMs(int httpTimeoutMs) { return httpTimeoutMs + 5000; }

signals:
    void log(const QString &message);
    void articleStored(qint64 id, const QString &title);
    void finished();

private:
    struct Held
    {
        ClaimedPage page;
        QPointer<HttpHandler> fetch;
        QUrl address;     // what is being asked for (after redirects)
        int redirects = 0;
        ArticlePages article; // an article read over several pages
    };

    void pump();
    void schedule(int ms);
    void begin(const ClaimedPage &page);
    void request(qint64 key);
    // Asks for the page's address again after a redirect or for its article's next page, once
    // the address's host may be asked.
    void followRedirect(qint64 key);
    void heartbeat();
    void sayEnded(const QList<EndedPage> &ended);
    void onFetched(qint64 key, const HttpResult &result);
    // Takes a fetched page; false while the page's article goes on on a further page (fetched
    // under the same lease).
    bool processPage(Held &held, const HttpResult &result);
    // Runs a store step, waiting and trying again while the store cannot be reached.
    bool storeStep(const std::function<PageQueue::Finish()> &step, PageQueue::Finish *outcome);
    void storeTrouble(const QString &what);
    // The store answered again: says so once after trouble.
    void storeBack();
    void done(qint64 key);
    void checkEnd();
    // The pictures of a stored article (its rule's option or WorkerOptions::images), held under
    // the job's lease until they are kept.
    void keepPictures(const PicturesJob &job);
    // Takes the pictures of an article another worker stored and did not finish (it was
    // stopped between the article and its pictures), while the keeper has nothing to do; asked
    // of the store at most once a second while nothing is found.
    void recoverPictures();
    // May a picture be fetched now: robots.txt of its origin, then its host's interval.
    void pictureGate(const QUrl &address, std::function<void(const QString &)> go);
    void pictureStart(const QUrl &address, std::function<void(const QString &)> go);
    void say(const QString &message);
    CollectOptions optionsFor(const ClaimedPage &page);
    // Why a redirect of page to target is not followed: another host that 链接规则 does not
    // allow. Nothing when it may be.
    QString hostRefusal(const ClaimedPage &page, const QUrl &target);
    // A redirect not followed: a first page ends as skipped, an article's later page ends the
    // article with the pages read.
    void refuseRedirect(qint64 key, const QString &reason);
    // Calls go with nothing when robots.txt of the address's origin allows it (read once per
    // origin and worker, for requests made outside a claim: pictures, redirects), else with the
    // reason.
    void robotsGate(const QUrl &address, std::function<void(const QString &)> go);
    // A list rule's list page: its new article addresses become pages of the rule. False when
    // the page is an article.
    bool processListPage(const ClaimedPage &page, const HttpResult &result);

    QString m_programDir;
    HttpClient &m_http;
    WorkerOptions m_options;
    PageQueue m_queue;
    QTimer m_timer;
    QTimer m_heartbeat;
    bool m_running = false;
    bool m_stopping = false;
    bool m_drained = false;
    int m_storeFailures = 0;
    QString m_storeTrouble; // the reason last said
    // Rules whose steps this worker cannot run, and what it lacks for each.
    QHash<QString, QString> m_lacking;
    qint64 m_nextKey = 0;
    QHash<qint64, Held> m_fetches;
    RunSummary m_summary;
    int m_fetchFailures = 0;
    QString m_failure;
    // The rewriting step's dictionary and random source, made when a rule first asks for it.
    std::unique_ptr<SynonymPass> m_pass;
    std::unique_ptr<SeededRandom> m_random;
    QString m_shuffle;
    // The addresses list rules harvested, made when a list rule first needs it.
    std::unique_ptr<HarvestedStore> m_memory;
    // The pictures' keeper, made when a stored article first has pictures to keep, and the
    // interval of each article's rule in the order the keeper works them (the first is the
    // article whose pictures are being fetched).
    std::unique_ptr<PictureKeeper> m_keeper;
    std::deque<qint64> m_pictureIntervalsMs;
    // The pictures' jobs this worker holds (by page), renewed with the heartbeat.
    QHash<qint64, PicturesJob> m_pictureJobs;
    QElapsedTimer m_picturesAsked;
    // robots.txt of the origins asked outside a claim (pictures, redirects), read once per worker.
    std::unique_ptr<RobotsGate> m_robots;
};
