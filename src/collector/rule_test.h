// The rule test: fetches the page for the start number as typed (every "{N}" replaced), cuts
// title and body with the rule's markers and always strips the body's HTML. Nothing is stored.
// For a list rule that page is the first list page: its article links are found, and the first
// article is the page cut (over all its pages when the rule has paging markers).
#pragma once

#include "collector/collection_rule.h"

#include <QObject>

#include <functional>

class HttpClient;
class ListFetcher;

struct RuleTestResult
{
    QString page; // the fetched page text; empty when nothing was fetched
    QString title;
    QString body;
    // Why the page gave nothing to test: the transfer's failure, "HTTP 404" for an error status
    // (its page is still cut), "页面为空"; empty when the page came.
    QString error;
    // A list rule's test: the article links of the first list page, and what it said of them.
    bool listRule = false;
    QStringList links;
    QStringList listLog;
};

class RuleTest : public QObject
{
    Q_OBJECT
public:
    explicit RuleTest(HttpClient &http, QObject *parent = nullptr);

    static bool hasRequiredFields(const CollectionRule &rule);
    static QString missingFieldsMessage();
    static QString nothingFetchedMessage();
    // The message above with "原因：" and the reason on a line of its own.
    static QString failedMessage(const QString &reason);
    // The test button's caption while the test waits for its page.
    static QString busyCaption();

    // Starts a test; false (nothing started) while another test waits for its page.
    bool run(const CollectionRule &rule, std::function<void(const RuleTestResult &)> done);
    bool isRunning() const { return m_running; }

private:
    void testArticle(const CollectionRule &rule, const QString &address, RuleTestResult r,
                     std::function<void(const RuleTestResult &)> done);

    HttpClient &m_http;
    ListFetcher *m_lists;
    bool m_running = false;
};
