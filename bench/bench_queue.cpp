// The page queue's figures:
// 1. one worker, concurrency 16, 8 in flight per host, 2,000 pages over 8 hosts (127.0.0.2 to
//    127.0.0.9) that answer after 20 ms: the time against the fetch-bound floor (pages per host
//    x 20 ms / in flight per host), on SQLite and on PostgreSQL;
// 2. four `morvane-cli work` processes against one PostgreSQL, one in flight per host, each at
//    concurrency 1, against one such process: pages per second of each;
// 3. store work per page (claim and finish, no network) on SQLite and on PostgreSQL;
// 4. one claim over 1,000,000 queued pages on 10 hosts, 9 of them waiting for their next slot,
//    on SQLite and on PostgreSQL (and the answer when all 10 wait).
// PostgreSQL figures need PGHOST (./morvane.sh bench starts a server for them). Given the
// argument "processes", only figure 2 runs (for profiling it alone).
#include "articles/article_store.h"
#include "common/http.h"
#include "pg_test_database.h"
#include "queue/page_queue.h"
#include "queue/queue_worker.h"
#include "temp_program_dir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

// Answers every GET after delayMs with a small article page, on its own thread so that the
// workers' store work does not delay it. Keeps connections alive.
class SlowSite : public QObject
{
public:
    explicit SlowSite(int delayMs) : m_delayMs(delayMs) {}

    bool listen()
    {
        m_server = new QTcpServer(this);
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server->nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] { onRead(s); });
                connect(s, &QTcpSocket::disconnected, this, [this, s] {
                    m_buffers.remove(s);
                    s->deleteLater();
                });
            }
        });
        return m_server->listen(QHostAddress::Any, 0);
    }
    quint16 port() const { return m_server->serverPort(); }
    // Closes every connection and the listener, on the site's own thread.
    void close()
    {
        for (QTcpSocket *s : m_buffers.keys())
            s->abort();
        delete m_server;
        m_server = nullptr;
    }

private:
    void onRead(QTcpSocket *s)
    {
        QByteArray &buffer = m_buffers[s];
        buffer += s->readAll();
        qsizetype end;
        while ((end = buffer.indexOf("\r\n\r\n")) >= 0) {
            const QByteArray request = buffer.left(end);
            buffer.remove(0, end + 4);
            const QByteArray target = request.split(' ').value(1);
            QTimer::singleShot(m_delayMs, s, [s, target] {
                QByteArray body;
                if (target == "/robots.txt") {
                    body = "User-agent: *\nAllow: /\n";
                } else {
                    body = "<html><h1>标题 " + target + "</h1><div class=\"content\">正文 " + target
                           + " 的内容</div></html>";
                }
                s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                         + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            });
        }
    }

    int m_delayMs;
    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

QString ruleText(const QString &host, quint16 port, int pages)
{
    return QStringLiteral("[规则列表]\r\n批量形式=http://%1:%2/p{N}.html\r\n数字开始=1\r\n数字结束=%3\r\n"
                          "标题开始=<h1>\r\n标题结束=</h1>\r\n正文开始=<div class=\"content\">\r\n"
                          "正文结束=</div>\r\n时间间隔=0.001\r\n")
        .arg(host)
        .arg(port)
        .arg(pages);
}

// Puts `pages` pages spread over the 8 hosts into the queue of programDir.
bool fill(const QString &programDir, quint16 port, int pages)
{
    PageQueue queue(programDir);
    for (int h = 0; h < 8; ++h) {
        const QString host = QStringLiteral("127.0.0.%1").arg(h + 2);
        QStringList list;
        for (int i = 1; i <= pages / 8; ++i)
            list << QStringLiteral("http://%1:%2/p%3.html").arg(host).arg(port).arg(i);
        if (!queue.enqueue(QStringLiteral("host%1").arg(h + 2), ruleText(host, port, pages / 8), list, 1,
                           {})) {
            std::fprintf(stderr, "enqueue failed: %s\n", qPrintable(queue.errorText()));
            return false;
        }
    }
    return true;
}

