// The narrow adapter between plans and the parts they drive: the page queue (enqueue, counts,
// failures, the articles a rule's pages stored) and the publishing records. A plan's run calls
// only these, so a change of the queue's or the publishing's interface changes only this file.
#pragma once

#include "plans/plan_store.h"
#include "publishing/publish_plan.h"
#include "queue/page_queue.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace PlanSteps {

// The rule's text as a run uses it: Rule/NAME.Rule of this program directory where it exists
// (so an edit saved on the rule page reaches the next run), else the text stored with the plan.
QString currentRuleText(const QString &programDir, const PlanRule &rule);
// The rule file's text by name or path; empty (with the reason) when it cannot be read.
QString readRuleFile(const QString &programDir, const QString &nameOrPath, QString *name,
                     QString *error);
// The pages and the interval of a rule text; nothing with the reason.
struct RulePages
{
    QStringList pages;
    int intervalMs = 0;
};
std::optional<RulePages> pagesOf(const QString &ruleText, QString *error);

QueueRuleOptions queueOptions(const PlanCollect &collect);

// Queues every rule of the plan (pages it had stay as they are). The pages added; the reason of
// each rule that could not be queued goes to reasons.
int enqueue(const QString &programDir, const Plan &plan, QStringList &reasons);

// The queue's counts over the plan's rules.
struct Totals
{
    int open = 0; // queued or leased
    int done = 0, failed = 0, skipped = 0;
};
std::optional<Totals> totals(const QString &programDir, const QStringList &rules, QString *error);
// The latest failures of the rules: "address：reason", at most max.
QStringList failures(const QString &programDir, const QStringList &rules, int max);

// The articles the rules' pages stored that have no complete post on the site, oldest first,
// with their titles. False with the reason.
bool postsToMake(const QString &programDir, const QStringList &rules, const QString &site,
                 QList<PlannedPost> &posts, QString *error);
// How many of the articles the rules stored have a complete post on the site; -1 on failure.
int postsMade(const QString &programDir, const QStringList &rules, const QString &site,
              QString *error);

} // namespace PlanSteps
