// The rule assistant on a list page.
#include "rule_assistant/link_inference.h"

#include "discovery/link_extractor.h"
#include "discovery/link_shape.h"

#include <gumbo.h>

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <memory>

namespace LinkInference {

namespace {

struct GumboDeleter
{
    void operator()(GumboOutput *output) const { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};

struct Link
{
    QString address;
    const GumboNode *node = nullptr;
};

// The anchor's place in the page by the kinds of elements around it (tag and class, no
// positions), so that the items of one list share it and a sidebar or footer does not.
QString placeOf(const GumboNode *node)
{
    QStringList parts;
    for (const GumboNode *n = node->parent; n && n->type == GUMBO_NODE_ELEMENT; n = n->parent) {
        QString part = QString::fromUtf8(gumbo_normalized_tagname(n->v.element.tag));
        if (const GumboAttribute *cls = gumbo_get_attribute(&n->v.element.attributes, "class"))
            part += u'.' + QString::fromUtf8(cls->value).simplified();
        if (const GumboAttribute *id = gumbo_get_attribute(&n->v.element.attributes, "id"))
            part += u'#' + QString::fromUtf8(id->value).simplified();
        parts << part;
    }
    return parts.join(u'<');
}

// The address with its digit runs as one sign: the addresses of one kind of page share it.
QString templateOf(const QString &address)
{
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    QString t = address;
    return t.replace(digits, QStringLiteral("#"));
}

const GumboNode *commonAncestor(const QList<const GumboNode *> &nodes)
{
    QList<const GumboNode *> chain;
    for (const GumboNode *n = nodes.first(); n; n = n->parent)
        chain.prepend(n);
    qsizetype depth = chain.size();
    for (const GumboNode *other : nodes) {
        QList<const GumboNode *> path;
        for (const GumboNode *n = other; n; n = n->parent)
            path.prepend(n);
        qsizetype same = 0;
        while (same < depth && same < path.size() && chain.at(same) == path.at(same))
            ++same;
        depth = same;
    }
    return depth > 0 ? chain.at(depth - 1) : nullptr;
}

// A marker from the page's bytes: the text from..to, with no line break and no blank at either
// end (a rule file keeps neither); empty when it cannot be had.
QString markerText(const QByteArray &utf8, qsizetype from, qsizetype to)
{
    if (from < 0 || to > utf8.size() || to <= from)
        return QString();
    const QString text = QString::fromUtf8(utf8.mid(from, to - from));
    if (text.contains(u'\r') || text.contains(u'\n') || text != text.trimmed())
        return QString();
    return text;
}

// Start markers for a block: its start tag, then the tag with what stands before it on its line.
QStringList startCandidates(const QByteArray &utf8, const GumboNode *block)
{
    QStringList out;
    const GumboElement &e = block->v.element;
    const qsizetype at = qsizetype(e.start_pos.offset);
    const qsizetype end = at + qsizetype(e.original_tag.length);
    const QString tag = markerText(utf8, at, end);
    if (tag.isEmpty())
        return out;
    out << tag;
    for (qsizetype from = at - 1; from >= 0 && at - from <= 80; --from) {
        const char c = utf8.at(from);
        if (c == '\r' || c == '\n')
            break;
        if (c == '<') {
            const QString longer = markerText(utf8, from, end);
            if (!longer.isEmpty())
                out << longer;
        }
    }
    return out;
}

// End markers: the block's end tag (and it with what follows on its line), then the start tag
// of each element after the block.
QStringList endCandidates(const QByteArray &utf8, const GumboNode *block)
{
    QStringList out;
    const GumboElement &e = block->v.element;
    if (e.original_end_tag.length > 0) {
        const qsizetype at = qsizetype(e.end_pos.offset);
        qsizetype to = at + qsizetype(e.original_end_tag.length);
        if (const QString tag = markerText(utf8, at, to); !tag.isEmpty())
            out << tag;
        for (; to < utf8.size() && to - at <= 80; ++to) {
            if (utf8.at(to) == '\r' || utf8.at(to) == '\n')
                break;
            if (utf8.at(to) == '>') {
                if (const QString longer = markerText(utf8, at, to + 1); !longer.isEmpty())
                    out << longer;
            }
        }
    }
    // The elements that follow the block, nearest first, up to the body.
    for (const GumboNode *n = block; n && n->parent && n->type == GUMBO_NODE_ELEMENT; n = n->parent) {
        const GumboVector &siblings = n->parent->v.element.children;
        for (unsigned i = n->index_within_parent + 1; i < siblings.length; ++i) {
            const auto *next = static_cast<const GumboNode *>(siblings.data[i]);
            if (next->type != GUMBO_NODE_ELEMENT || next->v.element.original_tag.length == 0)
                continue;
            const qsizetype at = qsizetype(next->v.element.start_pos.offset);
            if (const QString tag = markerText(utf8, at, at + qsizetype(next->v.element.original_tag.length));
                !tag.isEmpty())
                out << tag;
            break;
        }
        if (out.size() > 12)
            break;
    }
    return out;
}

// The nearest element at or above node that is written in the page (not one the parser added).
const GumboNode *written(const GumboNode *node)
{
    while (node && node->type == GUMBO_NODE_ELEMENT && node->v.element.original_tag.length == 0)
        node = node->parent;
    return node && node->type == GUMBO_NODE_ELEMENT ? node : nullptr;
}

} // namespace

QString shapeOf(const QStringList &addresses)
{
    if (addresses.isEmpty())
        return QString();
    const auto split = [](const QString &a) { return a.split(u'/'); };
    const QStringList first = split(addresses.first());
    bool sameDepth = true;
    for (const QString &a : addresses)
        sameDepth = sameDepth && split(a).size() == first.size();
    const auto common = [](const QStringList &texts) -> QString {
        // What every text shares at its start and at its end, "*" between.
        QString prefix = texts.first();
        QString suffix = texts.first();
        bool equal = true;
        for (const QString &t : texts) {
            equal = equal && t == texts.first();
            qsizetype p = 0;
            while (p < prefix.size() && p < t.size() && prefix.at(p) == t.at(p))
                ++p;
            prefix.truncate(p);
            qsizetype s = 0;
            while (s < suffix.size() && s < t.size()
                   && suffix.at(suffix.size() - 1 - s) == t.at(t.size() - 1 - s))
                ++s;
            suffix = suffix.right(s);
        }
        if (equal)
            return texts.first();
        // The prefix and suffix must not overlap in the shortest text.
        qsizetype shortest = texts.first().size();
        for (const QString &t : texts)
            shortest = std::min(shortest, t.size());
        while (prefix.size() + suffix.size() > shortest && !suffix.isEmpty())
            suffix.remove(0, 1);
        return prefix + u'*' + suffix;
    };
    if (!sameDepth)
        return common(addresses);
    QStringList parts;
    for (qsizetype i = 0; i < first.size(); ++i) {
        QStringList column;
        for (const QString &a : addresses)
            column << split(a).at(i);
        parts << common(column);
    }
    return parts.join(u'/');
}

InferredLinks infer(const QString &page, const QUrl &pageUrl)
{
    InferredLinks result;
    const QByteArray utf8 = page.toUtf8();
    if (LinkExtractor::nestingEstimate(utf8) > LinkExtractor::MaxNesting) {
        result.reason = QStringLiteral("页面嵌套过深，无法识别");
        return result;
    }
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    const std::unique_ptr<GumboOutput, GumboDeleter> tree(
        gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size())));
    if (!tree || !tree->root) {
        result.reason = QStringLiteral("页面无法解析");
        return result;
    }
    QString baseHref;
    QList<Link> links;
    QList<const GumboNode *> stack{tree->root};
    while (!stack.isEmpty()) {
        const GumboNode *n = stack.takeLast();
        if (n->type != GUMBO_NODE_ELEMENT)
            continue;
        const GumboElement &e = n->v.element;
        if (e.tag == GUMBO_TAG_BASE && baseHref.isEmpty()) {
            if (const GumboAttribute *href = gumbo_get_attribute(&e.attributes, "href"))
                baseHref = QString::fromUtf8(href->value).trimmed();
        } else if (e.tag == GUMBO_TAG_A) {
            if (const GumboAttribute *href = gumbo_get_attribute(&e.attributes, "href"))
                links << Link{QString::fromUtf8(href->value).trimmed(), n};
        }
        for (unsigned i = e.children.length; i > 0; --i)
            stack << static_cast<const GumboNode *>(e.children.data[i - 1]);
    }
    const QUrl base = LinkExtractor::baseFor(baseHref, pageUrl);
    // Groups of links of one address kind in one place on the page.
    struct Group
    {
        QStringList addresses;
        QList<const GumboNode *> nodes;
    };
    QHash<QString, Group> groups;
    QStringList order;
    for (Link &link : links) {
        link.address = LinkExtractor::absolute(link.address, base);
        if (link.address.isEmpty() || QUrl(link.address).host() != pageUrl.host())
            continue;
        const QString key = templateOf(link.address) + u'\n' + placeOf(link.node);
        if (!groups.contains(key))
            order << key;
        Group &g = groups[key];
        if (!g.addresses.contains(link.address)) {
            g.addresses << link.address;
            g.nodes << link.node;
        }
    }
    QString best;
    for (const QString &key : std::as_const(order)) {
        if (best.isEmpty() || groups.value(key).addresses.size() > groups.value(best).addresses.size())
            best = key;
    }
    if (best.isEmpty() || groups.value(best).addresses.size() < MinLinks) {
        result.reason = QStringLiteral("页面上没有找到一组至少 %1 个形式相同的文章链接").arg(MinLinks);
        return result;
    }
    const Group &group = groups.value(best);
    const GumboNode *block = written(commonAncestor(group.nodes));
    if (!block) {
        result.reason = QStringLiteral("找不到文章链接所在的区域");
        return result;
    }
    LinkFilter filter;
    filter.keep = LinkShape(shapeOf(group.addresses));
    // The shape must not take in links of the page outside the group that sit in the block.
    for (const QString &start : startCandidates(utf8, block)) {
        for (const QString &end : endCandidates(utf8, block)) {
            const ExtractedLinks got = LinkExtractor::extract(page, pageUrl, start, end, filter);
            if (got.links == group.addresses) {
                result.found = true;
                result.linkStart = start;
                result.linkEnd = end;
                result.linkRule = filter.keep.shapes().join(u'|');
                result.links = got.links;
                return result;
            }
        }
    }
    result.reason = QStringLiteral("找到 %1 个文章链接，但没有能只圈出它们的开始、结束字符串")
                        .arg(group.addresses.size());
    return result;
}

} // namespace LinkInference
