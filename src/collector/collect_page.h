// The collection page (Frame2): start and stop, the rule import, the current rule, the log pane
// and the run's options.
#pragma once

#include <QGroupBox>

class LinkLabel;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

class CollectPage : public QGroupBox
{
    Q_OBJECT
public:
    explicit CollectPage(QWidget *parent = nullptr);

    static QString noRuleText();
    // Shows "第 N/M 页" beside the current rule.
    void showProgress(int page, int pages);

    QPushButton *ButtonStart, *ButtonStop;
    QPushButton *CmdQueue; // opens the "任务队列" window
    QPushButton *CmdPlans; // opens the "计划任务" window
    LinkLabel *Labelinsert, *Labelhtml1;
    QLabel *Labelgz;
    QLabel *LabelProgress; // the run's progress, empty until a page is taken
    QPlainTextEdit *TxtLog;
    QGroupBox *FrameSet;
    QCheckBox *Chkhtml, *ChkSeo, *ChkWyc, *Chkdl, *Chktx;
    // When the rule's markers miss on a page, its main text is found without them.
    QCheckBox *ChkAuto;
    // The pictures of each stored article are kept in the store.
    QCheckBox *ChkImages;
    // A list rule passes over the articles it harvested before (ticked for list rules).
    QCheckBox *ChkNewOnly;
    // The key in setting.ini that remembers ChkAuto.
    static QString autoSettingKey();
    // The key in setting.ini that remembers ChkImages.
    static QString imagesSettingKey();
    QRadioButton *Optdl, *Optjz;
};
