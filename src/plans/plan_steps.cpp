// The adapter between plans and the page queue and publishing records.
#include "plans/plan_steps.h"

#include "articles/article_store.h"
#include "collector/collection_engine.h"
#include "collector/collection_rule.h"
#include "collector/list_rule.h"
#include "common/codec.h"
#include "common/program_dir.h"
#include "common/store_database.h"
#include "publishing/publish_ledger.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace PlanSteps {

namespace {

// The article ids the rules' done pages stored, oldest first.
std::optional<QList<qint64>> storedArticles(const QString &programDir, const QStringList &rules,
                                            QString *error)
{
    // Registers the page queue's schema before the store opens, since the query below reads its
    // tables queue_pages and queue_rules.
    PageQueue::registerSchema();
    StoreDatabase store(programDir);
    QList<qint64> ids;
    // With no rules the list is empty and no transaction is opened; an IN list with no values
    // would not be valid SQL.
    if (rules.isEmpty())
        return ids;
    const bool ok = store.transaction([&](QSqlDatabase &db, QString *e) {
        // One placeholder per rule name, so three rules give "IN (?,?,?)"; the names are bound
        // below in the same order rather than put into the SQL text.
        QStringList marks;
        for (qsizetype i = 0; i < rules.size(); ++i)
            marks << QStringLiteral("?");
        QSqlQuery q(db);
        // Only pages in state done that recorded an article count, and ordering by article_id
        // returns the ids ascending.
        q.prepare(QStringLiteral("SELECT p.article_id FROM queue_pages p JOIN queue_rules r ON r.id = p.rule_id "
                                 "WHERE p.state = 'done' AND p.article_id IS NOT NULL AND r.name IN (")
                  + marks.join(u',') + QStringLiteral(") ORDER BY p.article_id"));
        for (const QString &r : rules)
            q.addBindValue(StoreDatabase::text(r, store.engine()));
        if (!q.exec()) {
            *e = q.lastError().text();
            return false;
        }
        while (q.next())
            ids << q.value(0).toLongLong();
        return true;
    });
    // The reason comes from store.errorText() rather than from e, and it is written only when
    // error is not null.
    if (!ok) {
        if (error)
            *error = store.errorText();
        return std::nullopt;
    }
    return ids;
}

} // namespace

QString readRuleFile(const QString &programDir, const QString &nameOrPath, QString *name,
                     QString *error)
{
    QString file;
    // An existing file path is used as it stands; a bare name without '/' is looked for in the
    // program directory's Rule folder as NAME.Rule and then as NAME, so "news" tries
    // Rule/news.Rule before Rule/news. A path with '/' that is not a file finds nothing.
    if (QFileInfo(nameOrPath).isFile()) {
        file = nameOrPath;
    } else if (!nameOrPath.contains(u'/')) {
        for (const QString &c : QStringList{QString(nameOrPath + QStringLiteral(".Rule")), nameOrPath}) {
            const QString p = ProgramDir::file(programDir, QStringLiteral("Rule/") + c);
            if (QFileInfo(p).isFile()) {
                file = p;
                break;
            }
        }
    }
    QStringList lines;
    // A file that is not found and a file that cannot be read give the same message; error must
    // not be null.
    if (file.isEmpty() || !Codec::readTextLines(file, lines)) {
        *error = QStringLiteral("找不到规则：") + nameOrPath;
        return QString();
    }
    if (name)
        *name = QFileInfo(file).completeBaseName();
    return lines.join(QStringLiteral("\r\n"));
}

QString currentRuleText(const QString &programDir, const PlanRule &rule)
{
    QString error;
    const QString text = readRuleFile(programDir, rule.name, nullptr, &error);
    // The reason is dropped: any empty result, whether the file is missing, unreadable or empty,
    // falls back to the text stored with the plan.
    return text.isEmpty() ? rule.text : text;
}

std::optional<RulePages> pagesOf(const QString &ruleText, QString *error)
{
    const CollectionRule rule = Rules::parseText(ruleText);
    // The rule's Interval is checked first; a value that periodFor does not accept stops here with
    // the engine's message.
    const std::optional<int> period = CollectionEngine::periodFor(rule.Interval);
    if (!period) {
        *error = CollectionEngine::badIntervalMessage();
        return std::nullopt;
    }
    // A list rule starts from its list pages (one page when 批量形式 has no "{N}").
    std::optional<QStringList> pages = ListPages::startPages(rule, nullptr, error);
    if (!pages)
        return std::nullopt;
    return RulePages{*pages, *period};
}

QueueRuleOptions queueOptions(const PlanCollect &collect)
{
    QueueRuleOptions o;
    o.stripHtml = collect.stripHtml;
    o.seo = collect.seo;
    o.wyc = collect.wyc;
    o.shuffle = collect.shuffle;
    o.images = collect.images;
    return o;
}

