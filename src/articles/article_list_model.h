// The article list as a table model (columns "ID" and "标题") that reads rows from the store
// lazily: the ids are read once per load, titles a page at a time as the view asks for them, so
// that a store of a million articles opens at once and scrolls smoothly. A filter narrows the
// list to the titles that hold a text (through the store's title index); refresh() follows what
// other windows and processes stored meanwhile.
#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class ArticleStore;

class ArticleListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit ArticleListModel(const QString &programDir, QObject *parent = nullptr);
    ~ArticleListModel() override;

    // Reads the ids again (LoadArticleList); false when the store could not be read (the list
    // is then empty).
    bool reload();
    QString errorText() const { return m_error; }

    // Shows only the articles whose title holds text (all for an empty text) and reloads.
    bool setFilter(const QString &text);
    QString filter() const { return m_filter; }
    // Number of articles in the store at the last load or refresh, whatever the filter.
    qint64 totalCount() const { return m_total; }

    // Follows changes made to the store since the last load: rows appended by others are added
    // at the end, anything else reloads the list. True when the list changed.
    bool refresh();

    qint64 idAt(int row) const { return m_ids.value(row, -1); }
    // The row of an id, -1 when the list does not hold it.
    int rowOf(qint64 id) const;
    // The first row whose id is id or above (rowCount() when none).
    int rowAtOrAfter(qint64 id) const;
    // The row's first column: the id text (" 12").
    QString idTextAt(int row) const;
    QString titleAt(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static constexpr int PageSize = 256;

signals:
    // Rows were added or the list was loaded again.
    void countChanged();

private:
    const QStringList &page(int pageIndex) const;
    void forgetPages();

    QString m_programDir;
    QString m_error;
    QString m_filter;
    std::unique_ptr<ArticleStore> m_store;
    QList<qint64> m_ids; // insertion order
    qint64 m_total = 0;
    qint64 m_maxId = 0;
    std::optional<qint64> m_version;
    mutable QHash<int, QStringList> m_pages; // page index -> titles
    mutable QList<int> m_pageOrder;          // least recently loaded first
};
