// Main text without a rule: milliseconds per 100 KB page, memory over 10,000 pages, the time to
// refuse a page nested 10,000 levels deep and a page of 30 MB, and the time taken by pages of
// 16 MB of many shapes (some built to make the parser slow).
//     bench_extract [FOLDER]   FOLDER: saved pages (*.html, *.htm) to time as well
#include "extraction/article_extractor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

long residentKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLong() * 4 : -1;
}

// A news page of about 100 KB: navigation, a sidebar of headlines, scripts, the body and comments.
QByteArray samplePage(int variant)
{
    QByteArray page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>";
    page += QStringLiteral("县里召开春耕生产会议 %1_政务要闻_某某县人民政府网").arg(variant).toUtf8();
    page += "</title><script>";
    page += QByteArray(25000, 'x');
    page += "</script><style>body{margin:0}</style></head><body><div class=\"nav\"><ul>";
    for (int i = 0; i < 60; ++i)
        page += "<li><a href=\"/c/" + QByteArray::number(i) + "\">" +
                QStringLiteral("栏目名称%1").arg(i).toUtf8() + "</a></li>";
    page += "</ul></div><div class=\"wrap\"><div class=\"left\"><h1>";
    page += QStringLiteral("县里召开春耕生产会议 %1").arg(variant).toUtf8();
    page += "</h1><div class=\"TRS_Editor\">";
    for (int i = 0; i < 90; ++i) {
        page += QStringLiteral("<p>　　第%1段：县委县政府召开全县春耕生产工作会议，安排部署今年的"
                               "春耕备耕工作。会议要求，各乡镇要抓紧落实种子、化肥、农药等农资供应，"
                               "确保不误农时。</p>")
                    .arg(i)
                    .toUtf8();
        page += "<p>The harbour authority closed the port on Tuesday after a storm, officials "
                "said, and crews worked through the night to clear the main channel.</p>";
        if (i % 10 == 0)
            page += "<p><img src=\"/img/" + QByteArray::number(i) + ".jpg\"></p>";
    }
    page += "</div><div id=\"comments\">";
    for (int i = 0; i < 30; ++i)
        page += QStringLiteral("<div class=\"comment\"><p>网友%1：说得好，支持！</p></div>")
                    .arg(i)
                    .toUtf8();
    page += "</div></div><div class=\"right\"><h3>热点新闻</h3><ul>";
    for (int i = 0; i < 150; ++i)
        page += "<li><a href=\"/n/" + QByteArray::number(i) + ".html\">" +
                QStringLiteral("县领导调研乡村振兴工作进展情况第%1条").arg(i).toUtf8() + "</a></li>";
    page += "</ul></div></div><div class=\"footer\">版权所有</div></body></html>";
    return page;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QUrl address(QStringLiteral("http://example.com/news/1.html"));

    const QByteArray page = samplePage(0);
    const double kb = page.size() / 1024.0;
    for (int i = 0; i < 20; ++i)
        ArticleExtractor::extractBytes(page, address);
    QElapsedTimer timer;
    constexpr int runs = 500;
    timer.start();
    int found = 0;
    for (int i = 0; i < runs; ++i)
        found += ArticleExtractor::extractBytes(page, address).found ? 1 : 0;
    const double ms = timer.nsecsElapsed() / 1e6 / runs;
    std::printf("synthetic page: %.1f KB, %.3f ms per page, %.3f ms per 100 KB (found %d/%d)\n", kb,
                ms, ms * 100.0 / kb, found, runs);

    const long before = residentKb();
    long at1000 = 0;
    timer.start();
    for (int i = 0; i < 10000; ++i) {
        ArticleExtractor::extractBytes(samplePage(i % 7), address);
        if (i == 999)
            at1000 = residentKb();
    }
    std::printf("10000 pages: %.1f s; resident memory %ld KB before, %ld KB after 1000, %ld KB after "
                "10000\n",
                timer.nsecsElapsed() / 1e9, before, at1000, residentKb());

    QByteArray deep = "<html><body>";
    for (int i = 0; i < 10000; ++i)
        deep += "<div>";
    deep += "<p>text, text, text</p>";
    timer.start();
    ExtractedArticle a = ArticleExtractor::extractBytes(deep, address);
    std::printf("10000 levels deep: %s in %.1f ms (%s)\n", a.found ? "found" : "refused",
                timer.nsecsElapsed() / 1e6, qPrintable(a.reason));

    // Pages built to make the parser slow, and large pages of ordinary shapes: each must be
    // answered (extracted or refused) in well under 2 s.
    const auto timeShape = [&](const char *name, const QByteArray &shape) {
        QElapsedTimer t;
        t.start();
        const ExtractedArticle r = ArticleExtractor::extractBytes(shape, address);
        std::printf("%s (%.1f MB): %s in %.1f ms%s%s\n", name, shape.size() / 1048576.0,
                    r.found ? "found" : "refused", t.nsecsElapsed() / 1e6,
                    r.found ? "" : ", ", r.found ? "" : qPrintable(r.reason));
    };
    const auto fill = [](QByteArray head, const QByteArray &unit, const QByteArray &tail = {}) {
        const qsizetype room = ArticleExtractor::MaxPageBytes - head.size() - tail.size();
        head += unit.repeated(room / unit.size());
        return head + tail;
    };
    timeShape("<div></x> x 200000", "<html><body>" + QByteArray("<div></x>").repeated(200000));
    timeShape("16 MB of <div></x>", fill("<html><body>", "<div></x>"));
    timeShape("16 MB of paragraphs", fill("<html><body><div class=\"content\">",
                                          "<p>The harbour authority closed the port, officials "
                                          "said, after a storm.</p>", "</div></body></html>"));
    timeShape("16 MB of spans in 2900 divs", fill("<html><body>" + QByteArray("<div>").repeated(2900),
                                                  "<span>text, text.</span>"));
    timeShape("16 MB of paragraphs in 2900 divs",
              fill("<html><body>" + QByteArray("<div>").repeated(2900), "<p>text, text.</p>"));
    QByteArray formatting = "<html><body><p>";
    for (int i = 0; i < 2000; ++i)
        formatting += "<b id=\"" + QByteArray::number(i) + "\">";
    timeShape("16 MB of text reopening 2000 <b>", fill(formatting, "</p>x"));
    timeShape("16 MB of unclosed links", fill("<html><body><p>", "<a href=\"/x\">link, "));
    timeShape("16 MB of unclosed cells", fill("<html><body><table><tr>", "<td>cell, text"));
    timeShape("16 MB of nested tables", fill("<html><body>", "<table><tr><td>"));
    timeShape("16 MB of text", fill("<html><body><p>", "word, "));
    timeShape("16 MB of comments", fill("<html><body>", "<!-- <div> -->"));

    QByteArray huge = "<html><body><p>";
    huge += QByteArray(30 * 1024 * 1024, 'x');
    timer.start();
    a = ArticleExtractor::extractBytes(huge, address);
    std::printf("30 MB page: %s in %.1f ms (%s)\n", a.found ? "found" : "refused",
                timer.nsecsElapsed() / 1e6, qPrintable(a.reason));

    if (argc > 1) {
        const QDir dir(QString::fromLocal8Bit(argv[1]));
        qint64 bytes = 0;
        double total = 0;
        int pages = 0;
        for (const QString &name :
             dir.entryList({QStringLiteral("*.html"), QStringLiteral("*.htm")}, QDir::Files)) {
            QFile f(dir.filePath(name));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray b = f.readAll();
            timer.start();
            ArticleExtractor::extractBytes(b, address);
            total += timer.nsecsElapsed() / 1e6;
            bytes += b.size();
            ++pages;
        }
        if (pages > 0)
            std::printf("%d saved pages: %.1f KB on average, %.3f ms per page, %.3f ms per 100 KB\n",
                        pages, bytes / 1024.0 / pages, total / pages, total * 100 * 1024 / bytes);
    }
    return 0;
}
