// FrmLegacyImport: "导入旧版文章库" — shows the tables of an old Access database with their row
// counts, lets the user pick the table and its title and body columns (preselected when the
// file has 文章列表), and imports it into the article store with a progress bar. The import runs
// on a worker thread, one transaction per 1,000 rows, and can be stopped between batches.
#pragma once

#include "legacy/access_file.h"

#include <QDialog>
#include <QPointer>

#include <atomic>
#include <memory>

struct AppContext;
class FrmArticleData;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QThread;
class QTreeWidget;

class FrmLegacyImport : public QDialog
{
    Q_OBJECT
public:
    FrmLegacyImport(AppContext &context, QWidget *parent = nullptr);
    ~FrmLegacyImport() override;

    // Gives the article manager its "导入旧版文章库…": pick an old Access database, then this
    // window for it, over the manager, which reloads its list after an import.
    static void offerTo(FrmArticleData &manager, AppContext &context);

    // Reads the file's tables into the window; false (errorText says why) when the file cannot
    // be imported at all.
    bool load(const QString &path);
    QString errorText() const { return m_error; }

    void CmdImport_Click();
    void CmdCancel_Click();
    bool isRunning() const { return m_running; }

    QLabel *LabelFile;
    QTreeWidget *ListTables;
    QComboBox *ComboTitle, *ComboBody;
    QCheckBox *ChkSkipExisting;
    QProgressBar *ProgressBar1;
    QLabel *LabelStatus;
    QPushButton *CmdImport, *CmdCancel;

signals:
    // After an import that stored at least one row (the manager reloads its list).
    void imported();
    // After every import, successful or not.
    void importFinished(bool ok);

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void tableChanged();
    void finish(bool ok, bool prepared, const QString &summary, const QString &error, qint64 stored,
                bool cancelled);

    AppContext &m_context;
    QString m_path;
    QString m_error;
    QList<AccessTable> m_tables;
    bool m_running = false;
    std::shared_ptr<std::atomic_bool> m_cancel;
    QPointer<QThread> m_worker;
};
