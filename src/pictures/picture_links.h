// The pictures of an article's body: the address of each <img> (a lazy-loading page's data-src or
// data-original before its src placeholder) with its alt text, and the body with those addresses
// replaced. Read with gumbo, so what is found is what a browser would load.
#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

struct PictureLink
{
    QString raw;     // the attribute's value as the body gives it (entities decoded)
    QString address; // made absolute against the page's address; empty when not http(s)
    QString alt;     // its alt attribute as plain text (entities decoded, blanks collapsed)
};

namespace PictureLinks {

// Every picture of the body in order, each address once (with the first alt text an <img> of
// that address gives).
QList<PictureLink> find(const QString &body, const QUrl &page);

// The body with every <img> whose address (raw, as find gives it) replace maps to a non-empty
// text pointing there; its lazy-loading attributes and srcset, which would still name the
// source, are dropped. Other images and all other text stay byte for byte.
QString rewrite(const QString &body, const std::function<QString(const QString &raw)> &replace);

} // namespace PictureLinks
