// Fetches a list rule's list pages one after another (sitemap indexes followed one level) and
// gives the article addresses they hold, for the rule test, `links` and the rule page's
// "测试列表". Nothing is stored and no article is fetched.
#pragma once

#include "discovery/list_page.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class HttpClient;
class HttpHandler;
class ListHarvest;

struct ListFetchResult
{
    QStringList links; // every article address, in order, each once
    QStringList log;   // what each list page gave
    int listPages = 0; // list pages and sitemaps read or tried
    int failed = 0;    // of them, those that failed
    int empty = 0;     // of them, those read without a single link
    // The reason of the first failure, for a message.
    QString firstError;
};

class ListFetcher : public QObject
{
    Q_OBJECT
public:
    explicit ListFetcher(HttpClient &http, QObject *parent = nullptr);
    ~ListFetcher() override;

    // Starts; false while a run is going on. periodMs: the pause between two requests.
    bool run(const ListSettings &settings, const QStringList &listPages, int periodMs,
             std::function<void(const ListFetchResult &)> done);
    bool isRunning() const { return m_harvest != nullptr; }

private:
    void next();

    HttpClient &m_http;
    std::unique_ptr<ListHarvest> m_harvest;
    int m_periodMs = 0;
    ListFetchResult m_result;
    std::function<void(const ListFetchResult &)> m_done;
    QPointer<HttpHandler> m_fetch;
};
