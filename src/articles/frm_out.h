// FrmOut: exports every article, newest first, one file per timer tick, into a folder it offers
// to create, and ends with what happened: files written, files of the folder replaced, articles
// skipped or failed (listed in the window).
#pragma once

#include "articles/article_export.h"

#include <QList>
#include <QTimer>
#include <QWidget>

#include <memory>

struct AppContext;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class FrmOut : public QWidget
{
    Q_OBJECT
public:
    FrmOut(AppContext &context, QWidget *parent = nullptr);

    void CmdPath_Click();
    void CmdStart_Click();
    void CmdStop_Click();
    void Timer1_Tick();
    // The next article into TxtTittle and TxtArticle; false when the export has ended.
    bool ExportNext();
    void WriteArticleFile();

    // The setting.ini key of the folder of the last export.
    static QString folderKey();
    // The message at the end of an export.
    static QString summaryText(qint64 written, qint64 overwritten, qsizetype skipped,
                               qsizetype failed);

    QLineEdit *TxtPath;
    QPushButton *CmdPath, *CmdStart, *CmdStop;
    QLabel *Label1;
    // Articles that gave no file, with the reason; shown once there is one.
    QPlainTextEdit *TxtSkipped;
    QString TxtTittle, TxtArticle;
    QTimer Timer1;

private:
    // True when folder is there to write into, after asking to create it when it is missing.
    bool prepareFolder(const QString &folder);

    AppContext &m_context;
    QList<qint64> m_ids; // the export's cursor, newest first
    int m_next = 0;
    bool m_storeOpen = false;
    std::unique_ptr<ArticleExport::Session> m_session;
};
