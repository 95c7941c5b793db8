// The href values of a page's <a> start tags, read in one pass.
#include "discovery/href_scanner.h"

#include <cstring>
#include <vector>

namespace HrefScanner {

namespace {

bool isSpace(char16_t c)
{
    // The tokenizer's whitespace; a carriage return is a line feed after input preprocessing.
    return c == u'\t' || c == u'\n' || c == u'\f' || c == u' ' || c == u'\r';
}

bool isAlpha(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAlnum(char16_t c)
{
    return isAlpha(c) || (c >= u'0' && c <= u'9');
}

char16_t lower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// name (ASCII, any case) is the lower-case word.
bool is(QStringView name, const char *word)
{
    qsizetype i = 0;
    for (; word[i]; ++i) {
        if (i >= name.size() || lower(name[i].unicode()) != char16_t(word[i]))
            return false;
    }
    return i == name.size();
}

bool isAnyOf(QStringView name, std::initializer_list<const char *> words)
{
    for (const char *w : words) {
        if (is(name, w))
            return true;
    }
    return false;
}

// An attribute value as the tokenizer gives it, where that needs no table of character
// references: "&amp;" is "&", and "&" that no reference can follow stays as it is (before a
// non-alphanumeric, or an alphanumeric run ending in "="). Nothing for anything else.
std::optional<QString> value(QStringView raw)
{
    for (const QChar c : raw) {
        if (c == u'\r' || c == u'\0')
            return std::nullopt;
    }
    if (!raw.isValidUtf16())
        return std::nullopt;
    if (!raw.contains(u'&'))
        return raw.toString();
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char16_t c = raw[i].unicode();
        if (c != u'&') {
            out += QChar(c);
            continue;
        }
        if (raw.mid(i, 5) == u"&amp;") {
            out += u'&';
            i += 4;
            continue;
        }
        qsizetype j = i + 1;
        while (j < raw.size() && isAlnum(raw[j].unicode()))
            ++j;
        if (j == i + 1 && (j >= raw.size() || raw[j] != u'#')) {
            out += u'&';
            continue;
        }
        if (j > i + 1 && j < raw.size() && raw[j] == u'=') {
            out += raw.mid(i, j - i);
            i = j - 1;
            continue;
        }
        return std::nullopt;
    }
    return out;
}

class Scanner
{
public:
    explicit Scanner(QStringView s) : m_s(s), m_n(s.size()) {}

    std::optional<QStringList> run()
    {
        qsizetype i = 0;
        while (i < m_n) {
            const qsizetype lt = m_s.indexOf(u'<', i);
            if (lt < 0 || lt + 1 >= m_n)
                break;
            const char16_t c = m_s[lt + 1].unicode();
            if (isAlpha(c)) {
                i = tag(lt + 1, false);
            } else if (c == u'/') {
                if (lt + 2 < m_n && isAlpha(m_s[lt + 2].unicode()))
                    i = tag(lt + 2, true);
                else if (lt + 2 < m_n && m_s[lt + 2] == u'>')
                    i = lt + 3;
                else
                    i = bogus(lt + 2);
            } else if (c == u'!') {
                i = m_s.mid(lt + 2, 2) == u"--" ? comment(lt + 4) : bogus(lt + 2);
            } else if (c == u'?') {
                i = bogus(lt + 1);
            } else {
                i = lt + 1;
            }
            if (m_giveUp)
                return std::nullopt;
        }
        return m_hrefs;
    }

private:
    // Past the '>' that ends a bogus comment or a doctype (the end when there is none).
    qsizetype bogus(qsizetype from)
    {
        const qsizetype gt = m_s.indexOf(u'>', from);
        return gt < 0 ? m_n : gt + 1;
    }

    // Past the end of a comment whose text starts at from.
    qsizetype comment(qsizetype from)
    {
        // "<!-->" and "<!--->" end at once.
        if (from < m_n && m_s[from] == u'>')
            return from + 1;
        if (m_s.mid(from, 2) == u"->")
            return from + 2;
        qsizetype i = from;
        for (;;) {
            const qsizetype dash = m_s.indexOf(u"--", i);
            if (dash < 0)
                return m_n;
            qsizetype j = dash + 2;
            while (j < m_n && m_s[j] == u'-')
                ++j;
            if (j < m_n && m_s[j] == u'>')
                return j + 1;
            if (m_s.mid(j, 2) == u"!>")
                return j + 2;
            i = j;
        }
    }

    // Past the end tag "</name" that closes a raw text or RCDATA element's text from from.
    qsizetype rawText(qsizetype from, QStringView name, bool script)
    {
        qsizetype i = from;
        for (;;) {
            const qsizetype at = m_s.indexOf(u"</", i);
            if (at < 0) {
                if (script && m_s.mid(from).contains(u"<!--"))
                    m_giveUp = true;
                return m_n;
            }
            const qsizetype end = at + 2 + name.size();
            if (end < m_n && m_s.mid(at + 2, name.size()).compare(name, Qt::CaseInsensitive) == 0
                && (isSpace(m_s[end].unicode()) || m_s[end] == u'/' || m_s[end] == u'>')) {
                // Script text with "<!--" has escaped states in which "</script>" does not end it.
                if (script && m_s.mid(from, at - from).contains(u"<!--"))
                    m_giveUp = true;
                return at;
            }
            i = at + 2;
        }
    }

