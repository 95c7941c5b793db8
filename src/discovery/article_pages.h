// Articles split over several pages: the next page is found between the rule's paging markers
// (a "下一页" link, or else the first page-number link not read yet); the article is the first
// page's title and the bodies of its pages in order. At most MaxPages pages; a next-page link
// back to a page already read ends the chain.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

class ArticlePages
{
public:
    static constexpr int MaxPages = 50;

    // Starts an article at its first page's address.
    void begin(const QString &address);
    void clear();
    bool active() const { return !m_first.isEmpty(); }

    // Adds the title and body cut from a page read at pageUrl (page: its decoded text), and
    // finds the next page between pageStart and pageEnd. The next page's address, or the empty
    // text when the article is complete; *note then says why a chain ended early (a loop, the
    // page limit).
    QString add(const QString &title, const QString &body, const QString &page,
                const QUrl &pageUrl, const QString &pageStart, const QString &pageEnd,
                QString *note);

    // One fetched page of an article, cut with the rule's markers.
    struct Page
    {
        QString title;
        QString body;
        QString text;    // the decoded page
        QUrl url;        // where it was read (after redirects)
        QString address; // the address asked for
        QString failure; // why the fetch gave no page (empty: it gave one)
    };
    // What became of a page taken.
    struct Step
    {
        QString next;    // the next page to fetch; empty when the article is complete
        QStringList log; // lines for the harvest's log
        int pages = 0;   // when complete: the pages joined (0: the page began no article)
    };
    // Takes a page of the article whose first page is articleAddress, as every harvest does: a
    // first page with a title and a body begins the article, a later one adds to it (a later
    // page that could not be fetched ends the article with the pages read). When the article
    // is complete, *title and *body become its first title and its bodies joined.
    Step take(const QString &articleAddress, const Page &page, const QString &pageStart,
              const QString &pageEnd, bool stripped, QString *title, QString *body);

    QString firstAddress() const { return m_first; }
    QString title() const { return m_title; }
    int pages() const { return m_pages; }
    // The bodies joined with a paragraph break ("<br><br>" between stripped bodies).
    QString body(bool stripped) const;

    // The next page of a page: the link between the markers whose text says next page, else the
    // first link not in read. Empty when there is none; loop is set when the next-page link goes
    // back to a page in read.
    static QString nextPage(const QString &page, const QUrl &pageUrl, const QString &pageStart,
                            const QString &pageEnd, const QSet<QString> &read, bool *loop);

private:
    QString m_first;
    QString m_title;
    QStringList m_bodies; // the non-empty bodies
    int m_pages = 0;
    QSet<QString> m_read;
};
