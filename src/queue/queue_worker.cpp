// One worker of the page queue.
#include "queue/queue_worker.h"

#include "pictures/picture_keeper.h"

#include "collector/collection_rule.h"
#include "common/fso.h"
#include "common/chinese_reason.h"
#include "common/robots_gate.h"
#include "common/http.h"
#include "common/random.h"
#include "collector/list_rule.h"
#include "discovery/harvested_store.h"
#include "discovery/list_harvest.h"
#include "extraction/article_extractor.h"
#include "rewriting/keyword_store.h"
#include "rewriting/rewrite_steps.h"
#include "rewriting/rewriting.h"
#include "rewriting/synonym_dict.h"
#include "rewriting/synonym_pass.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHostInfo>
#include <QThread>

namespace {

SplitMode splitModeOf(const QString &shuffle)
{
    if (shuffle == u"paragraph")
        return SplitMode::Paragraph;
    if (shuffle == u"sentence")
        return SplitMode::Sentence;
    return SplitMode::None;
}

} // namespace

QueueWorker::QueueWorker(const QString &programDir, HttpClient &http,
                         const WorkerOptions &options, QObject *parent)
    : QObject(parent), m_programDir(programDir), m_http(http), m_options(options),
      m_queue(programDir)
{
    m_robots = std::make_unique<RobotsGate>(m_http, m_options.claim.userAgent);
    m_robots->setMaxBodyBytes(m_options.robotsMaxBytes);
    if (m_options.claim.worker.isEmpty())
        m_options.claim.worker = defaultName();
    m_options.concurrency = qMax(1, m_options.concurrency);
    m_options.claim.perHost = qMax(1, m_options.claim.perHost);
    m_options.claim.maxAttempts = int(m_options.retryDelaysMs.size()) + 1;
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &QueueWorker::pump);
    // A third of the lease: two heartbeats may miss the store before the lease runs out.
    m_heartbeat.setInterval(qMax(1, m_options.claim.leaseMs / 3));
    connect(&m_heartbeat, &QTimer::timeout, this, &QueueWorker::heartbeat);
}

QueueWorker::~QueueWorker()
{
    for (Held &held : m_fetches) {
        if (held.fetch)
            held.fetch->disconnect(this);
    }
}

QString QueueWorker::defaultName()
{
    return QHostInfo::localHostName() + u':' + QString::number(QCoreApplication::applicationPid());
}

QString QueueWorker::lacking(const QString &programDir, const OpenRule &rule)
{
    QStringList missing;
    if (rule.wyc && !QFileInfo(SynonymDict::path(programDir)).isFile())
        missing << QStringLiteral("规则“%1”要求伪原创，本机缺少词典文件 data/dict.dict").arg(rule.name);
    if (rule.seo) {
        KeywordStore keywords(programDir);
        const std::optional<QList<KeywordLink>> rows = keywords.rows();
        if (!rows || rows->isEmpty())
            missing << QStringLiteral("规则“%1”要求关键词链接，本机的关键词库 data/Keywords.db 中没有关键词")
                           .arg(rule.name);
    }
    return missing.join(QStringLiteral("；"));
}

void QueueWorker::say(const QString &message)
{
    emit log(u'[' + m_options.claim.worker + QStringLiteral("] ") + message);
}

void QueueWorker::start()
{
    if (m_running)
        return;
    m_running = true;
    m_stopping = false;
    m_drained = false;
    m_summary = RunSummary();
    m_fetchFailures = 0;
    m_failure.clear();
    m_storeFailures = 0;
    m_storeTrouble.clear();
    say(CollectionEngine::startedLine());
    m_heartbeat.start();
    schedule(0);
}

void QueueWorker::stop()
{
    if (!m_running || m_stopping)
        return;
    m_stopping = true;
    m_timer.stop();
    checkEnd();
}

void QueueWorker::schedule(int ms)
{
    if (m_stopping)
        return;
    if (!m_timer.isActive() || m_timer.remainingTime() > ms)
        m_timer.start(ms);
}

