// Form1: the long-tail keyword miner's window. The list is the miner's list; a click on it pops
// up the menu that hands a phrase to the keyword collector, opens its search or copies it.
#pragma once

#include <QDialog>

struct AppContext;
class LongTailMiner;
class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;

class Form1 : public QDialog
{
    Q_OBJECT
public:
    Form1(AppContext &context, QWidget *parent = nullptr);

    void Command2_Click();
    void Command3_Click();
    void CmdClear_Click();
    void tkey_Click();
    void topen_Click();
    void tcopy_Click();

    LongTailMiner *miner() const { return m_miner; }

    QLabel *Label1, *Label3;
    QLineEdit *Text2;
    QPushButton *Command2, *Command3, *CmdClear;
    QCheckBox *Check1;
    QListWidget *List1;
    QGroupBox *Frame1;
    QMenu *tMenu;
    QAction *tkey, *topen, *tcopy;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The selected entry (the list's current text).
    QString currentPhrase() const;

    AppContext &m_context;
    LongTailMiner *m_miner;
};
