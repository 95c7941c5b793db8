// Publishing 200 articles to the local WordPress (WP_URL, WP_USER, WP_APP_PASSWORD, as
// ./morvane.sh bench starts it): the time per post beyond WordPress's own time to answer. WordPress
// alone is measured with the same requests sent by curl in the same run (one curl process, one
// kept-alive connection, its own per-request times summed); our run adds the plan, the ledger's
// pending and complete records (each committed durably), the article read and the client.
#include "articles/article_store.h"
#include "common/http.h"
#include "publishing/publish_run.h"
#include "publishing/publish_sites.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

QString body(int i)
{
    QString b;
    for (int k = 0; k < 20; ++k)
        b += QStringLiteral("<p>第 %1 篇文章的第 %2 段：站长每天要发布很多文章，这里是正文内容。</p>\r\n").arg(i).arg(k);
    return b;
}

// Runs n posts through PublishRun; seconds, or a negative figure on failure.
double ourRun(const QString &home, const PublishSite &site, int n, const QString &prefix,
              QTextStream &out)
{
    ArticleStore store(home);
    QList<PlannedPost> posts;
    const qint64 base = store.maxId();
    for (int i = 0; i < n; ++i) {
        if (!store.SaveArticle(prefix + QString::number(i), body(i)))
            return -1;
        posts.append({base + i + 1, {}, {}});
    }
    HttpClient http;
    PublishRun run(http, home, site);
    QElapsedTimer timer;
    timer.start();
    bool done = false;
    QObject::connect(&run, &PublishRun::finished, [&] { done = true; });
    run.start(posts, PublishOptions());
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (run.summary().posted != n) {
        out << "our run posted " << run.summary().posted << " of " << n << ": "
            << run.summary().fatal << "\n";
        return -1;
    }
    return seconds;
}

// The same requests from one curl process; the sum of its per-request times, or negative.
double curlRun(const QString &folder, const QString &url, const QString &user,
               const QString &password, int n, const QString &prefix)
{
    QFile config(folder + QStringLiteral("/curl.cfg"));
    if (!config.open(QIODevice::WriteOnly))
        return -1;
    for (int i = 0; i < n; ++i) {
        const QString file = folder + QStringLiteral("/post") + QString::number(i) + QStringLiteral(".json");
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return -1;
        f.write(QJsonDocument(QJsonObject{{QStringLiteral("title"), QString(prefix + QString::number(i))},
                                          {QStringLiteral("content"), body(i)},
                                          {QStringLiteral("status"), QStringLiteral("publish")}})
                    .toJson(QJsonDocument::Compact));
        QByteArray entry;
        if (i > 0)
            entry += "next\n";
        entry += "url = \"" + url.toUtf8() + "/wp-json/wp/v2/posts\"\n";
        entry += "user = \"" + user.toUtf8() + ':' + password.toUtf8() + "\"\n";
        entry += "header = \"Content-Type: application/json; charset=utf-8\"\n";
        entry += "data-binary = \"@" + file.toUtf8() + "\"\n";
        entry += "output = \"/dev/null\"\nsilent\nwrite-out = \"%{http_code} %{time_total}\\n\"\n";
        config.write(entry);
    }
    config.close();
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-K"), config.fileName()});
    if (!curl.waitForFinished(600000) || curl.exitCode() != 0)
        return -1;
    double total = 0;
    int ok = 0;
    for (const QByteArray &line : curl.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 2)
            continue;
        if (parts.at(0) == "201")
            ++ok;
        total += parts.at(1).toDouble();
    }
    return ok == n ? total : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QString url = qEnvironmentVariable("WP_URL");
    const QString user = qEnvironmentVariable("WP_USER");
    const QString password = qEnvironmentVariable("WP_APP_PASSWORD");
    if (url.isEmpty()) {
        out << "bench_publish: WP_URL is not set (./morvane.sh bench starts the test WordPress); "
               "skipped\n";
        return 0;
    }
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("data"));
    PublishSite site;
    site.name = QStringLiteral("bench");
    site.address = url;
    site.user = user;
    site.secret = password;

    constexpr int N = 200;
    // Warm WordPress's opcache and our client's connection before measuring.
    if (ourRun(home.path(), site, 5, QStringLiteral("预热 "), out) < 0
        || curlRun(home.path(), url, user, password, 5, QStringLiteral("curl 预热 ")) < 0) {
        out << "bench_publish: warm-up failed\n";
        return 1;
    }
    // In the order curl, ours, ours, curl: a machine whose load drifts during the run (other
    // builds, WordPress's growing tables) weighs on both sides alike.
    const int half = N / 2;
    double wp = 0, ours = 0;
    for (const bool curlFirst : {true, false}) {
        for (int step = 0; step < 2; ++step) {
            const bool curlNow = (step == 0) == curlFirst;
            const QString tag = QString::number(curlFirst) + QString::number(step) + u' ';
            const double t = curlNow ? curlRun(home.path(), url, user, password, half,
                                               QStringLiteral("curl 文章 ") + tag)
                                     : ourRun(home.path(), site, half,
                                              QStringLiteral("发布 文章 ") + tag, out);
            if (t < 0) {
                out << "bench_publish: a run failed\n";
                return 1;
            }
            (curlNow ? wp : ours) += t;
        }
    }
    const double overheadMs = (ours - wp) / N * 1000;
    out << "WordPress alone (curl): " << N << " posts in " << QString::number(wp, 'f', 2)
        << " s = " << QString::number(wp / N * 1000, 'f', 1) << " ms per post\n";
    out << "relaypub run:           " << N << " posts in " << QString::number(ours, 'f', 2)
        << " s = " << QString::number(ours / N * 1000, 'f', 1) << " ms per post\n";
    out << "overhead per post: " << QString::number(overheadMs, 'f', 2) << " ms (goal < 5 ms)\n";
    return overheadMs < 5 ? 0 : 1;
}
