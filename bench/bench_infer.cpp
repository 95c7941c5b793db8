// Marker inference from five sample pages of about 200 KB each: milliseconds per inference
// (goal: under 200 ms), with the markers checked on every sample.
#include "rule_assistant/marker_inference.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>

namespace {

// A page of a large portal template: a long navigation and sidebar of links, scripts and styles,
// a date and a counter that change, the body, a pager and a footer, about targetBytes of UTF-8.
QString samplePage(int index, int targetBytes)
{
    QString nav = QStringLiteral("<div id=\"nav\"><ul>");
    for (int i = 0; i < 120; ++i)
        nav += QStringLiteral("<li class=\"item\"><a href=\"/channel/%1/\">频道栏目%1</a></li>")
                   .arg(i);
    nav += QStringLiteral("</ul></div>\r\n");
    QString side = QStringLiteral("<div class=\"side\">");
    for (int i = 0; i < 400; ++i)
        side += QStringLiteral("<div class=\"box\"><a href=\"/a/%1.html\" "
                               "title=\"推荐文章标题%1\">推荐文章标题%1</a>"
                               "<span class=\"d\">2026-10-%2</span></div>\r\n")
                    .arg(i)
                    .arg(i % 28 + 1);
    side += QStringLiteral("</div>\r\n");
    const QString head =
        QStringLiteral("<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"><title>第%1篇 "
                       "大样本文章_门户网</title>\r\n"
                       "<style>body{margin:0} .box{padding:2px}</style>\r\n"
                       "<script>var aid=%1; var token=\"%2\";</script></head>\r\n<body>\r\n")
            .arg(index)
            .arg(QString::number(0x9e3779b9u * unsigned(index + 1), 16));
    const QString info =
        QStringLiteral("<div class=\"box\"><div class=\"box\"><h1>第%1篇 大样本文章</h1>\r\n"
                       "<div class=\"info\">时间：2026-11-%2 阅读：%3</div><div class=\"box\">")
            .arg(index)
            .arg(index + 1)
            .arg(index * 97 + 11);
    const QString tail =
        QStringLiteral(
            "<div class=\"pager\"><a href=\"/a/%1_2.html\">下一页</a></div></div>\r\n"
            "</div></div>\r\n<div class=\"foot\">版权所有 门户网</div>\r\n</body></html>\r\n")
            .arg(index);
    qint64 bytes = (head + nav + side + info + tail).toUtf8().size();
    QString body;
    for (int p = 0; bytes < targetBytes; ++p) {
        const QString paragraph =
            QStringLiteral(
                "<p>第%1篇文章的第%2段，讲述了样本%1里的一件事情，这一段有足够的长度。</p>\r\n")
                .arg(index)
                .arg(p);
        body += paragraph;
        bytes += paragraph.toUtf8().size();
    }
    return head + nav + side + info + body + tail;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int samples = argc > 1 ? QByteArray(argv[1]).toInt() : 5;
    const int bytesEach = argc > 2 ? QByteArray(argv[2]).toInt() : 200 * 1024;
    const int rounds = argc > 3 ? QByteArray(argv[3]).toInt() : 10;

    QStringList pages;
    qint64 totalBytes = 0;
    for (int i = 0; i < samples; ++i) {
        pages << samplePage(i + 1, bytesEach);
        totalBytes += pages.last().toUtf8().size();
    }

    QList<qint64> times;
    InferredMarkers m;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        m = MarkerInference::infer(pages);
        times << timer.nsecsElapsed();
    }
    std::sort(times.begin(), times.end());
    out << "bench_infer: " << samples << " samples, " << totalBytes / samples / 1024
        << " KB each (UTF-8)\n";
    out << "  markers hold on every sample: " << (m.holdsEverywhere() ? "yes" : "no") << '\n';
    out << "  title: " << m.titleStart << " ... " << m.titleEnd << '\n';
    out << "  body:  " << m.contentStart << " ... " << m.contentEnd << '\n';
    out << "  inference: median " << times.at(times.size() / 2) / 1000000.0 << " ms, best "
        << times.first() / 1000000.0 << " ms, worst " << times.last() / 1000000.0 << " ms over "
        << rounds << " rounds (goal: under 200 ms)\n";
    return m.holdsEverywhere() ? 0 : 1;
}
