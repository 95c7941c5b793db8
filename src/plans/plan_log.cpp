// The log of unattended work.
#include "plans/plan_log.h"

#include "common/program_dir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

PlanLog::PlanLog(const QString &programDir) : m_programDir(programDir) {}

QString PlanLog::folder() const
{
    return ProgramDir::file(m_programDir, QStringLiteral("data/logs"));
}

QString PlanLog::fileFor(const QDate &date) const
{
    return folder() + QStringLiteral("/morvane-") + date.toString(QStringLiteral("yyyy-MM-dd"))
           + QStringLiteral(".log");
}

// Only files whose whole name matches the pattern and holds a valid date are considered. A file
// dated 15 days before today is removed; one dated 14 days before is kept. Only successful
// removals are counted.
int PlanLog::prune(const QDate &today)
{
    static const QRegularExpression name(QStringLiteral("^morvane-(\\d{4}-\\d{2}-\\d{2})\\.log$"));
    int removed = 0;
    const QDir dir(folder());
    for (const QString &f : dir.entryList({QStringLiteral("morvane-*.log")}, QDir::Files)) {
        const QRegularExpressionMatch m = name.match(f);
        if (!m.hasMatch())
            continue;
        const QDate d = QDate::fromString(m.captured(1), Qt::ISODate);
        if (d.isValid() && d.daysTo(today) > KeepDays && QFile::remove(dir.filePath(f)))
            ++removed;
    }
    return removed;
}

QString PlanLog::write(const QString &message)
{
    const QDateTime now = QDateTime::currentDateTime();
    QString text = message;
    // Line breaks become spaces so that every message stays on a single log line.
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    const QString line = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + text;
    // m_pruned starts out null, so the first write creates the folder and prunes. After that,
    // pruning happens once more on each new day.
    if (m_pruned != now.date()) {
        QDir().mkpath(folder());
        prune(now.date());
        m_pruned = now.date();
    }
    QFile file(fileFor(now.date()));
    // If the file cannot be opened, the line is not written but is still returned.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write((line + u'\n').toUtf8());
    return line;
}