void QueueWorker::storeTrouble(const QString &what)
{
    ++m_storeFailures;
    if (m_storeFailures >= m_options.storeRetries) {
        m_failure = QStringLiteral("文章库无法使用（已重试 %1 次），采集进程停止：").arg(m_storeFailures) + what;
        say(m_failure);
        stop();
        return;
    }
    // The long reason once; then only how often it was tried, every tenth time.
    if (what != m_storeTrouble) {
        m_storeTrouble = what;
        say(QStringLiteral("文章库暂时无法使用（") + what + QStringLiteral("），稍后重试"));
    } else if (m_storeFailures % 10 == 0) {
        say(QStringLiteral("文章库仍无法使用，已重试 %1 次").arg(m_storeFailures));
    }
}

void QueueWorker::storeBack()
{
    if (m_storeFailures > 0 && !m_storeTrouble.isEmpty())
        say(QStringLiteral("文章库恢复可用（重试了 %1 次）").arg(m_storeFailures));
    m_storeFailures = 0;
    m_storeTrouble.clear();
}

void QueueWorker::sayEnded(const QList<EndedPage> &ended)
{
    for (const EndedPage &e : ended) {
        const QString where = e.ruleName + QStringLiteral(" 第 %1 页：").arg(e.position + 1);
        if (e.failed) {
            ++m_summary.failed;
            say(where + e.address + u' ' + e.reason);
        } else {
            ++m_summary.skipped;
            say(where + e.reason + QStringLiteral("：") + e.address);
        }
    }
}

void QueueWorker::pump()
{
    recoverPictures();
    while (m_running && !m_stopping && m_fetches.size() < m_options.concurrency) {
        const ClaimResult claim = m_queue.claim(m_options.claim);
        if (claim.outcome != ClaimResult::Outcome::Failed) {
            storeBack();
            sayEnded(claim.ended);
        }
        switch (claim.outcome) {
        case ClaimResult::Outcome::Claimed:
            begin(claim.page);
            // The request goes out when the event loop runs: let it, before the next claim, so
            // that a request starts as soon after its claim as it can.
            schedule(0);
            return;
        case ClaimResult::Outcome::Wait:
            schedule(claim.waitMs);
            return;
        case ClaimResult::Outcome::Empty:
            if (m_options.untilEmpty) {
                // Pictures wanted or being kept are work left too: a worker that held them may
                // have stopped, and its lease runs out.
                const std::optional<bool> pictures = m_queue.picturesLeft();
                if (!pictures || *pictures) {
                    schedule(250);
                    return;
                }
                m_drained = true;
                if (m_fetches.isEmpty()) {
                    stop();
                    return;
                }
            }
            schedule(250);
            return;
        case ClaimResult::Outcome::Failed:
            storeTrouble(m_queue.errorText());
            schedule(m_options.storeRetryMs);
            return;
        }
    }
}

void QueueWorker::begin(const ClaimedPage &page)
{
    if (page.kind == ClaimedPage::Kind::Page) {
        // A rule whose steps this machine cannot run is left to other workers.
        auto known = m_lacking.constFind(page.ruleName);
        if (known == m_lacking.constEnd())
            known = m_lacking.insert(page.ruleName,
                                     lacking(m_programDir, {page.ruleName, page.options.seo, page.options.wyc}));
        if (!known->isEmpty()) {
            PageQueue::Finish outcome;
            if (!storeStep([&] { return m_queue.release(page); }, &outcome))
                return;
            m_options.claim.skipRules << page.ruleName;
            say(*known + QStringLiteral("，这个规则的页面留给其他采集进程"));
            return;
        }
    }
    const qint64 key = ++m_nextKey;
    Held held;
    held.page = page;
    held.address = QUrl(page.address, QUrl::TolerantMode);
    m_fetches.insert(key, held);
    request(key);
}

