// Titles and bodies as posted, and titles as compared.
#include "publishing/post_text.h"

#include "common/html_sanitizer.h"

namespace PostText {

QString title(const QString &stored, bool raw)
{
    // A raw title is returned untouched: it is neither trimmed nor escaped.
    if (raw)
        return stored;
    return HtmlSanitizer::escape(HtmlSanitizer::plainText(stored).trimmed());
}

QString content(const QString &stored, bool raw, bool *tooDeep)
{
    // The flag is reset first, so a raw body always leaves it false. Otherwise the sanitizer
    // decides it.
    if (tooDeep)
        *tooDeep = false;
    return raw ? stored : HtmlSanitizer::sanitize(stored, {}, tooDeep);
}

QString comparable(const QString &title)
{
    const QString text = HtmlSanitizer::plainText(title);
    QString out;
    out.reserve(text.size());
    bool blank = false;
    // Blanks only set a flag, and a single space is written before the next visible character.
    // Leading and trailing blanks therefore vanish. For example, "␠␠A" + U+3000 + "␠B␠␠" gives "A
    // B".
    for (const QChar c : text) {
        if (c.isSpace() || c.unicode() == 0x3000 || c.unicode() == 0xA0) {
            blank = true;
            continue;
        }
        if (blank && !out.isEmpty())
            out += u' ';
        blank = false;
        out += c;
    }
    return out;
}

bool sameTitle(const QString &siteTitle, const QString &ourTitle)
{
    return comparable(siteTitle) == comparable(ourTitle);
}

} // namespace PostText
