// FrmKeyWords: the keyword collector's window. It owns its synonym table, article store and
// engine; its boxes and options are read by the engine whenever a step needs them.
#pragma once

#include "rewriting/synonym_pass.h"

#include <QDialog>

#include <memory>

struct AppContext;
class ArticleStore;
class KeywordCollector;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTreeWidget;

class FrmKeyWords : public QDialog
{
    Q_OBJECT
public:
    FrmKeyWords(AppContext &context, QWidget *parent = nullptr);
    ~FrmKeyWords() override;

    // Creates, loads and shows the window: modal from the main window, without blocking from
    // the keyword miner. Nothing (the user told why) when the dictionary is missing.
    static FrmKeyWords *open(AppContext &context, QWidget *parent, bool modal);

    // The load handler: the list's columns and the window's own synonym table. False when the
    // dictionary is missing (the user has been told); the window must not be shown then.
    bool load();

    void CmdRun_Click();
    void CmdStop_Click();
    void CmdBack_Click();
    void ChkSeo_Click();
    void Chkdl_Click();

    // The setting.ini keys under which the limit and the interval are remembered.
    static QString limitKey();
    static QString intervalKey();

    KeywordCollector *engine() const { return m_engine; }
    // The status line shown with the progress bar.
    QString progressText() const { return m_progressText; }

    QLineEdit *TxtKeyWords, *TxtTotal, *TxtInterval;
    QPushButton *CmdRun, *CmdStop, *CmdBack;
    QGroupBox *FrameSet;
    QCheckBox *ChkWyc, *ChkSeo, *Chkhtml, *Chktx, *Chkdl;
    QRadioButton *Optjz, *Optdl;
    QTreeWidget *ListView1;
    QProgressBar *ProgressBar1;

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void setProgressText(const QString &text);
    // Keeps the limit and the interval for the next time the window opens.
    void rememberFields() const;

    AppContext &m_context;
    std::unique_ptr<ArticleStore> m_store;
    SynonymPass m_pass;
    KeywordCollector *m_engine;
    QString m_progressText;
};
