// FrmCode: the page-source viewer, and what it shares with the spider-log viewer.
#include "queries/frm_code.h"

#include "ui/window_placement.h"

#include "common/codec.h"
#include "common/http.h"
#include "queries/site_query.h"
#include "ui/app_context.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

TextViewer::TextViewer(AppContext &context, const QString &buttonCaption, QWidget *parent)
    : QDialog(parent), m_context(context), m_caption(buttonCaption)
{
    TxtUrl = new QLineEdit(QStringLiteral("http://"), this);
    TxtUrl->setObjectName(QStringLiteral("TxtUrl"));
    m_button = new QPushButton(buttonCaption, this);
    m_result = new QPlainTextEdit(this);
    m_result->setReadOnly(true);
    m_result->setLineWrapMode(QPlainTextEdit::NoWrap);
    connect(m_button, &QPushButton::clicked, this, &TextViewer::fetch);
}

void TextViewer::fetch()
{
    m_button->setText(QStringLiteral("获取信息中..."));
    m_button->setEnabled(false);
    FetchPage(*m_context.http, address(), this, [this](const FetchedPage &page) {
        // The spider log's error page is not the log: its status is said instead.
        const bool errorPage = !acceptsErrorPages() && page.status >= 400;
        m_result->setPlainText(errorPage ? QString() : Codec::toLf(page.text));
        m_button->setText(m_caption);
        m_button->setEnabled(true);
        if (errorPage)
            m_context.seams.messages->show(MessageIcon::Information, QStringLiteral("提示"),
                                           failedText(QStringLiteral("HTTP %1").arg(page.status)));
        else if (m_result->document()->isEmpty())
            m_context.seams.messages->show(MessageIcon::Information, QStringLiteral("提示"),
                                           QStringLiteral("获取失败！"));
        emit fetched();
    });
}

QString TextViewer::failedText(const QString &reason)
{
    return QStringLiteral("获取失败！（") + reason + QStringLiteral("）");
}

FrmCode::FrmCode(AppContext &context, QWidget *parent)
    : TextViewer(context, QStringLiteral("查看"), parent)
{
    setObjectName(QStringLiteral("FrmCode"));
    setWindowTitle(QStringLiteral("网页源码查看器"));
    WindowPlacement::placeOnFirstShow(this);
    Command1 = m_button;
    Command1->setObjectName(QStringLiteral("Command1"));
    TxtCode = m_result;
    TxtCode->setObjectName(QStringLiteral("TxtCode"));
    auto *label1 = new QLabel(QStringLiteral("网站地址："), this);
    label1->setObjectName(QStringLiteral("Label1"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(label1, 0, 0);
    grid->addWidget(TxtUrl, 0, 1);
    grid->addWidget(Command1, 0, 2);
    grid->addWidget(TxtCode, 1, 0, 1, 3);
    resize(720, 520);
}

QString FrmCode::address() const
{
    return TxtUrl->text();
}
