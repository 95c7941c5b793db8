// FrmCode and FrmSpider: two viewers that fetch one text from the web and show it unchanged, the
// page source of any address and the spider log of the user's own site.
#pragma once

#include <QDialog>

struct AppContext;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// What the two viewers share: the address box, the fetch button and the result box.
class TextViewer : public QDialog
{
    Q_OBJECT
public:
    // Fetches the address for the box's text and shows the text; "获取失败！" when it is empty.
    void fetch();

    QLineEdit *TxtUrl = nullptr;

    // "获取失败！（reason）"
    static QString failedText(const QString &reason);

signals:
    void fetched();

protected:
    TextViewer(AppContext &context, const QString &buttonCaption, QWidget *parent);
    virtual QString address() const = 0;
    // Whether a page that comes with an error status is shown like any other (the page source)
    // or refused with its status (the spider log).
    virtual bool acceptsErrorPages() const { return true; }

    AppContext &m_context;
    QPushButton *m_button;
    QPlainTextEdit *m_result;

private:
    QString m_caption;
};

class FrmCode : public TextViewer
{
    Q_OBJECT
public:
    FrmCode(AppContext &context, QWidget *parent = nullptr);

    QPushButton *Command1;
    QPlainTextEdit *TxtCode;

protected:
    QString address() const override;
};
