// FrmEdit: the article edit window.
#include "articles/frm_edit.h"

#include "ui/window_placement.h"

#include "ui/app_context.h"
#include "articles/article_store.h"
#include "common/codec.h"
#include "common/program_dir.h"
#include "common/web_browser.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTextDocument>
#include <QVBoxLayout>

#include <utility>

FrmEdit::FrmEdit(AppContext &context, QWidget *parent)
    : QWidget(parent, Qt::Window), m_context(context)
{
    setObjectName(QStringLiteral("FrmEdit"));
    setWindowTitle(QStringLiteral("文章编辑"));
    WindowPlacement::placeOnFirstShow(this);
    resize(760, 560);
    TabStrip1 = new QTabBar(this);
    TabStrip1->setObjectName(QStringLiteral("TabStrip1"));

    Frame1[0] = new QGroupBox(QStringLiteral("HTML代码模式"), this);
    Text1 = new QPlainTextEdit(Frame1[0]);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    (new QVBoxLayout(Frame1[0]))->addWidget(Text1);

    Frame1[1] = new QGroupBox(QStringLiteral("可视化编辑器模式"), this);
    TxtTittle = new QLineEdit(Frame1[1]);
    TxtTittle->setObjectName(QStringLiteral("TxtTittle"));
    WebBrowser1 = new WebBrowser(Frame1[1]);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    auto *visual = new QGridLayout(Frame1[1]);
    visual->addWidget(new QLabel(QStringLiteral("文章标题："), Frame1[1]), 0, 0);
    visual->addWidget(TxtTittle, 0, 1);
    visual->addWidget(new QLabel(QStringLiteral("文章内容："), Frame1[1]), 1, 0, Qt::AlignTop);
    visual->addWidget(WebBrowser1, 1, 1);
    Frame1[0]->setObjectName(QStringLiteral("Frame1_0"));
    Frame1[1]->setObjectName(QStringLiteral("Frame1_1"));

    CmdSave = new QPushButton(QStringLiteral("确认保存"), this);
    CmdSave->setObjectName(QStringLiteral("CmdSave"));
    // The hint belongs to the code pane: it points to the visual editor.
    Label2 = new QLabel(QStringLiteral("提示：请切换到编辑器模式进行修改"), this);
    Label2->setObjectName(QStringLiteral("Label2"));

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(CmdSave);
    bottom->addWidget(Label2);
    bottom->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(TabStrip1);
    layout->addWidget(Frame1[0], 1);
    layout->addWidget(Frame1[1], 1);
    layout->addLayout(bottom);

    WebBrowser1->Navigate(ProgramDir::file(context.programDir, QStringLiteral("edit/index.html")));
    TabStrip1->addTab(QStringLiteral("HTML代码模式"));
    TabStrip1->addTab(QStringLiteral("编辑器模式"));
    TabStrip1->setCurrentIndex(0);
    HideModePanels();
    Frame1[0]->show();

    // A click, the keyboard and the mouse wheel all change the tab through the same step.
    connect(TabStrip1, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0)
            TabStrip1_Click(index);
    });
    connect(CmdSave, &QPushButton::clicked, this, &FrmEdit::CmdSave_Click);
    connect(WebBrowser1, &WebBrowser::DocumentComplete, this, [this](const QString &, bool ok) {
        if (ok && m_editorPending)
            loadEditor(*std::exchange(m_editorPending, std::nullopt));
    });
}

FrmEdit::~FrmEdit()
{
    m_gone = true;
}

void FrmEdit::setArticle(const QString &title, const QString &html, const QString &idText)
{
    m_savedTitle = title;
    m_savedContent = html;
    TxtTittle->setText(title);
    TxtCdid = idText;
    setCode(html);
    // Both panes show the article opened, whichever was shown before.
    m_editorHasArticle = false;
    loadEditor(html);
}

bool FrmEdit::codeEdited() const
{
    return Text1->document()->toRawText() != m_codeShown;
}

void FrmEdit::markCodeTaken()
{
    m_codeExact = codeContent();
    m_codeShown = Text1->document()->toRawText();
}

QString FrmEdit::codeContent() const
{
    if (!codeEdited())
        return m_codeExact;
    // Typed in: the text as the box holds it, with its non-breaking spaces, paragraphs as CR LF.
    QString text = Text1->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return Codec::toCrLf(text);
}

void FrmEdit::setCode(const QString &content)
{
    m_codeExact = content;
    Text1->setPlainText(Codec::toLf(content));
    m_codeShown = Text1->document()->toRawText();
}

void FrmEdit::loadEditor(const QString &content)
{
    const quint64 serial = ++m_editorSerial;
    if (WebBrowser1->ReadyState() != 4 || WebBrowser1->Busy()) {
        m_editorPending = content; // given to the editor once its page has loaded
        return;
    }
    m_editorPending.reset();
    // Kept pictures from the store, not from the source site (which may have removed them).
    QString shown = content;
    m_pictureBack.clear();
    if (m_context.showPictures && !TxtCdid.trimmed().isEmpty())
        shown = m_context.showPictures(m_context.programDir, TxtCdid.trimmed().toLongLong(), content,
                                       &m_pictureBack);
    WebBrowser1->writeEditableBody(shown, [this, serial, content](bool ok) {
        if (m_gone || !ok || serial != m_editorSerial)
            return;
        // The body as the editor gives it back: while it stays so, nobody has edited it.
        WebBrowser1->readEditableBody([this, serial, content](bool read, const QString &body) {
            if (m_gone || !read || serial != m_editorSerial)
                return;
            m_editorBaseline = body;
            m_editorExact = content;
            m_editorHasArticle = true;
            emit editorLoaded();
        });
    });
}

