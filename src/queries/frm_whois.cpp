// FrmWhois: the whois query.
#include "queries/frm_whois.h"

#include "ui/window_placement.h"

#include "common/codec.h"
#include "common/text.h"
#include "queries/query_rules.h"
#include "queries/site_query.h"
#include "ui/app_context.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

FrmWhois::FrmWhois(AppContext &context, QWidget *parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("FrmWhois"));
    setWindowTitle(QStringLiteral("域名Whois查询程式"));
    WindowPlacement::placeOnFirstShow(this);
    Text1 = QueryRules::whoisStartMarker();
    Text2 = QueryRules::whoisEndMarker(
        context.hosts.base(QString::fromLatin1(ServiceHosts::WhoisName)));

    auto *label1 = new QLabel(QStringLiteral("网站地址："), this);
    label1->setObjectName(QStringLiteral("Label1"));
    TxtUrl = new QLineEdit(this);
    TxtUrl->setObjectName(QStringLiteral("TxtUrl"));
    // The balloon tip of the address box.
    TxtUrl->setToolTip(QStringLiteral("<b>温馨提示</b><br>请留意下本窗口下面的提示内容"));
    CmdCx = new QPushButton(QStringLiteral("查询"), this);
    CmdCx->setObjectName(QStringLiteral("CmdCx"));
    TxtContent = new QPlainTextEdit(this);
    TxtContent->setObjectName(QStringLiteral("TxtContent"));
    TxtContent->setReadOnly(true);
    auto *label2 = new QLabel(
        QStringLiteral("温馨提示：网站地址请勿带“http：//”或“WWW”，正确的格式如：morvane.com"),
        this);
    label2->setObjectName(QStringLiteral("Label2"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(label1, 0, 0);
    grid->addWidget(TxtUrl, 0, 1);
    grid->addWidget(CmdCx, 0, 2);
    grid->addWidget(TxtContent, 1, 0, 1, 3);
    grid->addWidget(label2, 2, 0, 1, 3);
    resize(560, 460);

    connect(CmdCx, &QPushButton::clicked, this, &FrmWhois::CmdCx_Click);
}

void FrmWhois::CmdCx_Click()
{
    if (TxtUrl->text().isEmpty()) {
        m_context.seams.messages->show(MessageIcon::Information, QStringLiteral("提示"),
                                       QStringLiteral("请输入您的网址"));
        return;
    }
    CmdCx->setEnabled(false);
    TxtUrl->setText(QueryRules::stripWhoisPrefix(TxtUrl->text()));
    TxtContent->clear();
    FetchPage(*m_context.http, QueryUrls::whois(m_context.hosts, TxtUrl->text()), this,
              [this](const FetchedPage &page) {
                  TxtContent->setPlainText(Codec::toLf(QueryRules::whoisRecord(page.text, Text2)));
                  // A service that does not answer is said, not shown as an empty record.
                  if (!page.answered)
                      m_context.seams.messages->show(MessageIcon::Error, QStringLiteral("提示"),
                                                     QStringLiteral("查询失败：") + page.error);
                  emit recordShown();
                  Delay(ReenableDelayMs, this, [this] {
                      CmdCx->setEnabled(true);
                      emit CmdCxEnabled();
                  });
              });
}
