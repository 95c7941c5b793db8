// Main text without a rule: the clean-HTML writer.
#include "extraction/clean_html_writer.h"

#include "extraction/text_measures.h"

#include "common/html_sanitizer.h"

#include <algorithm>
#include <cstring>

namespace ArticleExtractor::detail {

QString escapeHtml(const QString &s, bool attribute)
{
    const auto special = [attribute](QChar c) {
        return c == u'&' || c == u'<' || c == u'>' || (attribute && c == u'"');
    };
    if (std::none_of(s.cbegin(), s.cend(), special))
        return s; // shared, not copied
    QString out;
    out.reserve(s.size() + 8);
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"':
            if (attribute) {
                out += QLatin1String("&quot;");
                break;
            }
            Q_FALLTHROUGH();
        default: out += c;
        }
    }
    return out;
}

namespace {

bool holdsText(GumboTag t)
{
    switch (t) {
    case GUMBO_TAG_P: case GUMBO_TAG_LI: case GUMBO_TAG_TD: case GUMBO_TAG_TH:
    case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4:
    case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_PRE: case GUMBO_TAG_DT:
    case GUMBO_TAG_DD: case GUMBO_TAG_CAPTION: case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_BLOCKQUOTE:
        return true;
    default:
        return false;
    }
}

// Tags kept in the clean HTML; the others are unwrapped.
bool keptTag(GumboTag t)
{
    switch (t) {
    case GUMBO_TAG_P: case GUMBO_TAG_BR: case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3:
    case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_UL: case GUMBO_TAG_OL:
    case GUMBO_TAG_LI: case GUMBO_TAG_TABLE: case GUMBO_TAG_THEAD: case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TFOOT: case GUMBO_TAG_TR: case GUMBO_TAG_TD: case GUMBO_TAG_TH:
    case GUMBO_TAG_CAPTION: case GUMBO_TAG_IMG: case GUMBO_TAG_A: case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_PRE: case GUMBO_TAG_CODE: case GUMBO_TAG_STRONG: case GUMBO_TAG_B:
    case GUMBO_TAG_EM: case GUMBO_TAG_I: case GUMBO_TAG_U: case GUMBO_TAG_SUB: case GUMBO_TAG_SUP:
    case GUMBO_TAG_DL: case GUMBO_TAG_DT: case GUMBO_TAG_DD: case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_HR:
        return true;
    default:
        return false;
    }
}

} // namespace

bool Writer::emitted(GumboTag t) const
{
    if (!keptTag(t))
        return false;
    switch (t) {
    case GUMBO_TAG_TR: case GUMBO_TAG_TD: case GUMBO_TAG_TH: case GUMBO_TAG_TBODY:
    case GUMBO_TAG_THEAD: case GUMBO_TAG_TFOOT: case GUMBO_TAG_CAPTION:
        return m_tables > 0;
    case GUMBO_TAG_LI:
        return m_lists > 0;
    case GUMBO_TAG_DT: case GUMBO_TAG_DD:
        return m_definitions > 0;
    default:
        return true;
    }
}

QString Writer::absolute(const char *url) const
{
    // The parser has decoded the attribute's entities already; '&' is escaped again so that
    // they are not decoded twice, and the sanitizer judges the address as a browser would: only
    // http, https and mailto (or relative without a page address) come back.
    QString raw = fromUtf8(url);
    if (raw.trimmed().isEmpty())
        return {};
    raw.replace(u'&', QLatin1String("&amp;"));
    return HtmlSanitizer::safeUrl(raw, m_base.isValid() && !m_base.isEmpty() ? m_base : QUrl());
}

