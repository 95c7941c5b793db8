// Main text without a rule: decoding the page's bytes.
#include "extraction/page_decoding.h"

#include "common/http.h"

#include <QStringDecoder>

#include <cstring>

namespace ArticleExtractor {

namespace {

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The value after "charset" in s (from "charset" on): "=", optional quotes, up to a delimiter.
QByteArray charsetValue(const QByteArray &s, qsizetype at)
{
    qsizetype i = at + 7;
    while (i < s.size() && isAsciiSpace(s.at(i)))
        ++i;
    if (i >= s.size() || s.at(i) != '=')
        return {};
    ++i;
    while (i < s.size() && isAsciiSpace(s.at(i)))
        ++i;
    if (i < s.size() && (s.at(i) == '"' || s.at(i) == '\''))
        ++i;
    const qsizetype from = i;
    while (i < s.size() && !isAsciiSpace(s.at(i)) && s.at(i) != ';' && s.at(i) != '"' &&
           s.at(i) != '\'' && s.at(i) != '>' && s.at(i) != '/' && s.at(i) != ',')
        ++i;
    return s.mid(from, i - from).toLower();
}

// The decoder for a charset name; GB2312 and GBK pages are read as GB18030, their superset, and
// Latin-1 as Windows-1252, as browsers do.
QStringDecoder decoderFor(const QByteArray &charset)
{
    QByteArray name = charset;
    if (name == "gb2312" || name == "gbk" || name == "x-gbk" || name == "gb_2312-80" ||
        name == "cp936" || name == "euc-cn" || name == "gb18030")
        name = "GB18030";
    else if (name == "utf8")
        name = "UTF-8";
    else if (name == "iso-8859-1" || name == "latin1" || name == "us-ascii" || name == "ascii")
        name = "windows-1252";
    else if (name == "big5-hkscs" || name == "x-x-big5")
        name = "Big5";
    // A page that says UTF-16 in its bytes is ASCII-compatible, so it is not UTF-16.
    else if (name.startsWith("utf-16"))
        name = "UTF-8";
    return QStringDecoder(name.constData(), QStringConverter::Flag::Default);
}

} // namespace

QByteArray charsetOfContentType(const QByteArray &contentType)
{
    const QByteArray lowered = contentType.toLower();
    const qsizetype at = lowered.indexOf("charset");
    return at < 0 ? QByteArray() : charsetValue(lowered, at);
}

QByteArray declaredCharset(const QByteArray &page)
{
    // Browsers look in the first 1024 bytes; pages with long comments or scripts before their
    // <meta> are common enough to look a little further.
    const QByteArray head = page.left(4096).toLower();
    for (qsizetype at = head.indexOf("<meta"); at >= 0; at = head.indexOf("<meta", at + 5)) {
        const qsizetype end = head.indexOf('>', at);
        const QByteArray tag = head.mid(at, end < 0 ? -1 : end - at + 1);
        const qsizetype cs = tag.indexOf("charset");
        if (cs < 0)
            continue;
        // <meta charset="x"> or <meta http-equiv="Content-Type" content="text/html; charset=x">.
        const QByteArray value = charsetValue(tag, cs);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

QString decodePage(const QByteArray &bytes, const QByteArray &contentType)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QStringDecoder(QStringConverter::Utf8).decode(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringConverter::Utf16LE).decode(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringConverter::Utf16BE).decode(bytes.mid(2));
    for (const QByteArray &charset : {charsetOfContentType(contentType), declaredCharset(bytes)}) {
        if (charset.isEmpty())
            continue;
        QStringDecoder decoder = decoderFor(charset);
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    return DecodeBody(bytes);
}

} // namespace ArticleExtractor