int enqueue(const QString &programDir, const Plan &plan, QStringList &reasons)
{
    PageQueue queue(programDir);
    int added = 0;
    for (const PlanRule &rule : plan.rules) {
        const QString text = currentRuleText(programDir, rule);
        QString error;
        const std::optional<RulePages> pages = pagesOf(text, &error);
        if (!pages) {
            reasons << rule.name + QStringLiteral("：") + error;
            continue;
        }
        // The rule file as saved now: open pages follow its markers, as with enqueue --replace.
        EnqueueMode mode;
        mode.replace = true;
        const std::optional<EnqueueResult> r = queue.enqueue(
            rule.name, text, pages->pages, pages->intervalMs, queueOptions(plan.collect), mode);
        // A list rule visits its list pages again on every run.
        if (r && Rules::isListRule(Rules::parseText(text))
            && !queue.requeue(rule.name, pages->pages)) {
            reasons << rule.name + QStringLiteral("：无法加入队列：") + queue.errorText();
            continue;
        }
        if (!r) {
            reasons << rule.name + QStringLiteral("：无法加入队列：") + queue.errorText();
            continue;
        }
        // Only rules that were queued, and also requeued where they are list rules, add to the
        // total.
        added += r->added;
    }
    return added;
}

std::optional<Totals> totals(const QString &programDir, const QStringList &rules, QString *error)
{
    PageQueue queue(programDir);
    const std::optional<QList<RuleCounts>> counts = queue.counts();
    if (!counts) {
        if (error)
            *error = queue.errorText();
        return std::nullopt;
    }
    Totals t;
    // The queue reports counts for every rule; names outside rules are skipped, so a plan's totals
    // leave out other plans' pages.
    for (const RuleCounts &c : *counts) {
        if (!rules.contains(c.rule))
            continue;
        t.open += c.queued + c.leased;
        t.done += c.done;
        t.failed += c.failed;
        t.skipped += c.skipped;
    }
    return t;
}

QStringList failures(const QString &programDir, const QStringList &rules, int max)
{
    PageQueue queue(programDir);
    QStringList lines;
    for (const QString &rule : rules) {
        if (const std::optional<QList<FailedPage>> pages = queue.failures(rule)) {
            for (const FailedPage &p : *pages)
                lines << p.address + QStringLiteral("：") + p.reason;
        }
    }
    // Keeps the last max lines across all rules, in rule order: 12 lines with max 5 give mid(7),
    // the last 5. With fewer lines than max, all are kept. A rule whose failures cannot be read
    // adds nothing.
    return lines.mid(std::max<qsizetype>(0, lines.size() - max));
}

bool postsToMake(const QString &programDir, const QStringList &rules, const QString &site,
                 QList<PlannedPost> &posts, QString *error)
{
    // posts is cleared first, so a false return leaves it empty.
    posts.clear();
    const std::optional<QList<qint64>> ids = storedArticles(programDir, rules, error);
    if (!ids)
        return false;
    PublishLedger ledger(programDir);
    bool ok = false;
    QSet<qint64> done;
    // Only Complete records mark an article as posted; an article whose records are all in other
    // states is offered again.
    for (const PostRecord &r : ledger.records(site, &ok)) {
        if (r.state == PostRecord::State::Complete)
            done.insert(r.articleId);
    }
    // ok is checked after the loop, and error must not be null here.
    if (!ok) {
        *error = QStringLiteral("无法读取发布记录：") + ledger.errorText();
        return false;
    }
    QList<qint64> chosen;
    for (const qint64 id : *ids) {
        if (!done.contains(id))
            chosen << id;
    }
    ArticleStore store(programDir);
    const QHash<qint64, QString> titles = store.titlesOf(chosen);
    for (const qint64 id : std::as_const(chosen)) {
        if (titles.contains(id)) // an article deleted since is not posted
            posts.append({id, titles.value(id), QDateTime()});
    }
    return true;
}

int postsMade(const QString &programDir, const QStringList &rules, const QString &site,
              QString *error)
{
    const std::optional<QList<qint64>> ids = storedArticles(programDir, rules, error);
    if (!ids)
        return -1;
    PublishLedger ledger(programDir);
    bool ok = false;
    const QList<PostRecord> records = ledger.records(site, &ok);
    if (!ok) {
        *error = ledger.errorText();
        return -1;
    }
    const QSet<qint64> mine(ids->begin(), ids->end());
    int n = 0;
    // Each complete record counts, so an article with two complete records on the site counts
    // twice.
    for (const PostRecord &r : records) {
        if (r.state == PostRecord::State::Complete && mine.contains(r.articleId))
            ++n;
    }
    return n;
}

} // namespace PlanSteps
