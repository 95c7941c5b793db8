// The synonym pass with a 100,000-entry dictionary on a 20,000-character article, compared with
// the entry-by-entry pass; loading that dictionary; SeoProcess with 1,000 keyword rows.
#include "common/codec.h"
#include "common/random.h"
#include "fake_seams.h"
#include "rewriting/keyword_store.h"
#include "rewriting/synonym_dict.h"
#include "rewriting/synonym_pass.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    SeededRandom random(2026);
    const auto pick = [&random](int n) { return int(random.next() * n); };

    // Common characters (code points of the CJK block's frequent range), so words overlap.
    QString pool;
    for (char16_t c = 0x4E00; pool.size() < 2500; c += 7)
        pool += QChar(c);
    const auto makeWord = [&] {
        QString w;
        const int length = 2 + pick(3);
        for (int i = 0; i < length; ++i)
            w += pool.at(pick(int(pool.size())));
        return w;
    };
    SynonymTable table;
    QStringList lines;
    for (int i = 0; i < 100000; ++i) {
        table.append({makeWord(), makeWord()});
        lines << table.last().Word + u'|' + table.last().Replacement;
    }
    // The article: dictionary words and other characters.
    QString article;
    while (article.size() < 20000) {
        if (pick(3) == 0)
            article += table.at(pick(int(table.size()))).Word;
        else
            article += pool.at(pick(int(pool.size())));
        if (pick(40) == 0)
            article += QStringLiteral("。\r\n");
    }
    article.truncate(20000);

    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("data"));
    {
        QFile f(SynonymDict::path(dir.path()));
        f.open(QIODevice::WriteOnly);
        f.write(Codec::encodeAnsi(lines.join(QStringLiteral("\r\n"))));
    }
    FakeMessages messages;
    QList<double> loads;
    SynonymPass pass;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        const std::optional<SynonymTable> loaded = LoadSynonymDict(dir.path(), messages);
        pass = SynonymPass(*loaded);
        loads << t.nsecsElapsed() / 1e6;
    }
    out << "load 100,000-entry dictionary and build the index: median "
        << QString::number(median(loads), 'f', 1) << " ms (goal < 150 ms)\n";

    QList<double> fast;
    QString fastResult;
    for (int i = 0; i < 21; ++i) {
        QElapsedTimer t;
        t.start();
        fastResult = pass.apply(article);
        fast << t.nsecsElapsed() / 1e6;
    }
    // --profile: only the fast pass, many times (for a profiler).
    if (QCoreApplication::arguments().contains(QStringLiteral("--profile"))) {
        for (int i = 0; i < 200; ++i)
            fastResult = pass.apply(article);
        return 0;
    }
    QList<double> slow;
    QString slowResult;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        slowResult = SynonymPass::applyStraightforward(table, article);
        slow << t.nsecsElapsed() / 1e6;
    }
    out << "synonym pass, 20,000 characters: median " << QString::number(median(fast), 'f', 2)
        << " ms (goal <= 5 ms); entry by entry: median " << QString::number(median(slow), 'f', 1)
        << " ms; " << QString::number(median(slow) / median(fast), 'f', 0)
        << " times faster (goal >= 50); results " << (fastResult == slowResult ? "equal" : "DIFFER")
        << "\n";

    KeywordStore keywords(dir.path());
    for (int i = 0; i < 1000; ++i)
        keywords.add(table.at(i * 37).Word, QStringLiteral("http://example.com/") + QString::number(i));
    QList<double> seo;
    for (int i = 0; i < 21; ++i) {
        QElapsedTimer t;
        t.start();
        const QString linked = SeoProcess(article, *keywords.rows(true));
        seo << t.nsecsElapsed() / 1e6;
    }
    out << "SeoProcess, 1,000 rows read from the store, 20,000 characters: median "
        << QString::number(median(seo), 'f', 2) << " ms (goal < 20 ms)\n";

    // Hostile dictionaries: one word a million times over, and forty entries that each double
    // the text (the pass stops at its growth limit).
    QString plain;
    while (plain.size() < 18000)
        plain += QStringLiteral("好文章，");
    SynonymTable same;
    for (int i = 0; i < 1000000; ++i)
        same.append({QStringLiteral("好"), QStringLiteral("佳")});
    QElapsedTimer t;
    t.start();
    const SynonymPass samePass(same);
    const double sameBuild = t.nsecsElapsed() / 1e6;
    t.restart();
    const QString sameResult = samePass.apply(plain);
    out << "1,000,000 entries of one word, 18,000 characters: build "
        << QString::number(sameBuild, 'f', 0) << " ms, pass " << QString::number(t.nsecsElapsed() / 1e6, 'f', 1)
        << " ms\n";
    SynonymTable doubling;
    for (int i = 0; i < 40; ++i)
        doubling.append({QStringLiteral("好"), QStringLiteral("好好")});
    const SynonymPass doublingPass(doubling);
    t.restart();
    const bool stopped = !doublingPass.applyWithin(plain, SynonymPass::growthLimit(plain.size()));
    out << "40 doubling entries, 18,000 characters: " << (stopped ? "stopped" : "NOT STOPPED")
        << " at the growth limit after " << QString::number(t.nsecsElapsed() / 1e6, 'f', 1)
        << " ms\n";
    return fastResult == slowResult && stopped && !sameResult.contains(u'好') ? 0 : 1;
}
