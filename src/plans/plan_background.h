// Plans run inside the program: a PlanDaemon of kind "app" on a thread of its own (with its own
// network access), so that no store or network wait reaches the windows. It claims nothing
// while a daemon is alive, and works the pages of the runs it holds with a worker per run.
#pragma once

#include "plans/plan_daemon.h"

#include <QObject>
#include <QThread>

class PlanBackground : public QObject
{
    Q_OBJECT
public:
    PlanBackground(const QString &programDir, const PlanDaemonOptions &options,
                   QObject *parent = nullptr);
    // Stops the daemon (the runs it holds are given back) and waits for its thread.
    ~PlanBackground() override;

    void start();

signals:
    void log(const QString &message);

private:
    QString m_programDir;
    PlanDaemonOptions m_options;
    QThread m_thread;
    QObject *m_home = nullptr; // lives in the thread; owns the client and the daemon
    PlanDaemon *m_daemon = nullptr;
};
