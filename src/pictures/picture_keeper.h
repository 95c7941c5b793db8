// Keeps the pictures of stored articles: every picture of a body (PictureLinks) is fetched with
// the article's page as Referer (sites that refuse pictures to other sites check it), checked by
// its first bytes (PictureSniffer) and kept in the store once (PictureStore). At most
// MaxPictures an article and MaxBytes a picture; the request's time limit applies. Articles are
// worked one after another and their pictures one at a time, so a site sees one request at a
// time; a gate set by the caller may delay or refuse each fetch (the page queue's politeness and
// robots.txt). Asynchronous: the continuation of each article runs once its pictures are kept.
#pragma once

#include "pictures/picture_links.h"
#include "pictures/picture_store.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>

class HttpClient;
class HttpHandler;
struct HttpResult;

struct KeepSummary
{
    int found = 0;   // pictures in the body
    int kept = 0;    // fetched and kept (or kept already)
    int failed = 0;  // could not be fetched or were refused
    int left = 0;    // beyond MaxPictures, not fetched
    bool storeFailed = false; // the store could not record them (errorText in the log)
};

class PictureKeeper : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxPictures = 100;
    static constexpr qint64 MaxBytes = 10LL * 1024 * 1024;

    // go(refusal): an empty refusal lets the fetch start now; any other text is the reason it
    // may not be fetched.
    using Gate = std::function<void(const QUrl &address,
                                    std::function<void(const QString &refusal)> go)>;

    PictureKeeper(HttpClient &http, const QString &programDir, QObject *parent = nullptr);
    ~PictureKeeper() override;

    void setGate(Gate gate) { m_gate = std::move(gate); }
    void setTimeout(int ms) { m_timeoutMs = ms; }
    void setLimits(int maxPictures, qint64 maxBytes);

    // Queues the article's pictures; done runs once they are all kept or refused. The log names
    // the article by its title (by its page's address where none is given).
    void keep(qint64 articleId, const QString &title, const QString &body, const QUrl &page,
              std::function<void(const KeepSummary &)> done = {});
    void keep(qint64 articleId, const QString &body, const QUrl &page,
              std::function<void(const KeepSummary &)> done = {})
    {
        keep(articleId, QString(), body, page, std::move(done));
    }
    // Articles queued or under way.
    int pending() const { return int(m_jobs.size()); }

    // "图片下载失败：ADDRESS（REASON）"
    static QString failedLine(const QString &address, const QString &reason);
    // "已保存图片 N 张：TITLE（ID n）", said once an article's pictures are kept.
    static QString keptLine(int kept, const QString &title, qint64 articleId);

signals:
    void log(const QString &line);
    // Every queued article is done.
    void idle();

private:
    struct Job
    {
        qint64 articleId = 0;
        QString title;
        QUrl page;
        // How the log names the article.
        QString name() const { return title.isEmpty() ? page.toString() : title; }
        QList<PictureLink> links;
        std::function<void(const KeepSummary &)> done;
        QList<PictureEntry> entries;
        qint64 bufferedBytes = 0;
        int next = 0;
        KeepSummary summary;
    };

    void startJob();
    void fetchNext();
    void onFetched(const HttpResult &result);
    void refuse(const QString &reason);
    void flush();
    void finishJob();

    HttpClient &m_http;
    QString m_programDir;
    std::unique_ptr<PictureStore> m_store;
    Gate m_gate;
    int m_timeoutMs = 0;
    int m_maxPictures = MaxPictures;
    qint64 m_maxBytes = MaxBytes;
    std::deque<Job> m_jobs;
    bool m_busy = false;
    QPointer<HttpHandler> m_fetch;
};
