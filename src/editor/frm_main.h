// FrmMain of the editor program: a simple pane (a plain text box) and an advanced pane (the HTML
// editing page) that take turns, each rewriting its own text with its own options and progress
// bar; the advanced pane also converts its text to traditional characters and saves it. An
// information page and the news ticker fed from the vendor's site.
#pragma once

#include "rewriting/rewriting.h"
#include "rewriting/synonym_dict.h"
#include "rewriting/synonym_pass.h"
#include "rewriting/traditional.h"

#include <QMainWindow>

#include <functional>
#include <memory>

struct AppContext;
class QCheckBox;
class QFrame;
class QGroupBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class UserControl1;
class WebBrowser;

namespace Editor {

class FrmMain : public QMainWindow
{
    Q_OBJECT
public:
    // openccConfig: the traditional conversion's configuration (OpenCC's s2t.json by default).
    explicit FrmMain(AppContext &context,
                     const QString &openccConfig = TraditionalConverter::defaultConfigPath(),
                     QWidget *parent = nullptr);
    ~FrmMain() override;

    static QString windowTitleFor(const QString &vendorSite);

    // The load. False when the dictionary is missing: the user has been told and the program
    // ends. Otherwise the ticker text is requested and loaded() follows once it is in (or its
    // time limit has passed).
    bool load();

    void CmdDo_Click();
    void CmdWyc_Click();
    void CmdFt_Click();
    void CmdSave_Click();
    void jcbutton1_Click();
    void jcbutton2_Click();

    // True while the advanced pane can read and write its text (the editing page has loaded and
    // no operation on it is running).
    bool advancedReady() const { return m_pageLoaded && !m_busy; }
    const SynonymPass &synonymPass() const { return m_pass; }

    // The simple pane.
    QFrame *Frame2;
    QPushButton *jcbutton1;
    QPushButton *CmdDo;
    QGroupBox *Frame;
    QRadioButton *Option1;
    QRadioButton *Option2;
    QCheckBox *Check1;
    QPlainTextEdit *TxtContent;
    WebBrowser *WebBrowser1;
    QProgressBar *ProgressBar1;
    // The advanced pane.
    QFrame *Frame1;
    QRadioButton *Option3;
    QRadioButton *Option4;
    QCheckBox *Check3;
    QProgressBar *ProgressBar2;
    QPushButton *CmdFt;
    QPushButton *CmdWyc;
    QPushButton *CmdSave;
    QPushButton *jcbutton2;
    WebBrowser *WebBrowser2;
    UserControl1 *UserControl11;

signals:
    // Start-up has ended; the window shows now.
    void loaded();
    // An operation of the advanced pane (rewriting, conversion, save) has ended, done or not.
    void advancedFinished();

private:
    void LoadTickerText();
    // WycProcess with the pane's options and progress bar; nothing when the text is left alone
    // (too short, or the synonym pass stopped, which is then told).
    std::optional<QString> rewrite(const QString &text, SplitMode mode, bool synonyms,
                                   QProgressBar *bar);
    void onEditingPageLoaded(bool ok);
    // Reads the editor's text (CR LF line breaks) and hands it on; a failure is told and ends
    // the operation.
    void withEditorText(std::function<void(const QString &text)> next);
    void writeEditorText(const QString &text, std::function<void()> done);
    void beginAdvanced();
    void finishAdvanced();
    void updateAdvancedControls();
    void showPane(QFrame *pane);

    AppContext &m_context;
    QString m_openccConfig;
    std::unique_ptr<TraditionalConverter> m_converter;
    SynonymTable m_synonyms;
    SynonymPass m_pass;
    bool m_pageLoaded = false;
    bool m_busy = false;
};

} // namespace Editor