void QueueWorker::request(qint64 key)
{
    auto it = m_fetches.find(key);
    if (it == m_fetches.end())
        return;
    HttpRequest request(it->address);
    if (it->page.kind == ClaimedPage::Kind::Robots) {
        // At most five redirects (more: no robots.txt), and a bound of its own.
        request.setMaxRedirects(5);
        request.setMaxBodyBytes(m_options.robotsMaxBytes);
    } else {
        request.setMaxRedirects(0);
    }
    it->fetch = m_http.start(request);
    connect(it->fetch, &HttpHandler::finished, this,
            [this, key](const HttpResult &result) { onFetched(key, result); });
}

void QueueWorker::followRedirect(qint64 key)
{
    auto it = m_fetches.find(key);
    if (it == m_fetches.end())
        return;
    if (m_stopping) {
        PageQueue::Finish outcome;
        const ClaimedPage page = it->page;
        storeStep([&] { return m_queue.release(page); }, &outcome);
        done(key);
        return;
    }
    const std::optional<qint64> wait =
        m_queue.takeStart(PageQueue::hostOf(it->address.toString()), it->page.intervalMs);
    if (!wait) {
        storeTrouble(m_queue.errorText());
        QTimer::singleShot(m_options.storeRetryMs, this, [this, key] { followRedirect(key); });
        return;
    }
    storeBack();
    if (*wait > 0) {
        QTimer::singleShot(int(qMin<qint64>(*wait, 250)), this, [this, key] { followRedirect(key); });
        return;
    }
    request(key);
}

void QueueWorker::heartbeat()
{
    QList<ClaimedPage> held;
    for (const Held &h : std::as_const(m_fetches))
        held << h.page;
    // A store that cannot be reached now is tried at the next beat; the lease is long enough
    // for two misses.
    if (!held.isEmpty() && !m_queue.renew(held, m_options.claim.leaseMs)) {
        storeTrouble(m_queue.errorText());
        return;
    }
    if (!m_pictureJobs.isEmpty()
        && !m_queue.renewPictures(m_pictureJobs.values(), m_options.claim.leaseMs))
        storeTrouble(m_queue.errorText());
}

bool QueueWorker::storeStep(const std::function<PageQueue::Finish()> &step,
                            PageQueue::Finish *outcome)
{
    // A store that went away is waited for: the lease keeps the page ours meanwhile, and the
    // fence makes sure that a page given to another worker in the meantime is not stored again.
    for (;;) {
        *outcome = step();
        if (*outcome != PageQueue::Finish::Failed) {
            storeBack();
            return true;
        }
        storeTrouble(m_queue.errorText());
        if (!m_failure.isEmpty())
            return false;
        QThread::msleep(m_options.storeRetryMs);
    }
}

QString QueueWorker::hostRefusal(const ClaimedPage &page, const QUrl &target)
{
    // An article of a list rule is taken from another host only where 链接规则 allows it.
    const CollectionRule rule = Rules::parseText(page.ruleText);
    if (Rules::isListRule(rule)) {
        const std::optional<QStringList> starts = ListPages::startPages(rule);
        const bool listPage = starts && starts->contains(page.address);
        const QString from = QUrl(page.address).host();
        if (!listPage && !ListPages::settingsOf(rule).filter.allowsRedirect(target.host(), from))
            return QStringLiteral("跳转到其他网站 ") + target.host() + QStringLiteral("，链接规则不允许");
    }
    return QString();
}

void QueueWorker::refuseRedirect(qint64 key, const QString &reason)
{
    auto it = m_fetches.find(key);
    if (it == m_fetches.end())
        return;
    if (it->article.active()) {
        // A later page of an article: the article ends with the pages read, as for any failure.
        HttpResult failed;
        failed.errorText = reason;
        onFetched(key, failed);
        return;
    }
    // Asking again would be refused again: the page ends as skipped, with the reason.
    const ClaimedPage page = it->page;
    PageQueue::Finish outcome = PageQueue::Finish::Done;
    if (storeStep([&] { return m_queue.finishSkipped(page, reason); }, &outcome)
        && outcome == PageQueue::Finish::Done) {
        ++m_summary.skipped;
        say(page.ruleName + QStringLiteral(" 第 %1 页：").arg(page.position + 1) + page.address + u' '
            + reason);
    }
    done(key);
}

