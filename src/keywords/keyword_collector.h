// The keyword collector's engine: for a keyword it loads the blog search's result pages, queues
// the Sina blog article links they hold, and on each tick of its step timer fetches one queued
// article, cuts title and body with the blog's fixed markers, runs the optional keyword-link and
// rewriting steps and stores the article unless its title is already stored. It asks for the
// next result page when the queue is used up, and ends when the limit is reached, when the
// results run out, when a result page cannot be loaded, or when it is stopped.
#pragma once

#include "common/services.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

class ArticleStore;
class HttpClient;
class HttpHandler;
class SoundPlayer;
struct HttpResult;

// What the engine reads at the moment each step needs it (the window's boxes and options), so
// that changes made during a run apply from the next step.
struct KeywordRunOptions
{
    QString keyword;                  // TxtKeyWords
    QString limit;                    // TxtTotal: stop after this many collected articles
    QString interval = QStringLiteral("3"); // TxtInterval, in seconds
    bool stripHtml = false;           // Chkhtml
    bool seo = false;                 // ChkSeo
    bool wyc = false;                 // ChkWyc
    bool sound = false;               // Chktx
    bool fallback = false; // the page's main text fills a title or body the markers miss
};

class KeywordCollector : public QObject
{
    Q_OBJECT
public:
    using Step = std::function<void(QString &article)>;

    enum class State { Idle, Starting, LoadingResults, Collecting };
    enum class EndReason {
        LimitReached,
        ResultsRanOut,
        ResultPageFailed,
        Stopped,
        StoreUnavailable // the store's folder cannot be made
    };
    // Result pages in a row that add no new link before a run ends for want of results.
    static constexpr int MaxBarrenPages = 3;

    KeywordCollector(HttpClient &http, ArticleStore &store, SoundPlayer &sound,
                     const ServiceHosts &hosts, const QString &soundFile,
                     QObject *parent = nullptr);

    void setOptionsSource(std::function<KeywordRunOptions()> source) { m_options = std::move(source); }
    void setSeoStep(Step step) { m_seo = std::move(step); }
    void setWycStep(Step step) { m_wyc = std::move(step); }
    // The wait between clearing the cookies and reading the keyword (1000 ms).
    void setStartDelay(int milliseconds) { m_startDelayMs = milliseconds; }
    // The time limit of every page request; 0 takes the client's default.
    void setRequestTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    // Where a start for keyword goes on: the result page an earlier run (of another process)
    // stopped at. The next start for that keyword loads this page again; see pageKeyword().
    void setResumePoint(const QString &keyword, int page)
    {
        m_pageKeyword = keyword;
        m_page = page;
    }
    // The keyword pageNumber() belongs to.
    QString pageKeyword() const { return m_pageKeyword; }
    // Counts (and lists, and holds against the limit) only the articles stored: a duplicate is
    // skipped without counting. The window counts every article collected.
    void setCountStoredOnly(bool storedOnly) { m_countStoredOnly = storedOnly; }

    // CmdRun: clears the cookies, waits, then checks the keyword and the interval and loads the
    // first result page. Does nothing while a run is starting or in progress.
    void start();
    // CmdStop: a step in progress still stores its article; nothing further starts, and a page
    // that arrives afterwards changes nothing.
    void stop();
    // One tick of the step timer (the timer calls it; tests may too). Ignored unless collecting,
    // and while a step is still in progress.
    void tick();

    State state() const { return m_state; }
    bool isRunning() const { return m_state != State::Idle; }
    bool stepInProgress() const { return m_inStep; }
    bool stepTimerActive() const { return m_stepTimer.isActive(); }
    bool busyTimerActive() const { return m_busyTimer.isActive(); }
    int stepPeriod() const { return m_period; }

