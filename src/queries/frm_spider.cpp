// FrmSpider: the spider-log viewer.
#include "queries/frm_spider.h"

#include "ui/window_placement.h"

#include "controls/link_label.h"
#include "queries/site_query.h"
#include "ui/app_context.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

FrmSpider::FrmSpider(AppContext &context, QWidget *parent)
    : TextViewer(context, QStringLiteral("查看日志"), parent)
{
    setObjectName(QStringLiteral("FrmSpider"));
    setWindowTitle(QStringLiteral("蜘蛛爬行记录查看") + QString(11, u' ') +
                   QStringLiteral("全面了解蜘蛛在您的网站的活动轨迹"));
    WindowPlacement::placeOnFirstShow(this);
    CmdGet = m_button;
    CmdGet->setObjectName(QStringLiteral("CmdGet"));
    TxtContent = m_result;
    TxtContent->setObjectName(QStringLiteral("TxtContent"));

    auto *frame1 = new QGroupBox(QStringLiteral("操作步骤"), this);
    frame1->setObjectName(QStringLiteral("Frame1"));
    Labeldown = new LinkLabel(QStringLiteral("点此下载蜘蛛爬行记录文件"), frame1);
    Labeldown->setObjectName(QStringLiteral("Labeldown"));
    Labelview = new LinkLabel(QStringLiteral("查看引用方法"), frame1);
    Labelview->setObjectName(QStringLiteral("Labelview"));
    auto *steps = new QGridLayout(frame1);
    steps->addWidget(
        new QLabel(QStringLiteral("第一步：下载蜘蛛爬行记录文件，上传到网站的根目录"), frame1), 0,
        0);
    steps->addWidget(Labeldown, 0, 1);
    steps->addWidget(new QLabel(QStringLiteral("第二步：引用蜘蛛爬行记录文件"), frame1), 1, 0);
    steps->addWidget(Labelview, 1, 1);

    auto *label1 = new QLabel(QStringLiteral("网站地址："), this);
    label1->setObjectName(QStringLiteral("Label1"));
    auto *label2 = new QLabel(
        QStringLiteral("网址形式：http://www.morvane.com/，一定要加“/”，请严格遵守本格式"), this);
    label2->setObjectName(QStringLiteral("Label2"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(frame1, 0, 0, 1, 3);
    grid->addWidget(label1, 1, 0);
    grid->addWidget(TxtUrl, 1, 1);
    grid->addWidget(CmdGet, 1, 2);
    grid->addWidget(label2, 2, 0, 1, 3);
    grid->addWidget(TxtContent, 3, 0, 1, 3);
    resize(720, 520);

    const QString vendor = QString::fromLatin1(ServiceHosts::Vendor);
    connect(Labeldown, &LinkLabel::clicked, this, [this, vendor] {
        m_context.seams.browser->openUrl(
            m_context.hosts.url(vendor, QStringLiteral("/down/spider.rar")));
    });
    connect(Labelview, &LinkLabel::clicked, this, [this, vendor] {
        m_context.seams.browser->openUrl(
            m_context.hosts.url(vendor, QStringLiteral("/html/question/23.html")));
    });
}

QString FrmSpider::address() const
{
    return QueryUrls::spiderLog(TxtUrl->text());
}
