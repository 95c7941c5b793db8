// Start-up's ticker fetch, shared by the main program and the editor.
#include "ui/ticker_loader.h"

#include "common/http.h"
#include "controls/ticker.h"

#include <QTimer>

#include <memory>

void loadTickerText(HttpClient &http, const QString &url, UserControl1 *ticker, int timeoutMs,
                    std::function<void()> ready)
{
    auto shown = std::make_shared<bool>(false);
    const auto show = [ticker, shown, ready = std::move(ready)] {
        if (*shown)
            return;
        *shown = true;
        ticker->setVisible(true);
        if (ready)
            ready();
    };
    QTimer::singleShot(timeoutMs, ticker, show);
    HttpHandler *handler = http.start(HttpRequest(url));
    QObject::connect(handler, &HttpHandler::finished, ticker, [ticker, show](const HttpResult &r) {
        // An error page, or a body that is not the list of items, is no news: the ticker
        // keeps its empty state.
        const QString text = r.ok && r.status < 400 ? DecodeBody(r.data) : QString();
        ticker->setCaption(isTickerList(text) ? text : QString());
        show();
    });
}

bool isTickerList(const QString &text)
{
    if (text.trimmed().isEmpty() || text.contains(u'<') || text.contains(u'>'))
        return false;
    bool any = false;
    for (const QString &item : text.split(u';')) {
        if (item.trimmed().isEmpty())
            continue;
        const qsizetype comma = item.indexOf(u',');
        if (comma <= 0 || item.left(comma).trimmed().isEmpty()
            || item.mid(comma + 1).trimmed().isEmpty())
            return false;
        any = true;
    }
    return any;
}
