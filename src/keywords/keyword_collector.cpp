// The keyword collector's engine.
#include "keywords/keyword_collector.h"
#include "common/chinese_reason.h"

#include "articles/article_store.h"
#include "collector/collection_engine.h"
#include "common/http.h"
#include "common/seams.h"
#include "common/text.h"
#include "extraction/article_extractor.h"
#include "keywords/result_page.h"


KeywordCollector::KeywordCollector(HttpClient &http, ArticleStore &store, SoundPlayer &sound,
                                   const ServiceHosts &hosts, const QString &soundFile,
                                   QObject *parent)
    : QObject(parent), m_http(http), m_store(store), m_sound(sound), m_hosts(hosts),
      m_soundFile(soundFile), m_options([] { return KeywordRunOptions(); })
{
    m_stepTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_stepTimer, &QTimer::timeout, this, &KeywordCollector::tick);
    m_busyTimer.setInterval(100);
    connect(&m_busyTimer, &QTimer::timeout, this, [this] {
        const int value = m_progress + 2;
        setProgress(value == 100 ? 0 : value);
    });
}

QString KeywordCollector::startedText()
{
    return QStringLiteral("开始处理链接中...");
}

QString KeywordCollector::pageProcessedText()
{
    return QStringLiteral("处理链接中...处理完毕...");
}

QString KeywordCollector::stepText()
{
    return QStringLiteral("开始采集文章...");
}

QString KeywordCollector::emptyText()
{
    return QStringLiteral("文章标题或正文为空，自动执行跳过...");
}

QString KeywordCollector::collectedText(const QString &title)
{
    return title + QStringLiteral("成功采集到文章...");
}

QString KeywordCollector::duplicateText(const QString &title)
{
    return QStringLiteral("程序采集到重复标题文章：     ") + title
           + QStringLiteral("          自动执行跳过");
}

QString KeywordCollector::nextPageText()
{
    return QStringLiteral("程序开始翻页...");
}

QString KeywordCollector::finishedText()
{
    return QStringLiteral("恭喜文章采集完毕！");
}

QString KeywordCollector::stoppedText()
{
    return QStringLiteral("您已经停止了采集");
}

QString KeywordCollector::ranOutText()
{
    return QStringLiteral("没有更多的搜索结果，采集结束");
}

QString KeywordCollector::pageFailedText(const QString &reason)
{
    return QStringLiteral("搜索结果页面无法打开（") + reason + QStringLiteral("），采集结束");
}

QString KeywordCollector::saveFailedText(const QString &title, const QString &reason)
{
    return QStringLiteral("文章保存失败：") + title + QStringLiteral("（") + reason
           + QStringLiteral("）");
}

QString KeywordCollector::emptyKeywordMessage()
{
    return QStringLiteral("请输入关键词!");
}

