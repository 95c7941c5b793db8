// Import from an old Access database: the fixture's Users table (UserName as title, UserSex as
// body) read again and again until 100,000 rows, appended to a SQLite article store through the
// import's own sink in batches of 1,000 rows, one transaction each. Also the reading alone (the
// import reads the table once through before it writes), and a second run with skip-existing,
// which leaves every row out as already stored.
#include "legacy/access_file.h"
#include "legacy/legacy_import.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>
#include <optional>

namespace {

constexpr qint64 Rows = 100000;

// Hands the table's rows over and over until `rows` rows have been handed out.
bool repeatRows(AccessFile &file, qint64 rows, const std::function<void(const QStringList &)> &take)
{
    qint64 done = 0;
    while (done < rows) {
        const bool ok = file.readRows(QStringLiteral("Users"),
                                      {QStringLiteral("UserName"), QStringLiteral("UserSex")},
                                      [&](const QStringList &values) {
                                          take(values);
                                          return ++done < rows;
                                      });
        if (!ok)
            return false;
    }
    return true;
}

// One import of `Rows` rows into the store; the summary, or nothing on failure.
std::optional<LegacyImportSummary> importRows(AccessFile &file, const ArticleBatchSink &sink,
                                              bool skipExisting)
{
    LegacyImportSummary summary;
    QList<Article> batch;
    bool failed = false;
    const auto flush = [&] {
        const ImportBatchResult r = sink(batch, skipExisting);
        summary.imported += r.stored;
        summary.skipped += r.duplicates;
        summary.failed += r.failed;
        failed = failed || r.failed > 0;
        batch.clear();
    };
    if (!repeatRows(file, Rows, [&](const QStringList &values) {
            batch.append({0, values.at(0), values.at(1)});
            if (batch.size() >= LegacyImport::BatchSize)
                flush();
        }))
        return std::nullopt;
    if (!batch.isEmpty())
        flush();
    if (failed)
        return std::nullopt;
    return summary;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QString fixture = QStringLiteral(MORVANE_FIXTURES_DIR "/node-adodb.mdb");
    AccessFile file;
    if (!file.open(fixture)) {
        out << "cannot open the fixture: " << file.errorText() << "\n";
        return 1;
    }

    QElapsedTimer timer;
    timer.start();
    qint64 read = 0;
    if (!repeatRows(file, Rows, [&](const QStringList &) { ++read; })) {
        out << "reading failed: " << file.errorText() << "\n";
        return 1;
    }
    double seconds = timer.nsecsElapsed() / 1e9;
    out << "reading the Users table (3 rows) to " << read
        << " rows: " << QString::number(seconds, 'f', 2)
        << " s = " << QString::number(read / seconds, 'f', 0) << " rows per second\n";

    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("data"));
    const ArticleBatchSink sink = articleStoreSink(dir.path());
    timer.restart();
    std::optional<LegacyImportSummary> summary = importRows(file, sink, false);
    seconds = timer.nsecsElapsed() / 1e9;
    if (!summary || summary->imported != Rows) {
        out << "import failed\n";
        return 1;
    }
    out << "import into SQLite, " << Rows << " rows in batches of " << LegacyImport::BatchSize
        << ": " << QString::number(seconds, 'f', 2)
        << " s = " << QString::number(Rows / seconds, 'f', 0)
        << " rows per second (goal >= 5000)\n";

    // Resuming: every row is already there.
    timer.restart();
    summary = importRows(file, articleStoreSink(dir.path()), true);
    seconds = timer.nsecsElapsed() / 1e9;
    if (!summary || summary->skipped != Rows) {
        out << "skip-existing run failed\n";
        return 1;
    }
    out << "again with skip-existing over " << Rows
        << " stored articles: " << QString::number(seconds, 'f', 2)
        << " s = " << QString::number(Rows / seconds, 'f', 0) << " rows per second\n";
    return 0;
}
