// Start-up's ticker: the vendor's news fetched into a ticker without holding the window back
// for long.
#pragma once

#include <QString>

#include <functional>

class HttpClient;
class UserControl1;

// Whether text is the ticker's list: items "title,address" separated by ";" (empty items
// allowed), at least one, and no markup (an error page is not a list).
bool isTickerList(const QString &text);

// Fetches the ticker text from url into ticker. A failed fetch, an error status or a body that is
// not the list leaves the ticker in its empty state. ready runs once, when the text has arrived or
// after timeoutMs, whichever comes first; the ticker is shown then. A reply that arrives later
// still fills the ticker.
void loadTickerText(HttpClient &http, const QString &url, UserControl1 *ticker, int timeoutMs,
                    std::function<void()> ready);
