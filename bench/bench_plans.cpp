// Plans' figures, on SQLite and (with PGHOST) on PostgreSQL:
// 1. deciding which of 100 idle plans is due (one claim that finds none): time per decision;
// 2. a daemon (its page worker included) with 100 idle plans and an empty queue for 10 s: the
//    share of one core it uses.
#include "common/http.h"
#include "pg_test_database.h"
#include "plans/plan_daemon.h"
#include "plans/plan_store.h"
#include "temp_program_dir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

namespace {

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
           + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void measure(const QString &engine)
{
    TempProgramDir dir;
    EngineChoice choice = useEngine(dir.path(), engine);
    if (!choice.problem.isEmpty()) {
        std::printf("%s: skipped (%s)\n", qPrintable(engine), qPrintable(choice.problem));
        return;
    }
    PlanStore store(dir.path());
    QString error;
    for (int i = 0; i < 100; ++i) {
        Plan p;
        p.name = QStringLiteral("计划%1").arg(i);
        p.schedule = *PlanSchedule::parseEvery(QStringLiteral("6h"), &error);
        p.rules = {{QStringLiteral("规则"), QStringLiteral("[规则列表]\r\n")}};
        p.nextAt = QDateTime::currentMSecsSinceEpoch() + 3600000; // idle: not due in the next hour
        if (!store.add(p)) {
            std::printf("%s: cannot add plans: %s\n", qPrintable(engine), qPrintable(store.errorText()));
            return;
        }
    }
    constexpr int Rounds = 500;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < Rounds; ++i) {
        if (store.claim(QStringLiteral("bench"), 60000)) {
            std::printf("%s: an idle plan was claimed\n", qPrintable(engine));
            return;
        }
    }
    std::printf("%s: deciding which of 100 idle plans is due: %.3f ms\n", qPrintable(engine),
                double(t.nsecsElapsed()) / 1e6 / Rounds);

    HttpClient http;
    PlanDaemonOptions options;
    options.name = QStringLiteral("bench");
    PlanDaemon daemon(dir.path(), http, options);
    daemon.start();
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(10000, [&] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    const double cpu = cpuSeconds() - cpu0;
    const double seconds = double(wall.elapsed()) / 1000.0;
    daemon.stop();
    std::printf("%s: daemon with 100 idle plans: %.2f %% of a core (%.3f s CPU in %.1f s)\n",
                qPrintable(engine), 100.0 * cpu / seconds, cpu, seconds);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    measure(QStringLiteral("sqlite"));
    measure(QStringLiteral("postgresql"));
    return 0;
}