std::optional<qint64> KeywordCollector::parseLimit(const QString &limit)
{
    const QString t = limit.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        // A signed limit ("-1", "+2") is no count the counter can reach: no limit.
        if (!(c >= u'0' && c <= u'9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = t.toLongLong(&ok);
    // More digits than a 64-bit number holds: a limit no run reaches.
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QString KeywordCollector::titleFromPage(const QString &page)
{
    QString text = CutBetween(page, QStringLiteral("<title>"), QStringLiteral("_新浪博客</title>"));
    const qsizetype underscore = text.indexOf(u'_');
    if (underscore < 0)
        return QString();
    text.truncate(underscore);
    text.remove(QStringLiteral("&nbsp;"));
    return text;
}

QString KeywordCollector::bodyFromPage(const QString &page)
{
    return CutBetween(page, QStringLiteral("<!-- 正文开始 -->"), QStringLiteral("<!-- 正文结束 -->"));
}

void KeywordCollector::setStatus(const QString &text)
{
    m_status = text;
    emit statusChanged(text);
}

void KeywordCollector::setProgress(int value)
{
    m_progress = value;
    emit progressChanged(value);
}

void KeywordCollector::start()
{
    if (m_state != State::Idle)
        return;
    m_state = State::Starting;
    const quint64 run = ++m_run;
    m_http.clearCookies();
    Delay(m_startDelayMs, this, [this, run] {
        if (run == m_run && m_state == State::Starting)
            begin();
    });
}

void KeywordCollector::begin()
{
    const KeywordRunOptions options = m_options();
    if (options.keyword.isEmpty()) {
        m_state = State::Idle;
        emit refused(emptyKeywordMessage());
        return;
    }
    // An interval the step timer cannot keep would leave the run collecting nothing.
    const std::optional<int> period = CollectionEngine::periodFor(options.interval);
    if (!period) {
        m_state = State::Idle;
        emit refused(CollectionEngine::badIntervalMessage());
        return;
    }
    m_period = *period;
    m_state = State::LoadingResults;
    emit runStarted();
    // A restart for the same keyword goes on from the result page where the last run stopped:
    // that page is loaded again (its pending links are still queued) and the run pages on from
    // there. A new keyword starts at page 1.
    if (m_page < 1 || options.keyword != m_pageKeyword)
        m_page = 1;
    m_pageKeyword = options.keyword;
    m_barrenPages = 0;
    m_busyTimer.start();
    setStatus(startedText());
    loadResultPage();
}

void KeywordCollector::loadResultPage()
{
    m_stepTimer.stop();
    HttpRequest request(ResultPage::address(m_hosts, m_options().keyword, m_page));
    if (m_timeoutMs > 0)
        request.setTimeout(m_timeoutMs);
    HttpHandler *handler = m_http.start(request);
    m_pageFetch = handler;
    const QUrl requested = request.url;
    const quint64 run = m_run;
    connect(handler, &HttpHandler::finished, this, [this, run, requested](const HttpResult &r) {
        // Links resolve against the page's final address, after redirects.
        onResultPage(run, r, r.url.isEmpty() ? requested : r.url);
    });
}

void KeywordCollector::onResultPage(quint64 run, const HttpResult &result, const QUrl &finalUrl)
{
    if (!runIsCurrent(run) || m_state != State::LoadingResults)
        return; // a page that arrives after a stop changes nothing
    if (!result.ok || result.status >= 400) {
        const QString reason = !result.ok ? result.errorText
                                          : ChineseReason::httpStatus(result.status);
        endRun(EndReason::ResultPageFailed, pageFailedText(reason), false);
        return;
    }
    m_pageLinks = ResultPage::links(DecodeBody(result.data), finalUrl);
    int found = 0;
    const int added = FilterArticleLinks(&found);
    // The results have run out when a page holds no result link at all, or when several pages
    // in a row only repeat links queued before. A page of repeats alone pages on: the next
    // page may hold new results.
    m_barrenPages = added > 0 ? 0 : m_barrenPages + 1;
    const bool pending = m_position + 1 < m_queue.size();
    if (!pending && (found == 0 || m_barrenPages >= MaxBarrenPages)) {
        endRun(EndReason::ResultsRanOut, ranOutText(), false);
        return;
    }
    setStatus(pageProcessedText());
    // A text that gives no usable interval keeps the previous one.
    if (const std::optional<int> period = CollectionEngine::periodFor(m_options().interval))
        m_period = *period;
    m_state = State::Collecting;
    m_stepTimer.start(m_period);
}

int KeywordCollector::FilterArticleLinks(int *foundCount)
{
    const QString prefix = ResultPage::articlePrefix(m_hosts);
    QStringList found;
    int added = 0;
    for (const QString &link : std::as_const(m_pageLinks)) {
        if (!link.contains(prefix))
            continue;
        found << link;
        if (!m_queued.contains(link)) {
            m_queued.insert(link);
            ++added;
        }
    }
    // A page that shows only links the queue has already held adds nothing: fetching them again
    // would only count duplicates.
    if (added > 0)
        m_queue << found;
    if (foundCount)
        *foundCount = int(found.size());
    return added;
}

bool KeywordCollector::limitReached(const KeywordRunOptions &options) const
{
    const std::optional<qint64> limit = parseLimit(options.limit);
    return limit && m_counter >= *limit;
}

void KeywordCollector::tick()
{
    if (m_state != State::Collecting || m_inStep)
        return;
    const KeywordRunOptions options = m_options();
    if (limitReached(options)) {
        endRun(EndReason::LimitReached, finishedText(), true);
        return;
    }
    CollectArticle();
}

void KeywordCollector::CollectArticle()
{
    m_inStep = true;
    m_stepRun = m_run;
    setStatus(stepText());
    if (m_position + 1 >= m_queue.size()) {
        finishStep();
        return;
    }
    ++m_position;
    GetHtml(m_http, m_queue.at(m_position), this,
            [this](const QString &html) { onArticle(html); }, m_timeoutMs);
}

void KeywordCollector::onArticle(const QString &html)
{
    m_cache = html;
    m_title = titleFromPage(m_cache);
    KeywordRunOptions options = m_options();
    m_article = bodyFromPage(m_cache);
    if (options.stripHtml)
        m_article = StripTags(m_article);
    const bool byMainText =
        options.fallback && ArticleExtractor::fillFromMainText(m_cache, QUrl(m_queue.at(m_position)),
                                                               options.stripHtml, m_title, m_article);
    if (m_title.isEmpty() || m_article.isEmpty()) {
        setStatus(emptyText());
        finishStep();
        return;
    }
    // Counted before the store: a duplicate still counts towards the limit and stays listed
    // (unless only stored articles count, below).
    if (!m_countStoredOnly) {
        ++m_counter;
        emit articleCollected(m_counter, m_title);
    }

    // The steps run with the step timer stopped; it runs again after them unless the run has
    // been stopped or has ended meanwhile.
    bool stepped = false;
    if (options.seo && m_seo) {
        m_stepTimer.stop();
        stepped = true;
        m_seo(m_article);
    }
    options = m_options();
    if (options.wyc && m_wyc) {
        m_stepTimer.stop();
        stepped = true;
        m_wyc(m_article);
    }
    if (stepped && runIsCurrent(m_stepRun) && m_state == State::Collecting)
        m_stepTimer.start(m_period);

    switch (m_store.SaveUniqueArticle(m_title, m_article)) {
    case ArticleStore::UniqueResult::Stored:
        if (m_countStoredOnly) {
            ++m_counter;
            emit articleCollected(m_counter, m_title);
        }
        // Success is said once the article is stored, never before a store that fails.
        setStatus(byMainText ? ArticleExtractor::fallbackLine(m_title) : collectedText(m_title));
        emit articleStored(m_title);
        emit articleSaved(m_store.lastId(), m_title, m_article, m_queue.at(m_position));
        break;
    case ArticleStore::UniqueResult::Duplicate:
        setStatus(duplicateText(m_title));
        emit duplicateSkipped(m_title);
        break;
    case ArticleStore::UniqueResult::Failed: {
        const QString error = m_store.errorText();
        emit saveFailed(m_title, error);
        // A store whose folder cannot be made fails every article alike: said once, and the run
        // ends here.
        if (m_store.unavailable()) {
            endRun(EndReason::StoreUnavailable, saveFailedText(m_title, error), false);
            break;
        }
        setStatus(saveFailedText(m_title, error));
        break;
    }
    }
    finishStep();
}

void KeywordCollector::finishStep()
{
    // A stopped run starts nothing more; a run that has reached its limit ends at the next tick
    // without asking for a result page it no longer needs.
    if (runIsCurrent(m_stepRun) && m_state == State::Collecting
        && m_position >= m_queue.size() - 1 && !limitReached(m_options())) {
        setStatus(nextPageText());
        NextResultPage();
    }
    m_inStep = false;
    emit stepFinished();
}

void KeywordCollector::NextResultPage()
{
    ++m_page;
    m_state = State::LoadingResults;
    loadResultPage();
}

void KeywordCollector::stop()
{
    setStatus(stoppedText());
    m_state = State::Idle;
    ++m_run;
    m_busyTimer.stop();
    m_stepTimer.stop();
    setProgress(0);
    if (m_pageFetch)
        m_pageFetch->cancel();
    emit runEnded(EndReason::Stopped);
}

void KeywordCollector::endRun(EndReason reason, const QString &text, bool playSound)
{
    if (playSound && m_options().sound)
        m_sound.play(m_soundFile);
    m_state = State::Idle;
    ++m_run;
    m_busyTimer.stop();
    m_stepTimer.stop();
    setProgress(0);
    setStatus(text);
    emit runEnded(reason);
}
