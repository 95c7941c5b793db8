// The export window's work, done off the window's thread: reading the articles and writing their
// files at the command line's speed, with a count of the files it would replace asked first, a
// progress the window reads while it runs, and a stop that ends it after the file in hand.
#pragma once

#include "articles/article_export.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <memory>

class ExportJob
{
public:
    // An article that gave no file, in the order the export met it.
    struct Problem
    {
        bool failed = false; // false: skipped (its title names no file)
        QString title;
        QString reason;
    };

    // The articles with ids (newest first, as read when the window opened) into folder.
    ExportJob(const QString &programDir, const QString &folder, const QList<qint64> &ids);

    // On a worker thread: reads the titles and counts the files of the folder the export would
    // replace. False when the store cannot be read (errorText says why).
    bool plan();
    qint64 replacedCount() const { return m_replaced; }

    // On a worker thread: writes every article still stored, newest first, until done or
    // cancelled. False when the store cannot be read.
    bool write(ArticleExport::Existing existing);

    // From any thread: the export ends after the article in hand.
    void cancel() { m_cancel = true; }
    bool cancelled() const { return m_cancel; }

    // From any thread while write() runs.
    qint64 done() const { return m_done; }
    qint64 total() const { return m_total; }
    QString currentTitle() const;

    // After write() has returned.
    const ArticleExport::Session *session() const { return m_session.get(); }
    const QList<Problem> &problems() const { return m_problems; }
    QString errorText() const { return m_error; }

private:
    QString m_programDir;
    QString m_folder;
    QList<qint64> m_ids;
    qint64 m_replaced = 0;
    std::atomic_bool m_cancel{false};
    std::atomic<qint64> m_done{0};
    std::atomic<qint64> m_total{0};
    mutable QMutex m_mutex;
    QString m_current;
    std::unique_ptr<ArticleExport::Session> m_session;
    QList<Problem> m_problems;
    QString m_error;
};
