// Import of an old Access database's table into the article store or the keyword-link table.
#include "legacy/legacy_import.h"

#include <memory>

ArticleBatchSink articleStoreSink(const QString &programDir)
{
    // One store object for the whole import, made by the first batch in the thread that runs
    // the import, so that its connection is kept from batch to batch.
    auto store = std::make_shared<std::unique_ptr<ArticleStore>>();
    return [store, programDir](const QList<Article> &rows, bool skipExisting) {
        if (!*store)
            *store = std::make_unique<ArticleStore>(programDir);
        const ArticleBatchResult r = (*store)->saveArticles(rows, skipExisting);
        ImportBatchResult result;
        result.stored = r.stored;
        result.duplicates = r.duplicates;
        result.failed = r.failed;
        result.errorText = r.errorText;
        return result;
    };
}

KeywordBatchSink keywordStoreSink(const QString &programDir)
{
    return [programDir](const QList<KeywordLink> &rows, bool skipExisting) {
        KeywordStore store(programDir);
        ImportBatchResult result;
        qint64 duplicates = 0;
        if (store.addRows(rows, skipExisting, &duplicates)) {
            result.duplicates = duplicates;
            result.stored = rows.size() - duplicates;
        } else {
            result.failed = rows.size();
            result.errorText = store.errorText();
        }
        return result;
    };
}

QString LegacyImportOptions::tableName() const
{
    if (!table.isEmpty())
        return table;
    return keywords ? QStringLiteral("关键词替换") : QStringLiteral("文章列表");
}

QString LegacyImportOptions::firstColumn() const
{
    if (!titleColumn.isEmpty())
        return titleColumn;
    return keywords ? QStringLiteral("关键词") : QStringLiteral("标题");
}

QString LegacyImportOptions::secondColumn() const
{
    if (!bodyColumn.isEmpty())
        return bodyColumn;
    return keywords ? QStringLiteral("链接") : QStringLiteral("内容");
}

bool LegacyImport::prepare(const QString &path, const LegacyImportOptions &options)
{
    m_options = options;
    m_summary = LegacyImportSummary();
    m_rows = 0;
    m_error.clear();
    if (!m_file.open(path)) {
        m_error = m_file.errorText();
        return false;
    }
    const AccessTable *table = m_file.findTable(options.tableName());
    if (!table) {
        m_error = QStringLiteral("文件中没有表“%1”。文件中的表：\n%2")
                      .arg(options.tableName(), AccessFile::describeTables(m_file.tables()));
        return false;
    }
    m_table = table->name;
    m_columns = {options.firstColumn(), options.secondColumn()};
    // Every row is read once before anything is written: a table that cannot be read to its
    // end (pages missing from a cut-off copy, a broken memo) imports nothing.
    qint64 rows = 0;
    if (!m_file.readRows(m_table, m_columns, [&rows](const QStringList &) {
            ++rows;
            return true;
        })) {
        m_error = m_file.errorText();
        if (m_file.problem() == AccessFile::Problem::NoColumn)
            m_error +=
                QStringLiteral("\n文件中的表：\n") + AccessFile::describeTables(m_file.tables());
        return false;
    }
    m_rows = rows;
    return true;
}

bool LegacyImport::run(const ArticleBatchSink &articles, const KeywordBatchSink &keywords,
                       const std::function<void(qint64, qint64)> &progress,
                       const std::atomic_bool *cancel)
{
    m_summary = LegacyImportSummary();
    m_cancelled = false;
    m_error.clear();
    const bool toKeywords = m_options.keywords;
    QList<Article> articleBatch;
    QList<KeywordLink> keywordBatch;
    qint64 done = 0;
    bool batchFailed = false;

    const auto flush = [&](bool last) {
        const ImportBatchResult r = toKeywords ? keywords(keywordBatch, m_options.skipExisting)
                                               : articles(articleBatch, m_options.skipExisting);
        done += toKeywords ? keywordBatch.size() : articleBatch.size();
        articleBatch.clear();
        keywordBatch.clear();
        m_summary.imported += r.stored;
        m_summary.skipped += r.duplicates;
        m_summary.failed += r.failed;
        if (progress)
            progress(done, m_rows);
        if (r.failed > 0 || !r.errorText.isEmpty()) {
            m_error = r.errorText;
            batchFailed = true;
            return false;
        }
        if (!last && cancel && cancel->load()) {
            m_cancelled = true;
            return false;
        }
        return true;
    };

    if (progress)
        progress(0, m_rows);
    const bool read = m_file.readRows(m_table, m_columns, [&](const QStringList &values) {
        if (toKeywords)
            keywordBatch.append({0, values.at(0), values.at(1)});
        else
            articleBatch.append({0, values.at(0), values.at(1)});
        if (articleBatch.size() + keywordBatch.size() >= BatchSize)
            return flush(false);
        return true;
    });
    if (batchFailed || m_cancelled)
        return false;
    if (!read) {
        m_error = m_file.errorText();
        return false;
    }
    if (!articleBatch.isEmpty() || !keywordBatch.isEmpty())
        return flush(true);
    return true;
}

QString LegacyImport::summaryText(const LegacyImportSummary &summary, bool keywords)
{
    const QString unit = keywords ? QStringLiteral("条") : QStringLiteral("篇");
    return QStringLiteral("导入 %1 %4，跳过 %2 %4（重复），失败 %3 %4")
        .arg(summary.imported)
        .arg(summary.skipped)
        .arg(summary.failed)
        .arg(unit);
}
