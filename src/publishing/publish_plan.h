// The plan of a publishing run: which articles go, in which order, and for scheduled posts at
// which time. Times are spread evenly over the chosen hours of each day, a given number a day,
// each moved a little at random inside its own slot (so the order stays), computed once and shown
// before anything is posted.
#pragma once

#include "publishing/site_client.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

class RandomSource;
class ArticleStore;
class PublishLedger;

struct PlannedPost
{
    qint64 articleId = 0;
    QString title;
    QDateTime time; // invalid unless scheduled
};

struct Schedule
{
    int perDay = 5;
    int fromHour = 8;  // first hour of the window, 0..23
    int toHour = 22;   // end of the window, fromHour+1..24
    QDate start;       // the first day; slots already past are skipped
};

namespace PublishPlan {

// Why a schedule cannot be used, in Chinese; empty when it can.
QString problem(const Schedule &schedule);

// The times of count posts (local time), earliest first. Slots before now are skipped, and so are
// the slots that the posts already scheduled on the site (taken, any time spec) fill: a day never
// holds more than perDay scheduled posts.
QList<QDateTime> times(int count, const Schedule &schedule, RandomSource &random,
                       const QDateTime &now = QDateTime::currentDateTime(),
                       const QList<QDateTime> &taken = {});

// What a run may pick from.
struct Selection
{
    bool hasRange = false;
    qint64 first = 0;
    qint64 last = 0;
    QString search; // the manager's search: titles holding this text
};

// The articles of the selection that are not yet on the site (no complete record; pending ones
// are kept, for the run to check), oldest first, with their titles. False (with the reason) when the store or the ledger cannot be read.
bool select(ArticleStore &store, PublishLedger &ledger, const QString &site,
            const Selection &selection, QList<PlannedPost> &posts, QString *error);

// Gives the posts their times when status is Future (around the posts already scheduled, taken);
// clears them otherwise.
void assignTimes(QList<PlannedPost> &posts, PostStatus status, const Schedule &schedule,
                 RandomSource &random, const QDateTime &now = QDateTime::currentDateTime(),
                 const QList<QDateTime> &taken = {});

// The posts already scheduled on the site for later (from the publishing records); false with the
// reason when the records cannot be read.
bool scheduledOnSite(PublishLedger &ledger, const QString &site, QList<QDateTime> &taken,
                     QString *error, const QDateTime &now = QDateTime::currentDateTime());
// The plan's note about them: "已有 N 篇定时文章" (empty when there are none).
QString takenNote(const QList<QDateTime> &taken);

// "A-B" (A <= B, both positive) into first and last.
bool parseRange(const QString &text, qint64 &first, qint64 &last);
// "H1-H2" (0 <= H1 < H2 <= 24).
bool parseHours(const QString &text, int &from, int &to);

} // namespace PublishPlan
