// The rules of a site's robots.txt for one crawler (RFC 9309): which paths it may fetch and how
// long it should wait between requests.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class RobotsTxt
{
public:
    // Allows everything, like allowAll().
    RobotsTxt() = default;

    // Parses a robots.txt body for the crawler named by userAgent: a product token ("Morvane") or
    // a User-Agent header that starts with one ("Morvane/1.0 ...") or names one after
    // "compatible;" ("Mozilla/5.0 (compatible; Morvane/1.0)"). The groups for that token
    // (case-insensitive, several merged into one) apply, else the "*" groups, else nothing.
    // Only the first 500 KiB are read; lines that are not understood are skipped.
    static RobotsTxt parse(const QByteArray &body, const QString &userAgent);
    // No robots.txt (HTTP 4xx): every path may be fetched.
    static RobotsTxt allowAll();
    // robots.txt unreachable (HTTP 5xx, network failure): nothing but /robots.txt may be fetched.
    static RobotsTxt disallowAll();

    // pathAndQuery is the path with its query, percent-encoded as sent ("/a/b?c=d"); an empty
    // path counts as "/". /robots.txt itself is always allowed.
    bool isAllowed(const QString &pathAndQuery) const;
    // The Crawl-delay of the chosen group, when it gives a valid non-negative number.
    std::optional<double> crawlDelaySeconds() const;

    // The largest body read, in bytes; what follows is ignored.
    static constexpr qsizetype MaxBodyBytes = 500 * 1024;

private:
    struct Rule
    {
        bool allow = false;
        QList<QByteArray> pieces; // normalised literal pieces between '*' wildcards
        bool anchored = false;    // pattern ended with '$'
        qsizetype specificity = 0; // length of the normalised pattern: longer wins
    };

    static std::optional<Rule> makeRule(bool allow, const QByteArray &pattern);
    static bool matches(const Rule &rule, const QByteArray &path);

    QList<Rule> m_rules;
    std::optional<double> m_crawlDelay;
};
