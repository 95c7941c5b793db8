// Main text without a rule: text measures, class and id names, tags.
#include "extraction/text_measures.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace ArticleExtractor::detail {

namespace {

// ---------------------------------------------------------------------------------------------
// Text measures over the parser's UTF-8.

bool isHan(char32_t c)
{
    // Counts a code point as Han when it falls in any of these four ranges, and measure() then
    // gives it weight 2. Example: U+4E2D lies in the first range; U+0041 lies in none.
    return (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x3040 && c <= 0x30FF) || (c >= 0xAC00 && c <= 0xD7AF);
}

// Besides ASCII whitespace, four code points above U+007F count as space. measure() skips them
// entirely, so they add no weight and never become the last character.
bool isSpace(char32_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == 0xA0 ||
           c == 0x3000 || c == 0x200B || c == 0xFEFF;
}

// A comma or a 句读 mark: the sign of running prose.
bool isProsePunct(char32_t c)
{
    // Only the ASCII comma and the listed wider code points count. The full stop '.' is not prose
    // punctuation here, though endsSentence() accepts it.
    return c == ',' || c == 0xFF0C || c == 0x3002 || c == 0x3001 || c == 0xFF1B || c == 0xFF01 ||
           c == 0xFF1F || c == 0xFF1A;
}

} // namespace

// Accepts ASCII '.', '!', '?' and the straight double quote, plus four code points above U+007F.
// Callers can pass TextMeasure::last, which measure() never sets to a space.
bool endsSentence(char32_t c)
{
    return c == '.' || c == '!' || c == '?' || c == 0x3002 || c == 0xFF01 || c == 0xFF1F ||
           c == 0x201D || c == '"';
}

namespace {

// Decodes one code point; advances i. Broken sequences read as U+FFFD.
char32_t nextCodePoint(const char *s, size_t n, size_t &i)
{
    // Precondition: i < n. An ASCII byte is returned as it is and consumes one byte.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    // The lead byte's high bits choose the length: 110xxxxx gives 2, 1110xxxx gives 3, 11110xxx
    // gives 4. A continuation byte or any other pattern gives 1, which is treated as broken.
    const int len = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A broken lead byte, or a sequence cut off by the end of the buffer, consumes just one byte
    // and yields U+FFFD. The bytes after it are then read again as fresh starts.
    if (len == 1 || i + size_t(len) > n) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    // Each following byte contributes its low six bits. Example: E4 B8 AD gives len 3 and cp 0x4,
    // then 0x138, then 0x4E2D, and i advances by 3.
    for (int k = 1; k < len; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + size_t(k)]) & 0x3F);
    i += size_t(len);
    return cp;
}

} // namespace

TextMeasure measure(const char *s, size_t n)
{
    TextMeasure m;
    // Example: "Hi, 中" gives H 1, i 1 and ',' 1 (one punct); the space is skipped; 中 adds 2.
    // Result: weight 5, punct 1, last U+4E2D. An empty input returns all zeros.
    for (size_t i = 0; i < n;) {
        const char32_t c = nextCodePoint(s, n, i);
        if (isSpace(c))
            continue;
        // U+FFFD from broken bytes is neither space nor Han, so it adds 1 and can become last.
        m.weight += isHan(c) ? 2 : 1;
        if (isProsePunct(c))
            ++m.punct;
        m.last = c;
    }
    return m;
}

// ---------------------------------------------------------------------------------------------
// Class and id names.

