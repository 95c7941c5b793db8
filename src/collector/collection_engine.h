// The collection engine: one page of the page list per timer tick. Each tick fetches the page,
// cuts title and body between the rule's markers, optionally strips the body's HTML, runs the
// optional keyword-link and rewriting steps, stores the article and reports through log lines.
#pragma once

#include "common/precise_timer.h"
#include "discovery/article_pages.h"
#include "discovery/list_harvest.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class ArticleStore;
class HarvestedStore;
class HttpClient;
class HttpHandler;
class PictureKeeper;
class RobotsGate;
class SoundPlayer;
struct HttpResult;

// What the engine reads at the moment each step needs it (the rule page's boxes and the
// collection page's options), so that changes made during a run apply from the next page.
struct CollectOptions
{
    QString titleStart;
    QString titleEnd;
    QString contentStart;
    QString contentEnd;
    bool stripHtml = false;
    bool seo = false;
    bool wyc = false;
    bool sound = false;
    // When the markers find no title or no body, the page's main text found without a rule
    // fills them.
    bool fallback = false;
    // Markers around an article's next-page links: the article's pages are joined into one.
    QString pageStart;
    QString pageEnd;
    // A list rule passes over the article addresses it harvested before.
    bool newOnly = true;
    // The pictures of each stored article are kept in the store (下载图片).
    bool images = false;
};

// What became of the pages taken since the last start.
struct RunSummary
{
    int stored = 0;  // articles stored
    int skipped = 0; // pages fetched without a title or a body
    int failed = 0;  // pages that could not be fetched, and articles that could not be stored
    int fetched = 0; // pages that answered with a page (an error status counts only if stored)
};

// What one fetched page gives under the rule's markers: the decoded page, the title and the body
// (its HTML stripped when asked). A page that could not be fetched reads as the empty text.
struct CutArticle
{
    QString page;
    QString title;
    QString article;
    // Title or body came from the page's main text because the markers missed.
    bool byMainText = false;
    bool complete() const { return !title.isEmpty() && !article.isEmpty(); }
};

class CollectionEngine : public QObject
{
    Q_OBJECT
public:
    // A post-processing step rewrites the article text in place.
    using Step = std::function<void(QString &article)>;

    CollectionEngine(HttpClient &http, ArticleStore &store, SoundPlayer &sound,
                     const QString &soundFile, QObject *parent = nullptr);
    ~CollectionEngine() override;

    void setOptionsSource(std::function<CollectOptions()> source) { m_options = std::move(source); }
    void setSeoStep(Step step) { m_seo = std::move(step); }
    void setWycStep(Step step) { m_wyc = std::move(step); }
    // Where the pictures of stored articles are kept when the options ask for it (not owned;
    // nullptr: made by the engine on first use). The engine gives it its robots.txt gate.
    void setPictureKeeper(PictureKeeper *keeper) { m_keeper = keeper; }

    // A new page list (an import): the position goes back before the first entry.
    void setPages(const QStringList &pages);
    // A list rule's run (an import): the pages are list pages; their article links are
    // harvested after them. Cleared by setPages.
    void setListRun(const QString &ruleName, const ListSettings &settings,
                    const QStringList &listPages);
    bool isListRun() const { return m_listRule.has_value(); }
    // Where a list rule's harvested addresses are remembered (not owned; nullptr: nowhere).
    void setHarvestedStore(HarvestedStore *memory) { m_harvested = memory; }
    const QStringList &pages() const { return m_pages; }
    // Index of the entry last taken, -1 before the first.
    int position() const { return m_position; }

    // The period of an interval in seconds, in whole milliseconds from 1 to 65535; nothing for a
    // text that is not such a number.
    static std::optional<int> periodFor(const QString &intervalSeconds);
    static QString badIntervalMessage();

