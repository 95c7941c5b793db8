// Keeping the pictures of 1,000 articles with 5 pictures each, half of them shared among
// articles: the store's work per picture beyond the fetch (finding the addresses in the body,
// checking the bytes, hashing, writing the new ones and the article's links), on SQLite and,
// when PGHOST names a server, on PostgreSQL. Goal: under 1 ms a picture.
#include "pictures/picture_links.h"
#include "pictures/picture_sniffer.h"
#include "pictures/picture_store.h"

#include "pg_test_database.h"
#include "temp_program_dir.h"
#include "test_pictures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTextStream>

namespace {

// A picture of about 40 KB: a real header and bytes that differ from picture to picture.
QByteArray picture(int seed)
{
    QByteArray b = TestPictures::pngHeader(800, 600);
    QRandomGenerator random(quint32(seed) + 1);
    QByteArray fill(40 * 1024, '\0');
    random.fillRange(reinterpret_cast<quint32 *>(fill.data()), fill.size() / 4);
    return b + fill;
}

bool run(const QString &engine, QTextStream &out)
{
    TestStore store(engine);
    if (store.skip) {
        out << engine << ": skipped (" << store.problem << ")\n";
        return true;
    }
    if (!store.problem.isEmpty()) {
        out << engine << ": " << store.problem << "\n";
        return false;
    }
    constexpr int Articles = 1000;
    constexpr int PerArticle = 5;
    constexpr int SharedPool = 50;
    QList<QByteArray> shared;
    for (int i = 0; i < SharedPool; ++i)
        shared << picture(i);
    PictureStore pictures(store.dir.path());
    qint64 workNs = 0;
    int kept = 0;
    QElapsedTimer timer;
    for (int a = 1; a <= Articles; ++a) {
        // The fetched bytes are made outside the timer: that is the fetch's part.
        QString body = QStringLiteral("<p>正文</p>");
        QList<QByteArray> fetched;
        for (int p = 0; p < PerArticle; ++p) {
            const bool isShared = (a * PerArticle + p) % 2 == 0;
            fetched << (isShared ? shared.at((a + p) % SharedPool) : picture(100000 + a * PerArticle + p));
            body += QStringLiteral("<img src=\"/img/%1-%2.png\"><p>段落</p>").arg(a).arg(p);
        }
        timer.start();
        const QList<PictureLink> links =
            PictureLinks::find(body, QUrl(QStringLiteral("http://source.example/news/1.html")));
        QList<PictureEntry> entries;
        for (int p = 0; p < links.size(); ++p) {
            PictureEntry e;
            e.position = p;
            e.raw = links[p].raw;
            e.address = links[p].address;
            e.bytes = fetched.at(p);
            e.info = PictureSniffer::sniff(e.bytes);
            entries << e;
        }
        if (!pictures.keep(a, entries)) {
            out << engine << ": keep failed: " << pictures.errorText() << "\n";
            return false;
        }
        workNs += timer.nsecsElapsed();
        kept += int(entries.size());
    }
    const double perPicture = workNs / 1e6 / kept;
    out << engine << ": " << kept << " pictures of " << Articles << " articles, "
        << pictures.count() << " distinct kept, " << QString::number(workNs / 1e9, 'f', 2)
        << " s of store work = " << QString::number(perPicture, 'f', 3)
        << " ms a picture (goal < 1 ms)\n";
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    bool ok = run(QStringLiteral("sqlite"), out);
    out.flush();
    ok = run(QStringLiteral("postgresql"), out) && ok;
    return ok ? 0 : 1;
}
