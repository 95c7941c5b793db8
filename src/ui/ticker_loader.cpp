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
    GetHtml(http, url, ticker, [ticker, show](const QString &text) {
        ticker->setCaption(text);
        show();
    });
}
