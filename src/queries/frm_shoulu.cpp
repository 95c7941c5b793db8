// FrmShoulu: the site indexing query.
#include "queries/frm_shoulu.h"

#include "ui/window_placement.h"

#include "common/settings.h"
#include "controls/link_label.h"
#include "queries/site_query.h"
#include "ui/app_context.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int px(int twips)
{
    return twips / 15;
}

} // namespace

int FrmShoulu::normalHeight()
{
    return px(4935);
}

int FrmShoulu::busyHeight()
{
    return px(5835);
}

FrmShoulu::FrmShoulu(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context),
      m_query(new SiteIndexQuery(*context.http, context.hosts, this))
{
    setObjectName(QStringLiteral("FrmShoulu"));
    setWindowTitle(QStringLiteral("网站收录查询"));
    WindowPlacement::placeOnFirstShow(this);
    const int windowWidth = 480;

    // The normal client area; the waiting band lies below it.
    auto *body = new QWidget(this);
    body->setGeometry(0, 0, windowWidth, normalHeight());
    TxtUrl = new QLineEdit(body);
    TxtUrl->setObjectName(QStringLiteral("TxtUrl"));
    CmdGo = new QPushButton(QStringLiteral("查询"), body);
    CmdGo->setObjectName(QStringLiteral("CmdGo"));
    auto *note = new QLabel(
        QStringLiteral("注：网址形式：morvane.com，请勿带“www”或“http”否则查询信息不准确"), body);
    note->setWordWrap(true);

    const auto figure = [body](const char *name) {
        auto *label = new LinkLabel(QStringLiteral("--"), body);
        label->setObjectName(QString::fromLatin1(name));
        label->setToolTip(QStringLiteral("点击查看详情"));
        label->setTextFormat(Qt::PlainText); // figures come from outside pages
        return label;
    };
    Labelaizhan = figure("Labelaizhan");
    LabelKz = figure("LabelKz");
    LabelBaiduShoulu = figure("LabelBaiduShoulu");
    LabelGoogle = figure("LabelGoogle");
    LabelYahoo = figure("LabelYahoo");

    auto *grid = new QGridLayout(body);
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("请输入您的网址："), body), row, 0);
    grid->addWidget(TxtUrl, row, 1, 1, 3);
    grid->addWidget(CmdGo, row++, 4);
    grid->addWidget(note, row++, 0, 1, 5);
    grid->addWidget(new QLabel(QStringLiteral("爱站百度权重："), body), row, 0);
    grid->addWidget(Labelaizhan, row++, 1, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("百度快照："), body), row, 0);
    grid->addWidget(LabelKz, row++, 1, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("收录："), body), row, 0);
    grid->addWidget(new QLabel(QStringLiteral("百度"), body), row, 1);
    grid->addWidget(LabelBaiduShoulu, row, 2);
    grid->addWidget(new QLabel(QStringLiteral("谷歌"), body), row, 3);
    grid->addWidget(LabelGoogle, row++, 4);
    grid->addWidget(new QLabel(QStringLiteral("雅虎反向链接："), body), row, 0);
    grid->addWidget(LabelYahoo, row++, 1, 1, 4);
    // Which services did not answer, and why: a failed query is not a missing figure.
    LabelStatus = new QLabel(body);
    LabelStatus->setObjectName(QStringLiteral("LabelStatus"));
    LabelStatus->setTextFormat(Qt::PlainText);
    LabelStatus->setWordWrap(true);
    LabelStatus->setStyleSheet(QStringLiteral("color: #c00000;"));
    grid->addWidget(LabelStatus, row++, 0, 1, 5);
    grid->setRowStretch(row, 1);

    // The waiting indicator, below the normal client area.
    Picture1 = new QWidget(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(0, normalHeight(), windowWidth, busyHeight() - normalHeight());
    auto *animation = new QProgressBar(Picture1);
    animation->setObjectName(QStringLiteral("ucAniGIF1"));
    animation->setRange(0, 0);
    animation->setTextVisible(false);
    auto *waiting = new QLabel(QStringLiteral("查询中...请耐心等候"), Picture1);
    waiting->setObjectName(QStringLiteral("Label1"));
    auto *band = new QHBoxLayout(Picture1);
    band->addWidget(animation);
    band->addWidget(waiting);
    Picture1->hide();

    setFixedSize(windowWidth, normalHeight());
    TxtUrl->setText(
        SettingsFile(m_context.programDir).ReadSetting(QStringLiteral("Url"), QString()));

    connect(CmdGo, &QPushButton::clicked, this, &FrmShoulu::CmdGo_Click);
    connect(m_query, &SiteIndexQuery::queryFinished, this, &FrmShoulu::showFigure);
    connect(m_query, &SiteIndexQuery::finished, this, [this](const QList<SiteQueryResult> &all) {
        QStringList failed;
        for (const SiteQueryResult &r : all) {
            if (!r.answered)
                failed << serviceCaption(r.kind) + QStringLiteral("（") + r.error
                              + QStringLiteral("）");
        }
        LabelStatus->setText(failed.isEmpty() ? QString()
                                              : QStringLiteral("%1 项查询失败：").arg(failed.size())
                                                    + failed.join(QStringLiteral("；")));
        setFixedSize(width(), normalHeight());
        Picture1->hide();
        CmdGo->setEnabled(true);
        emit runFinished();
    });
    const QList<SiteQueryKind> kinds = SiteIndexQuery::order();
    for (SiteQueryKind kind : kinds) {
        connect(labelFor(int(kind)), &LinkLabel::clicked, this, [this, kind] {
            m_context.seams.browser->openUrl(
                QueryUrls::site(m_context.hosts, kind, TxtUrl->text()));
        });
    }
}

