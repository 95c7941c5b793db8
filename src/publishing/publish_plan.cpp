// The plan of a publishing run.
#include "publishing/publish_plan.h"

#include "articles/article_store.h"
#include "common/seams.h"
#include "publishing/publish_ledger.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace PublishPlan {

// Checks run in order (posts per day, hours, start date), and the message of the first one that
// fails is returned; for example, perDay 0 gives the first message even when the hours are also
// wrong.
QString problem(const Schedule &s)
{
    if (s.perDay < 1 || s.perDay > 1440)
        return QStringLiteral("每天发布篇数必须在 1 到 1440 之间");
    // toHour may be 24, so the window can run to midnight: fromHour 23 with toHour 24 is a
    // one-hour window.
    if (s.fromHour < 0 || s.fromHour > 23 || s.toHour <= s.fromHour || s.toHour > 24)
        return QStringLiteral("发布时段无效：结束时间必须晚于开始时间（0-24 点）");
    if (!s.start.isValid())
        return QStringLiteral("开始日期无效");
    return QString();
}

QList<QDateTime> times(int count, const Schedule &s, RandomSource &random, const QDateTime &now,
                       const QList<QDateTime> &taken)
{
    QList<QDateTime> out;
    // A non-positive count or an unusable schedule gives an empty list, so assignTimes leaves
    // every post's time invalid.
    if (count <= 0 || !problem(s).isEmpty())
        return out;
    const qint64 windowSecs = qint64(s.toHour - s.fromHour) * 3600;
    // Each day's window is cut into perDay equal slots; for example, 8-22 with 5 a day gives 50400
    // s / 5 = 10080 s a slot.
    const double slot = double(windowSecs) / s.perDay;
    // The slots each day's scheduled posts fill: the slot a post's time falls in, or the nearest
    // free one when that is full or the time lies outside the window.
    QHash<QDate, QList<bool>> filled;
    // Each taken post fills one slot of its local day. The search goes outward and tries k+d
    // before k-d. With perDay 5 and slot 4 full, d=1 skips 5 (out of range) and takes 3. Once a
    // day already has perDay posts, any further ones find no slot and mark nothing.
    for (const QDateTime &t : taken) {
        const QDateTime local = t.toLocalTime();
        QList<bool> &day = filled[local.date()];
        if (day.isEmpty())
            day = QList<bool>(s.perDay, false);
        const double secs = local.time().msecsSinceStartOfDay() / 1000.0 - s.fromHour * 3600.0;
        // A time before the window gives negative secs and clamps to slot 0; a time after it
        // clamps to the last slot.
        const int k = std::clamp(int(secs / slot), 0, s.perDay - 1);
        for (int d = 0; d < s.perDay; ++d) {
            if (k + d < s.perDay && !day[k + d]) {
                day[k + d] = true;
                break;
            }
            if (k - d >= 0 && !day[k - d]) {
                day[k - d] = true;
                break;
            }
        }
    }
    // The loop walks day by day until count times are found. Days in taken may be full and days
    // that are past yield nothing, so it goes on to later days.
    for (QDate day = s.start; out.size() < count; day = day.addDays(1)) {
        const QDateTime dayStart(day, QTime(0, 0));
        const QList<bool> full = filled.value(day);
        for (int k = 0; k < s.perDay && out.size() < count; ++k) {
            // Slot middle in seconds after midnight: k=0, fromHour 8, slot 10080 gives 28800 +
            // 5040 = 33840, which is 09:24.
            const double middle = s.fromHour * 3600.0 + (k + 0.5) * slot;
            // Up to a quarter of the slot either way: random, yet never past a neighbour.
            const double jitter = (random.next() - 0.5) * slot * 0.5;
            if (!full.isEmpty() && full.at(k))
                continue;
            // Fractional seconds are cut off by the qint64 conversion.
            const QDateTime t = dayStart.addSecs(qint64(middle + jitter));
            if (t <= now)
                continue;
            out.append(t);
        }
    }
    return out;
}

bool scheduledOnSite(PublishLedger &ledger, const QString &site, QList<QDateTime> &taken,
                     QString *error, const QDateTime &now)
{
    bool ok = false;
    // The ledger is queried with now in UTC, and taken is overwritten with whatever it returns,
    // even when reading fails.
    taken = ledger.scheduledAfter(site, now.toUTC(), &ok);
    if (!ok && error)
        *error = QStringLiteral("无法读取发布记录：") + ledger.errorText();
    return ok;
}

QString takenNote(const QList<QDateTime> &taken)
{
    return taken.isEmpty() ? QString()
                           : QStringLiteral("已有 ") + QString::number(taken.size())
                                 + QStringLiteral(" 篇定时文章");
}

bool select(ArticleStore &store, PublishLedger &ledger, const QString &site,
            const Selection &selection, QList<PlannedPost> &posts, QString *error)
{
    // Cleared first, so a caller sees an empty list after any failure.
    posts.clear();
    bool ok = false;
    // Pending records stay in the selection: the run checks them against the site first.
    QSet<qint64> done;
    for (const PostRecord &r : ledger.records(site, &ok)) {
        if (r.state == PostRecord::State::Complete)
            done.insert(r.articleId);
    }
    if (!ok) {
        if (error)
            *error = QStringLiteral("无法读取发布记录：") + ledger.errorText();
        return false;
    }
    QList<qint64> ids = store.idsMatching(selection.search, 0, &ok);
    if (!ok) {
        if (error)
            *error = QStringLiteral("无法读取文章库：") + store.errorText();
        return false;
    }
    QList<qint64> chosen;
    for (const qint64 id : std::as_const(ids)) {
        // The range is inclusive at both ends.
        if (selection.hasRange && (id < selection.first || id > selection.last))
            continue;
        if (!done.contains(id))
            chosen.append(id);
    }
    // Titles come in one call; an id with no title gets an empty string from value().
    const QHash<qint64, QString> titles = store.titlesOf(chosen);
    for (const qint64 id : std::as_const(chosen))
        posts.append({id, titles.value(id), QDateTime()});
    return true;
}

void assignTimes(QList<PlannedPost> &posts, PostStatus status, const Schedule &schedule,
                 RandomSource &random, const QDateTime &now, const QList<QDateTime> &taken)
{
    const QList<QDateTime> t = status == PostStatus::Future
                                   ? times(posts.size(), schedule, random, now, taken)
                                   : QList<QDateTime>();
    // Posts beyond the times found, or all of them when the status is not Future, get an invalid
    // time.
    for (qsizetype i = 0; i < posts.size(); ++i)
        posts[i].time = i < t.size() ? t.at(i) : QDateTime();
}

bool parseRange(const QString &text, qint64 &first, qint64 &last)
{
    // The expression allows spaces around the numbers and the dash. "3-7" passes, while "7-3" and
    // "0-5" fail. A number too big for qint64 makes toLongLong report failure.
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d+)\\s*-\\s*(\\d+)\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return false;
    bool a = false, b = false;
    first = m.captured(1).toLongLong(&a);
    last = m.captured(2).toLongLong(&b);
    return a && b && first >= 1 && first <= last;
}

bool parseHours(const QString &text, int &from, int &to)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2})\\s*-\\s*(\\d{1,2})\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return false;
    // The values are written before the range check, so on a false return after a match they hold
    // the parsed numbers. "8-22" passes, while "22-8" and "8-25" fail.
    from = m.captured(1).toInt();
    to = m.captured(2).toInt();
    return from >= 0 && from < to && to <= 24;
}

} // namespace PublishPlan
