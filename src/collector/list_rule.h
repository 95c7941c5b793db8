// What a collection rule says about list pages: its link settings, whether it is a list rule and
// the addresses its run starts from.
#pragma once

#include "collector/collection_rule.h"
#include "discovery/list_page.h"

#include <QStringList>

#include <optional>

namespace ListPages {

// The link and paging settings of a rule's 规则列表 keys.
ListSettings settingsOf(const CollectionRule &rule);

// The rule's list pages come from 批量形式 (its link keys are set).
bool isListRule(const CollectionRule &rule);

// The addresses a rule's run starts from: for a list rule whose 批量形式 has no "{N}" the one
// list page; otherwise the page list of the range (Rules::pageList).
std::optional<QStringList> startPages(const CollectionRule &rule, qint64 *pages = nullptr,
                                      QString *error = nullptr);

} // namespace ListPages
