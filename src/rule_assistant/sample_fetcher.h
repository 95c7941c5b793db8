// SampleFetcher: the sample pages for the marker inference, fetched one after another.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class HttpClient;

// Fetches sample pages one after another, decoded as GetHtml decodes them. A page that could not
// be fetched, an error status (its page included) and an empty page count as not fetched.
class SampleFetcher : public QObject
{
    Q_OBJECT
public:
    explicit SampleFetcher(HttpClient &http, QObject *parent = nullptr);

    struct Result
    {
        QStringList pages;      // in the order of the addresses, fetched ones only
        QStringList failedUrls; // addresses that gave nothing, or an error page
        QStringList failureReasons; // why, one for each of failedUrls ("HTTP 404", a timeout)
    };

    // False (nothing started) while a fetch is under way.
    bool fetch(const QStringList &urls, std::function<void(const Result &)> done);
    bool isRunning() const { return m_running; }

private:
    void next();

    HttpClient &m_http;
    bool m_running = false;
    QStringList m_urls;
    int m_index = 0;
    Result m_result;
    std::function<void(const Result &)> m_done;
};