bool Writer::keepElement(const GumboNode *g) const
{
    const int at = m_index.find(g);
    if (at < 0)
        return false;
    const Node &n = m_nodes[size_t(at)];
    if (n.skip)
        return false;
    const GumboTag t = n.tag;
    if (t == GUMBO_TAG_FORM || t == GUMBO_TAG_FIELDSET || t == GUMBO_TAG_NAV ||
        t == GUMBO_TAG_ASIDE || t == GUMBO_TAG_FOOTER || t == GUMBO_TAG_HEADER)
        return n.punct >= 10 && n.linkDensity() < 0.2;
    if (t == GUMBO_TAG_IMG)
        return true;
    if (t == GUMBO_TAG_BR || t == GUMBO_TAG_HR)
        return true;
    if (n.text == 0 && n.imgs == 0)
        return false;
    // The editor's signature closing a Chinese news article.
    if (t == GUMBO_TAG_P && n.text < 60 && n.ownText == n.text &&
        subtreeText(g).startsWith(QStringLiteral("责任编辑")))
        return false;
    // Captions and credits under pictures are not the article's text.
    if (t == GUMBO_TAG_FIGCAPTION)
        return false;
    // A paragraph that is nothing but a link is a pointer to another article.
    if ((t == GUMBO_TAG_P || isHeading(t)) && n.imgs == 0 && n.linkDensity() >= 0.8 &&
        n.text < 300)
        return false;
    if (isHeading(t)) {
        if (n.classWeight < 0 || n.linkDensity() > 0.33)
            return false;
        // The title is given on its own.
        if (t <= GUMBO_TAG_H3 && !m_title.isEmpty() && subtreeText(g) == m_title)
            return false;
        return true;
    }
    // A link is part of its paragraph's text whatever its names.
    if (t == GUMBO_TAG_A)
        return true;
    if (m_pass.weighClasses && n.classWeight < 0 && n.text < 400)
        return false;
    if (isInline(t))
        return true;
    if (!m_pass.cleanConditionally)
        return true;
    const bool list = t == GUMBO_TAG_UL || t == GUMBO_TAG_OL;
    const bool conditional = list || t == GUMBO_TAG_DIV || t == GUMBO_TAG_SECTION ||
                             t == GUMBO_TAG_TABLE || t == GUMBO_TAG_FIGURE ||
                             t == GUMBO_TAG_UNKNOWN || t == GUMBO_TAG_DL ||
                             t == GUMBO_TAG_CENTER;
    if (!conditional)
        return true;
    const double score = n.scored ? n.score : 0;
    if (n.classWeight < 0 && n.classWeight + score < 0)
        return false;
    if (n.punct >= 10)
        return true;
    const int p = n.paras;
    const int li = n.lis - 100;
    const double ld = n.linkDensity();
    const int weight = n.classWeight;
    if (n.imgs > 1 && double(p) / n.imgs < 0.5 && n.text < 25 * n.imgs)
        return false;
    if (!list && li > p)
        return false;
    if (n.inputs > p / 3)
        return false;
    if (!list && t != GUMBO_TAG_FIGURE && n.text < 25 && (n.imgs == 0 || n.imgs > 2)) {
        // A short block is a label or a button, unless it is a sentence of its own (a question
        // as a subheading).
        if (n.linkText > 0 || n.text == 0 || !endsSentence(n.last))
            return false;
    }
    if (weight < 25 && ld > 0.2 && !(list && ld < 0.5 && n.punct > 0))
        return false;
    if (weight >= 25 && ld > 0.5)
        return false;
    return true;
}

void Writer::ensureParagraph()
{
    if (m_textHolders > 0 || m_autoParagraph)
        return;
    m_html += QLatin1String("<p>");
    m_autoParagraph = true;
    newLine();
}

void Writer::endParagraph()
{
    if (m_autoParagraph) {
        while (m_html.endsWith(QLatin1String("<br>")))
            m_html.chop(4);
        if (m_html.endsWith(QLatin1String("<p>")))
            m_html.chop(3);
        else
            m_html += QLatin1String("</p>");
        m_autoParagraph = false;
    }
    newLine();
}