LinkLabel *FrmShoulu::labelFor(int kind) const
{
    switch (SiteQueryKind(kind)) {
    case SiteQueryKind::Aizhan:
        return Labelaizhan;
    case SiteQueryKind::Snapshot:
        return LabelKz;
    case SiteQueryKind::BaiduIndex:
        return LabelBaiduShoulu;
    case SiteQueryKind::GoogleIndex:
        return LabelGoogle;
    case SiteQueryKind::YahooLinks:
        return LabelYahoo;
    }
    return nullptr;
}

void FrmShoulu::CmdGo_Click()
{
    // One run at a time: the button stays disabled until the five queries are over.
    if (m_query->isRunning())
        return;
    for (LinkLabel *label : {LabelYahoo, LabelBaiduShoulu, LabelKz, Labelaizhan, LabelGoogle}) {
        label->setText(QStringLiteral("-"));
        label->setToolTip(QStringLiteral("点击查看详情"));
    }
    LabelStatus->clear();
    CmdGo->setEnabled(false);
    setFixedSize(width(), busyHeight());
    Picture1->show();
    m_query->start(TxtUrl->text());
}

QString FrmShoulu::failedMark()
{
    return QStringLiteral("失败");
}

QString FrmShoulu::serviceCaption(SiteQueryKind kind)
{
    switch (kind) {
    case SiteQueryKind::Aizhan:
        return QStringLiteral("爱站百度权重");
    case SiteQueryKind::Snapshot:
        return QStringLiteral("百度快照");
    case SiteQueryKind::BaiduIndex:
        return QStringLiteral("百度收录");
    case SiteQueryKind::GoogleIndex:
        return QStringLiteral("谷歌收录");
    case SiteQueryKind::YahooLinks:
        return QStringLiteral("雅虎反向链接");
    }
    return QString();
}

void FrmShoulu::showFigure(const SiteQueryResult &result)
{
    LinkLabel *label = labelFor(int(result.kind));
    if (!result.answered) {
        // A service that did not answer is marked, with its reason, rather than left at "-".
        label->setText(failedMark());
        label->setToolTip(QStringLiteral("查询失败：") + result.error);
        return;
    }
    if (result.figure)
        label->setText(*result.figure);
}

void FrmShoulu::done(int result)
{
    SettingsFile(m_context.programDir).WriteSetting(QStringLiteral("Url"), TxtUrl->text());
    QDialog::done(result);
}
