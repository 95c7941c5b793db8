// The periodic timer the harvest runs on: periods that pass while the loop is busy give one
// timeout, none is delivered after a stop, and a restart keeps the period.
#include "common/precise_timer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Keeps the thread busy without running the event loop, as a long tick does.
void busy(int milliseconds)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < milliseconds) {
    }
}

} // namespace

class TestPreciseTimer : public QObject
{
    Q_OBJECT
private slots:
    void firesRepeatedly();
    void periodsMissedWhileBusyGiveOneTimeout();
    void nothingAfterStop();
    void restartKeepsPeriod();
};

void TestPreciseTimer::firesRepeatedly()
{
    PreciseTimer timer;
    QSignalSpy spy(&timer, &PreciseTimer::timeout);
    timer.start(5);
    QVERIFY(timer.isActive());
    QTRY_VERIFY_WITH_TIMEOUT(spy.size() >= 3, 5000);
}

void TestPreciseTimer::periodsMissedWhileBusyGiveOneTimeout()
{
    PreciseTimer timer;
    QSignalSpy spy(&timer, &PreciseTimer::timeout);
    timer.start(20);
    busy(110); // five periods
    QCoreApplication::processEvents();
    QCOMPARE(spy.size(), 1);
}

void TestPreciseTimer::nothingAfterStop()
{
    PreciseTimer timer;
    QSignalSpy spy(&timer, &PreciseTimer::timeout);
    timer.start(2);
    busy(10); // periods come due, unreported, before the stop
    timer.stop();
    QVERIFY(!timer.isActive());
    QTest::qWait(30);
    QCOMPARE(spy.size(), 0);
}

void TestPreciseTimer::restartKeepsPeriod()
{
    PreciseTimer timer;
    QSignalSpy spy(&timer, &PreciseTimer::timeout);
    timer.start(7);
    timer.stop();
    QCOMPARE(timer.interval(), 7);
    timer.start();
    QVERIFY(timer.isActive());
    QCOMPARE(timer.interval(), 7);
    QTRY_VERIFY_WITH_TIMEOUT(spy.size() >= 2, 5000);
}

QTEST_GUILESS_MAIN(TestPreciseTimer)
#include "tst_precise_timer.moc"