    // The collected-article counter (Text1); it keeps counting across runs.
    qint64 counter() const { return m_counter; }
    // The links of the last loaded result page (List1).
    const QStringList &List1() const { return m_pageLinks; }
    // The article queue (List2): never cleared, it grows across runs.
    const QStringList &List2() const { return m_queue; }
    // Index in List2 of the article last taken, -1 before the first.
    int position() const { return m_position; }
    int pageNumber() const { return m_page; }
    QString statusText() const { return m_status; }
    int progressValue() const { return m_progress; }
    QString TxtCache() const { return m_cache; }
    QString TxtTittle() const { return m_title; }
    QString TxtArticle() const { return m_article; }

    // The limit as a number: blanks around it and leading zeros allowed; nothing (no limit) for
    // an empty text, a sign, or anything else that is not a plain whole number.
    static std::optional<qint64> parseLimit(const QString &limit);
    // The article's title from its page: the title element's text before "_新浪博客</title>", cut
    // at its first "_" (empty without one), every "&nbsp;" removed.
    static QString titleFromPage(const QString &page);
    // The text between the body markers.
    static QString bodyFromPage(const QString &page);

    // Status texts.
    static QString startedText();
    static QString pageProcessedText();
    static QString stepText();
    static QString emptyText();
    static QString collectedText(const QString &title);
    static QString duplicateText(const QString &title);
    static QString nextPageText();
    static QString finishedText();
    static QString stoppedText();
    static QString ranOutText();
    static QString pageFailedText(const QString &reason);
    static QString saveFailedText(const QString &title, const QString &reason);
    // Messages of a start that cannot proceed.
    static QString emptyKeywordMessage();

signals:
    // A start that cannot proceed (empty keyword, unusable interval): the message to show.
    void refused(const QString &message);
    // The run is under way (CmdRun disabled).
    void runStarted();
    void statusChanged(const QString &text);
    void progressChanged(int value);
    // AddCollectedItem: the counter's new value and the title.
    void articleCollected(qint64 number, const QString &title);
    void articleStored(const QString &title);
    // The same with the stored article's ID, title, body and the address it came from.
    void articleSaved(qint64 id, const QString &title, const QString &content, const QString &address);
    void duplicateSkipped(const QString &title);
    void saveFailed(const QString &title, const QString &error);
    // The run is over (CmdRun enabled again).
    void runEnded(KeywordCollector::EndReason reason);
    void stepFinished();

private:
    void begin();
    void loadResultPage();
    void onResultPage(quint64 run, const HttpResult &result, const QUrl &finalUrl);
    // Appends the page's new article links to the queue; returns how many were new, and in
    // *foundCount how many article links the page held.
    int FilterArticleLinks(int *foundCount = nullptr);
    void CollectArticle();
    void onArticle(const QString &html);
    void finishStep();
    void NextResultPage();
    bool limitReached(const KeywordRunOptions &options) const;
    void endRun(EndReason reason, const QString &text, bool playSound);
    void setStatus(const QString &text);
    void setProgress(int value);
    bool runIsCurrent(quint64 run) const { return run == m_run && m_state != State::Idle; }

    HttpClient &m_http;
    ArticleStore &m_store;
    SoundPlayer &m_sound;
    ServiceHosts m_hosts;
    QString m_soundFile;
    std::function<KeywordRunOptions()> m_options;
    Step m_seo;
    Step m_wyc;
    int m_startDelayMs = 1000;
    int m_timeoutMs = 0;
    bool m_countStoredOnly = false;

    QTimer m_stepTimer;  // Timer2
    QTimer m_busyTimer;  // Timervalue
    int m_period = 2000; // the step timer's interval before the first accepted value
    State m_state = State::Idle;
    quint64 m_run = 0;     // changes with every start and end: late answers see they are stale
    quint64 m_stepRun = 0; // the run the step in progress belongs to
    bool m_inStep = false;
    QPointer<HttpHandler> m_pageFetch;

    qint64 m_counter = 0;
    QStringList m_pageLinks;
    QStringList m_queue;
    QSet<QString> m_queued;
    int m_position = -1;
    int m_page = 1;
    QString m_pageKeyword;   // the keyword m_page belongs to
    int m_barrenPages = 0;   // result pages in a row that added no new link
    QString m_status;
    int m_progress = 0;
    QString m_cache;
    QString m_title;
    QString m_article;
};