    // Reads a tag whose name starts at from; past its '>' (the end when it has none).
    qsizetype tag(qsizetype from, bool endTag)
    {
        qsizetype i = from;
        while (i < m_n && !isSpace(m_s[i].unicode()) && m_s[i] != u'/' && m_s[i] != u'>')
            ++i;
        const QStringView name = m_s.mid(from, i - from);
        const bool anchor = !endTag && is(name, "a");
        std::optional<QStringView> href;
        // Attributes.
        for (;;) {
            while (i < m_n && (isSpace(m_s[i].unicode()) || m_s[i] == u'/'))
                ++i;
            if (i >= m_n)
                return m_n; // a tag cut off by the end of the text is no tag
            if (m_s[i] == u'>')
                break;
            // An attribute name may start with '='; it ends at blanks, '/', '>' or '='.
            const qsizetype nameFrom = i++;
            while (i < m_n && !isSpace(m_s[i].unicode()) && m_s[i] != u'/' && m_s[i] != u'>'
                   && m_s[i] != u'=')
                ++i;
            const QStringView attribute = m_s.mid(nameFrom, i - nameFrom);
            while (i < m_n && isSpace(m_s[i].unicode()))
                ++i;
            QStringView val;
            if (i < m_n && m_s[i] == u'=') {
                ++i;
                while (i < m_n && isSpace(m_s[i].unicode()))
                    ++i;
                if (i >= m_n)
                    return m_n;
                const char16_t q = m_s[i].unicode();
                if (q == u'"' || q == u'\'') {
                    const qsizetype close = m_s.indexOf(QChar(q), i + 1);
                    if (close < 0)
                        return m_n;
                    val = m_s.mid(i + 1, close - i - 1);
                    i = close + 1;
                } else if (q != u'>') {
                    const qsizetype valueFrom = i;
                    while (i < m_n && !isSpace(m_s[i].unicode()) && m_s[i] != u'>')
                        ++i;
                    val = m_s.mid(valueFrom, i - valueFrom);
                }
            }
            if (anchor && !href && is(attribute, "href"))
                href = val;
        }
        const qsizetype end = i + 1;
        if (endTag) {
            closeInTable(name);
            return end;
        }
        if (anchor) {
            // An <a> straight inside a table (not in a cell or caption) is moved before it.
            if (!m_table.empty() && m_table.back() == 'T') {
                m_giveUp = true;
                return end;
            }
            if (href) {
                const std::optional<QString> v = value(*href);
                if (!v) {
                    m_giveUp = true;
                    return end;
                }
                m_hrefs << *v;
            }
            return end;
        }
        // Only names starting with these letters are special here.
        if (name.size() > 9 || !std::strchr("cfimnpstx", char(lower(name[0].unicode()))))
            return end;
        if (isAnyOf(name, {"svg", "math", "select", "frameset", "template", "plaintext"})) {
            m_giveUp = true;
            return end;
        }
        openInTable(name);
        if (is(name, "script"))
            return rawText(end, QStringView(u"script"), true);
        if (isAnyOf(name, {"style", "xmp", "iframe", "noembed", "noframes", "title", "textarea"}))
            return rawText(end, name, false);
        return end;
    }

    // Where an <a> would land: 'T' inside a table, 'C' inside one of its cells or its caption.
    void openInTable(QStringView name)
    {
        if (is(name, "table")) {
            if (!m_table.empty() && m_table.back() == 'T')
                m_table.pop_back(); // a table in a table's own content closes it
            m_table.push_back('T');
        } else if (isAnyOf(name, {"td", "th", "caption"})) {
            if (m_table.empty())
                return; // no table: the tag is ignored
            if (m_table.back() == 'C')
                m_table.pop_back();
            m_table.push_back('C');
        } else if (isAnyOf(name, {"tr", "tbody", "thead", "tfoot", "col", "colgroup"})) {
            if (!m_table.empty() && m_table.back() == 'C')
                m_table.pop_back();
        }
    }

    void closeInTable(QStringView name)
    {
        if (m_table.empty())
            return;
        if (is(name, "table")) {
            while (!m_table.empty()) {
                const char top = m_table.back();
                m_table.pop_back();
                if (top == 'T')
                    break;
            }
        } else if (isAnyOf(name, {"td", "th", "caption", "tr", "tbody", "thead", "tfoot"})) {
            if (!m_table.empty() && m_table.back() == 'C')
                m_table.pop_back();
        }
    }

    QStringView m_s;
    qsizetype m_n;
    QStringList m_hrefs;
    std::vector<char> m_table;
    bool m_giveUp = false;
};

} // namespace

std::optional<QStringList> hrefs(QStringView html)
{
    return Scanner(html).run();
}

} // namespace HrefScanner