CollectOptions QueueWorker::optionsFor(const ClaimedPage &page)
{
    const CollectionRule rule = Rules::parseText(page.ruleText);
    CollectOptions options;
    options.titleStart = rule.TitleStart;
    options.titleEnd = rule.TitleEnd;
    options.contentStart = rule.ContentStart;
    options.contentEnd = rule.ContentEnd;
    options.stripHtml = page.options.stripHtml;
    options.seo = page.options.seo;
    options.wyc = page.options.wyc;
    options.fallback = m_options.fallback;
    options.pageStart = rule.PageStart;
    options.pageEnd = rule.PageEnd;
    return options;
}

void QueueWorker::onFetched(qint64 key, const HttpResult &result)
{
    auto it = m_fetches.find(key);
    if (it == m_fetches.end())
        return;
    const ClaimedPage page = it->page;
    PageQueue::Finish outcome = PageQueue::Finish::Done;
    if (page.kind == ClaimedPage::Kind::Robots) {
        RobotsOutcome said;
        const int status = result.ok ? result.status : 0;
        if (storeStep([&] {
                return m_queue.finishRobots(page, status, result.data, result.tooManyRedirects,
                                            result.errorText, m_options.robotsRetryDelaysMs, &said);
            }, &outcome) && outcome == PageQueue::Finish::Done) {
            if (said.kind == RobotsOutcome::Kind::Retry)
                say(page.address + u' ' + said.reason + QStringLiteral("，%1 秒后再试").arg((said.retryMs + 999) / 1000));
            else if (said.kind == RobotsOutcome::Kind::Unreachable)
                say(page.address + u' ' + said.reason);
        }
    } else if (!result.redirectTarget.isEmpty() && result.status >= 300 && result.status < 400) {
        if (m_stopping) {
            // Given back unfinished: the next worker starts it again.
            storeStep([&] { return m_queue.release(page); }, &outcome);
        } else if (it->redirects >= m_options.maxRedirects) {
            HttpResult failed;
            failed.errorText = ChineseReason::network(QNetworkReply::TooManyRedirectsError);
            if (!processPage(*it, failed))
                return;
        } else if (it->address.scheme() == u"https" && result.redirectTarget.scheme() != u"https") {
            // Never from an encrypted address to a plain one, as the client's own policy.
            HttpResult failed;
            failed.errorText = ChineseReason::network(QNetworkReply::InsecureRedirectError);
            if (!processPage(*it, failed))
                return;
        } else if (const QString refused = hostRefusal(page, result.redirectTarget);
                   !refused.isEmpty()) {
            refuseRedirect(key, refused);
            return;
        } else {
            // A redirect is a request start of its own, on the host it points to: only where
            // that host's robots.txt allows it, and after that host's interval like any other
            // request.
            ++it->redirects;
            it->address = result.redirectTarget;
            it->fetch = nullptr;
            const QString target = result.redirectTarget.toString(QUrl::FullyEncoded);
            if (PageQueue::hostOf(target) == page.host) {
                // The claim's own host: the queue holds its robots.txt.
                const std::optional<bool> allowed = m_queue.allows(target, m_options.claim);
                if (allowed && !*allowed)
                    refuseRedirect(key, RobotsGate::disallowed());
                else
                    followRedirect(key);
                return;
            }
            robotsGate(result.redirectTarget, [this, key](const QString &why) {
                if (why.isEmpty())
                    followRedirect(key);
                else
                    refuseRedirect(key, why);
            });
            return;
        }
    } else if (!processPage(*it, result)) {
        // The article's next page: a request start of its own, like a redirect, and only where
        // robots.txt allows it.
        const std::optional<bool> allowed =
            m_queue.allows(it->address.toString(QUrl::FullyEncoded), m_options.claim);
        if (allowed && *allowed) {
            it->fetch = nullptr;
            it->redirects = 0;
            followRedirect(key);
            return;
        }
        HttpResult refused;
        refused.errorText = allowed ? RobotsGate::disallowed() : m_queue.errorText();
        processPage(*it, refused);
    }
    done(key);
}

