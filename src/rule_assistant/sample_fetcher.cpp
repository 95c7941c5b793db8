// SampleFetcher: fetching the sample pages.
#include "rule_assistant/sample_fetcher.h"

#include "common/http.h"

SampleFetcher::SampleFetcher(HttpClient &http, QObject *parent) : QObject(parent), m_http(http)
{
}

// While running, returns false and changes nothing. Otherwise it resets the state and issues the
// first request. With no URLs, done runs synchronously inside this call.
bool SampleFetcher::fetch(const QStringList &urls, std::function<void(const Result &)> done)
{
    if (m_running)
        return false;
    m_running = true;
    m_urls = urls;
    m_index = 0;
    m_result = Result();
    m_done = std::move(done);
    next();
    return true;
}

void SampleFetcher::next()
{
    // m_running is cleared and the callback moved out before it is called, so done can start a new
    // fetch on this object.
    if (m_index >= m_urls.size()) {
        m_running = false;
        const Result r = m_result;
        const auto done = std::move(m_done);
        m_done = nullptr;
        if (done)
            done(r);
        return;
    }
    // The index advances before the request. Each finished handler calls next, so only one request
    // is in flight at a time.
    const QString url = m_urls.at(m_index++);
    HttpHandler *handler = m_http.start(HttpRequest(url));
    connect(handler, &HttpHandler::finished, this, [this, url](const HttpResult &result) {
        // An error page is no sample: its markers would be blamed for the missing article.
        const QString html = result.ok ? DecodeBody(result.data) : QString();
        QString reason;
        // Checked in order: transport error, status 400 or above, empty decoded body. Each failed
        // URL gets exactly one reason, keeping failedUrls and failureReasons parallel.
        if (!result.ok)
            reason = result.errorText;
        else if (result.status >= 400)
            reason = QStringLiteral("HTTP %1").arg(result.status);
        else if (html.isEmpty())
            reason = QStringLiteral("页面为空");
        if (reason.isEmpty()) {
            m_result.pages << html;
        } else {
            m_result.failedUrls << url;
            m_result.failureReasons << reason;
        }
        next();
    });
}
