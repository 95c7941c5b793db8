// FrmLiuliang: the traffic monitor's settings (the 51la site, its statistics ID and password, the
// refresh period).
#pragma once

#include <QDialog>

struct AppContext;
class LinkLabel;
class QComboBox;
class QLineEdit;
class QPushButton;

class FrmLiuliang : public QDialog
{
    Q_OBJECT
public:
    FrmLiuliang(AppContext &context, QWidget *parent = nullptr);

    void CmdOK_Click();

    QLineEdit *TxtUrl, *TxtName, *TxtPass, *TxtID;
    QComboBox *Combo1;
    QPushButton *CmdOK;
    LinkLabel *Label3;

signals:
    // Saved: the main window's LabelSite shows the new name.
    void siteNameChanged(const QString &name);

private:
    AppContext &m_context;
};
