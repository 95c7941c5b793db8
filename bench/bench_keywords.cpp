// Keyword tools' work beyond the network: the collector's result-page parsing (amortised over
// its links), title and body cutting and the duplicate-checked store per article, with memory
// over 10,000 articles; the miner's processing of a 100 KB result page against 32,000 entries.
#include "articles/article_store.h"
#include "common/http.h"
#include "fixture_blog.h"
#include "keywords/keyword_collector.h"
#include "keywords/long_tail_miner.h"
#include "keywords/result_page.h"
#include "temp_program_dir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

long rssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const ServiceHosts hosts;
    const QString prefix = ResultPage::articlePrefix(hosts);

    // A result page of about 60 KB with 10 article links among 200 other links.
    QStringList hrefs;
    for (int i = 0; i < 200; ++i)
        hrefs << (i % 20 == 0 ? prefix + QStringLiteral("blog_%1.html").arg(i)
                              : QStringLiteral("/other/page_%1.html?x=%1&amp;y=2").arg(i));
    const QString resultPage = QString::fromUtf8(FixtureBlog::resultPage(hrefs));
    const QString article = QString::fromUtf8(FixtureBlog::articlePage(
        QStringLiteral("标题_作者"), QString(QStringLiteral("<p>正文内容，一段文字。</p>\r\n")).repeated(800)));

    TempProgramDir dir;
    ArticleStore store(dir.path());
    const QUrl pageUrl(QStringLiteral("http://blog.soso.com/qz.q?w=x"));
    const int articles = 10000;
    long rssAfterFirst = 0;
    qint64 parseNs = 0, cutNs = 0, storeNs = 0;
    QElapsedTimer t;
    for (int i = 0; i < articles; ++i) {
        if (i % 10 == 0) {
            t.start();
            int queued = 0;
            for (const QString &link : ResultPage::links(resultPage, pageUrl))
                queued += link.contains(prefix) ? 1 : 0;
            parseNs += t.nsecsElapsed();
            Q_UNUSED(queued);
        }
        t.start();
        QString title = KeywordCollector::titleFromPage(article);
        const QString body = KeywordCollector::bodyFromPage(article);
        cutNs += t.nsecsElapsed();
        title += QString::number(i);
        t.start();
        store.SaveUniqueArticle(title, body);
        storeNs += t.nsecsElapsed();
        if (i == 999)
            rssAfterFirst = rssKb();
    }
    const long rssEnd = rssKb();
    std::printf("keyword collector, %d articles (result page %lld KB, article page %lld KB):\n",
                articles, qlonglong(resultPage.toUtf8().size() / 1024),
                qlonglong(article.toUtf8().size() / 1024));
    std::printf("  result-page parsing per article (amortised over 10 links): %.3f ms\n",
                parseNs / 1e6 / articles);
    std::printf("  title and body cutting per article: %.3f ms\n", cutNs / 1e6 / articles);
    std::printf("  work beyond the fetch without the store: %.3f ms per article\n",
                (parseNs + cutNs) / 1e6 / articles);
    std::printf("  duplicate-checked store per article (durable commit): %.3f ms\n",
                storeNs / 1e6 / articles);
    std::printf("  memory: %ld KB after 1,000 articles, %ld KB after %d (growth %ld KB)\n",
                rssAfterFirst, rssEnd, articles, rssEnd - rssAfterFirst);

    // The miner: a 100 KB page against a list of 32,000 entries.
    HttpClient http;
    LongTailMiner miner(http, hosts);
    QStringList phrases;
    for (int i = 0; i < 32000; ++i)
        phrases << QStringLiteral("长尾关键词%1").arg(i);
    miner.addPhrases(QString::fromUtf8(FixtureBlog::relatedPage(phrases)), std::nullopt);
    QStringList pagePhrases;
    for (int i = 0; i < 1000; ++i)
        pagePhrases << QStringLiteral("长尾关键词%1").arg(i * 7 % 40000);
    QString page = QString::fromUtf8(FixtureBlog::relatedPage(pagePhrases));
    while (page.toUtf8().size() < 100 * 1024)
        page += QStringLiteral("<div class=\"result\">普通搜索结果文字 some text</div>\r\n");
    const int rounds = 200;
    t.start();
    int added = 0;
    for (int r = 0; r < rounds; ++r)
        added += miner.addPhrases(page, std::nullopt);
    const double perPage = t.nsecsElapsed() / 1e6 / rounds;
    std::printf("long-tail miner: %lld KB page with %lld related phrases against %lld entries: "
                "%.3f ms per page (%d added)\n",
                qlonglong(page.toUtf8().size() / 1024), qlonglong(pagePhrases.size()),
                qlonglong(miner.List1().size()), perPage, added);
    return 0;
}
