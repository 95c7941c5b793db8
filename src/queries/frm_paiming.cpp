// FrmPaiming: the Alexa rank query.
#include "queries/frm_paiming.h"

#include "ui/window_placement.h"

#include "common/inet.h"
#include "common/settings.h"
#include "queries/rank_queries.h"
#include "ui/app_context.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

FrmPaiming::FrmPaiming(AppContext &context, QWidget *parent) : QDialog(parent), m_context(context)
{
    Inet1 = new Inet(*context.http, this);
    setObjectName(QStringLiteral("FrmPaiming"));
    setWindowTitle(QStringLiteral("Alexa世界排名查询"));
    WindowPlacement::placeOnFirstShow(this);
    Inet1->setObjectName(QStringLiteral("Inet1"));
    m_query = new AlexaQuery(*Inet1, context.hosts, this);

    TxtUrl = new QLineEdit(this);
    TxtUrl->setObjectName(QStringLiteral("TxtUrl"));
    CmdOK = new QPushButton(QStringLiteral("查询"), this);
    CmdOK->setObjectName(QStringLiteral("CmdOK"));
    auto *label1 = new QLabel(QStringLiteral("本信息取自Alexa官方网站"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setTextFormat(Qt::PlainText);

    auto *grid = new QGridLayout(this);
    grid->addWidget(TxtUrl, 0, 0);
    grid->addWidget(CmdOK, 0, 1);
    grid->addWidget(Label2, 1, 0, 1, 2, Qt::AlignCenter);
    grid->addWidget(label1, 2, 0, 1, 2);
    resize(380, 130);

    TxtUrl->setText(
        SettingsFile(m_context.programDir).ReadSetting(QStringLiteral("Url"), QString()));
    connect(CmdOK, &QPushButton::clicked, this, &FrmPaiming::CmdOK_Click);
    connect(m_query, &AlexaQuery::rank, this, [this](const QString &text) {
        Label2->setText(text);
        emit queryFinished();
    });
    connect(m_query, &AlexaQuery::noRank, this, [this] {
        m_context.seams.messages->show(MessageIcon::Information, QStringLiteral("提示"),
                                       AlexaQuery::noRankText());
        emit queryFinished();
    });
    connect(m_query, &AlexaQuery::transferFailed, this, [this](const QString &reason) {
        m_context.seams.messages->show(MessageIcon::Error, QStringLiteral("提示"),
                                       AlexaQuery::failedText(reason));
        emit queryFinished();
    });
}

void FrmPaiming::CmdOK_Click()
{
    // A click while the control is still busy is ignored; the outstanding reply will answer.
    m_query->start(TxtUrl->text());
}

void FrmPaiming::done(int result)
{
    SettingsFile(m_context.programDir).WriteSetting(QStringLiteral("Url"), TxtUrl->text());
    QDialog::done(result);
}
