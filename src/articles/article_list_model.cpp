// The article list as a lazily read table model.
#include "articles/article_list_model.h"

#include "articles/article_store.h"

#include <algorithm>

namespace {

constexpr int MaxCachedPages = 64;

} // namespace

ArticleListModel::ArticleListModel(const QString &programDir, QObject *parent)
    : QAbstractTableModel(parent), m_programDir(programDir),
      m_store(std::make_unique<ArticleStore>(programDir))
{
}

ArticleListModel::~ArticleListModel() = default;

bool ArticleListModel::reload()
{
    beginResetModel();
    forgetPages();
    // The version first: a change made while the list is read is seen by the next refresh.
    m_version = m_store->dataVersion();
    bool ok = false;
    m_ids = m_store->idsMatching(m_filter, 0, &ok);
    m_maxId = ok ? m_store->maxId() : 0;
    m_total = ok ? m_store->count() : 0;
    if (!ok || m_maxId < 0 || m_total < 0) {
        ok = false;
        m_ids.clear();
        m_maxId = 0;
        m_total = 0;
    }
    m_error = ok ? QString() : m_store->errorText();
    endResetModel();
    emit countChanged();
    return ok;
}

bool ArticleListModel::setFilter(const QString &text)
{
    m_filter = text;
    return reload();
}

bool ArticleListModel::refresh()
{
    const std::optional<qint64> version = m_store->dataVersion();
    if (version && version == m_version)
        return false;
    // Only appended rows (the usual case while a collector runs): the count grew by exactly
    // the rows above the last id seen. Titles may have been rewritten, so cached pages go.
    const qint64 total = m_store->count();
    const qint64 above = m_store->countAbove(m_maxId);
    if (!version || total < 0 || above < 0 || total != m_total + above) {
        reload();
        return true;
    }
    m_version = version;
    bool ok = false;
    const QList<qint64> added = m_store->idsMatching(m_filter, m_maxId, &ok);
    const qint64 maxId = m_store->maxId();
    if (!ok || maxId < 0) {
        reload();
        return true;
    }
    m_total = total;
    m_maxId = qMax(m_maxId, maxId);
    if (!added.isEmpty()) {
        beginInsertRows(QModelIndex(), int(m_ids.size()), int(m_ids.size() + added.size()) - 1);
        m_ids += added;
        endInsertRows();
    }
    // After the rows are in: a page read while they were added would lack them.
    forgetPages();
    if (!m_ids.isEmpty())
        emit dataChanged(index(0, 1), index(int(m_ids.size()) - 1, 1));
    emit countChanged();
    return true;
}

void ArticleListModel::forgetPages()
{
    m_pages.clear();
    m_pageOrder.clear();
}

int ArticleListModel::rowOf(qint64 id) const
{
    const int row = rowAtOrAfter(id);
    return row < m_ids.size() && m_ids.at(row) == id ? row : -1;
}

int ArticleListModel::rowAtOrAfter(qint64 id) const
{
    return int(std::lower_bound(m_ids.cbegin(), m_ids.cend(), id) - m_ids.cbegin());
}

QString ArticleListModel::idTextAt(int row) const
{
    return row >= 0 && row < m_ids.size() ? ArticleStore::idText(m_ids.at(row)) : QString();
}

QString ArticleListModel::titleAt(int row) const
{
    if (row < 0 || row >= m_ids.size())
        return QString();
    const QStringList &titles = page(row / PageSize);
    return titles.value(row % PageSize);
}

const QStringList &ArticleListModel::page(int pageIndex) const
{
    auto it = m_pages.constFind(pageIndex);
    if (it != m_pages.constEnd())
        return *it;
    // Titles of the page's ids, in one query by id (a filtered list's ids lie far apart); a row
    // deleted meanwhile shows no title.
    const int first = pageIndex * PageSize;
    const int last = qMin(first + PageSize, int(m_ids.size())) - 1;
    const QList<qint64> ids = m_ids.mid(first, last - first + 1);
    const QHash<qint64, QString> found = m_store->titlesOf(ids);
    QStringList titles;
    titles.reserve(ids.size());
    for (const qint64 id : ids)
        titles << found.value(id);
    if (m_pageOrder.size() >= MaxCachedPages)
        m_pages.remove(m_pageOrder.takeFirst());
    m_pageOrder.append(pageIndex);
    return *m_pages.insert(pageIndex, titles);
}

int ArticleListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
}

int ArticleListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant ArticleListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return QVariant();
    return index.column() == 0 ? idTextAt(index.row()) : titleAt(index.row());
}

QVariant ArticleListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    return section == 0 ? QStringLiteral("ID") : QStringLiteral("标题");
}
