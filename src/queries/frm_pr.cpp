// FrmPR: the PageRank query.
#include "queries/frm_pr.h"

#include "ui/window_placement.h"

#include "common/inet.h"
#include "common/settings.h"
#include "queries/query_rules.h"
#include "queries/rank_queries.h"
#include "ui/app_context.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

FrmPR::FrmPR(AppContext &context, QWidget *parent) : QDialog(parent), m_context(context)
{
    Inet1 = new Inet(*context.http, this);
    setObjectName(QStringLiteral("FrmPR"));
    setWindowTitle(QStringLiteral("PR值查询"));
    WindowPlacement::placeOnFirstShow(this);
    Inet1->setObjectName(QStringLiteral("Inet1"));
    m_query = new PageRankQuery(*Inet1, context.hosts, this);

    auto *label1 = new QLabel(QStringLiteral("请输入网址："), this);
    label1->setObjectName(QStringLiteral("Label1"));
    TxtUrl = new QLineEdit(this);
    TxtUrl->setObjectName(QStringLiteral("TxtUrl"));
    Command1 = new QPushButton(QStringLiteral("查询"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Labelinfo = new QLabel(this);
    Labelinfo->setObjectName(QStringLiteral("Labelinfo"));
    Labelinfo->setTextFormat(Qt::PlainText);
    QFont big = Labelinfo->font();
    big.setPointSize(big.pointSize() * 2);
    Labelinfo->setFont(big);

    auto *grid = new QGridLayout(this);
    grid->addWidget(label1, 0, 0);
    grid->addWidget(TxtUrl, 0, 1);
    grid->addWidget(Command1, 0, 2);
    grid->addWidget(Labelinfo, 1, 0, 1, 3, Qt::AlignCenter);
    resize(380, 120);

    TxtUrl->setText(
        SettingsFile(m_context.programDir).ReadSetting(QStringLiteral("Url"), QString()));
    connect(Command1, &QPushButton::clicked, this, &FrmPR::Command1_Click);
    connect(m_query, &PageRankQuery::finished, this,
            [this](bool answered, const QString &figure, const QString &error) {
                Command1->setEnabled(true);
                if (answered) {
                    Labelinfo->setText(figure);
                } else {
                    // A failed transfer is not a PageRank of 0.
                    Labelinfo->clear();
                    m_context.seams.messages->show(MessageIcon::Error, QStringLiteral("提示"),
                                                   QStringLiteral("查询失败：") + error);
                }
                emit queryFinished();
            });
}

void FrmPR::Command1_Click()
{
    if (!QueryRules::isPageRankDomain(TxtUrl->text())) {
        m_context.seams.messages->show(MessageIcon::None, QString(),
                                       QStringLiteral("请输入正确域名"));
        return;
    }
    // The window waits for the reply: no second query meanwhile.
    if (m_query->start(TxtUrl->text()))
        Command1->setEnabled(false);
}

void FrmPR::done(int result)
{
    SettingsFile(m_context.programDir).WriteSetting(QStringLiteral("Url"), TxtUrl->text());
    QDialog::done(result);
}
