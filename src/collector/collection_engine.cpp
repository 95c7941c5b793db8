// The collection engine.
#include "collector/collection_engine.h"

#include "articles/article_store.h"
#include "common/http.h"
#include "common/robots_gate.h"
#include "common/seams.h"
#include "common/text.h"
#include "discovery/harvested_store.h"
#include "pictures/picture_keeper.h"
#include "extraction/article_extractor.h"

#include <QLocale>

#include <cmath>

CollectionEngine::CollectionEngine(HttpClient &http, ArticleStore &store, SoundPlayer &sound,
                                   const QString &soundFile, QObject *parent)
    : QObject(parent), m_http(http), m_store(store), m_sound(sound), m_soundFile(soundFile),
      m_options([] { return CollectOptions(); })
{
    connect(&m_timer, &PreciseTimer::timeout, this, &CollectionEngine::tick);
}

QString CollectionEngine::startedLine()
{
    return QStringLiteral("工作引擎已经启动...");
}

QString CollectionEngine::stoppedLine()
{
    return QStringLiteral("工作引擎已经停止...");
}

QString CollectionEngine::endLine()
{
    return QStringLiteral("★★★★★以上采集程序的工作日志到此结束★★★★★");
}

QString CollectionEngine::collectedLine(const QString &title)
{
    return QStringLiteral("成功采集到文章     ") + title;
}

QString CollectionEngine::summaryLine(const RunSummary &summary)
{
    return QStringLiteral("成功 %1 篇，跳过 %2 页，失败 %3 页")
        .arg(summary.stored)
        .arg(summary.skipped)
        .arg(summary.failed);
}

QString CollectionEngine::progressText(int page, int pages)
{
    return QStringLiteral("第 %1/%2 页").arg(page).arg(pages);
}

QString CollectionEngine::badIntervalMessage()
{
    return QStringLiteral("文章采集间隔必须是 0.001 到 65.535 之间的秒数，请修改后再开始采集！");
}

void CollectionEngine::setPages(const QStringList &pages)
{
    m_pages = pages;
    m_position = -1;
    m_listRule.reset();
    m_list.reset();
    m_articlePages.clear();
    m_continuation.clear();
    emit progress(0, int(m_pages.size()));
}

void CollectionEngine::setListRun(const QString &ruleName, const ListSettings &settings,
                                  const QStringList &listPages)
{
    setPages(listPages);
    m_listRule = ListRule{ruleName, settings, listPages};
    m_list = std::make_unique<ListHarvest>(ruleName, settings, listPages);
}

CollectionEngine::~CollectionEngine() = default;

std::optional<int> CollectionEngine::periodFor(const QString &intervalSeconds)
{
    QString t = intervalSeconds.trimmed();
    if (t.startsWith(u'+'))
        t.remove(0, 1);
    bool ok = false;
    const double seconds = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(seconds))
        return std::nullopt;
    const double ms = std::round(seconds * 1000.0);
    if (ms < 1 || ms > 65535)
        return std::nullopt;
    return int(ms);
}

bool CollectionEngine::start(const QString &intervalSeconds)
{
    const std::optional<int> period = periodFor(intervalSeconds);
    return period && startWithPeriod(*period);
}

bool CollectionEngine::startWithPeriod(int milliseconds)
{
    if (milliseconds < 1 || milliseconds > 65535)
        return false;
    m_stopPressed = false;
    m_summary = RunSummary();
    // A list rule whose run has ended visits its list pages again.
    if (m_listRule && m_list && !m_list->hasNext() && m_continuation.isEmpty())
        m_list = std::make_unique<ListHarvest>(m_listRule->name, m_listRule->settings,
                                               m_listRule->listPages);
    m_timer.start(milliseconds);
    emit clearLog();
    emit log(startedLine());
    return true;
}

void CollectionEngine::stop()
{
    m_timer.stop();
    if (m_inTick)
        m_stopPressed = true;
    emit log(stoppedLine());
}

void CollectionEngine::tick()
{
    if (m_inTick)
        return;
    m_inTick = true;
    // The next page of an article read over several pages comes before anything else.
    if (!m_continuation.isEmpty()) {
        const QString next = m_continuation;
        m_continuation.clear();
        fetch(next);
        return;
    }
    if (m_list) {
        if (!m_list->hasNext()) {
            endRun();
            finishTick();
            return;
        }
        m_item = m_list->take();
        m_pageLabel = progressText(m_list->taken(), m_list->total());
        m_pageAddress = m_item.address;
        emit progress(m_list->taken(), m_list->total());
        fetch(m_pageAddress);
        return;
    }
    if (m_position + 1 >= m_pages.size()) {
        endRun();
        finishTick();
        return;
    }
    ++m_position;
    // What the log says of this page is fixed now: an import during the fetch replaces the list.
    m_pageLabel = progressText(m_position + 1, int(m_pages.size()));
    m_pageAddress = m_pages.at(m_position);
    emit progress(m_position + 1, int(m_pages.size()));
    fetch(m_pageAddress);
}

