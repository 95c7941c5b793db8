// The clean-HTML writer: the chosen blocks written as clean HTML (a short list of tags, absolute
// src and href, lazy images resolved) and as plain text, with the boilerplate inside them judged
// element by element and left out.
#pragma once

#include "extraction/analysed_tree.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <gumbo.h>

#include <unordered_map>
#include <vector>

namespace ArticleExtractor::detail {

QString escapeHtml(const QString &s, bool attribute = false);

class Writer
{
public:
    Writer(const std::vector<Node> &nodes, const NodeIndex &index,
           const QUrl &base, const QString &title, const Pass &pass)
        : m_nodes(nodes), m_index(index), m_base(base), m_title(collapse(title)), m_pass(pass)
    {}

    // Writes a chosen block; with judged, the block itself is cleaned like the ones inside it.
    void write(int root, bool judged);
    QString html() const
    {
        // Tags left empty by text that was left out (a repeated title).
        static const QRegularExpression empty(
            QStringLiteral("<(b|strong|em|i|u|p|h[1-6])></\\1>"));
        QString h = m_html;
        for (int i = 0; i < 3 && h.contains(empty); ++i)
            h.remove(empty);
        return h;
    }
    QString text() const
    {
        QStringList lines;
        for (const QString &l : m_lines) {
            const QString t = l.trimmed();
            if (!t.isEmpty())
                lines << t;
        }
        return lines.join(QStringLiteral("\r\n"));
    }
    int textWeight() const { return m_weight; }

private:
    bool keepElement(const GumboNode *g) const;
    void openTag(const GumboNode *g);
    void closeTag(GumboTag t);
    void appendText(const char *s, bool pre);
    void ensureParagraph();
    void endParagraph();
    void newLine()
    {
        if (m_lines.isEmpty() || !m_lines.constLast().trimmed().isEmpty())
            m_lines << QString();
    }
    QString absolute(const char *url) const;

    const std::vector<Node> &m_nodes;
    const NodeIndex &m_index;
    QUrl m_base;
    QString m_title;
    Pass m_pass;
    QString m_html;
    QStringList m_lines;
    int m_weight = 0;
    int m_textHolders = 0; // open elements that take text (p, li, td, headings ...)
    bool m_autoParagraph = false;
    int m_pre = 0;
    // Open tables and lists in the output: their parts are written only inside them (a cell
    // or item chosen on its own is written as the blocks it holds).
    int m_tables = 0;
    int m_lists = 0;
    int m_definitions = 0;
    std::vector<bool> m_links; // open links: whether each was written with its address

    bool emitted(GumboTag t) const;
};

// The clean HTML of a plain text: one paragraph per line.
QString paragraphsHtml(const QString &text);
// The lines of a plain text, trimmed, without empty ones, CR LF between them.
QString plainLines(const QString &text);

} // namespace ArticleExtractor::detail
