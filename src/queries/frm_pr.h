// FrmPR: a site's PageRank from the PageRank page.
#pragma once

#include <QDialog>

struct AppContext;
class Inet;
class PageRankQuery;
class QLabel;
class QLineEdit;
class QPushButton;

class FrmPR : public QDialog
{
    Q_OBJECT
public:
    FrmPR(AppContext &context, QWidget *parent = nullptr);

    void Command1_Click();
    void done(int result) override;

    QLineEdit *TxtUrl;
    QPushButton *Command1;
    QLabel *Labelinfo;
    Inet *Inet1;

signals:
    void queryFinished();

private:
    AppContext &m_context;
    PageRankQuery *m_query;
};