void CollectionEngine::fetch(const QString &address)
{
    m_fetchAddress = address;
    m_fetch = m_http.start(HttpRequest(address));
    connect(m_fetch, &HttpHandler::finished, this,
            [this](const HttpResult &result) { onFetched(result); });
}

bool CollectionEngine::lastItemDone() const
{
    if (!m_continuation.isEmpty())
        return false;
    if (m_list)
        return !m_list->hasNext();
    return m_position >= m_pages.size() - 1;
}

CutArticle CollectionEngine::cut(const HttpResult &result, const CollectOptions &options,
                                 const QUrl &address)
{
    // A page that cannot be fetched reads as the empty text, like a page without the markers;
    // an error status's page is cut like any other.
    CutArticle c;
    c.page = result.ok ? DecodeBody(result.data) : QString();
    c.title = CutBetween(c.page, options.titleStart, options.titleEnd);
    c.article = CutBetween(c.page, options.contentStart, options.contentEnd);
    if (options.stripHtml)
        c.article = StripTags(c.article);
    // Where the markers miss, the page's main text when asked for (read from the bytes with the
    // charset the page declares); an error page's main text is not an article.
    c.byMainText = options.fallback && result.ok && result.status < 400
                   && ArticleExtractor::fillFromMainText(
                       result.data, result.contentType, result.url.isEmpty() ? address : result.url,
                       options.stripHtml, c.title, c.article);
    return c;
}

QString CollectionEngine::skipReason(const HttpResult &result, const CutArticle &cut)
{
    if (!result.ok)
        return QStringLiteral("获取失败（网络错误：") + result.errorText + QStringLiteral("）");
    if (result.status >= 400)
        return QStringLiteral("获取失败（HTTP %1）").arg(result.status);
    if (cut.page.isEmpty())
        return QStringLiteral("跳过（页面为空）");
    if (cut.title.isEmpty() && cut.article.isEmpty())
        return QStringLiteral("跳过（未找到标题和正文）");
    if (cut.title.isEmpty())
        return QStringLiteral("跳过（未找到标题）");
    return QStringLiteral("跳过（未找到正文）");
}

void CollectionEngine::onListFetched(const HttpResult &result)
{
    const ListHarvest::ListOutcome out =
        m_list->addListPage(m_item, result, m_harvested, m_options().newOnly);
    for (const QString &line : out.log)
        emit log(line);
    if (out.failed) {
        ++m_summary.failed;
    } else {
        ++m_summary.fetched;
        if (out.empty)
            ++m_summary.skipped;
    }
    emit progress(m_list->taken(), m_list->total());
    if (lastItemDone())
        endRun();
    else if (m_stopPressed)
        m_timer.stop();
    finishTick();
}

void CollectionEngine::onFetched(const HttpResult &result)
{
    if (m_list && m_item.isList() && m_fetchAddress == m_pageAddress) {
        onListFetched(result);
        return;
    }
    CollectOptions options = m_options();
    HttpResult page = result;
    // An article of a list rule is taken from another host only where 链接规则 allows it.
    if (m_list && page.ok && !page.url.isEmpty()) {
        const QString from = QUrl(m_fetchAddress).host();
        const QString to = page.url.host();
        if (!m_list->settings().filter.allowsRedirect(to, from)) {
            page.ok = false;
            page.errorText = QStringLiteral("跳转到其他网站 ") + to + QStringLiteral("，链接规则不允许");
        }
    }
    CutArticle c = cut(page, options, QUrl(m_fetchAddress));
    if (!options.pageStart.isEmpty() || !options.pageEnd.isEmpty()) {
        const bool fetchFailed = !page.ok || page.status >= 400;
        ArticlePages::Page read{c.title, c.article, c.page,
                                page.url.isEmpty() ? QUrl(m_fetchAddress) : page.url, m_fetchAddress,
                                fetchFailed ? ListPages::fetchProblem(page) : QString()};
        const ArticlePages::Step step =
            m_articlePages.take(m_pageAddress, read, options.pageStart, options.pageEnd,
                                options.stripHtml, &c.title, &c.article);
        for (const QString &line : step.log)
            emit log(line);
        if (!step.next.isEmpty()) {
            m_continuation = step.next;
            if (m_stopPressed)
                m_timer.stop();
            finishTick();
            return;
        }
    }
    m_cache = c.page;
    m_title = c.title;
    m_article = c.article;
    if (!m_title.isEmpty() && !m_article.isEmpty()) {
        if (!storeArticle(c.byMainText))
            return;
        if (!keepPictures())
            return;
    } else {
        // The page gave no article: say which page and why, so that a run in which every page
        // fails does not look like a good one.
        const bool fetchFailed = !page.ok || page.status >= 400;
        if (fetchFailed) {
            ++m_summary.failed;
        } else {
            ++m_summary.fetched;
            ++m_summary.skipped;
        }
        emit log(m_pageLabel + skipReason(page, c) + QStringLiteral("：") + m_pageAddress);
    }
    endPage();
}

