// The dialog that adds or edits one site: name, kind, address, user and secret.
#pragma once

#include "publishing/publish_sites.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QLabel;

namespace RelayPub {

class SiteDialog : public QDialog
{
    Q_OBJECT
public:
    // others: the sites the name must differ from.
    SiteDialog(const PublishSite &site, const QList<PublishSite> &others, QWidget *parent = nullptr);

    PublishSite site() const;
    // The fields, for tests.
    QLineEdit *nameEdit() const { return m_name; }
    QComboBox *kindBox() const { return m_kind; }
    QLineEdit *addressEdit() const { return m_address; }
    QLineEdit *userEdit() const { return m_user; }
    QLineEdit *secretEdit() const { return m_secret; }
    QCheckBox *featuredBox() const { return m_featured; }
    // Accepts when the fields make a site; otherwise shows why in the dialog and stays open.
    void accept() override;
    QString problemText() const;

private:
    QList<PublishSite> m_others;
    // 原样发布 is set in publish.ini only; editing a site keeps it.
    bool m_raw = false;
    QLineEdit *m_name;
    QComboBox *m_kind;
    QLineEdit *m_address;
    QLineEdit *m_user;
    QLineEdit *m_secret;
    // 特色图片: the first uploaded picture becomes the post's featured image.
    QCheckBox *m_featured;
    QLabel *m_problem;
};

} // namespace RelayPub