    // Starts (or resumes) a run: clears the log, writes the start line, starts the timer. False
    // with nothing changed when the interval gives no valid period.
    bool start(const QString &intervalSeconds);
    // The same with the period given in milliseconds (1 to 65535).
    bool startWithPeriod(int milliseconds);
    // Stops the timer; a tick in progress still completes, and no further tick runs.
    void stop();
    bool isRunning() const { return m_timer.isActive(); }
    bool tickInProgress() const { return m_inTick; }
    int period() const { return m_timer.interval(); }

    // One tick (the timer calls it; tests may too). Does nothing while another is in progress.
    void tick();

    // The texts of the page being harvested.
    QString TxtCache() const { return m_cache; }
    QString TxtTittle() const { return m_title; }
    QString TxtArticle() const { return m_article; }

    // The log lines the engine writes.
    static QString startedLine();
    static QString stoppedLine();
    static QString endLine();
    // "成功采集到文章", five blanks and the title: written once the article is stored.
    static QString collectedLine(const QString &title);
    // "成功 X 篇，跳过 Y 页，失败 Z 页", written just before the closing line.
    static QString summaryLine(const RunSummary &summary);
    // "第 N/M 页"
    static QString progressText(int page, int pages);

    const RunSummary &summary() const { return m_summary; }

    // The cut and strip steps of a harvest, as every collector of rule pages runs them.
    // address: the page's address, for links in a main-text body when the result has none.
    static CutArticle cut(const HttpResult &result, const CollectOptions &options,
                          const QUrl &address = QUrl());
    // Why a page gave no article ("获取失败（HTTP 404）", "跳过（未找到正文）", ...).
    static QString skipReason(const HttpResult &result, const CutArticle &cut);

signals:
    void clearLog();
    void log(const QString &message);
    void articleStored(const QString &title);
    void saveFailed(const QString &title, const QString &error);
    void runEnded();
    void tickFinished();
    // A page has been taken: page (1-based) of pages; 0 when a new list is set.
    void progress(int page, int pages);

private:
    void onFetched(const HttpResult &result);
    void onListFetched(const HttpResult &result);
    void fetch(const QString &address);
    // The steps and the store of a complete article; false when the run ended (no store).
    bool storeArticle(bool byMainText);
    // After a stored article: its pictures, when asked for; then endPage. False when the tail
    // runs later (the pictures are being kept).
    bool keepPictures();
    // The end of a page's tick: the run's end, a stop, the tick finished.
    void endPage();
    bool lastItemDone() const;
    void endRun();
    void finishTick();

    HttpClient &m_http;
    ArticleStore &m_store;
    SoundPlayer &m_sound;
    QString m_soundFile;
    std::function<CollectOptions()> m_options;
    Step m_seo;
    Step m_wyc;
    PictureKeeper *m_keeper = nullptr;
    std::unique_ptr<PictureKeeper> m_ownKeeper;
    // robots.txt of the pictures' origins, read once per origin for the engine's life.
    std::unique_ptr<RobotsGate> m_robots;
    qint64 m_storedId = 0;
    PreciseTimer m_timer;
    QStringList m_pages;
    int m_position = -1;
    bool m_inTick = false;
    bool m_stopPressed = false;
    QPointer<HttpHandler> m_fetch;
    QString m_cache;
    QString m_title;
    QString m_article;
    QString m_pageLabel;   // "第 N/M 页" of the page being fetched
    QString m_pageAddress; // its address
    QString m_fetchAddress; // the address being fetched (a later page of the article)
    // A list rule's run: its name, settings and list pages as given, and the run's work.
    struct ListRule
    {
        QString name;
        ListSettings settings;
        QStringList listPages;
    };
    std::optional<ListRule> m_listRule;
    std::unique_ptr<ListHarvest> m_list;
    ListHarvest::Item m_item;
    HarvestedStore *m_harvested = nullptr;
    // The article being read over several pages, and its next page.
    ArticlePages m_articlePages;
    QString m_continuation;
    RunSummary m_summary;
};