void CollectionEngine::endPage()
{
    if (lastItemDone())
        endRun();
    else if (m_stopPressed)
        m_timer.stop();
    finishTick();
}

bool CollectionEngine::keepPictures()
{
    if (m_storedId <= 0 || !m_options().images)
        return true;
    if (!m_keeper) {
        m_ownKeeper = std::make_unique<PictureKeeper>(m_http, m_store.programDir());
        m_keeper = m_ownKeeper.get();
        connect(m_keeper, &PictureKeeper::log, this, &CollectionEngine::log);
    }
    if (!m_robots) {
        // A picture is fetched only where its origin's robots.txt allows it (read once per
        // origin); a refused one is logged with its reason and keeps its address.
        m_robots = std::make_unique<RobotsGate>(m_http);
        m_keeper->setGate([gate = QPointer<RobotsGate>(m_robots.get())](
                              const QUrl &address, std::function<void(const QString &)> go) {
            if (gate)
                gate->check(address, std::move(go));
        });
    }
    // The next page comes one period after the pictures, as after the other steps; the tick
    // stays in progress meanwhile, so no tick overlaps.
    const bool running = m_timer.isActive();
    m_timer.stop();
    QPointer<CollectionEngine> self(this);
    m_keeper->keep(m_storedId, m_title, m_article, QUrl(m_pageAddress),
                   [this, self, running, id = m_storedId, title = m_title](const KeepSummary &summary) {
        if (!self)
            return;
        if (summary.kept > 0)
            emit log(PictureKeeper::keptLine(summary.kept, title, id));
        if (running && !m_stopPressed)
            m_timer.start();
        endPage();
    });
    return false;
}

bool CollectionEngine::storeArticle(bool byMainText)
{
    // The steps run with the timer stopped and start it again when they end, so that the
    // next page comes one period after them.
    CollectOptions options = m_options();
    if (options.seo && m_seo) {
        m_timer.stop();
        m_seo(m_article);
        m_timer.start();
    }
    options = m_options();
    if (options.wyc && m_wyc) {
        m_timer.stop();
        m_wyc(m_article);
        m_timer.start();
    }
    ++m_summary.fetched;
    // Success is logged once the article is stored, never before a store that fails. A list
    // rule's article is stored with its address, so that it is not harvested again.
    bool saved = false;
    QString error;
    bool unavailable = false;
    m_storedId = 0;
    if (m_list && m_harvested) {
        const std::optional<qint64> id =
            m_harvested->storeArticle(m_list->ruleName(), m_pageAddress, m_title, m_article);
        saved = id.has_value();
        m_storedId = id.value_or(0);
        error = m_harvested->errorText();
        unavailable = m_harvested->unavailable();
    } else {
        saved = m_store.SaveArticle(m_title, m_article);
        if (saved)
            m_storedId = m_store.lastId();
        error = m_store.errorText();
        unavailable = m_store.unavailable();
    }
    if (saved) {
        ++m_summary.stored;
        emit log(byMainText ? ArticleExtractor::fallbackLine(m_title) : collectedLine(m_title));
        emit articleStored(m_title);
        return true;
    }
    ++m_summary.failed;
    emit log(QStringLiteral("文章保存失败：") + m_title + QStringLiteral("（") + error
             + QStringLiteral("）"));
    emit saveFailed(m_title, error);
    // A store whose folder cannot be made fails every page alike: said once, and the run ends
    // here.
    if (unavailable) {
        endRun();
        finishTick();
        return false;
    }
    return true;
}

void CollectionEngine::endRun()
{
    m_timer.stop();
    if (m_options().sound)
        m_sound.play(m_soundFile);
    emit log(summaryLine(m_summary));
    emit log(endLine());
    emit runEnded();
}

void CollectionEngine::finishTick()
{
    m_inTick = false;
    m_stopPressed = false;
    emit tickFinished();
}
