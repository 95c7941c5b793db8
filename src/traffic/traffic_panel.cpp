// The traffic panel of the home page.
#include "traffic/traffic_panel.h"

#include "controls/link_label.h"
#include "traffic/traffic_monitor.h"
#include "ui/app_context.h"

#include <QHBoxLayout>
#include <QLabel>

#include <optional>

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
    // Shown while the figures are not today's latest: after a failed refresh the old figures
    // stay (greyed), and this says so and why.
    Labelstale = new QLabel(this);
    Labelstale->setObjectName(QStringLiteral("Labelstale"));
    Labelstale->setTextFormat(Qt::PlainText);
    Labelstale->setStyleSheet(QStringLiteral("color: #c00000;"));
    Labelstale->hide();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    for (QLabel *l : {Labelipz, Labelpv, Labeluv, static_cast<QLabel *>(Labelrefresh),
                      static_cast<QLabel *>(Labelkg), Labelstale})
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
                QStringList missing;
                const auto show = [&missing](QLabel *label, const QString &caption,
                                             const std::optional<QString> &figure) {
                    if (figure)
                        label->setText(caption + *figure);
                    else
                        missing << caption.chopped(1);
                    label->setEnabled(bool(figure));
                };
                show(Labelipz, QStringLiteral("今日IP："), f.ip);
                show(Labelpv, QStringLiteral("今日PV："), f.pv);
                show(Labeluv, QStringLiteral("今日UV："), f.uv);
                if (missing.isEmpty())
                    markFresh();
                else if (missing.size() == 3)
                    markStale(QStringLiteral("回复中没有流量数据，请检查统计ID和查看密码"));
                else
                    markStale(QStringLiteral("回复中没有") + missing.join(u'、'));
            });
    // The figures keep their text, greyed and marked as old; the refresh link's tooltip and the
    // mark say why the last refresh failed.
    connect(m_monitor, &TrafficMonitor::refreshFailed, this, [this](const QString &reason) {
        Labelrefresh->setToolTip(QStringLiteral("刷新失败：") + reason);
        for (QLabel *l : {Labelipz, Labelpv, Labeluv})
            l->setEnabled(false);
        markStale(reason);
    });
}

QString TrafficPanel::staleText(const QString &reason)
{
    return QStringLiteral("数据未更新：") + reason;
}

void TrafficPanel::markStale(const QString &reason)
{
    Labelstale->setText(staleText(reason));
    Labelstale->setToolTip(Labelstale->text());
    Labelstale->show();
}

void TrafficPanel::markFresh()
{
    Labelstale->clear();
    Labelstale->setToolTip(QString());
    Labelstale->hide();
}
