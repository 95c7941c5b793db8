// Bringing an old Access database along: the rows of one of its tables appended to the article
// store (title and body columns) or to the keyword-link table (keyword and link columns), in the
// file's order, in batches of 1,000 rows, each batch one transaction. The whole table is read
// once before anything is written, so a file that cannot be read completely imports nothing.
#pragma once

#include "articles/article_store.h"
#include "legacy/access_file.h"
#include "rewriting/keyword_store.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>

// What one batch did: rows stored, rows left out as already stored, rows that failed (with the
// reason).
struct ImportBatchResult
{
    qint64 stored = 0;
    qint64 duplicates = 0;
    qint64 failed = 0;
    QString errorText;
};

// Where the rows go. skipExisting: a row whose two values are both already stored is counted as
// a duplicate and left out (rows stored earlier in the same import included).
using ArticleBatchSink =
    std::function<ImportBatchResult(const QList<Article> &rows, bool skipExisting)>;
using KeywordBatchSink =
    std::function<ImportBatchResult(const QList<KeywordLink> &rows, bool skipExisting)>;

// The article store of a program directory, on whichever engine it is set up for; its connection
// is made by the first batch, in the thread that runs the import.
ArticleBatchSink articleStoreSink(const QString &programDir);
// The keyword-link table of a program directory.
KeywordBatchSink keywordStoreSink(const QString &programDir);

struct LegacyImportOptions
{
    // Empty: 文章列表 with 标题 and 内容, or with keywords 关键词替换 with 关键词 and 链接.
    QString table;
    QString titleColumn;
    QString bodyColumn;
    bool keywords = false;
    bool skipExisting = false;

    QString tableName() const;
    QString firstColumn() const;
    QString secondColumn() const;
};

struct LegacyImportSummary
{
    qint64 imported = 0;
    qint64 skipped = 0;
    qint64 failed = 0;
};

class LegacyImport
{
public:
    static constexpr int BatchSize = 1000;

    // Opens the file, finds the table and its two columns and reads the whole table once; false
    // (with problem and errorText) when any of it fails. Nothing is written.
    bool prepare(const QString &path, const LegacyImportOptions &options);
    // Rows the table holds (after prepare).
    qint64 rowCount() const { return m_rows; }
    const AccessFile &file() const { return m_file; }
    AccessFile::Problem problem() const { return m_file.problem(); }
    QString errorText() const { return m_error; }

    // Appends the rows to the sink of the options' kind (the other one is not used). progress is
    // called after every batch with the rows done and the total; cancel is looked at between
    // batches. False when a batch failed or the import was cancelled: the batches before it are
    // stored, errorText says what happened; summary() counts either way.
    bool run(const ArticleBatchSink &articles, const KeywordBatchSink &keywords,
             const std::function<void(qint64 done, qint64 total)> &progress = {},
             const std::atomic_bool *cancel = nullptr);
    const LegacyImportSummary &summary() const { return m_summary; }
    bool wasCancelled() const { return m_cancelled; }

    // "导入 N 篇，跳过 M 篇（重复），失败 K 篇" (条 for keyword links).
    static QString summaryText(const LegacyImportSummary &summary, bool keywords);

private:
    AccessFile m_file;
    LegacyImportOptions m_options;
    QString m_table;
    QStringList m_columns;
    qint64 m_rows = 0;
    LegacyImportSummary m_summary;
    bool m_cancelled = false;
    QString m_error;
};
