// FrmEditDic: the synonym dictionary as plain text, loaded and saved on request. A save that
// would empty the dictionary, drop more than half of its entries, or that the dictionary check
// finds fault with, is asked about first; the previous file is kept as dict.dict.bak.
#pragma once

#include "common/fso.h"

#include <QWidget>

struct AppContext;
class QPlainTextEdit;
class QPushButton;

class FrmEditDic : public QWidget
{
    Q_OBJECT
public:
    FrmEditDic(AppContext &context, QWidget *parent = nullptr);

    void Command1_Click(); // 载入词库
    void CmdEdit_Click();  // 确认修改

    // The path of the copy of the previous file that each save keeps.
    static QString backupPath(const QString &programDir);

    QPlainTextEdit *Text1;
    QPushButton *Command1;
    QPushButton *CmdEdit;

private:
    // The text as shown in Text1 and back: CR LF as line breaks, a lone CR as a visible mark, a
    // no-break space kept as it is, so that an unedited text comes back byte for byte.
    void setEditorText(const QString &text);
    QString editorText() const;
    // What the user should know before the text is written, one paragraph per concern.
    QStringList saveConcerns(const QString &text) const;

    AppContext &m_context;
    FSO m_fso;
    QChar m_loneCrMark;
};
