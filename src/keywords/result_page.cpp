// The keyword collector's result page.
#include "keywords/result_page.h"

#include "common/services.h"

#include <gumbo.h>

#include <vector>

namespace ResultPage {

namespace {

// An href as a browser reads it: blanks and control characters trimmed at both ends, tabs and
// line breaks removed inside.
QString cleanHref(const char *value)
{
    // Gumbo hands over attribute values as UTF-8.
    QString href = QString::fromUtf8(value);
    qsizetype begin = 0;
    qsizetype end = href.size();
    while (begin < end && href.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && href.at(end - 1).unicode() <= 0x20)
        --end;
    href = href.mid(begin, end - begin);
    href.remove(u'\t');
    href.remove(u'\n');
    href.remove(u'\r');
    return href;
}

QString normalisedBase(const ServiceHosts &hosts)
{
    const QUrl base(hosts.base(QString::fromLatin1(ServiceHosts::SinaBlog)), QUrl::TolerantMode);
    return base.adjusted(QUrl::StripTrailingSlash).toString(QUrl::FullyEncoded);
}

} // namespace

QString siteDomain(const ServiceHosts &hosts)
{
    const QUrl base(hosts.base(QString::fromLatin1(ServiceHosts::SinaBlog)), QUrl::TolerantMode);
    QString domain = base.host(QUrl::FullyEncoded);
    if (base.port() != -1)
        domain += u':' + QString::number(base.port());
    return domain;
}

QString articlePrefix(const ServiceHosts &hosts)
{
    return normalisedBase(hosts) + QStringLiteral("/s/");
}

QString address(const ServiceHosts &hosts, const QString &keyword, int page)
{
    // toPercentEncoding encodes everything except unreserved characters, so "a&b c" becomes
    // "a%26b%20c". The blank and colon before the domain are written already encoded.
    return hosts.url(QString::fromLatin1(ServiceHosts::Soso), QStringLiteral("/qz.q?w="))
           + QString::fromLatin1(QUrl::toPercentEncoding(keyword)) + QStringLiteral("%20site%3A")
           + siteDomain(hosts)
           + QStringLiteral("&sc=qz&ty=blog&sd=0&st=r&cid=&op=blog.blog&pid=qz.s.res&pg=")
           + QString::number(page);
}

QStringList links(const QString &html, const QUrl &pageUrl)
{
    // Gumbo parses UTF-8 bytes, so the text is converted back to UTF-8 first.
    const QByteArray utf8 = html.toUtf8();
    GumboOutput *output =
        gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), size_t(utf8.size()));
    QStringList hrefs;
    QString baseHref;
    bool baseSeen = false;
    // Document order without recursion: deeply nested broken markup cannot exhaust the stack.
    std::vector<const GumboNode *> pending{output->document};
    while (!pending.empty()) {
        const GumboNode *node = pending.back();
        pending.pop_back();
        const GumboVector *children = nullptr;
        // Text, comment and template nodes match neither branch and get no children, so nothing
        // under a template is visited.
        if (node->type == GUMBO_NODE_DOCUMENT) {
            children = &node->v.document.children;
        } else if (node->type == GUMBO_NODE_ELEMENT) {
            // A template's content and (with scripting on, as in a browser) a noscript's are
            // not part of the document's elements.
            const GumboElement &element = node->v.element;
            if (element.tag != GUMBO_TAG_NOSCRIPT)
                children = &element.children;
            // Only HTML-namespace elements count, so an <a> inside SVG adds no link.
            if (element.tag_namespace == GUMBO_NAMESPACE_HTML) {
                if (element.tag == GUMBO_TAG_A) {
                    // An empty href still counts: it resolves to the base address itself.
                    if (const GumboAttribute *href = gumbo_get_attribute(&element.attributes, "href"))
                        hrefs << cleanHref(href->value);
                } else if (element.tag == GUMBO_TAG_BASE && !baseSeen) {
                    // The document's base is its first base element with an href.
                    if (const GumboAttribute *href =
                            gumbo_get_attribute(&element.attributes, "href")) {
                        baseHref = cleanHref(href->value);
                        baseSeen = true;
                    }
                }
            }
        }
        if (children) {
            // Children are pushed in reverse so that the first child is popped next. Children [a,
            // b] are pushed as b, then a, which keeps document order.
            for (unsigned int i = children->length; i > 0; --i)
                pending.push_back(static_cast<const GumboNode *>(children->data[i - 1]));
        }
    }
    // The hrefs were already copied into QStrings, so freeing the parse tree here leaves nothing
    // dangling.
    gumbo_destroy_output(&kGumboDefaultOptions, output);

    QUrl base = pageUrl;
    if (baseSeen) {
        const QUrl given = pageUrl.resolved(QUrl(baseHref, QUrl::TolerantMode));
        if (given.isValid())
            base = given;
    }
    QStringList out;
    out.reserve(hrefs.size());
    for (const QString &href : std::as_const(hrefs))
        out << base.resolved(QUrl(href, QUrl::TolerantMode)).toString(QUrl::FullyEncoded);
    return out;
}

} // namespace ResultPage