// Runs one in-process worker until the queue is empty; the elapsed milliseconds.
qint64 drainInProcess(const QString &programDir, int concurrency, int perHost, int *stored)
{
    HttpClient http;
    WorkerOptions o;
    o.concurrency = concurrency;
    o.claim.perHost = perHost;
    o.claim.intervalMs = 0;
    o.untilEmpty = true;
    QueueWorker worker(programDir, http, o);
    QElapsedTimer clock;
    // Waits in the event loop: processEvents with a time limit returns at once when nothing is
    // pending, and a loop of it would spin a core away from the workers.
    QEventLoop loop;
    QObject::connect(&worker, &QueueWorker::finished, &loop, &QEventLoop::quit);
    clock.start();
    worker.start();
    loop.exec();
    *stored = worker.summary().stored;
    return clock.elapsed();
}

void figureOne(const char *engine, const QString &programDir, quint16 port)
{
    const int pages = 2000;
    if (!fill(programDir, port, pages))
        return;
    int stored = 0;
    const qint64 ms = drainInProcess(programDir, 16, 8, &stored);
    // The floor as the goal states it (pages per host x 20 ms / in flight per host) assumes 8
    // in flight on each of the 8 hosts, 64 at once; one worker at concurrency 16 has 16 at
    // once, so its own floor is pages x 20 ms / 16. Both are printed.
    const double floor = (pages / 8) * 20.0 / 8;
    const double concurrencyFloor = pages * 20.0 / 16;
    std::printf("queue %-10s 1 worker, concurrency 16, 8 per host: %d pages in %lld ms; per-host floor "
                "%.0f ms: %.2fx (goal <= 1.3); concurrency floor %.0f ms: %.2fx\n",
                engine, stored, static_cast<long long>(ms), floor, ms / floor, concurrencyFloor,
                ms / concurrencyFloor);
}

void figureThree(const char *engine, const QString &programDir)
{
    const int pages = 1000;
    PageQueue queue(programDir);
    QStringList list;
    for (int i = 0; i < pages; ++i)
        list << QStringLiteral("http://127.0.0.%1/p%2.html").arg(2 + i % 8).arg(i);
    if (!queue.enqueue(QStringLiteral("store-only"), QStringLiteral("[规则列表]\r\n"), list, 1, {}))
        return;
    ClaimSettings s;
    s.worker = QStringLiteral("bench");
    s.perHost = 1000;
    s.intervalMs = 0;
    s.ignoreRobots = true;
    QElapsedTimer clock;
    clock.start();
    int done = 0;
    for (;;) {
        const ClaimResult c = queue.claim(s);
        if (c.outcome != ClaimResult::Outcome::Claimed)
            break;
        if (queue.finishStored(c.page, QStringLiteral("标题"), QStringLiteral("正文")) == PageQueue::Finish::Done)
            ++done;
    }
    const double perPage = double(clock.nsecsElapsed()) / 1e6 / qMax(done, 1);
    std::printf("queue %-10s store work per page (claim + finish): %.3f ms over %d pages (goal < %s)\n",
                engine, perPage, done, qstrcmp(engine, "SQLite") == 0 ? "1 ms" : "2 ms");
}

