// Fetches a list rule's list pages.
#include "discovery/list_fetcher.h"

#include "common/http.h"
#include "common/text.h"
#include "discovery/list_harvest.h"

ListFetcher::ListFetcher(HttpClient &http, QObject *parent) : QObject(parent), m_http(http) {}

// The handler may outlive the fetcher. Disconnecting keeps its finished signal from reaching a
// destroyed object.
ListFetcher::~ListFetcher()
{
    if (m_fetch)
        m_fetch->disconnect(this);
}

bool ListFetcher::run(const ListSettings &settings, const QStringList &listPages, int periodMs,
                      std::function<void(const ListFetchResult &)> done)
{
    // One run at a time; m_harvest is set while a run lasts.
    if (m_harvest)
        return false;
    // No rule name, since no harvested addresses are looked up.
    m_harvest = std::make_unique<ListHarvest>(QString(), settings, listPages);
    m_periodMs = periodMs;
    m_result = ListFetchResult();
    m_done = std::move(done);
    next();
    return true;
}

void ListFetcher::next()
{
    // List pages and sitemaps come first in a harvest's work; the first article ends the run.
    const bool listLeft =
        m_harvest->taken() < m_harvest->total() - int(m_harvest->articleAddresses().size());
    // List items stay at the front of the harvest and articles are added at the end. Once the
    // taken count reaches the list items, every list page has been read.
    if (!listLeft) {
        m_result.links = m_harvest->articleAddresses();
        // The harvest is released and m_done moved out before the call, so done may start a new
        // run.
        m_harvest.reset();
        const auto done = std::move(m_done);
        done(m_result);
        return;
    }
    const ListHarvest::Item item = m_harvest->take();
    ++m_result.listPages;
    m_fetch = m_http.start(HttpRequest(item.address));
    connect(m_fetch, &HttpHandler::finished, this, [this, item](const HttpResult &result) {
        // No memory and newOnly false: every new link of the page is queued.
        const ListHarvest::ListOutcome out = m_harvest->addListPage(item, result, nullptr, false);
        m_result.log << out.log;
        if (out.failed) {
            ++m_result.failed;
            if (m_result.firstError.isEmpty())
                m_result.firstError = out.log.value(0);
        } else if (out.empty) {
            ++m_result.empty;
        }
        // The next request waits periodMs after this one ends.
        Delay(m_periodMs, this, [this] { next(); });
    });
}
