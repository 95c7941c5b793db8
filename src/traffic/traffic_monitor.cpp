// The traffic monitor's core.
#include "traffic/traffic_monitor.h"

#include "common/codec.h"
#include "common/inet.h"
#include "common/seams.h"
#include "common/services.h"
#include "common/settings.h"

#include <QTimer>

#include <limits>

TrafficSettings TrafficSettings::read(const QString &programDir)
{
    const SettingsFile file(programDir);
    TrafficSettings s;
    s.configured = file.ReadSetting(QStringLiteral("TJ"), QString()) == u"True";
    s.name = file.ReadSetting(QStringLiteral("TJName"), QString());
    s.url = file.ReadSetting(QStringLiteral("TJUrl"), QString());
    s.id = file.ReadSetting(QStringLiteral("TJID"), QString());
    s.pass = file.ReadSetting(QStringLiteral("TJPass"), QString());
    s.interval = file.ReadSetting(QStringLiteral("TJInterval"), QString());
    return s;
}

namespace Traffic {

QString notConfiguredText()
{
    return QStringLiteral("您还未添加任何站点！");
}

std::optional<int> periodSeconds(const QString &text)
{
    bool ok = false;
    const int seconds = text.toInt(&ok);
    if (!ok || seconds < 1 || seconds > 65)
        return std::nullopt;
    return seconds;
}

QString periodText(const QString &storedMilliseconds)
{
    bool ok = false;
    const int ms = storedMilliseconds.toInt(&ok);
    if (!ok || ms <= 0 || ms % 1000 != 0)
        return QString();
    const std::optional<int> seconds = periodSeconds(QString::number(ms / 1000));
    return seconds ? QString::number(*seconds) : QString();
}

QString badPeriodText()
{
    return QStringLiteral("数据刷新频率须为1到65之间的整数（秒）！");
}

SaveOutcome save(const QString &programDir, const QString &name, const QString &url,
                 const QString &id, const QString &pass, const QString &period)
{
    if (period.isEmpty() || pass.isEmpty() || id.isEmpty())
        return SaveOutcome::Incomplete;
    const std::optional<int> seconds = periodSeconds(period);
    if (!seconds)
        return SaveOutcome::BadPeriod;
    const SettingsFile file(programDir);
    const QList<QPair<QString, QString>> values = {
        {QStringLiteral("TJ"), QStringLiteral("True")},
        {QStringLiteral("TJName"), name},
        {QStringLiteral("TJUrl"), url},
        {QStringLiteral("TJID"), id},
        {QStringLiteral("TJPass"), pass},
        {QStringLiteral("TJInterval"), QString::number(*seconds * 1000)},
    };
    for (const auto &[key, value] : values) {
        if (!file.WriteSetting(key, value))
            return SaveOutcome::WriteFailed;
    }
    return SaveOutcome::Saved;
}

QByteArray requestBody(const QString &id, const QString &pass)
{
    // Form values are percent-encoded (in the page's code page), so that a password holding "&",
    // "=", "+" or "%" arrives as typed instead of breaking the form.
    const auto value = [](const QString &v) { return Codec::encodeAnsi(v).toPercentEncoding(); };
    return QByteArray("id=") + value(id) + QByteArray("&t=chalogin&lookpass=") + value(pass);
}

QString requestUrl(const ServiceHosts &hosts)
{
    return hosts.url(QString::fromLatin1(ServiceHosts::Stats51la),
                     QStringLiteral("/report/0_help.asp"));
}

QString referer(const ServiceHosts &hosts, const QString &id)
{
    return hosts.url(QString::fromLatin1(ServiceHosts::Stats51la), QStringLiteral("/?") + id);
}

} // namespace Traffic

TrafficMonitor::TrafficMonitor(const QString &programDir, const ServiceHosts &hosts, Inet &inet,
                               MessageBoxes &messages, PostForm post, QObject *parent)
    : QObject(parent), m_programDir(programDir), m_hosts(hosts), m_inet(inet), m_messages(messages),
      m_post(std::move(post)), m_timer(new QTimer(this))
{
    m_timer->setObjectName(QStringLiteral("Timerliuliang"));
    connect(m_timer, &QTimer::timeout, this, &TrafficMonitor::refresh);
    connect(&m_inet, &Inet::StateChanged, this, &TrafficMonitor::onState);
}

bool TrafficMonitor::configured()
{
    if (TrafficSettings::read(m_programDir).configured)
        return true;
    m_messages.show(MessageIcon::Error, QStringLiteral("提示"), Traffic::notConfiguredText());
    return false;
}

void TrafficMonitor::refresh()
{
    if (!configured())
        return;
    m_busy = true;
    emit busyChanged(true);
    const TrafficSettings s = TrafficSettings::read(m_programDir);
    // Sends nothing while an earlier request is still out; its reply ends the wait.
    m_post(Traffic::requestUrl(m_hosts), Traffic::requestBody(s.id, s.pass),
           Traffic::referer(m_hosts, s.id));
}

bool TrafficMonitor::startMonitoring()
{
    if (!configured())
        return false;
    refresh();
    bool ok = false;
    const int ms = TrafficSettings::read(m_programDir).interval.toInt(&ok);
    // A period of 0 (or none) leaves the timer inactive, as an interval of 0 does.
    if (ok && ms > 0) {
        m_timer->setInterval(ms);
        m_timer->start();
    }
    return true;
}

void TrafficMonitor::onState(int state)
{
    if (state == Inet::StateError) {
        // The refresh link comes back so that a passing failure does not disable it for good.
        if (m_busy) {
            m_busy = false;
            emit busyChanged(false);
        }
        emit refreshFailed(m_inet.errorText());
        return;
    }
    if (state != Inet::StateResponseCompleted)
        return;
    m_busy = false;
    emit busyChanged(false);
    const QString reply = Codec::decodeAnsi(m_inet.GetChunkBytes(std::numeric_limits<int>::max()));
    emit figuresArrived(QueryRules::trafficFigures(reply));
}
