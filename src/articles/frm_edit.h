// FrmEdit: an article in an HTML-code panel and a visual editor, and its save. Each opened article
// goes into both panes; a change of mode carries the content of the pane left into the pane
// shown; content nobody edited is saved byte for byte as it was read.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>

struct AppContext;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QLabel;
class QTabBar;
class WebBrowser;

class FrmEdit : public QWidget
{
    Q_OBJECT
public:
    FrmEdit(AppContext &context, QWidget *parent = nullptr);
    ~FrmEdit() override;

    // What the manager puts in: the title, the stored HTML and the id text.
    void setArticle(const QString &title, const QString &html, const QString &idText);

    void HideModePanels();
    void TabStrip1_Click(int index);
    void CmdSave_Click();

    // True once the visual editor holds the article's HTML (or the user's edit of it).
    bool editorHasArticle() const { return m_editorHasArticle; }
    // The shown panel: 0 HTML code, 1 visual editor.
    int mode() const { return m_mode; }
    // The article's content as the HTML-code pane holds it.
    QString codeContent() const;
    // Before the window drops what it shows (another article, or closing): when the title or the
    // content has changed since it was opened or saved, asks "文章已修改，是否保存？" (是 saves, 否
    // drops the changes, 取消 keeps them) and then calls proceed with whether to go on. The
    // visual editor answers asynchronously, so proceed may run later.
    void confirmLeave(std::function<void(bool proceed)> proceed);
    static QString unsavedQuestion();

    QTabBar *TabStrip1;
    QGroupBox *Frame1[2];
    QPlainTextEdit *Text1;
    QLineEdit *TxtTittle;
    WebBrowser *WebBrowser1;
    QString TxtCdid;
    QPushButton *CmdSave;
    // The hint beside CmdSave, shown in the code pane only.
    QLabel *Label2;

protected:
    void closeEvent(QCloseEvent *event) override;

signals:
    void saved();
    // The editor has been given the content of the code pane.
    void editorLoaded();
    // The code pane has been given the editor's content (a switch to "HTML代码模式").
    void codeLoaded();

private:
    // Stores the article; true when the row was written (the user has been told either way).
    bool store(const QString &html, bool closeAfter = true);
    // What the shown pane holds as the article's content, given to done (later for the editor).
    void currentContent(std::function<void(const QString &)> done);
    void setCode(const QString &content);
    // Whether Text1 differs from what the program last put there or last took from it.
    bool codeEdited() const;
    void markCodeTaken();
    void loadEditor(const QString &content);
    // The editor's HTML with the original picture addresses in place of the kept pictures'.
    QString restorePictures(QString html) const;

    AppContext &m_context;
    int m_mode = 0;
    // What Text1 stands for while the user has not typed in it: the exact stored text, which a
    // text box would not give back (it turns U+00A0 into a blank and a lone CR into a break).
    QString m_codeExact;
    QString m_codeShown;
    // What the editor stands for while its body is what it showed right after loading.
    QString m_editorExact;
    QString m_editorBaseline;
    std::optional<QString> m_editorPending;
    // The kept pictures shown in the editor: data address and the original address's text.
    QList<QPair<QString, QString>> m_pictureBack;
    quint64 m_editorSerial = 0;
    bool m_editorHasArticle = false;
    bool m_saving = false;
    // The title and content as last opened or saved: what "modified" is measured against.
    QString m_savedTitle;
    QString m_savedContent;
    bool m_asking = false;  // a question about unsaved changes is open or on its way
    bool m_leaving = false; // the close that follows has been agreed to
    bool m_inCloseEvent = false;
    // Set while the window is destroyed: editor replies still arriving are dropped.
    bool m_gone = false;
};
