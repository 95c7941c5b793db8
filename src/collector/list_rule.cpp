// What a collection rule says about list pages.
#include "collector/list_rule.h"

namespace ListPages {

// LinkRule and LinkExclude become LinkShape filters for addresses kept and left out; the markers
// are copied unchanged.
ListSettings settingsOf(const CollectionRule &rule)
{
    ListSettings s;
    s.linkStart = rule.LinkStart;
    s.linkEnd = rule.LinkEnd;
    s.filter.keep = LinkShape(rule.LinkRule);
    s.filter.exclude = LinkShape(rule.LinkExclude);
    s.pageStart = rule.PageStart;
    s.pageEnd = rule.PageEnd;
    return s;
}

bool isListRule(const CollectionRule &rule)
{
    return Rules::isListRule(rule);
}

std::optional<QStringList> startPages(const CollectionRule &rule, qint64 *pages, QString *error)
{
    // The same test as checkForSave: one list page, its count 1, and the number range is never
    // read.
    if (isListRule(rule) && !rule.UrlPattern.contains(QStringLiteral("{N}"))) {
        if (pages)
            *pages = 1;
        return QStringList{rule.UrlPattern};
    }
    // Otherwise pageList, which may refuse the range and report why in *error.
    return Rules::pageList(rule.UrlPattern, rule.NumStart, rule.NumEnd, pages, error);
}

} // namespace ListPages
