// A periodic timer that fires on time at millisecond periods. The event loop's own timers wake it
// only at whole milliseconds, rounded up, so a 1 ms timer whose tick leaves 0.3 ms fires 0.7 ms
// late and the following tick, found due while the late one still runs, is lost. This one is a
// kernel timer (timerfd) watched like a socket, which wakes the loop when it comes due. Like a
// QTimer it fires once however many periods passed while the loop was busy. Where the kernel
// timer is missing it is a QTimer.
#pragma once

#include <QObject>

class QSocketNotifier;
class QTimer;

class PreciseTimer : public QObject
{
    Q_OBJECT
public:
    explicit PreciseTimer(QObject *parent = nullptr);
    ~PreciseTimer() override;

    // Starts (or restarts) with this period in milliseconds: the first timeout one period from
    // now.
    void start(int milliseconds);
    // Starts again with the last period.
    void start();
    void stop();
    bool isActive() const { return m_active; }
    int interval() const { return m_interval; }

signals:
    void timeout();

private:
    void onReadable();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_fallback = nullptr;
    int m_interval = 0;
    bool m_active = false;
};