QString FrmEdit::restorePictures(QString html) const
{
    for (const auto &[data, raw] : m_pictureBack)
        html.replace(data, raw);
    return html;
}

void FrmEdit::HideModePanels()
{
    Frame1[0]->hide();
    Frame1[1]->hide();
}

void FrmEdit::TabStrip1_Click(int index)
{
    if (index < 0 || index > 1)
        return;
    HideModePanels();
    Frame1[index]->show();
    Label2->setVisible(index == 0);
    const int previous = std::exchange(m_mode, index);
    if (previous == index)
        return;
    if (index == 1) {
        // Code to visual: the editor gets the code pane's text, unless it holds it already.
        markCodeTaken();
        const QString code = m_codeExact;
        if (!m_editorHasArticle || code != m_editorExact)
            loadEditor(code);
        return;
    }
    // Visual to code: what was edited in the editor goes into the code pane.
    if (!m_editorHasArticle)
        return;
    const quint64 serial = m_editorSerial;
    WebBrowser1->readEditableBody([this, serial](bool ok, const QString &body) {
        if (m_gone || !ok || serial != m_editorSerial || codeEdited())
            return;
        if (body != m_editorBaseline) {
            const QString content = Codec::toCrLf(restorePictures(body));
            setCode(content);
            m_editorBaseline = body;
            m_editorExact = content;
        }
        emit codeLoaded();
    });
}

void FrmEdit::currentContent(std::function<void(const QString &)> done)
{
    // The pane shown holds the article as the user sees it.
    if (m_mode == 0 || !m_editorHasArticle) {
        done(codeContent());
        return;
    }
    const quint64 serial = m_editorSerial;
    WebBrowser1->readEditableBody([this, serial, done = std::move(done)](bool ok,
                                                                          const QString &body) {
        if (m_gone)
            return;
        if (!ok || serial != m_editorSerial)
            done(codeContent());
        else
            done(body == m_editorBaseline ? m_editorExact : Codec::toCrLf(restorePictures(body)));
    });
}

void FrmEdit::CmdSave_Click()
{
    if (m_saving)
        return;
    m_saving = true;
    currentContent([this](const QString &content) {
        m_saving = false;
        store(content);
    });
}

QString FrmEdit::unsavedQuestion()
{
    return QStringLiteral("文章已修改，是否保存？");
}

void FrmEdit::confirmLeave(std::function<void(bool proceed)> proceed)
{
    if (m_asking || m_saving)
        return; // the question (or a save) under way decides
    m_asking = true;
    currentContent([this, proceed = std::move(proceed)](const QString &content) {
        if (TxtTittle->text() == m_savedTitle && content == m_savedContent) {
            m_asking = false;
            proceed(true);
            return;
        }
        const Answer answer =
            m_context.seams.messages->askYesNoCancel(QStringLiteral("用户确认"), unsavedQuestion());
        m_asking = false;
        switch (answer) {
        case Answer::Yes:
            proceed(store(content, false));
            break;
        case Answer::No:
            proceed(true);
            break;
        case Answer::Cancel:
            proceed(false);
            break;
        }
    });
}

void FrmEdit::closeEvent(QCloseEvent *event)
{
    if (m_leaving) {
        QWidget::closeEvent(event);
        return;
    }
    // The window stays until the question about unsaved changes is answered. An answer given
    // at once decides this close; one that comes later (the visual editor answers
    // asynchronously) closes the window then, as a close inside this one would be ignored.
    std::optional<bool> decided;
    m_inCloseEvent = true;
    confirmLeave([this, &decided](bool proceed) {
        if (m_inCloseEvent) {
            decided = proceed;
            return;
        }
        if (!proceed)
            return;
        m_leaving = true;
        close();
    });
    m_inCloseEvent = false;
    if (decided.value_or(false)) {
        m_leaving = true;
        QWidget::closeEvent(event);
    } else {
        event->ignore();
    }
}

bool FrmEdit::store(const QString &html, bool closeAfter)
{
    ArticleStore articles(m_context.programDir);
    if (!articles.rewrite(TxtCdid.trimmed().toLongLong(), TxtTittle->text(), html)) {
        const QString why = articles.errorText().isEmpty() ? QStringLiteral("该文章已不存在")
                                                           : articles.errorText();
        m_context.seams.messages->show(MessageIcon::Error, QStringLiteral("系统提示"),
                                       QStringLiteral("修改失败：") + why);
        return false;
    }
    m_savedTitle = TxtTittle->text();
    m_savedContent = html;
    m_context.seams.messages->show(MessageIcon::Information, QStringLiteral("系统提示"),
                                   QStringLiteral("修改成功"));
    emit saved();
    if (closeAfter) {
        m_leaving = true;
        close();
    }
    return true;
}
