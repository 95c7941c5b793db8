// The blog-search result page of the keyword collector: its address for a keyword and a page
// number, the Sina blog article prefix, and the links of a loaded page as a browser's document
// holds them (every anchor in document order, its href made absolute).
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

class ServiceHosts;

namespace ResultPage {

// The search address: path /qz.q, the keyword restricted to the Sina blog site, the page number.
// The keyword is percent-encoded as a query value, so that "&", "#", "%" and blanks in it reach
// the search as part of the keyword instead of ending it.
QString address(const ServiceHosts &hosts, const QString &keyword, int page);

// The site restriction: the host of the Sina blog base URL, with its port when one is given.
QString siteDomain(const ServiceHosts &hosts);

// The Sina blog base URL followed by "/s/", written as the links are written.
QString articlePrefix(const ServiceHosts &hosts);

// The href of every anchor of the document that html parses into, in document order, resolved
// against the page's final address and the document's first <base href>. Anchors without an
// href are not links and give nothing.
QStringList links(const QString &html, const QUrl &pageUrl);

} // namespace ResultPage