void Writer::appendText(const char *s, bool pre)
{
    QString t = fromUtf8(s);
    bool blank = true;
    if (!pre) {
        // Runs of white space read as one space, as a browser shows them. Written in place:
        // the text only gets shorter.
        QChar *out = t.data();
        const QChar *in = out;
        const QChar *const end = in + t.size();
        bool space = false;
        for (; in < end; ++in) {
            const QChar c = *in;
            if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f') {
                space = true;
                continue;
            }
            if (space)
                *out++ = u' ';
            space = false;
            *out++ = c;
            if (blank && !c.isSpace())
                blank = false;
        }
        if (space)
            *out++ = u' ';
        t.truncate(out - t.constData());
    } else {
        blank = t.trimmed().isEmpty();
    }
    if (blank && m_textHolders == 0 && !m_autoParagraph)
        return;
    // The title repeated at the head of the body (a bold line in a table cell) is given on its
    // own already.
    if (m_lines.size() <= 3 && !m_title.isEmpty() && t.size() <= 2 * m_title.size() + 64
        && collapse(t) == m_title &&
        (m_lines.isEmpty() || m_lines.constLast().trimmed().isEmpty()))
        return;
    ensureParagraph();
    // A block starts with its first visible character.
    if (!pre && t.startsWith(u' ') && (m_lines.isEmpty() || m_lines.constLast().isEmpty()))
        t.remove(0, 1);
    if (t.isEmpty())
        return;
    m_html += escapeHtml(t);
    if (m_lines.isEmpty())
        m_lines << QString();
    if (pre) {
        const QStringList parts = t.split(u'\n');
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0)
                m_lines << QString();
            m_lines.last() += parts.at(i);
        }
    } else {
        m_lines.last() += t;
    }
    m_weight += measure(s, std::strlen(s)).weight;
}

void Writer::openTag(const GumboNode *g)
{
    const GumboTag t = g->v.element.tag;
    if (t == GUMBO_TAG_BR) {
        if (m_textHolders == 0 && m_autoParagraph) {
            // <br> between paragraphs of a block without <p> (old table layouts): a paragraph
            // break; a second one in a row adds nothing.
            endParagraph();
        } else if (m_textHolders > 0) {
            m_html += QLatin1String("<br>");
            m_lines << QString();
        }
        return;
    }
    if (t == GUMBO_TAG_IMG) {
        const char *src = attr(g, "src");
        // Lazy loading puts the real address in a data attribute and a placeholder in src.
        for (const char *lazy : {"data-src", "data-original", "data-lazy-src", "data-actualsrc"})
            if (const char *l = attr(g, lazy); l && *l && (!src || !*src ||
                                                          std::strncmp(src, "data:", 5) == 0)) {
                src = l;
                break;
            }
        if (!src || !*src || std::strncmp(src, "data:", 5) == 0)
            return;
        const QString address = absolute(src);
        if (address.isEmpty())
            return; // an image without a safe address is nothing
        ensureParagraph();
        m_html += QLatin1String("<img src=\"") + escapeHtml(address, true) + QLatin1String("\"");
        if (const char *alt = attr(g, "alt"); alt && *alt)
            m_html += QLatin1String(" alt=\"") + escapeHtml(fromUtf8(alt), true) +
                      QLatin1String("\"");
        m_html += u'>';
        return;
    }
    if (t == GUMBO_TAG_HR) {
        endParagraph();
        m_html += QLatin1String("<hr>");
        return;
    }
    if (!isInline(t))
        endParagraph();
    if (!emitted(t))
        return;
    if (isInline(t))
        ensureParagraph();
    QString href;
    if (t == GUMBO_TAG_A) {
        // A link to a refused address, or to a place on the same page, is its text alone.
        const char *raw = attr(g, "href");
        if (raw && raw[0] != '#')
            href = absolute(raw);
        m_links.push_back(!href.isEmpty());
        if (href.isEmpty())
            return;
    }
    if (t == GUMBO_TAG_TABLE)
        ++m_tables;
    else if (t == GUMBO_TAG_UL || t == GUMBO_TAG_OL)
        ++m_lists;
    else if (t == GUMBO_TAG_DL)
        ++m_definitions;
    QString open = u'<' + QString::fromLatin1(gumbo_normalized_tagname(t));
    if (t == GUMBO_TAG_A) {
        open += QLatin1String(" href=\"") + escapeHtml(href, true) + QLatin1String("\"");
    } else if (t == GUMBO_TAG_TD || t == GUMBO_TAG_TH) {
        for (const char *span : {"colspan", "rowspan"})
            if (const char *v = attr(g, span))
                open += u' ' + QLatin1String(span) + QLatin1String("=\"") +
                        escapeHtml(fromUtf8(v), true) + u'"';
    }
    m_html += open + u'>';
    if (holdsText(t)) {
        ++m_textHolders;
        newLine();
    }
    if (t == GUMBO_TAG_PRE)
        ++m_pre;
}