bool QueueWorker::processPage(Held &held, const HttpResult &result)
{
    const ClaimedPage &page = held.page;
    const QString where =
        page.ruleName + QStringLiteral(" 第 %1 页：").arg(page.position + 1) + page.address;
    PageQueue::Finish outcome = PageQueue::Finish::Done;
    const bool fetchFailed = !result.ok || result.status >= 300;
    const bool laterPage = held.article.active();
    if (fetchFailed && !laterPage) {
        ++m_fetchFailures;
        const QString reason = CollectionEngine::skipReason(result, CutArticle());
        if (!storeStep([&] { return m_queue.finishFetchFailed(page, reason, m_options.retryDelaysMs); },
                       &outcome))
            return true;
        const bool last = page.attempt > m_options.retryDelaysMs.size();
        if (outcome == PageQueue::Finish::Done) {
            if (last)
                ++m_summary.failed;
            say(where + u' ' + reason
                + (last ? QString() : QStringLiteral("，稍后重试（第 %1 次）").arg(page.attempt)));
        }
        return true;
    }
    if (!laterPage) {
        ++m_summary.fetched;
        if (processListPage(page, result))
            return true;
    }
    CollectOptions options = optionsFor(page);
    CutArticle cut = CollectionEngine::cut(result, options, held.address);
    if (!options.pageStart.isEmpty() || !options.pageEnd.isEmpty()) {
        QString problem;
        if (fetchFailed) {
            problem = ListPages::fetchProblem(result);
            if (problem.isEmpty())
                problem = QStringLiteral("HTTP %1").arg(result.status);
        }
        const ArticlePages::Page read{cut.title, cut.article, cut.page,
                                      result.url.isEmpty() ? held.address : result.url,
                                      held.address.toString(QUrl::FullyEncoded), problem};
        const ArticlePages::Step step =
            held.article.take(page.address, read, options.pageStart, options.pageEnd,
                              options.stripHtml, &cut.title, &cut.article);
        for (const QString &line : step.log)
            say(line);
        if (!step.next.isEmpty()) {
            held.address = QUrl(step.next, QUrl::TolerantMode);
            return false;
        }
    }
    if (!cut.complete()) {
        const QString reason = CollectionEngine::skipReason(result, cut);
        if (storeStep([&] { return m_queue.finishSkipped(page, reason); }, &outcome)
            && outcome == PageQueue::Finish::Done) {
            ++m_summary.skipped;
            say(where + u' ' + reason);
        }
        return true;
    }
    QString article = cut.article;
    const LogSink sink = [this](const QString &m) { say(m); };
    if (options.seo)
        makeSeoStep(m_programDir, sink)(article);
    if (options.wyc) {
        if (!m_pass) {
            // Its presence was checked when the rule's first page came (lacking()).
            FSO fso;
            const QString path = SynonymDict::path(m_programDir);
            if (!fso.OpenFile(path)) {
                storeStep([&] { return m_queue.release(page); }, &outcome);
                m_lacking.insert(page.ruleName, QStringLiteral("词典文件损坏或丢失，请到官网下载完整安装包！"));
                m_options.claim.skipRules << page.ruleName;
                say(m_lacking.value(page.ruleName));
                return true;
            }
            m_pass = std::make_unique<SynonymPass>(SynonymDict::parse(fso.GetFileText()));
            m_random = std::make_unique<SeededRandom>();
        }
        m_shuffle = page.options.shuffle;
        makeWycStep(*m_pass, *m_random, [this] { return splitModeOf(m_shuffle); }, sink)(article);
    }
    qint64 id = 0;
    // A list rule remembers the address with the article, so that a re-visit passes it over.
    const bool listRule = Rules::isListRule(Rules::parseText(page.ruleText));
    // The pictures wanted are recorded with the article, so that they are kept even when this
    // worker stops before it has kept them.
    const bool pictures = m_options.images || page.options.images;
    if (!storeStep([&] { return m_queue.finishStored(page, cut.title, article, &id, listRule, pictures); },
                   &outcome))
        return true;
    if (outcome == PageQueue::Finish::LostLease) {
        say(m_queue.errorText());
        return true;
    }
    ++m_summary.stored;
    say(cut.byMainText ? ArticleExtractor::fallbackLine(cut.title)
                       : CollectionEngine::collectedLine(cut.title));
    emit articleStored(id, cut.title);
    if (pictures) {
        PicturesJob job;
        job.pageId = page.id;
        job.articleId = id;
        job.ruleName = page.ruleName;
        job.address = page.address;
        job.title = cut.title;
        job.content = article;
        job.intervalMs = page.intervalMs;
        job.owner = page.owner;
        job.attempt = 1;
        keepPictures(job);
    }
    return true;
}

