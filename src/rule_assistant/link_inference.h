// The rule assistant on a list page: proposes 链接开始/链接结束 and 链接规则 from the page alone.
// The article links are the largest group of links on the page that share one address shape and
// sit in one repeated block (so not the navigation, a sidebar or the footer); the markers are the
// tags around that block, and the shape keeps what the group's addresses share, "*" elsewhere.
// The proposal is proved with the harvest's own link extraction before it is given.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

struct InferredLinks
{
    bool found = false;
    QString reason; // why nothing was proposed
    QString linkStart;
    QString linkEnd;
    QString linkRule;
    QStringList links; // what the proposal gives on the page, in order
};

namespace LinkInference {

// Fewest links a group must have to be taken for the article list.
constexpr int MinLinks = 3;

InferredLinks infer(const QString &page, const QUrl &pageUrl);

// The shape of a set of addresses: what all share kept, "*" for what varies, path segment by
// path segment (one "*" for the whole path when the addresses differ in depth).
QString shapeOf(const QStringList &addresses);

} // namespace LinkInference
