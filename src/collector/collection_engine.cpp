// The collection engine.
#include "collector/collection_engine.h"

#include "articles/article_store.h"
#include "common/http.h"
#include "common/seams.h"
#include "common/text.h"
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
    emit progress(0, int(m_pages.size()));
}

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
    m_fetch = m_http.start(HttpRequest(m_pageAddress));
    connect(m_fetch, &HttpHandler::finished, this,
            [this](const HttpResult &result) { onFetched(result); });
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

void CollectionEngine::onFetched(const HttpResult &result)
{
    CollectOptions options = m_options();
    const CutArticle c = cut(result, options, QUrl(m_pageAddress));
    m_cache = c.page;
    m_title = c.title;
    m_article = c.article;
    const bool byMainText = c.byMainText;
    if (!m_title.isEmpty() && !m_article.isEmpty()) {
        // The steps run with the timer stopped and start it again when they end, so that the
        // next page comes one period after them.
        options = m_options();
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
        // Success is logged once the article is stored, never before a store that fails.
        if (m_store.SaveArticle(m_title, m_article)) {
            ++m_summary.stored;
            emit log(byMainText ? ArticleExtractor::fallbackLine(m_title) : collectedLine(m_title));
            emit articleStored(m_title);
        } else {
            ++m_summary.failed;
            const QString error = m_store.errorText();
            emit log(QStringLiteral("文章保存失败：") + m_title + QStringLiteral("（") + error
                     + QStringLiteral("）"));
            emit saveFailed(m_title, error);
            // A store whose folder cannot be made fails every page alike: said once, and the
            // run ends here.
            if (m_store.unavailable()) {
                endRun();
                finishTick();
                return;
            }
        }
    } else {
        // The page gave no article: say which page and why, so that a run in which every page
        // fails does not look like a good one.
        const bool fetchFailed = !result.ok || result.status >= 400;
        if (fetchFailed) {
            ++m_summary.failed;
        } else {
            ++m_summary.fetched;
            ++m_summary.skipped;
        }
        emit log(m_pageLabel + skipReason(result, c) + QStringLiteral("：") + m_pageAddress);
    }
    if (m_position >= m_pages.size() - 1)
        endRun();
    else if (m_stopPressed)
        m_timer.stop();
    finishTick();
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
