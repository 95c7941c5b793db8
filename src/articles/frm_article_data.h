// FrmArticleData: the article manager. Lists every stored article (lazily, from the store), finds
// articles by title, follows what collectors store meanwhile, and opens, deletes, clears, adds
// and exports articles. The selected article and the user's place in the list survive reloads.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

struct AppContext;
class ArticleListModel;
class FrmEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeView;

class FrmArticleData : public QWidget
{
    Q_OBJECT
public:
    FrmArticleData(AppContext &context, QWidget *parent = nullptr);

    void LoadArticleList();
    void OpenArticleForEdit();
    void DeleteSelectedArticle();
    void CmdClearAll_Click();
    void CmdAddArticle_Click();
    void CmdOut_Click();
    // "导入旧版文章库…": runs the import of an old article database that the program handed over
    // (the import lives above the article store, so the manager cannot reach it itself); the
    // button stays disabled until one is given.
    void CmdImportLegacy_Click();
    void setLegacyImport(std::function<void(FrmArticleData &manager)> import);

    // The question before a single delete, naming the article.
    static QString deleteQuestion(const QString &title);

    // How many backups of the store a clear-all keeps in data/backup.
    static constexpr int KeptBackups = 5;

    QTreeView *ListView1;
    QLineEdit *TxtSearch;
    QLabel *LabelCount;
    // Polls the store for articles stored by other windows and processes.
    QTimer refreshTimer;
    ArticleListModel *model() const { return m_model; }
    // The edit window this manager last opened (or found open), if it is still open.
    FrmEdit *editWindow() const;
    QPushButton *CmdClearAll, *CmdOut, *Cmddel, *CmdEdit, *CmdAddArticle;
    QPushButton *CmdImportLegacy;
    QMenu *tMenu;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int selectedRow() const;
    void savePlace();
    void restorePlace();
    void showCount();

    AppContext &m_context;
    ArticleListModel *m_model;
    QPointer<FrmEdit> m_edit;
    QTimer m_searchDelay;
    qint64 m_placeSelected = -1;
    qint64 m_placeTop = -1;
    std::function<void(FrmArticleData &manager)> m_legacyImport;
};
