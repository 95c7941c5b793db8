// One worker of the page queue.
#include "queue/queue_worker.h"

#include "collector/article_extractor.h"
#include "collector/collection_rule.h"
#include "common/fso.h"
#include "common/http.h"
#include "common/random.h"
#include "discovery/harvested_store.h"
#include "discovery/list_harvest.h"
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
    if (m_options.claim.worker.isEmpty())
        m_options.claim.worker = defaultName();
    m_options.concurrency = qMax(1, m_options.concurrency);
    m_options.claim.perHost = qMax(1, m_options.claim.perHost);
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &QueueWorker::pump);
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
    say(CollectionEngine::startedLine());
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
        m_failure = QStringLiteral("文章库无法使用，采集进程停止：") + what;
        say(m_failure);
        stop();
        return;
    }
    say(QStringLiteral("文章库暂时无法使用（") + what + QStringLiteral("），稍后重试"));
}

void QueueWorker::pump()
{
    while (m_running && !m_stopping && m_fetches.size() < m_options.concurrency) {
        const ClaimResult claim = m_queue.claim(m_options.claim);
        switch (claim.outcome) {
        case ClaimResult::Outcome::Claimed:
            m_storeFailures = 0;
            begin(claim.page);
            // The request goes out when the event loop runs: let it, before the next claim, so
            // that a request starts as soon after its claim as it can.
            schedule(0);
            return;
        case ClaimResult::Outcome::Wait:
            m_storeFailures = 0;
            schedule(claim.waitMs);
            return;
        case ClaimResult::Outcome::Empty:
            m_storeFailures = 0;
            if (m_options.untilEmpty) {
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
    const qint64 key = ++m_nextKey;
    Held held;
    held.page = page;
    held.fetch = m_http.start(HttpRequest(page.address));
    m_fetches.insert(key, held);
    connect(held.fetch, &HttpHandler::finished, this,
            [this, key](const HttpResult &result) { onFetched(key, result); });
}

bool QueueWorker::storeStep(const std::function<PageQueue::Finish()> &step,
                            PageQueue::Finish *outcome)
{
    // A store that went away is waited for: the lease keeps the page ours meanwhile, and the
    // fence makes sure that a page given to another worker in the meantime is not stored again.
    for (;;) {
        *outcome = step();
        if (*outcome != PageQueue::Finish::Failed) {
            m_storeFailures = 0;
            return true;
        }
        storeTrouble(m_queue.errorText());
        if (!m_failure.isEmpty())
            return false;
        QThread::msleep(m_options.storeRetryMs);
    }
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
        storeStep([&] {
            return m_queue.finishRobots(page, result.ok ? result.status : 0, result.data,
                                        m_options.robotsRetryMs);
        }, &outcome);
    } else {
        processPage(page, result);
    }
    done(key);
}

void QueueWorker::processPage(const ClaimedPage &page, const HttpResult &result)
{
    const QString where =
        page.ruleName + QStringLiteral(" 第 %1 页：").arg(page.position + 1) + page.address;
    PageQueue::Finish outcome = PageQueue::Finish::Done;
    if (!result.ok || result.status >= 400) {
        ++m_fetchFailures;
        const QString reason = CollectionEngine::skipReason(result, CutArticle());
        if (!storeStep([&] { return m_queue.finishFetchFailed(page, reason, m_options.retryDelaysMs); },
                       &outcome))
            return;
        const bool last = page.attempt > m_options.retryDelaysMs.size();
        if (outcome == PageQueue::Finish::Done) {
            if (last)
                ++m_summary.failed;
            say(where + u' ' + reason
                + (last ? QString() : QStringLiteral("，稍后重试（第 %1 次）").arg(page.attempt)));
        }
        return;
    }
    ++m_summary.fetched;
    if (processListPage(page, result))
        return;
    CollectOptions options = optionsFor(page);
    const CutArticle cut = CollectionEngine::cut(result, options, QUrl(page.address));
    if (!cut.complete()) {
        const QString reason = CollectionEngine::skipReason(result, cut);
        if (storeStep([&] { return m_queue.finishSkipped(page, reason); }, &outcome)
            && outcome == PageQueue::Finish::Done) {
            ++m_summary.skipped;
            say(where + u' ' + reason);
        }
        return;
    }
    QString article = cut.article;
    const LogSink sink = [this](const QString &m) { say(m); };
    if (options.seo)
        makeSeoStep(m_programDir, sink)(article);
    if (options.wyc) {
        if (!m_pass) {
            FSO fso;
            const QString path = SynonymDict::path(m_programDir);
            const bool found = QFileInfo(path).isFile() && fso.OpenFile(path);
            if (!found)
                say(QStringLiteral("词典文件损坏或丢失，请到官网下载完整安装包！"));
            m_pass = std::make_unique<SynonymPass>(
                found ? SynonymDict::parse(fso.GetFileText()) : SynonymTable());
            m_random = std::make_unique<SeededRandom>();
        }
        m_shuffle = page.options.shuffle;
        makeWycStep(*m_pass, *m_random, [this] { return splitModeOf(m_shuffle); }, sink)(article);
    }
    qint64 id = 0;
    if (!storeStep([&] { return m_queue.finishStored(page, cut.title, article, &id); }, &outcome))
        return;
    if (outcome == PageQueue::Finish::LostLease) {
        say(m_queue.errorText());
        return;
    }
    ++m_summary.stored;
    say(cut.byMainText ? ArticleExtractor::fallbackLine(cut.title)
                       : CollectionEngine::collectedLine(cut.title));
    emit articleStored(id, cut.title);
    // A list rule remembers the address, so that a re-visit passes it over.
    if (Rules::isListRule(Rules::parseText(page.ruleText))) {
        if (!m_memory)
            m_memory = std::make_unique<HarvestedStore>(m_programDir);
        if (!m_memory->remember(page.ruleName, page.address, id))
            say(QStringLiteral("无法记录已采集的文章地址：") + m_memory->errorText());
    }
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
    if (!feed && !(starts && starts->contains(page.address)))
        return false;
    if (!m_memory)
        m_memory = std::make_unique<HarvestedStore>(m_programDir);
    ListHarvest work(page.ruleName, ListSettings::of(rule), {page.address});
    const ListHarvest::Item item = work.take();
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
                                            int(page.intervalMs), page.options, false)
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

void QueueWorker::checkEnd()
{
    if (!m_running || !m_stopping || !m_fetches.isEmpty())
        return;
    m_running = false;
    say(CollectionEngine::summaryLine(m_summary));
    say(CollectionEngine::endLine());
    emit finished();
}
