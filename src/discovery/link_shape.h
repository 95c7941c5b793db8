// Address shapes of a list rule: "http://news.example.com/2026/*/*.html", "*" standing for any
// run of characters, several shapes separated by "|". An address matches when any shape matches
// it whole.
#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>

class LinkShape
{
public:
    LinkShape() = default;
    // The shapes of a 链接规则 or 链接排除 text; blanks around each shape are ignored.
    explicit LinkShape(const QString &shapes);

    bool isEmpty() const { return m_patterns.isEmpty(); }
    bool matches(const QString &address) const;
    // Some shape allows an address on this host (the host part of each shape, with its "*").
    // A shape without a scheme and host ("*/news/*.html") allows every host.
    bool allowsHost(const QString &host) const;
    // The shapes as given, blanks removed.
    QStringList shapes() const { return m_shapes; }

    // The regular expression of one shape: "*" any run, everything else literal, anchored.
    static QString patternOf(const QString &shape);

private:
    QStringList m_shapes;
    QList<QRegularExpression> m_patterns;
    QList<QRegularExpression> m_hosts; // invalid where the shape names no host
};

// Which article links a list page gives: the shapes to keep (every link on the list page's own
// host when empty) and the shapes to leave out.
struct LinkFilter
{
    LinkShape keep;
    LinkShape exclude;

    // address is absolute; listHost is the host of the list page it was found on.
    bool accepts(const QString &address, const QString &listHost) const;
    // A redirect of an article from its list page's host to host may be followed.
    bool allowsRedirect(const QString &host, const QString &listHost) const;
};
