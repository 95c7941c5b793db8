// SIGTERM and SIGINT turned into an orderly end of the event loop: the handler only writes to a
// pipe, the loop reads it and quits, so destructors run and a download's temporary file is
// removed instead of being left behind.
#pragma once

#include <QObject>

class QSocketNotifier;

class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    // Installs the handlers for SIGTERM and SIGINT (once per process).
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // The signal that arrived, 0 while none has.
    static int received();

signals:
    // Emitted in the event loop after a signal; QCoreApplication::exit(128 + signal) follows.
    void terminating(int signal);

private:
    QSocketNotifier *m_notifier = nullptr;
};
