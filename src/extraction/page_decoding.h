// How the extractor reads a page's bytes: a byte-order mark decides; else the charset the page
// declares (the HTTP header, then a <meta> in its head); else the harvest's own UTF-8/GB2312
// decision.
#pragma once

#include <QByteArray>
#include <QString>

namespace ArticleExtractor {

// The charset named by a Content-Type value ("text/html; charset=gbk" gives "gbk"), lower case;
// empty when it names none.
QByteArray charsetOfContentType(const QByteArray &contentType);
// The charset a page declares in the <meta> of its first bytes, lower case; empty when none.
QByteArray declaredCharset(const QByteArray &page);
// The page's text. A declared charset decides for the whole page: bytes invalid in it become
// U+FFFD instead of the page being read again in another encoding. An unknown charset name
// counts as none.
QString decodePage(const QByteArray &bytes, const QByteArray &contentType = QByteArray());

} // namespace ArticleExtractor
