// FrmSpider: the spider-log viewer, which shows the morvspider.txt of the user's site.
#pragma once

#include "queries/frm_code.h"

class LinkLabel;

class FrmSpider : public TextViewer
{
    Q_OBJECT
public:
    FrmSpider(AppContext &context, QWidget *parent = nullptr);

    QPushButton *CmdGet;
    QPlainTextEdit *TxtContent;
    LinkLabel *Labeldown, *Labelview;

protected:
    QString address() const override;
    bool acceptsErrorPages() const override { return false; }
};
