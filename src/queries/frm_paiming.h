// FrmPaiming: a site's Alexa traffic rank from Alexa's data service.
#pragma once

#include <QDialog>

struct AppContext;
class AlexaQuery;
class Inet;
class QLabel;
class QLineEdit;
class QPushButton;

class FrmPaiming : public QDialog
{
    Q_OBJECT
public:
    FrmPaiming(AppContext &context, QWidget *parent = nullptr);

    void CmdOK_Click();
    void done(int result) override;

    QLineEdit *TxtUrl;
    QPushButton *CmdOK;
    QLabel *Label2;
    Inet *Inet1;

signals:
    // The reply (or the failure) has been handled.
    void queryFinished();

private:
    AppContext &m_context;
    AlexaQuery *m_query;
};
