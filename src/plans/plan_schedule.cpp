// Parsing plan schedules and finding their next time.
#include "plans/plan_schedule.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>

// Only the exact value "1" allows short intervals.
bool PlanSchedule::shortIntervalsAllowed()
{
    return qEnvironmentVariable("MORVANE_SHORT_PLANS") == u"1";
}

std::optional<PlanSchedule> PlanSchedule::parseEvery(const QString &text, QString *error,
                                                     QString *warning)
{
    // Accepts 1 to 9 digits and a unit of s, m or h, with spaces allowed around them. "6h" gives 6
    // × 3600000 = 21600000 ms, and even 999999999h fits in qint64.
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,9})\\s*([smh])\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch()) {
        *error = QStringLiteral("间隔的写法不对（例如 30m、6h；单位 s、m、h）：") + text;
        return std::nullopt;
    }
    const qint64 n = m.captured(1).toLongLong();
    const QChar unit = m.captured(2).at(0);
    const qint64 ms = n * (unit == u's' ? 1000 : unit == u'm' ? 60000 : 3600000);
    // This catches forms such as "0m", which the pattern accepts.
    if (n <= 0) {
        *error = QStringLiteral("间隔必须大于 0：") + text;
        return std::nullopt;
    }
    // 366 days is the upper limit, so an interval of a leap year is still accepted.
    if (ms > qint64(366) * 24 * 3600 * 1000) {
        *error = QStringLiteral("间隔不能超过一年：") + text;
        return std::nullopt;
    }
    // Without the environment switch, intervals below the minimum are refused; with it, they pass
    // with an optional warning.
    if (ms < MinimumEveryMs) {
        if (!shortIntervalsAllowed()) {
            *error = QStringLiteral("间隔不能短于 1 分钟：") + text;
            return std::nullopt;
        }
        if (warning)
            *warning = QStringLiteral("警告：间隔短于 1 分钟（") + text
                       + QStringLiteral("），只适合测试");
    }
    PlanSchedule s;
    s.m_everyMs = ms;
    return s;
}

std::optional<PlanSchedule> PlanSchedule::parseAt(const QString &text, QString *error)
{
    // Each comma-separated part must be H:MM or HH:MM. Duplicates are dropped and the minutes are
    // sorted, so "20:00, 8:00,08:00" gives 480 and 1200. Empty text yields one empty part, which
    // fails.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2}):(\\d{2})$"));
    PlanSchedule s;
    const QStringList parts = text.split(u',');
    for (const QString &raw : parts) {
        const QString part = raw.trimmed();
        const QRegularExpressionMatch m = form.match(part);
        const int h = m.hasMatch() ? m.captured(1).toInt() : -1;
        const int min = m.hasMatch() ? m.captured(2).toInt() : -1;
        if (h < 0 || h > 23 || min < 0 || min > 59) {
            *error = QStringLiteral("时刻的写法不对（例如 08:00,12:30,20:00）：") + text;
            return std::nullopt;
        }
        if (!s.m_at.contains(h * 60 + min))
            s.m_at.append(h * 60 + min);
    }
    std::sort(s.m_at.begin(), s.m_at.end());
    return s;
}

// Reads the stored form: "every N<unit>" with no spaces, or "at" followed by a list of times.
// Interval text skips the range checks of parseEvery; any other text gives nothing.
std::optional<PlanSchedule> PlanSchedule::fromText(const QString &text)
{
    QString error;
    if (text.startsWith(QStringLiteral("every "))) {
        static const QRegularExpression form(QStringLiteral("^every (\\d{1,9})([smh])$"));
        const QRegularExpressionMatch m = form.match(text);
        const qint64 n = m.hasMatch() ? m.captured(1).toLongLong() : 0;
        if (n <= 0)
            return std::nullopt;
        const QChar unit = m.captured(2).at(0);
        PlanSchedule s;
        s.m_everyMs = n * (unit == u's' ? 1000 : unit == u'm' ? 60000 : 3600000);
        return s;
    }
    if (text.startsWith(QStringLiteral("at ")))
        return parseAt(text.mid(3), &error);
    return std::nullopt;
}

QString PlanSchedule::text() const
{
    if (isEvery()) {
        // The largest unit that divides evenly is used, so 5400000 ms becomes "every 90m".
        if (m_everyMs % 3600000 == 0)
            return QStringLiteral("every %1h").arg(m_everyMs / 3600000);
        if (m_everyMs % 60000 == 0)
            return QStringLiteral("every %1m").arg(m_everyMs / 60000);
        return QStringLiteral("every %1s").arg(m_everyMs / 1000);
    }
    QStringList times;
    for (const int m : m_at)
        times << QStringLiteral("%1:%2").arg(m / 60, 2, 10, QChar(u'0')).arg(m % 60, 2, 10, QChar(u'0'));
    return QStringLiteral("at ") + times.join(u',');
}

QString PlanSchedule::words() const
{
    if (isEvery()) {
        if (m_everyMs % 3600000 == 0)
            return QStringLiteral("每 %1 小时").arg(m_everyMs / 3600000);
        if (m_everyMs % 60000 == 0)
            return QStringLiteral("每 %1 分钟").arg(m_everyMs / 60000);
        return QStringLiteral("每 %1 秒").arg(m_everyMs / 1000);
    }
    QStringList times;
    for (const int m : m_at)
        times << QStringLiteral("%1:%2").arg(m / 60, 2, 10, QChar(u'0')).arg(m % 60, 2, 10, QChar(u'0'));
    return QStringLiteral("每天 ") + times.join(QStringLiteral("、"));
}

// Anchor 0, an interval of 10 minutes and now at 25 minutes give (25 - 0) / 10 + 1 = 3 steps, so
// the result is 30 minutes.
qint64 PlanSchedule::nextAfter(qint64 anchor, qint64 now) const
{
    if (isEvery()) {
        if (anchor > now)
            return anchor;
        // The first anchor + k * every beyond now: a long pause gives one run, not many.
        const qint64 steps = (now - anchor) / m_everyMs + 1;
        return anchor + steps * m_everyMs;
    }
    // An empty list of times puts the next run one day after now.
    if (m_at.isEmpty())
        return now + 24LL * 3600 * 1000;
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(now);
    // Searches today and the two following days for the first time strictly after now. Local times
    // that do not exist on a date are skipped by the validity check.
    for (int day = 0; day <= 2; ++day) {
        const QDate date = local.date().addDays(day);
        for (const int m : m_at) {
            const QDateTime t(date, QTime(m / 60, m % 60));
            if (t.isValid() && t.toMSecsSinceEpoch() > now)
                return t.toMSecsSinceEpoch();
        }
    }
    return now + 24LL * 3600 * 1000;
}
