// A periodic timer that fires on time.
#include "common/precise_timer.h"

#include <QSocketNotifier>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <sys/timerfd.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdint>

PreciseTimer::PreciseTimer(QObject *parent) : QObject(parent)
{
#ifdef Q_OS_LINUX
    m_fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
#endif
    if (m_fd >= 0) {
        m_notifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
        m_notifier->setEnabled(false);
        connect(m_notifier, &QSocketNotifier::activated, this, &PreciseTimer::onReadable);
    } else {
        m_fallback = new QTimer(this);
        m_fallback->setTimerType(Qt::PreciseTimer);
        connect(m_fallback, &QTimer::timeout, this, &PreciseTimer::timeout);
    }
}

PreciseTimer::~PreciseTimer()
{
    delete m_notifier;
#ifdef Q_OS_LINUX
    if (m_fd >= 0)
        ::close(m_fd);
#endif
}

void PreciseTimer::start(int milliseconds)
{
    m_interval = qMax(milliseconds, 0);
    start();
}

void PreciseTimer::start()
{
    m_active = true;
    if (m_fallback) {
        m_fallback->start(m_interval);
        return;
    }
#ifdef Q_OS_LINUX
    // A period of 0 would disarm the kernel timer; a QTimer of 0 fires at every pass of the
    // loop, which 1 ns comes close to.
    const long long ns = m_interval > 0 ? m_interval * 1000000LL : 1;
    itimerspec spec = {};
    spec.it_interval.tv_sec = time_t(ns / 1000000000LL);
    spec.it_interval.tv_nsec = long(ns % 1000000000LL);
    spec.it_value = spec.it_interval;
    ::timerfd_settime(m_fd, 0, &spec, nullptr);
    m_notifier->setEnabled(true);
#endif
}

void PreciseTimer::stop()
{
    m_active = false;
    if (m_fallback) {
        m_fallback->stop();
        return;
    }
#ifdef Q_OS_LINUX
    const itimerspec off = {};
    ::timerfd_settime(m_fd, 0, &off, nullptr);
    m_notifier->setEnabled(false);
    // Periods that passed before the stop are not reported afterwards.
    std::uint64_t expirations = 0;
    while (::read(m_fd, &expirations, sizeof expirations) < 0 && errno == EINTR) {
    }
#endif
}

void PreciseTimer::onReadable()
{
#ifdef Q_OS_LINUX
    // However many periods passed, one timeout, as a QTimer gives.
    std::uint64_t expirations = 0;
    const ssize_t n = ::read(m_fd, &expirations, sizeof expirations);
    if (n != ssize_t(sizeof expirations) || !m_active)
        return;
    emit timeout();
#endif
}
