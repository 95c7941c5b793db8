// FrmLiuliang: the traffic monitor's settings.
#include "traffic/frm_liuliang.h"

#include "ui/window_placement.h"

#include "common/settings.h"
#include "controls/link_label.h"
#include "traffic/traffic_monitor.h"
#include "ui/app_context.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

FrmLiuliang::FrmLiuliang(AppContext &context, QWidget *parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("FrmLiuliang"));
    setWindowTitle(QStringLiteral("流量监控设置"));
    WindowPlacement::placeOnFirstShow(this);
    const auto box = [this](const char *name) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        return edit;
    };
    TxtUrl = box("TxtUrl");
    TxtName = box("TxtName");
    TxtPass = box("TxtPass");
    TxtPass->setEchoMode(QLineEdit::Password); // a password is not shown to onlookers
    TxtID = box("TxtID");
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setEditable(true);
    Combo1->addItems(
        {QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30"), QStringLiteral("60")});
    Combo1->setCurrentIndex(-1);
    Combo1->setEditText(QString());
    CmdOK = new QPushButton(QStringLiteral("确认"), this);
    CmdOK->setObjectName(QStringLiteral("CmdOK"));
    auto *label1 = new QLabel(QStringLiteral("注：流量监控仅支持51la"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    Label3 = new LinkLabel(QStringLiteral("？"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setToolTip(QStringLiteral("查看帮助"));

    auto *grid = new QGridLayout(this);
    int row = 0;
    const auto addRow = [&](const QString &caption, QWidget *field, QWidget *after = nullptr) {
        grid->addWidget(new QLabel(caption, this), row, 0, Qt::AlignRight);
        grid->addWidget(field, row, 1);
        if (after)
            grid->addWidget(after, row, 2);
        ++row;
    };
    addRow(QStringLiteral("网站地址："), TxtUrl);
    addRow(QStringLiteral("网站名："), TxtName);
    addRow(QStringLiteral("数据刷新频率："), Combo1, new QLabel(QStringLiteral("秒"), this));
    addRow(QStringLiteral("查看密码："), TxtPass);
    addRow(QStringLiteral("统计ID："), TxtID);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(label1);
    bottom->addWidget(Label3);
    bottom->addStretch();
    bottom->addWidget(CmdOK);
    grid->addLayout(bottom, row, 0, 1, 3);

    const TrafficSettings s = TrafficSettings::read(m_context.programDir);
    TxtName->setText(s.name);
    TxtUrl->setText(s.url);
    TxtID->setText(s.id);
    TxtPass->setText(s.pass);
    // The refresh period saved last (kept in milliseconds), shown in seconds.
    Combo1->setEditText(Traffic::periodText(s.interval));

    connect(CmdOK, &QPushButton::clicked, this, &FrmLiuliang::CmdOK_Click);
    connect(Label3, &LinkLabel::clicked, this, [this] {
        m_context.seams.browser->openUrl(m_context.hosts.url(
            QString::fromLatin1(ServiceHosts::Vendor), QStringLiteral("/html/question/22.html")));
    });
}

void FrmLiuliang::CmdOK_Click()
{
    MessageBoxes &messages = *m_context.seams.messages;
    switch (Traffic::save(m_context.programDir, TxtName->text(), TxtUrl->text(), TxtID->text(),
                          TxtPass->text(), Combo1->currentText())) {
    case Traffic::SaveOutcome::Incomplete:
        messages.show(MessageIcon::Information, QStringLiteral("提示"),
                      QStringLiteral("请将信息填写完整！"));
        return;
    case Traffic::SaveOutcome::BadPeriod:
        messages.show(MessageIcon::Information, QStringLiteral("提示"), Traffic::badPeriodText());
        return;
    case Traffic::SaveOutcome::WriteFailed:
        messages.show(MessageIcon::Error, QStringLiteral("提示"),
                      QStringLiteral("保存失败：无法写入设置文件 ") +
                          SettingsFile(m_context.programDir).path());
        return;
    case Traffic::SaveOutcome::Saved:
        break;
    }
    emit siteNameChanged(TxtName->text());
    messages.show(MessageIcon::Information, QStringLiteral("提示"), QStringLiteral("保存成功！"));
    accept();
}
