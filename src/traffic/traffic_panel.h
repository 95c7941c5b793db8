// The traffic panel of the main window's home page: today's IP, PV and UV, the refresh link and
// the monitoring switch.
#pragma once

#include <QWidget>

#include <functional>

struct AppContext;
class Inet;
class LinkLabel;
class QLabel;
class TrafficMonitor;

class TrafficPanel : public QWidget
{
    Q_OBJECT
public:
    // post is the main window's form post through inet.
    TrafficPanel(AppContext &context, Inet &inet,
                 std::function<void(const QString &, const QByteArray &, const QString &)> post,
                 QWidget *parent = nullptr);

    TrafficMonitor *monitor() const { return m_monitor; }

    QLabel *Labelipz, *Labelpv, *Labeluv;
    LinkLabel *Labelrefresh, *Labelkg;
    // "数据未更新：reason", visible while the figures shown are not the latest.
    QLabel *Labelstale;

    static QString staleText(const QString &reason);

private:
    void markStale(const QString &reason);
    void markFresh();

    TrafficMonitor *m_monitor;
};
