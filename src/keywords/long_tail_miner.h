// The long-tail keyword miner: a breadth-first walk of the web search's related searches. The
// result list is also the work queue; each entry in turn is searched, and the phrases of the
// page's related-searches block that the list does not hold yet are appended to it.
#pragma once

#include "common/services.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

class HttpClient;
class HttpHandler;

class LongTailMiner : public QObject
{
    Q_OBJECT
public:
    // A list box holds at most this many entries.
    static constexpr int MaxEntries = 32767;
    // Related-search phrases longer than this (UTF-16 code units) are ignored.
    static constexpr int MaxPhraseLength = 100;

    LongTailMiner(HttpClient &http, const ServiceHosts &hosts, QObject *parent = nullptr);

    // The filter, read for every page: the text a phrase must contain, or nothing when the
    // filter is off.
    void setFilterSource(std::function<std::optional<QString>()> source)
    {
        m_filter = std::move(source);
    }
    // The time limit of every search request; 0 takes the client's default.
    void setRequestTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

    // Starts a run from seedText (trimmed of spaces as entry 0); false for an empty text. A run
    // under way ends at once and adds nothing further.
    bool start(const QString &seedText);
    // The page being fetched is still processed; then the run ends with the completion text.
    void stop() { m_stopFlag = true; }
    // Empties the list; the run, if any, goes on (and ends once it finds the list exhausted).
    void clear();

    bool isRunning() const { return m_running; }
    const QStringList &List1() const { return m_list; }
    int nextIndex() const { return m_next; }
    QString statusText() const { return m_status; }

    // The search address of a phrase: path /s, key wd, the phrase percent-encoded.
    static QString searchUrl(const ServiceHosts &hosts, const QString &phrase);
    // The phrases of a result page's related-searches block, in page order, duplicates kept.
    static QStringList relatedPhrases(QStringView page);
    static QString completionText(int count);
    static QString progressText(const QString &entry, int count);
    static QString emptySeedMessage();
    // Said after the status, from the first ignored phrase to the end of the run.
    static QString longPhrasesNote(int count);
    // Phrases of the current run ignored for their length.
    int longPhrasesIgnored() const { return m_longPhrases; }
    // The end of a run in which not a single result page could be fetched.
    static QString unreachableText();
    // Said after the status once a search page could not be fetched (an error status counts):
    // how many, and the last reason.
    static QString failedPagesNote(int count, const QString &reason);
    // Result pages of the current run that came back, and those that could not be fetched.
    int pagesFetched() const { return m_pagesFetched; }
    int pagesFailed() const { return m_pagesFailed; }

    // Appends the phrases of one page to the list under the duplicate test, the filter and the
    // size bound; returns how many were added. Exposed for benchmarks.
    int addPhrases(QStringView page, const std::optional<QString> &filter);

signals:
    void entryAdded(int index, const QString &entry);
    void cleared();
    void statusChanged(const QString &text);
    void finished(int count);
    // A search page that could not be fetched or answered with an error status (HTTP 400 and
    // above): the entry searched and the reason. The run goes on with the next entry.
    void pageFailed(const QString &entry, const QString &reason);

private:
    void searchNext();
    // failure is empty when the page came; page is then its text.
    void onPage(quint64 run, const QString &page, const QString &failure);
    void append(const QString &entry);
    QString withNotes(const QString &status) const;

    HttpClient &m_http;
    ServiceHosts m_hosts;
    std::function<std::optional<QString>()> m_filter;
    int m_timeoutMs = 0;

    QStringList m_list;
    QSet<QString> m_entries; // beside the list, so the duplicate test does not scan it
    int m_next = 0;
    int m_pagesFetched = 0;
    int m_pagesFailed = 0;
    int m_longPhrases = 0;
    QString m_lastFailure;
    bool m_stopFlag = false;
    bool m_running = false;
    quint64 m_run = 0;
    QPointer<HttpHandler> m_fetch;
    QString m_status;
};
