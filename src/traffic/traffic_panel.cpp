// The traffic panel of the home page.
#include "traffic/traffic_panel.h"

#include "controls/link_label.h"
#include "traffic/traffic_monitor.h"
#include "ui/app_context.h"

#include <QHBoxLayout>
#include <QLabel>

TrafficPanel::TrafficPanel(
    AppContext &context, Inet &inet,
    std::function<void(const QString &, const QByteArray &, const QString &)> post, QWidget *parent)
    : QWidget(parent), m_monitor(new TrafficMonitor(context.programDir, context.hosts, inet,
                                                    *context.seams.messages, std::move(post), this))
{
    setObjectName(QStringLiteral("TrafficPanel"));
    const auto figure = [this](const char *name, const QString &caption) {
        auto *label = new QLabel(caption, this);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextFormat(Qt::PlainText); // figures come from the service's page
        return label;
    };
    Labelipz = figure("Labelipz", QStringLiteral("IP"));
    Labelpv = figure("Labelpv", QStringLiteral("PV"));
    Labeluv = figure("Labeluv", QStringLiteral("UV"));
    Labelrefresh = new LinkLabel(QStringLiteral("刷新数据"), this);
    Labelrefresh->setObjectName(QStringLiteral("Labelrefresh"));
    Labelrefresh->setToolTip(QStringLiteral("刷新数据"));
    Labelkg = new LinkLabel(QStringLiteral("开启监控"), this);
    Labelkg->setObjectName(QStringLiteral("Labelkg"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    for (QLabel *l : {Labelipz, Labelpv, Labeluv, static_cast<QLabel *>(Labelrefresh),
                      static_cast<QLabel *>(Labelkg)})
        row->addWidget(l);
    row->addStretch();

    // A disabled link does nothing, however its click arrives.
    connect(Labelrefresh, &LinkLabel::clicked, this, [this] {
        if (Labelrefresh->isEnabled())
            m_monitor->refresh();
    });
    connect(Labelkg, &LinkLabel::clicked, this, [this] {
        if (!Labelkg->isEnabled() || !m_monitor->startMonitoring())
            return;
        Labelkg->setText(QStringLiteral("监控中..."));
        QFont f = Labelkg->font();
        f.setUnderline(false);
        Labelkg->setFont(f);
        QPalette p = Labelkg->palette();
        p.setColor(QPalette::WindowText, QColor(0, 192, 0));
        p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0, 192, 0));
        Labelkg->setPalette(p);
        Labelkg->setEnabled(false);
    });
    connect(m_monitor, &TrafficMonitor::busyChanged, this, [this](bool busy) {
        Labelrefresh->setEnabled(!busy);
        Labelrefresh->setText(busy ? QStringLiteral("刷新中...") : QStringLiteral("刷新数据"));
    });
    connect(m_monitor, &TrafficMonitor::figuresArrived, this,
            [this](const QueryRules::TrafficFigures &f) {
                Labelrefresh->setToolTip(QStringLiteral("刷新数据"));
                if (f.ip)
                    Labelipz->setText(QStringLiteral("今日IP：") + *f.ip);
                if (f.pv)
                    Labelpv->setText(QStringLiteral("今日PV：") + *f.pv);
                if (f.uv)
                    Labeluv->setText(QStringLiteral("今日UV：") + *f.uv);
            });
    // The figures keep their text; the refresh link tells why the last refresh failed.
    connect(m_monitor, &TrafficMonitor::refreshFailed, this, [this](const QString &reason) {
        Labelrefresh->setToolTip(QStringLiteral("刷新失败：") + reason);
    });
}
