// FrmWhois: the whois record of a domain, cut out of a whois web service's page.
#pragma once

#include <QDialog>

struct AppContext;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class FrmWhois : public QDialog
{
    Q_OBJECT
public:
    FrmWhois(AppContext &context, QWidget *parent = nullptr);

    // How long CmdCx stays disabled after a record is shown.
    static constexpr int ReenableDelayMs = 3000;

    void CmdCx_Click();

    QLineEdit *TxtUrl;
    QPushButton *CmdCx;
    QPlainTextEdit *TxtContent;
    // The record's start and end markers (the end marker names the service).
    QString Text1, Text2;

signals:
    // The record (or nothing) is shown; CmdCx comes back after the delay.
    void recordShown();
    void CmdCxEnabled();

private:
    AppContext &m_context;
};
