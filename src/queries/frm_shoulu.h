// FrmShoulu: the site indexing query, five figures about a site from outside services.
#pragma once

#include <QDialog>

struct AppContext;
class LinkLabel;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class SiteIndexQuery;
struct SiteQueryResult;
enum class SiteQueryKind;

class FrmShoulu : public QDialog
{
    Q_OBJECT
public:
    FrmShoulu(AppContext &context, QWidget *parent = nullptr);

    // The window's height in pixels without and with the waiting band.
    static int normalHeight();
    static int busyHeight();

    void CmdGo_Click();
    void done(int result) override;

    QLineEdit *TxtUrl;
    QPushButton *CmdGo;
    LinkLabel *Labelaizhan, *LabelKz, *LabelBaiduShoulu, *LabelGoogle, *LabelYahoo;
    QWidget *Picture1;
    // Below the figures: which queries failed and why ("2 项查询失败：百度快照（…）；…").
    QLabel *LabelStatus;

    // A figure's text when its service did not answer; the reason is its tooltip.
    static QString failedMark();
    static QString serviceCaption(SiteQueryKind kind);

signals:
    void runFinished();

private:
    void showFigure(const SiteQueryResult &result);
    LinkLabel *labelFor(int kind) const;

    AppContext &m_context;
    SiteIndexQuery *m_query;
};
