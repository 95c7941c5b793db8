// The log of unattended work: one line per event, "YYYY-MM-DD HH:MM:SS message", appended to
// data/logs/morvane-YYYY-MM-DD.log of the program directory (UTF-8, LF); files older than 14
// days are removed when a day's file is begun.
#pragma once

#include <QDate>
#include <QString>

class PlanLog
{
public:
    static constexpr int KeepDays = 14;
    explicit PlanLog(const QString &programDir);

    // Writes the line and returns it as written (with its time, without the line break).
    QString write(const QString &message);
    QString folder() const;
    QString fileFor(const QDate &date) const;
    // Removes the log files older than KeepDays before today; the number removed.
    int prune(const QDate &today = QDate::currentDate());

private:
    QString m_programDir;
    QDate m_pruned;
};
