// When a plan runs: every so long ("30m", "6h"; units s, m, h) or at times of day
// ("08:00,12:30,20:00", in the machine's time zone). The next time is always the first one on
// the schedule after now, so runs missed while nothing ran collapse into one.
#pragma once

#include <QList>
#include <QString>

#include <optional>

class PlanSchedule
{
public:
    // Intervals below a minute are for tests: accepted only when the environment variable
    // MORVANE_SHORT_PLANS is 1, and then with a warning.
    static constexpr qint64 MinimumEveryMs = 60 * 1000;
    static bool shortIntervalsAllowed();

    // "--every" text: a positive whole number and a unit (s, m, h). *error says why not (in
    // Chinese); *warning is set for an interval below a minute that is allowed.
    static std::optional<PlanSchedule> parseEvery(const QString &text, QString *error,
                                                  QString *warning = nullptr);
    // "--at" text: HH:MM times separated by commas (sorted, duplicates dropped).
    static std::optional<PlanSchedule> parseAt(const QString &text, QString *error);
    // The stored form (text()), read back.
    static std::optional<PlanSchedule> fromText(const QString &text);

    bool isEvery() const { return m_everyMs > 0; }
    qint64 everyMs() const { return m_everyMs; }
    // Minutes after midnight, ascending.
    const QList<int> &atMinutes() const { return m_at; }

    // "every 30m" or "at 08:00,12:30": stored with the plan and shown to the user.
    QString text() const;
    // In words for the window: "每 30 分钟", "每天 08:00、12:30".
    QString words() const;

    // The first time on the schedule later than now (milliseconds since the epoch). For an
    // interval the times keep the phase of anchor (the time the plan was due last, or created).
    qint64 nextAfter(qint64 anchor, qint64 now) const;

private:
    qint64 m_everyMs = 0;
    QList<int> m_at;
};