void Writer::closeTag(GumboTag t)
{
    if (t == GUMBO_TAG_BR || t == GUMBO_TAG_IMG || t == GUMBO_TAG_HR)
        return;
    if (!isInline(t))
        endParagraph();
    if (t == GUMBO_TAG_TABLE)
        --m_tables;
    else if (t == GUMBO_TAG_UL || t == GUMBO_TAG_OL)
        --m_lists;
    else if (t == GUMBO_TAG_DL)
        --m_definitions;
    if (!emitted(t))
        return;
    if (t == GUMBO_TAG_A) {
        const bool written = !m_links.empty() && m_links.back();
        if (!m_links.empty())
            m_links.pop_back();
        if (!written)
            return;
    }
    m_html += QLatin1String("</") + QString::fromLatin1(gumbo_normalized_tagname(t)) + u'>';
    if (holdsText(t)) {
        --m_textHolders;
        newLine();
    }
    if (t == GUMBO_TAG_PRE)
        --m_pre;
    // Cells of a row stay on one line of the text, separated by a tab.
    if (t == GUMBO_TAG_TD || t == GUMBO_TAG_TH) {
        if (m_lines.size() >= 2 && m_lines.constLast().isEmpty())
            m_lines.removeLast();
        m_lines.last() += u'\t';
    }
}

void Writer::write(int root, bool judged)
{
    struct Step
    {
        const GumboNode *g;
        bool leave;
    };
    const GumboNode *top = m_nodes[size_t(root)].g;
    std::vector<Step> stack{{top, false}};
    while (!stack.empty()) {
        const Step s = stack.back();
        stack.pop_back();
        const GumboNode *g = s.g;
        if (g->type == GUMBO_NODE_TEXT || g->type == GUMBO_NODE_CDATA ||
            g->type == GUMBO_NODE_WHITESPACE) {
            appendText(g->v.text.text, m_pre > 0);
            continue;
        }
        if (g->type != GUMBO_NODE_ELEMENT && g->type != GUMBO_NODE_TEMPLATE)
            continue;
        if (s.leave) {
            closeTag(g->v.element.tag);
            continue;
        }
        // The chosen block itself stays whatever its own measures say.
        if ((judged || g != top) && !keepElement(g))
            continue;
        openTag(g);
        const GumboElement &e = g->v.element;
        if (e.tag == GUMBO_TAG_BR || e.tag == GUMBO_TAG_IMG || e.tag == GUMBO_TAG_HR)
            continue;
        stack.push_back({g, true});
        for (unsigned i = e.children.length; i-- > 0;)
            stack.push_back({static_cast<const GumboNode *>(e.children.data[i]), false});
    }
    endParagraph();
}

// The clean HTML of a plain text: one paragraph per line.
QString paragraphsHtml(const QString &text)
{
    QString html;
    for (const QString &line : text.split(u'\n')) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            html += QLatin1String("<p>") + escapeHtml(t) + QLatin1String("</p>");
    }
    return html;
}

QString plainLines(const QString &text)
{
    QStringList lines;
    for (const QString &line : text.split(u'\n')) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            lines << t;
    }
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace ArticleExtractor::detail