bool QueueWorker::processListPage(const ClaimedPage &page, const HttpResult &result)
{
    const CollectionRule rule = Rules::parseText(page.ruleText);
    if (!Rules::isListRule(rule))
        return false;
    // A list page is one of the rule's start pages, or a feed or sitemap (a sitemap index's
    // sitemaps are queued as pages of their own).
    const std::optional<QStringList> starts = ListPages::startPages(rule);
    QByteArray body;
    QString ignored;
    const bool feed = FeedReader::unpack(result.data, HttpRequest::DefaultMaxBodyBytes, &body, &ignored)
                      && FeedReader::kindOf(body) != FeedDocument::Kind::NotFeed;
    const bool start = starts && starts->contains(page.address);
    if (!feed && !start)
        return false;
    if (!m_memory)
        m_memory = std::make_unique<HarvestedStore>(m_programDir);
    // A feed that is not a start page came from a sitemap index: it is not expanded again.
    ListHarvest work(page.ruleName, ListPages::settingsOf(rule), {});
    const ListHarvest::Item item{start ? ListHarvest::Item::Kind::List : ListHarvest::Item::Kind::Sitemap,
                                 page.address};
    const ListHarvest::ListOutcome out = work.addListPage(item, result, m_memory.get(), true);
    const QString where = page.ruleName + QStringLiteral(" 列表页：") + page.address;
    PageQueue::Finish outcome = PageQueue::Finish::Done;
    if (out.failed) {
        const QString reason = out.log.value(0);
        if (storeStep([&] { return m_queue.finishSkipped(page, reason); }, &outcome)
            && outcome == PageQueue::Finish::Done) {
            ++m_summary.skipped;
            say(where + u' ' + reason);
        }
        return true;
    }
    QStringList sitemaps;
    while (work.hasNext()) {
        const ListHarvest::Item next = work.take();
        if (next.isList())
            sitemaps << next.address;
    }
    const QStringList pages = sitemaps + work.articleAddresses();
    if (!pages.isEmpty()) {
        // Addresses the rule has had already are not added again; sitemaps are read again.
        const bool queued = m_queue.enqueue(page.ruleName, page.ruleText, pages,
                                            int(page.intervalMs), page.options, EnqueueMode{})
                                .has_value()
                            && (sitemaps.isEmpty()
                                || m_queue.requeue(page.ruleName, sitemaps).has_value());
        if (!queued) {
            // The lease runs out and the list page is taken again.
            storeTrouble(m_queue.errorText());
            return true;
        }
    }
    const QString note = out.log.isEmpty() ? QString() : out.log.last();
    if (storeStep([&] { return m_queue.finishListPage(page, note); }, &outcome)
        && outcome == PageQueue::Finish::Done)
        say(where + u' ' + note);
    return true;
}

void QueueWorker::done(qint64 key)
{
    m_fetches.remove(key);
    if (m_stopping) {
        checkEnd();
        return;
    }
    pump();
    if (m_drained && m_fetches.isEmpty())
        stop();
}