// Fills the queue of programDir with 1,000,000 pages on 10 hosts straight in SQL (enqueue would
// take minutes), sets 9 hosts waiting an hour, and times claims of the tenth host's pages.
void figureFour(const char *engine, const QString &programDir, PgTestDatabase *pg)
{
    const int pages = 1000000;
    PageQueue queue(programDir);
    if (!queue.enqueue(QStringLiteral("big"), QStringLiteral("[规则列表]\r\n"),
                       {QStringLiteral("http://127.0.0.1:1/seed.html")}, 0, {}))
        return;
    QStringList statements;
    const QString hostExpr = QStringLiteral("'http://10.0.0.' || ((n % 10) + 1) || ':80'");
    if (pg) {
        statements << QStringLiteral(
                          "INSERT INTO queue_pages (rule_id, address, host, position, queued_at) SELECT "
                          "(SELECT id FROM queue_rules WHERE name = 'big'), 'http://10.0.0.' || ((n %% 10) + 1) || "
                          "'/p' || n || '.html', %1, n + 1, 0 FROM generate_series(1, %2) AS n")
                          .arg(hostExpr)
                          .arg(pages)
                          .replace(QStringLiteral("%%"), QStringLiteral("%"));
    } else {
        statements << QStringLiteral(
                          "WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < %2) "
                          "INSERT INTO queue_pages (rule_id, address, host, position, queued_at) SELECT "
                          "(SELECT id FROM queue_rules WHERE name = 'big'), 'http://10.0.0.' || ((n % 10) + 1) || "
                          "'/p' || n || '.html', %1, n + 1, 0 FROM s")
                          .arg(hostExpr)
                          .arg(pages);
    }
    statements << QStringLiteral("INSERT INTO queue_hosts (host) SELECT DISTINCT host FROM queue_pages "
                                 "WHERE host LIKE 'http://10.%' ON CONFLICT (host) DO NOTHING")
               << QStringLiteral("UPDATE queue_hosts SET next_at = 9000000000000, ready_at = 9000000000000 "
                                 "WHERE host LIKE 'http://10.%' AND host <> 'http://10.0.0.1:80'")
               << QStringLiteral("UPDATE queue_hosts SET ready_at = 9000000000000 WHERE host = 'http://127.0.0.1:1'");
    if (pg)
        statements << QStringLiteral("ANALYZE queue_pages, queue_hosts");
    QElapsedTimer fillClock;
    fillClock.start();
    if (pg) {
        for (const QString &sql : std::as_const(statements)) {
            if (!pg->exec(sql)) {
                std::fprintf(stderr, "figure four: %s\n", qPrintable(pg->errorText()));
                return;
            }
        }
    } else {
        const QString name = QStringLiteral("bench-fill");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(programDir + QStringLiteral("/data/Article.db"));
            if (!db.open())
                return;
            QSqlQuery q(db);
            q.exec(QStringLiteral("PRAGMA busy_timeout = 10000"));
            db.transaction();
            for (const QString &sql : std::as_const(statements)) {
                if (!q.exec(sql)) {
                    std::fprintf(stderr, "figure four: %s\n", qPrintable(q.lastError().text()));
                    return;
                }
            }
            db.commit();
            q.exec(QStringLiteral("ANALYZE"));
        }
        QSqlDatabase::removeDatabase(name);
    }
    ClaimSettings s;
    s.worker = QStringLiteral("bench");
    s.intervalMs = 0;
    s.ignoreRobots = true;
    const int claims = 500;
    QElapsedTimer clock;
    qint64 claimNs = 0, worst = 0;
    int claimed = 0;
    for (int i = 0; i < claims; ++i) {
        clock.start();
        const ClaimResult c = queue.claim(s);
        const qint64 ns = clock.nsecsElapsed();
        claimNs += ns;
        worst = qMax(worst, ns);
        if (c.outcome != ClaimResult::Outcome::Claimed) {
            std::fprintf(stderr, "figure four: claim %d did not claim (%s)\n", i, qPrintable(queue.errorText()));
            break;
        }
        ++claimed;
        queue.finishSkipped(c.page, QStringLiteral("bench"));
    }
    // Every host waits now: the claim says when to come back.
    if (!pg) {
        const QString name = QStringLiteral("bench-wait");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(programDir + QStringLiteral("/data/Article.db"));
            db.open();
            QSqlQuery(db).exec(QStringLiteral("UPDATE queue_hosts SET next_at = 9000000000000, ready_at = 9000000000000"));
        }
        QSqlDatabase::removeDatabase(name);
    } else {
        pg->exec(QStringLiteral("UPDATE queue_hosts SET next_at = 9000000000000, ready_at = 9000000000000"));
    }
    qint64 waitNs = 0;
    for (int i = 0; i < claims; ++i) {
        clock.start();
        queue.claim(s);
        waitNs += clock.nsecsElapsed();
    }
    std::printf("queue %-10s claim over %d queued pages on 10 hosts, 9 waiting: %.3f ms each (worst "
                "%.3f ms, %d claims; goal < 5 ms); all waiting: %.3f ms each; filled in %lld ms\n",
                engine, pages, claimNs / 1e6 / qMax(claimed, 1), worst / 1e6, claimed,
                waitNs / 1e6 / claims, static_cast<long long>(fillClock.elapsed()));
}

