// The traffic monitor's core: its settings in setting.ini, the 51la report request, and the
// refresh and monitoring logic over the main window's transfer control.
#pragma once

#include "queries/query_rules.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class Inet;
class MessageBoxes;
class QTimer;
class ServiceHosts;

struct TrafficSettings
{
    bool configured = false; // TJ is "True"
    QString name, url, id, pass;
    QString interval; // TJInterval as stored (milliseconds)

    static TrafficSettings read(const QString &programDir);
};

namespace Traffic {

QString notConfiguredText();

// The refresh period typed in seconds: a whole number from 1 to 65 (the timer counts at most
// 65 535 milliseconds).
std::optional<int> periodSeconds(const QString &text);
// The refresh period in seconds for the period box, from TJInterval (milliseconds); empty when
// none is saved or it is no whole number of seconds from 1 to 65.
QString periodText(const QString &storedMilliseconds);
QString badPeriodText();

enum class SaveOutcome { Saved, Incomplete, BadPeriod, WriteFailed };
// Checks the settings window's values and writes TJ, TJName, TJUrl, TJID, TJPass and TJInterval
// in this order. Nothing is written unless the values are complete and the period is valid.
SaveOutcome save(const QString &programDir, const QString &name, const QString &url,
                 const QString &id, const QString &pass, const QString &period);

// The report request: the form body, the page's address and the Referer.
QByteArray requestBody(const QString &id, const QString &pass);
QString requestUrl(const ServiceHosts &hosts);
QString referer(const ServiceHosts &hosts, const QString &id);

} // namespace Traffic

class TrafficMonitor : public QObject
{
    Q_OBJECT
public:
    // post sends a form through inet unless it is busy (the main window's PostForm).
    using PostForm =
        std::function<void(const QString &url, const QByteArray &data, const QString &referer)>;

    TrafficMonitor(const QString &programDir, const ServiceHosts &hosts, Inet &inet,
                   MessageBoxes &messages, PostForm post, QObject *parent = nullptr);

    // Labelrefresh or a tick of the timer.
    void refresh();
    // Labelkg: refreshes now and starts the timer with TJInterval. False when no site is set up.
    bool startMonitoring();

    bool isBusy() const { return m_busy; }
    QTimer *timer() const { return m_timer; }

signals:
    // A refresh was sent (true) or its reply arrived (false).
    void busyChanged(bool busy);
    // The figures cut from a reply; unset ones keep their previous text.
    void figuresArrived(const QueryRules::TrafficFigures &figures);
    // The request failed; the figures keep their text.
    void refreshFailed(const QString &reason);

private:
    void onState(int state);
    bool configured();

    QString m_programDir;
    const ServiceHosts &m_hosts;
    Inet &m_inet;
    MessageBoxes &m_messages;
    PostForm m_post;
    QTimer *m_timer;
    bool m_busy = false;
};
