// The site dialog.
#include "relaypub/site_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace RelayPub {

SiteDialog::SiteDialog(const PublishSite &site, const QList<PublishSite> &others, QWidget *parent)
    : QDialog(parent), m_others(others), m_raw(site.raw)
{
    setWindowTitle(site.name.isEmpty() ? QStringLiteral("添加网站") : QStringLiteral("编辑网站"));
    m_name = new QLineEdit(site.name, this);
    m_kind = new QComboBox(this);
    m_kind->addItem(QStringLiteral("WordPress（REST API）"), int(SiteKind::WordPress));
    m_kind->addItem(QStringLiteral("MetaWeblog（XML-RPC）"), int(SiteKind::MetaWeblog));
    m_kind->setCurrentIndex(site.kind == SiteKind::WordPress ? 0 : 1);
    m_address = new QLineEdit(site.address, this);
    m_address->setPlaceholderText(QStringLiteral("http://www.example.com/"));
    m_user = new QLineEdit(site.user, this);
    m_secret = new QLineEdit(site.secret, this);
    m_secret->setEchoMode(QLineEdit::Password);
    m_featured = new QCheckBox(QStringLiteral("文章第一张图片作为特色图片"), this);
    m_featured->setChecked(site.featuredImage);
    m_problem = new QLabel(this);
    m_problem->setStyleSheet(QStringLiteral("color: #c00"));
    auto *hint = new QLabel(this);
    hint->setWordWrap(true);
    const auto updateHint = [this, hint] {
        hint->setText(m_kind->currentIndex() == 0
                          ? QStringLiteral("地址填网站首页；密码填 WordPress 后台“用户 → 个人资料”里生成的应用程序密码。")
                          : QStringLiteral("地址填 XML-RPC 接口地址，例如 http://www.example.com/xmlrpc.php。"));
    };
    updateHint();
    connect(m_kind, &QComboBox::currentIndexChanged, this, updateHint);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("网站名称："), m_name);
    form->addRow(QStringLiteral("类型："), m_kind);
    form->addRow(QStringLiteral("地址："), m_address);
    form->addRow(QStringLiteral("用户名："), m_user);
    form->addRow(QStringLiteral("密码："), m_secret);
    form->addRow(QStringLiteral("特色图片："), m_featured);
    if (m_raw) {
        // Set in publish.ini only, and kept by the dialog: shown so that it is never overlooked.
        auto *raw = new QLabel(QStringLiteral("是：标题和正文不经净化直接发出（在 publish.ini 中设置）"), this);
        raw->setObjectName(QStringLiteral("rawMark"));
        raw->setWordWrap(true);
        raw->setStyleSheet(QStringLiteral("color: #b00000"));
        raw->setToolTip(QStringLiteral("原样发布 = 1：正文里的脚本、事件属性和 javascript: 链接会在该网站上运行；"
                                       "要恢复净化，在 publish.ini 中删去这一行"));
        form->addRow(QStringLiteral("原样发布："), raw);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &SiteDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SiteDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);
    resize(460, height());
}

PublishSite SiteDialog::site() const
{
    PublishSite s;
    s.name = m_name->text();
    s.kind = SiteKind(m_kind->currentData().toInt());
    s.address = m_address->text().trimmed();
    s.user = m_user->text().trimmed();
    s.secret = m_secret->text().trimmed();
    s.raw = m_raw;
    s.featuredImage = m_featured->isChecked();
    return s;
}

QString SiteDialog::problemText() const
{
    return m_problem->text();
}

void SiteDialog::accept()
{
    const QString why = PublishSites::problem(site(), m_others);
    m_problem->setText(why);
    if (why.isEmpty())
        QDialog::accept();
}

} // namespace RelayPub