// Runs `processes` morvane-cli workers until the queue is empty; the elapsed milliseconds.
qint64 drainWithProcesses(const QString &programDir, const QString &url, int processes,
                          int concurrency)
{
    QElapsedTimer clock;
    clock.start();
    QList<QProcess *> running;
    for (int i = 0; i < processes; ++i) {
        auto *p = new QProcess;
        p->setStandardOutputFile(QProcess::nullDevice());
        p->start(QStringLiteral(MORVANE_CLI),
                 {QStringLiteral("--home"), programDir, QStringLiteral("--store"), url, QStringLiteral("work"),
                  QStringLiteral("--until-empty"), QStringLiteral("--concurrency"), QString::number(concurrency),
                  QStringLiteral("--per-host"), QStringLiteral("1"), QStringLiteral("--interval-ms"),
                  QStringLiteral("0"), QStringLiteral("--name"), QStringLiteral("p%1").arg(i)});
        running << p;
    }
    // Waited for without an event loop (the site has a thread of its own): a loop of
    // processEvents would spin a core away from the workers.
    for (QProcess *p : running) {
        p->waitForFinished(-1);
        delete p;
    }
    return clock.elapsed();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QThread siteThread;
    SlowSite site(20);
    site.moveToThread(&siteThread);
    siteThread.start();
    bool listening = false;
    QMetaObject::invokeMethod(&site, [&] { listening = site.listen(); }, Qt::BlockingQueuedConnection);
    if (!listening) {
        std::fprintf(stderr, "bench_queue: cannot listen\n");
        return 1;
    }
    const quint16 port = site.port();
    const bool processesOnly = app.arguments().contains(QStringLiteral("processes"));
    const int result = [&] {
        if (!processesOnly) {
            {
                TempProgramDir dir;
                figureOne("SQLite", dir.path(), port);
            }
            {
                TempProgramDir dir;
                figureThree("SQLite", dir.path());
            }
            {
                TempProgramDir dir;
                figureFour("SQLite", dir.path(), nullptr);
            }
        }
        if (!PgTestDatabase::configured()) {
            std::printf("queue PostgreSQL: skipped (PGHOST is not set)\n");
            return 0;
        }
        if (!processesOnly) {
            {
                TestStore t(QStringLiteral("postgresql"));
                if (!t.problem.isEmpty()) {
                    std::fprintf(stderr, "bench_queue: %s\n", qPrintable(t.problem));
                    return 1;
                }
                figureOne("PostgreSQL", t.dir.path(), port);
            }
            {
                TestStore t(QStringLiteral("postgresql"));
                figureThree("PostgreSQL", t.dir.path());
            }
            {
                TestStore t(QStringLiteral("postgresql"));
                figureFour("PostgreSQL", t.dir.path(), t.pg.get());
            }
        }
        {
            // 400 pages over 8 hosts, one in flight per host.
            TestStore one(QStringLiteral("postgresql"));
            TestStore four(QStringLiteral("postgresql"));
            if (!fill(one.dir.path(), port, 400) || !fill(four.dir.path(), port, 400))
                return 1;
            const qint64 single = drainWithProcesses(one.dir.path(), one.pg->url(), 1, 1);
            const qint64 many = drainWithProcesses(four.dir.path(), four.pg->url(), 4, 1);
            const double singleRate = 400 * 1000.0 / single;
            const double manyRate = 400 * 1000.0 / many;
            std::printf("queue PostgreSQL 1 process at concurrency 1: %lld ms, %.1f pages/s; 4 processes "
                        "(concurrency 1, 1 per host): %lld ms, %.1f pages/s; time %.2f of one process's "
                        "(goal <= 0.33)\n",
                        static_cast<long long>(single), singleRate, static_cast<long long>(many), manyRate,
                        double(many) / single);
            const qint64 stored = ArticleStore(four.dir.path()).count();
            if (stored != 400)
                std::printf("queue PostgreSQL: %lld articles stored by the 4 processes, expected 400\n",
                            static_cast<long long>(stored));
        }
        return 0;
    }();
    QMetaObject::invokeMethod(&site, [&] { site.close(); }, Qt::BlockingQueuedConnection);
    siteThread.quit();
    siteThread.wait();
    return result;
}