void QueueWorker::keepPictures(const PicturesJob &job)
{
    if (!m_keeper) {
        m_keeper = std::make_unique<PictureKeeper>(m_http, m_programDir);
        m_keeper->setGate([this](const QUrl &address, std::function<void(const QString &)> go) {
            pictureGate(address, std::move(go));
        });
        connect(m_keeper.get(), &PictureKeeper::log, this, &QueueWorker::say);
        // A worker that ends waits for the pictures of the articles it stored.
        connect(m_keeper.get(), &PictureKeeper::idle, this, [this] {
            if (m_stopping)
                checkEnd();
            else if (m_drained && m_fetches.isEmpty())
                stop();
            else
                schedule(0); // another article's pictures may be waiting
        });
    }
    m_pictureIntervalsMs.push_back(job.intervalMs);
    m_pictureJobs.insert(job.pageId, job);
    m_keeper->keep(job.articleId, job.title, job.content, QUrl(job.address),
                   [this, job](const KeepSummary &s) {
        m_pictureJobs.remove(job.pageId);
        if (!m_pictureIntervalsMs.empty())
            m_pictureIntervalsMs.pop_front();
        if (s.kept > 0)
            say(PictureKeeper::keptLine(s.kept, job.title, job.articleId));
        // Pictures the store could not record are left to the next claim; the others are done.
        // A lease lost meanwhile means another worker keeps them as well, which the store
        // absorbs (each picture and each use once).
        const PageQueue::Finish f =
            s.storeFailed ? m_queue.releasePictures(job) : m_queue.finishPictures(job);
        if (f == PageQueue::Finish::Failed)
            storeTrouble(m_queue.errorText());
    });
}

void QueueWorker::recoverPictures()
{
    if (!m_running || m_stopping || (m_keeper && m_keeper->pending() > 0))
        return;
    if (m_picturesAsked.isValid() && !m_picturesAsked.hasExpired(1000))
        return;
    m_picturesAsked.start();
    const PicturesClaim claim = m_queue.claimPictures(m_options.claim);
    if (!claim.ok) {
        storeTrouble(m_queue.errorText());
        return;
    }
    for (const auto &[title, reason] : claim.abandoned)
        say(QStringLiteral("图片未能保存：") + title + QStringLiteral("（") + reason + QStringLiteral("）"));
    if (!claim.job)
        return;
    // Found: the next is asked for as soon as these are kept.
    m_picturesAsked.invalidate();
    say(QStringLiteral("补存图片：") + claim.job->title + QStringLiteral("（ID %1）").arg(claim.job->articleId));
    keepPictures(*claim.job);
}

void QueueWorker::pictureGate(const QUrl &address, std::function<void(const QString &)> go)
{
    robotsGate(address, [this, address, go](const QString &why) {
        if (why.isEmpty())
            pictureStart(address, go);
        else
            go(why);
    });
}

void QueueWorker::robotsGate(const QUrl &address, std::function<void(const QString &)> go)
{
    if (m_options.claim.ignoreRobots) {
        go(QString());
        return;
    }
    m_robots->check(address, std::move(go));
}

void QueueWorker::pictureStart(const QUrl &address, std::function<void(const QString &)> go)
{
    const std::optional<qint64> wait =
        m_queue.takeStart(PageQueue::hostOf(address.toString()),
                          m_pictureIntervalsMs.empty() ? 0 : m_pictureIntervalsMs.front());
    if (wait && *wait > 0) {
        QTimer::singleShot(int(std::min<qint64>(*wait, 60000)), this,
                           [this, address, go] { pictureStart(address, go); });
        return;
    }
    // A store that cannot be reached holds no picture back.
    go(QString());
}

void QueueWorker::checkEnd()
{
    if (!m_running || !m_stopping || !m_fetches.isEmpty())
        return;
    if (m_keeper && m_keeper->pending() > 0)
        return;
    m_running = false;
    say(CollectionEngine::summaryLine(m_summary));
    say(CollectionEngine::endLine());
    emit finished();
}
