// Picture addresses in a body.
#include "pictures/picture_links.h"

#include "common/html_sanitizer.h"

#include <QHash>

#include <gumbo.h>

#include <memory>
#include <vector>

namespace {

using Output = std::unique_ptr<GumboOutput, void (*)(GumboOutput *)>;

// Parses the UTF-8 bytes with gumbo's default options. The returned pointer frees the tree with
// gumbo_destroy_output, and the tree's original_tag pointers point into utf8, so utf8 must outlive
// it.
Output parse(const QByteArray &utf8)
{
    return Output(gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(),
                                           size_t(utf8.size())),
                  [](GumboOutput *o) { gumbo_destroy_output(&kGumboDefaultOptions, o); });
}

// Every <img> element written in the text, in document order.
std::vector<const GumboElement *> images(const GumboOutput *output)
{
    // Depth-first with an explicit stack, so deep nesting does not deepen the call stack. Children
    // are pushed last-first, so the first child is popped first and document order is kept.
    std::vector<const GumboElement *> found;
    std::vector<const GumboNode *> stack{output->document};
    while (!stack.empty()) {
        const GumboNode *node = stack.back();
        stack.pop_back();
        const GumboVector *children = nullptr;
        if (node->type == GUMBO_NODE_DOCUMENT) {
            children = &node->v.document.children;
        } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
            const GumboElement &e = node->v.element;
            // An original_tag of length 0 is an <img> gumbo supplied itself; it is skipped because
            // it has no bytes in the text for rewrite to replace.
            if (e.tag == GUMBO_TAG_IMG && e.original_tag.length > 0)
                found.push_back(&e);
            children = &e.children;
        } else {
            // Text, comments and whitespace have no children to visit.
            continue;
        }
        for (unsigned i = children->length; i > 0; --i)
            stack.push_back(static_cast<const GumboNode *>(children->data[i - 1]));
    }
    return found;
}

QString attribute(const GumboElement *e, const char *name)
{
    const GumboAttribute *a = gumbo_get_attribute(&e->attributes, name);
    return a ? QString::fromUtf8(a->value).trimmed() : QString();
}

// A lazy-loading page puts the picture in data-src or data-original and a placeholder in src.
QString pictureOf(const GumboElement *e)
{
    // data-original wins over data-src, and data-src over src. A data: URL counts as a placeholder
    // and the next attribute is tried: src="data:..." with data-src="a.png" gives "a.png".
    for (const char *name : {"data-original", "data-src", "src"}) {
        const QString v = attribute(e, name);
        if (!v.isEmpty() && !v.startsWith(u"data:", Qt::CaseInsensitive))
            return v;
    }
    return {};
}

// The alt attribute as a reader sees it: gumbo has decoded its entities; line breaks and runs of
// blanks are one space.
QString altOf(const GumboElement *e)
{
    const GumboAttribute *a = gumbo_get_attribute(&e->attributes, "alt");
    return a ? QString::fromUtf8(a->value).simplified() : QString();
}

// The attribute names rewrite drops, compared in lower case, because the new src replaces what
// they named.
bool dropped(const char *name)
{
    const QByteArray n = QByteArray(name).toLower();
    return n == "src" || n == "data-src" || n == "data-original" || n == "srcset"
           || n == "data-srcset";
}

} // namespace

namespace PictureLinks {

QList<PictureLink> find(const QString &body, const QUrl &page)
{
    QList<PictureLink> out;
    const QByteArray utf8 = body.toUtf8();
    const Output output = parse(utf8);
    // A failed parse gives no pictures.
    if (!output)
        return out;
    QHash<QString, qsizetype> seen;
    for (const GumboElement *e : images(output.get())) {
        const QString raw = pictureOf(e);
        if (raw.isEmpty())
            continue;
        // seen maps each raw value to its index in out, so a repeated picture adds no second link.
        if (const auto it = seen.constFind(raw); it != seen.constEnd()) {
            // The same picture again: its alt text serves where the first had none.
            PictureLink &first = out[*it];
            if (first.alt.isEmpty())
                first.alt = altOf(e);
            continue;
        }
        seen.insert(raw, out.size());
        PictureLink link;
        link.raw = raw;
        link.alt = altOf(e);
        // safeUrl resolves raw against the page. Only an http or https result becomes the address;
        // otherwise the address stays empty and the keeper refuses the picture.
        const QString safe = HtmlSanitizer::safeUrl(raw, page);
        const QUrl url(safe);
        if (url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https"))
            link.address = url.toString(QUrl::FullyEncoded);
        out.append(link);
    }
    return out;
}

// Walks the same <img> elements in the same order as find, so the raw values match those find
// gave. Each replaced tag is rebuilt, and the text between tags is copied byte for byte from utf8.
QString rewrite(const QString &body, const std::function<QString(const QString &raw)> &replace)
{
    const QByteArray utf8 = body.toUtf8();
    const Output output = parse(utf8);
    if (!output)
        return body;
    QByteArray out;
    qsizetype last = 0;
    bool changed = false;
    for (const GumboElement *e : images(output.get())) {
        const QString raw = pictureOf(e);
        if (raw.isEmpty())
            continue;
        const QString target = replace(raw);
        if (target.isEmpty())
            continue;
        // original_tag.data points into utf8, so the difference is the tag's byte offset; its
        // length runs from "<" through ">".
        const qsizetype start = e->original_tag.data - utf8.constData();
        const qsizetype end = start + qsizetype(e->original_tag.length);
        // The new src comes first, then every kept attribute in source order with its value
        // re-escaped. Example: <img data-src="a.png" alt="x"> with the target "t/1.png" becomes
        // <img src="t/1.png" alt="x">.
        QByteArray tag = "<img src=\"" + HtmlSanitizer::escape(target).toUtf8() + '"';
        for (unsigned i = 0; i < e->attributes.length; ++i) {
            const auto *a = static_cast<const GumboAttribute *>(e->attributes.data[i]);
            if (dropped(a->name))
                continue;
            tag += ' ' + QByteArray(a->name) + "=\""
                   + HtmlSanitizer::escape(QString::fromUtf8(a->value)).toUtf8() + '"';
        }
        // A self-closing tag in the source stays self-closing.
        tag += QByteArrayView(utf8).sliced(start, end - start).endsWith("/>") ? " />" : ">";
        out += QByteArrayView(utf8).sliced(last, start - last);
        out += tag;
        last = end;
        changed = true;
    }
    // With no tag replaced, the original string is returned, with no round trip through UTF-8.
    if (!changed)
        return body;
    // The text after the last replaced tag.
    out += QByteArrayView(utf8).sliced(last);
    return QString::fromUtf8(out);
}

} // namespace PictureLinks
