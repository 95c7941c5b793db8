// Start-up's ticker: the vendor's news fetched into a ticker without holding the window back
// for long.
#pragma once

#include <QString>

#include <functional>

class HttpClient;
class UserControl1;

// Fetches the ticker text from url into ticker. ready runs once, when the text has arrived or
// after timeoutMs, whichever comes first; the ticker is shown then. A reply that arrives later
// still fills the ticker.
void loadTickerText(HttpClient &http, const QString &url, UserControl1 *ticker, int timeoutMs,
                    std::function<void()> ready);