std::string lowerAscii(const char *s)
{
    // A null pointer gives an empty string. Only A–Z change, so UTF-8 bytes such as those of 正文
    // pass through untouched and still match the name lists.
    std::string out(s ? s : "");
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

const char *attr(const GumboNode *n, const char *name)
{
    // Precondition: n is an element node, because the element's attribute vector is read directly.
    // The result is null when the attribute is absent, and isHidden relies on any non-null result
    // meaning it is present.
    const GumboAttribute *a = gumbo_get_attribute(&n->v.element.attributes, name);
    return a ? a->value : nullptr;
}

namespace {

// Whole words of a class or id value ("post-body" gives "post" and "body").
bool hasWord(std::string_view names, std::string_view word)
{
    // Tries each occurrence in turn, so a failed first match does not stop the search. Example:
    // "tagline tag" with "tag": the match at 0 is followed by 'l' and fails; the one at 8 has a
    // space before it and the end after it, so it succeeds.
    for (size_t at = names.find(word); at != std::string_view::npos;
         at = names.find(word, at + 1)) {
        const auto boundary = [&](size_t i) {
            if (i >= names.size())
                return true;
            const char c = names[i];
            // Anything but a lowercase ASCII letter or digit is a boundary, so '-', '_', spaces
            // and non-ASCII bytes all separate words. Names must already be lowered, or an
            // upper-case letter would split a word.
            return !((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
        };
        if ((at == 0 || boundary(at - 1)) && boundary(at + word.size()))
            return true;
    }
    return false;
}

bool containsAny(std::string_view names, std::initializer_list<std::string_view> parts)
{
    // This is a plain substring test, so an entry also hits inside longer words. Short entries
    // such as "ad" sit in the hasAnyWord lists instead, where "header" does not match "ad".
    for (const std::string_view p : parts)
        if (names.find(p) != std::string_view::npos)
            return true;
    return false;
}

bool hasAnyWord(std::string_view names, std::initializer_list<std::string_view> words)
{
    for (const std::string_view w : words)
        if (hasWord(names, w))
            return true;
    return false;
}

} // namespace

// Names of the body's containers, on English and Chinese news and CMS pages.
bool positiveName(std::string_view n)
{
    // Substring entries match inside any name, while the short entries must stand as whole words:
    // "con" matches "news con" but not "container". Positive and negative tests are independent,
    // so "article-footer" satisfies both.
    return containsAny(n, {"article", "content", "entry", "hentry", "main", "post", "story",
                           "artibody", "trs_editor", "newscontent", "news_content", "zoom",
                           "detail", "正文", "blog", "body", "text"}) ||
           hasAnyWord(n, {"page", "txt", "con", "cont", "wz", "nr", "zw"});
}

// Names of the parts around it.
bool negativeName(std::string_view n)
{
    return containsAny(n, {"comment", "combx", "contact", "footer", "footnote", "masthead",
                           "outbrain", "promo", "related", "scroll", "share", "shoutbox",
                           "sidebar", "skyscraper", "sponsor", "shopping", "widget", "social",
                           "newsletter", "subscribe", "signup", "byline", "author", "caption",
                           "credit", "recommend", "pinglun", "xiangguan", "tuijian", "fenxiang",
                           "copyright", "breadcrumb", "dateline", "timestamp", "toolbar",
                           "popular", "trending", "most-read", "mostread", "taboola",
                           "disclaimer", "inline-ad", "ad-container", "advert", "img_descr",
                           "show_author", "article-editor", "article_editor", "banquan",
                           "mianze"}) ||
           hasAnyWord(n, {"hidden", "hid", "banner", "foot", "meta", "media", "tags", "tag",
                          "tool", "tools", "nav", "menu", "ad", "ads", "gg", "print", "date",
                          "time", "info", "source", "keywords", "pager", "pagination", "more",
                          "next", "prev", "login", "rss", "bottom", "copy"});
}

// Names of parts never worth keeping, dropped before scoring (the first pass).
bool unlikelyName(std::string_view n)
{
    // "header" is a whole word here, so "article-header" matches but "subheader" does not. The
    // substring "-ad-" catches ad only between hyphens, as in "top-ad-slot".
    return containsAny(n, {"-ad-", "ai2html", "banner", "breadcrumb", "combx", "comment",
                           "community", "cover-wrap", "disqus", "extra", "footer", "gdpr",
                           "legends", "menu", "related", "remark", "replies", "rss", "shoutbox",
                           "sidebar", "skyscraper", "social", "sponsor", "supplemental",
                           "ad-break", "agegate", "pagination", "pager", "popup", "yom-remote",
                           "share", "newsletter", "subscribe", "recommend", "pinglun",
                           "xiangguan", "tuijian", "fenxiang", "copyright", "outbrain",
                           "taboola", "most-read", "mostread", "trending", "cookie",
                           "disclaimer", "banquan", "mianze"}) ||
           hasAnyWord(n, {"header", "nav", "ad", "ads", "gg", "tags"});
}

// Comments and replies, whatever else the name says ("comment-content"), but not commentary.
bool commentName(std::string_view n)
{
    // Each occurrence of "comment" is checked on its own. "commentary comment-list" skips the
    // first and returns true on the second, while "commentary" alone falls through to the other
    // substrings and gives false.
    for (size_t at = n.find("comment"); at != std::string_view::npos;
         at = n.find("comment", at + 1))
        if (n.substr(at, 10) != "commentary")
            return true;
    return containsAny(n, {"disqus", "replies", "reply-", "allcomm", "commlist", "comm_list",
                           "comm-list", "revert", "pinglun"});
}

// Embedded posts (tweets, videos with their text) inside a body are part of it.
bool embedName(std::string_view n)
{
    return containsAny(n, {"embed", "tweet", "instagram"});
}

bool footerName(std::string_view n)
{
    // Whole-word "foot" matches "foot-links" but not "football"; "footer" is caught as a
    // substring.
    return containsAny(n, {"footer", "copyright", "disclaimer", "banquan", "mianze", "shengming"}) ||
           hasAnyWord(n, {"foot", "bottom", "copy"});
}

bool maybeCandidateName(std::string_view n)
{
    // Every entry is a substring test, so "and" also hits "brand" or "standard".
    return containsAny(n, {"and", "article", "body", "column", "content", "main", "shadow",
                           "artibody", "trs_editor", "zoom", "正文"});
}

// ---------------------------------------------------------------------------------------------
// Tags.

bool isInline(GumboTag t)
{
    // The list includes the void elements br, wbr and img, along with the ruby parts. Any other
    // tag, including unknown ones, falls to default and is not inline.
    switch (t) {
    case GUMBO_TAG_A: case GUMBO_TAG_ABBR: case GUMBO_TAG_B: case GUMBO_TAG_BDI:
    case GUMBO_TAG_BDO: case GUMBO_TAG_BR: case GUMBO_TAG_CITE: case GUMBO_TAG_CODE:
    case GUMBO_TAG_DATA: case GUMBO_TAG_DFN: case GUMBO_TAG_EM: case GUMBO_TAG_FONT:
    case GUMBO_TAG_I: case GUMBO_TAG_KBD: case GUMBO_TAG_MARK: case GUMBO_TAG_Q:
    case GUMBO_TAG_S: case GUMBO_TAG_SAMP: case GUMBO_TAG_SMALL: case GUMBO_TAG_SPAN:
    case GUMBO_TAG_STRIKE: case GUMBO_TAG_STRONG: case GUMBO_TAG_SUB: case GUMBO_TAG_SUP:
    case GUMBO_TAG_TIME: case GUMBO_TAG_U: case GUMBO_TAG_VAR: case GUMBO_TAG_WBR:
    case GUMBO_TAG_LABEL: case GUMBO_TAG_BIG: case GUMBO_TAG_TT: case GUMBO_TAG_NOBR:
    case GUMBO_TAG_IMG: case GUMBO_TAG_INS: case GUMBO_TAG_DEL: case GUMBO_TAG_ACRONYM:
    case GUMBO_TAG_RUBY: case GUMBO_TAG_RT: case GUMBO_TAG_RP:
        return true;
    default:
        return false;
    }
}

// Elements whose content is never body text.
bool isDropped(GumboTag t)
{
    // Also covers form controls and <menu>. Any tag outside the list, including unknown ones,
    // returns false.
    switch (t) {
    case GUMBO_TAG_HEAD: case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_SVG: case GUMBO_TAG_MATH: case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_OBJECT: case GUMBO_TAG_EMBED: case GUMBO_TAG_CANVAS: case GUMBO_TAG_SELECT:
    case GUMBO_TAG_TEXTAREA: case GUMBO_TAG_BUTTON: case GUMBO_TAG_INPUT: case GUMBO_TAG_OPTION:
    case GUMBO_TAG_MAP: case GUMBO_TAG_AUDIO: case GUMBO_TAG_VIDEO: case GUMBO_TAG_APPLET:
    case GUMBO_TAG_FRAMESET: case GUMBO_TAG_NOFRAMES: case GUMBO_TAG_DATALIST:
    case GUMBO_TAG_MENU:
        return true;
    default:
        return false;
    }
}

// Paragraph elements hand their score to their container; other blocks keep the score of the
// text they hold directly.
bool isParagraph(GumboTag t)
{
    // h1 is not listed, unlike h2 to h6.
    switch (t) {
    case GUMBO_TAG_P: case GUMBO_TAG_PRE: case GUMBO_TAG_LI: case GUMBO_TAG_H2:
    case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6:
    case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_DD:
        return true;
    default:
        return false;
    }
}

bool isHeading(GumboTag t)
{
    // Relies on gumbo's tag enum placing H1 through H6 consecutively, so one range test covers all
    // six.
    return t >= GUMBO_TAG_H1 && t <= GUMBO_TAG_H6;
}

int tagScore(GumboTag t)
{
    // Four bands: containers +5; pre, td and blockquote +3; lists, list parts, address and form
    // −3; headings and th −5. Anything else scores 0. PRE, BLOCKQUOTE, LI and DD are also
    // paragraphs by isParagraph.
    switch (t) {
    case GUMBO_TAG_DIV: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_MAIN: case GUMBO_TAG_SECTION:
        return 5;
    case GUMBO_TAG_PRE: case GUMBO_TAG_TD: case GUMBO_TAG_BLOCKQUOTE:
        return 3;
    case GUMBO_TAG_ADDRESS: case GUMBO_TAG_OL: case GUMBO_TAG_UL: case GUMBO_TAG_DL:
    case GUMBO_TAG_DD: case GUMBO_TAG_DT: case GUMBO_TAG_LI: case GUMBO_TAG_FORM:
        return -3;
    case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4:
    case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_TH:
        return -5;
    default:
        return 0;
    }
}

bool isHidden(const GumboNode *n)
{
    // Presence alone counts: hidden="false" still hides, since only a non-null value is tested.
    if (attr(n, "hidden"))
        return true;
    // aria-hidden counts only when it is exactly "true"; "TRUE" or "false" do not hide.
    if (const char *aria = attr(n, "aria-hidden"); aria && std::strcmp(aria, "true") == 0)
        return true;
    if (const char *style = attr(n, "style")) {
        std::string s = lowerAscii(style);
        // The style is lowered and stripped of spaces, so "Display: None" becomes "display:none".
        // Only the space character is removed, and the substring test also accepts
        // "display:none!important".
        s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
        if (s.find("display:none") != std::string::npos ||
            s.find("visibility:hidden") != std::string::npos)
            return true;
    }
    return false;
}

bool boilerplateRole(const GumboNode *n)
{
    const char *role = attr(n, "role");
    if (!role)
        return false;
    const std::string r = lowerAscii(role);
    // The whole lowered value must equal one role, so role="Navigation" matches but a value
    // listing two roles does not.
    return r == "navigation" || r == "complementary" || r == "banner" || r == "contentinfo" ||
           r == "menu" || r == "menubar" || r == "dialog" || r == "alert" || r == "search";
}

} // namespace ArticleExtractor::detail
