// The rule page (Frame3): the rule's boxes with their labels and marks, saving, the editing aids
// and the rule test.
#pragma once

#include "collector/collection_rule.h"

#include <QGroupBox>

struct AppContext;
class LinkLabel;
class ListFetcher;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class RuleTest;
class SampleFetcher;

class RulePage : public QGroupBox
{
    Q_OBJECT
public:
    RulePage(AppContext &context, QWidget *parent = nullptr);

    // The rule as the boxes hold it now.
    CollectionRule rule() const;
    // Fills every box of the rule, its name included.
    void setRule(const CollectionRule &rule);

    void CmdSave_Click();
    void CmdTestCollect_Click();
    // Fetches the first pages of the page list and fills the four markers found from them. On a
    // list page ("列表页" ticked, or link keys given) it proposes the link markers and shape
    // first, then the article markers from the first articles they give.
    void CmdInfer_Click();
    // Fetches the first list page and shows the article links the link keys give.
    void CmdTestList_Click();

    QLineEdit *TxtRuleName, *TxtCUrl, *TxtNum1, *TxtNum2, *TxtTittle1, *TxtTittle2, *TxtContent1,
        *TxtContent2, *TxtInterval, *TxtPath, *TxtTestTittle;
    QPlainTextEdit *TxtTestContent;
    // The "列表页" part: the list rule's keys and their test.
    QCheckBox *ChkListPage;
    QLineEdit *TxtLink1, *TxtLink2, *TxtLinkRule, *TxtLinkExclude, *TxtPage1, *TxtPage2;
    QPushButton *CmdTestList;
    QPlainTextEdit *TxtTestList;
    QPushButton *CmdSave, *CmdTestCollect;
    QPushButton *CmdInfer;
    // What the marker inference found, per sample, or why it found nothing.
    QPlainTextEdit *TxtInferResult;
    // The fetched page of the last test.
    QString TxtCesi;

signals:
    void sourceViewerRequested();
    void testFinished();
    void inferFinished();
    void listTestFinished();

private:
    void inferArticles(const QStringList &urls, const QStringList &lead);
    bool listMode() const;

    AppContext &m_context;
    ListFetcher *m_lists;
    RuleTest *m_test;
    SampleFetcher *m_fetcher;
};
