// The export window's work off its thread.
#include "articles/export_job.h"

#include "articles/article_store.h"

#include <QMutexLocker>
#include <QSet>

ExportJob::ExportJob(const QString &programDir, const QString &folder, const QList<qint64> &ids)
    : m_programDir(programDir), m_folder(folder), m_ids(ids)
{
    m_total = ids.size();
}

QString ExportJob::currentTitle() const
{
    const QMutexLocker lock(&m_mutex);
    return m_current;
}

bool ExportJob::plan()
{
    ArticleStore store(m_programDir, ArticleStore::Mode::ReadOnly);
    const QHash<qint64, QString> titles = store.titlesOf(m_ids);
    if (titles.isEmpty() && !m_ids.isEmpty() && !store.errorText().isEmpty()) {
        m_error = store.errorText();
        return false;
    }
    QStringList ordered;
    ordered.reserve(m_ids.size());
    for (const qint64 id : std::as_const(m_ids)) {
        const auto it = titles.constFind(id);
        if (it != titles.constEnd())
            ordered << ArticleExport::trimBlanks(*it);
    }
    m_replaced = ArticleExport::countReplaced(m_folder, ordered);
    return true;
}

bool ExportJob::write(ArticleExport::Existing existing)
{
    m_session = std::make_unique<ArticleExport::Session>(m_folder);
    m_session->setExisting(existing);
    const QSet<qint64> wanted(m_ids.cbegin(), m_ids.cend());
    ArticleStore store(m_programDir, ArticleStore::Mode::ReadOnly);
    // Rows deleted since the window opened are passed over; rows added since are not exported.
    const bool read = store.forEachNewestFirst([&](const Article &a) {
        if (m_cancel)
            return false;
        if (!wanted.contains(a.ID))
            return true;
        const QString title = ArticleExport::trimBlanks(a.title);
        {
            const QMutexLocker lock(&m_mutex);
            m_current = title;
        }
        switch (m_session->add(title, ArticleExport::trimBlanks(a.content))) {
        case ArticleExport::Result::Written:
            break;
        case ArticleExport::Result::Skipped:
            m_problems.append({false, title, QString()});
            break;
        case ArticleExport::Result::Failed:
            m_problems.append({true, title, m_session->failed().last().reason});
            break;
        }
        ++m_done;
        return true;
    });
    if (!read)
        m_error = store.errorText();
    return read;
}
