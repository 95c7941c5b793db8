// Plans run inside the program, on a thread of their own.
#include "plans/plan_background.h"

#include "common/http.h"

PlanBackground::PlanBackground(const QString &programDir, const PlanDaemonOptions &options,
                               QObject *parent)
    : QObject(parent), m_programDir(programDir), m_options(options)
{
    m_thread.setObjectName(QStringLiteral("plans"));
}

PlanBackground::~PlanBackground()
{
    if (!m_thread.isRunning())
        return;
    // The daemon gives its runs back and ends its worker; the thread ends with it (or after
    // a grace period, when a fetch hangs).
    QMetaObject::invokeMethod(m_home, [this] {
        if (m_daemon && m_daemon->isRunning())
            m_daemon->stop();
        else
            m_thread.quit();
    });
    if (!m_thread.wait(15000)) {
        m_thread.quit();
        m_thread.wait();
    }
}

void PlanBackground::start()
{
    if (m_thread.isRunning())
        return;
    m_home = new QObject;
    m_home->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_home, [this] {
        delete m_daemon; // before the client it uses
        delete m_home;
        m_home = nullptr;
        m_daemon = nullptr;
    }, Qt::DirectConnection);
    m_thread.start();
    QMetaObject::invokeMethod(m_home, [this] {
        auto *http = new HttpClient(m_home);
        m_daemon = new PlanDaemon(m_programDir, *http, m_options, m_home);
        connect(m_daemon, &PlanDaemon::log, this, &PlanBackground::log, Qt::QueuedConnection);
        connect(m_daemon, &PlanDaemon::finished, m_home, [this] { m_thread.quit(); });
        m_daemon->start();
    });
}
