// relaypub's window: the user's sites (add, edit, delete with a question, test), the choice of
// articles with their count, the options of a run (status, category, tags, and for scheduled posts
// how many a day, between which hours, from which day), the plan shown before publishing, a
// progress bar with "已发布 N / 共 M，失败 K", a log with each post's address, and stop. A site set
// to 原样发布 (posted without the sanitizer) is marked in the list, and a note under it says so
// while it is chosen.
#pragma once

#include "publishing/publish_plan.h"
#include "publishing/publish_run.h"
#include "publishing/publish_sites.h"
#include "ui/app_context.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;

namespace RelayPub {

class PublishWindow : public QWidget
{
    Q_OBJECT
public:
    explicit PublishWindow(AppContext &context, QWidget *parent = nullptr);
    ~PublishWindow() override;

    // Reads publish.ini and counts the articles.
    void load();

    // What the buttons do once their dialog has been answered (tests call these directly).
    bool addSite(const PublishSite &site);
    bool replaceSite(int row, const PublishSite &site);
    // Asks first; true when the site was deleted.
    bool deleteSite(int row);
    void testSite(int row);
    // Computes the plan of the current choice and options and shows it; false (user told) when
    // the choice or the options cannot be used.
    bool makePlan();
    // Starts publishing the plan shown (made now if there is none), after a question.
    void startPublishing();
    void stopPublishing();

    const QList<PublishSite> &sites() const { return m_sites; }
    const QList<PlannedPost> &plan() const { return m_plan; }
    int articleCount() const { return m_count; }
    bool isPublishing() const { return m_run && m_run->isRunning(); }

    // The controls, for tests.
    QListWidget *siteList() const { return m_siteList; }
    QLabel *rawNote() const { return m_rawNote; }
    QRadioButton *allUnpublished() const { return m_all; }
    QRadioButton *idRange() const { return m_range; }
    QSpinBox *firstId() const { return m_first; }
    QSpinBox *lastId() const { return m_last; }
    QLineEdit *searchEdit() const { return m_search; }
    QLabel *countLabel() const { return m_countLabel; }
    QComboBox *statusBox() const { return m_status; }
    QLineEdit *categoryEdit() const { return m_category; }
    QLineEdit *tagsEdit() const { return m_tags; }
    QSpinBox *perDayBox() const { return m_perDay; }
    QSpinBox *fromHourBox() const { return m_fromHour; }
    QSpinBox *toHourBox() const { return m_toHour; }
    QDateEdit *startDateEdit() const { return m_startDate; }
    QTableWidget *planTable() const { return m_planTable; }
    QProgressBar *progressBar() const { return m_progress; }
    QPlainTextEdit *logView() const { return m_log; }
    QPushButton *startButton() const { return m_startButton; }
    QPushButton *stopButton() const { return m_stopButton; }

signals:
    void runFinished(const PublishSummary &summary);
    void siteTested(const QString &site, bool ok);

private:
    void onAdd();
    void onEdit();
    void onDelete();
    void onTest();
    bool saveSites(const QList<PublishSite> &sites);
    void refreshSites(int select = -1);
    void updateCount();
    // The options last used for a site (发布方式, 分类, 标签, 每天发布, 发布时段, the choice of
    // articles), kept in setting.ini per site.
    void restoreSiteOptions();
    void saveSiteOptions();
    void invalidatePlan();
    std::optional<PublishSite> currentSite();
    PublishPlan::Selection selection() const;
    PostStatus status() const;
    void setProgress(int posted, int total, int failed);
    void appendLog(const QString &line);
    void setBusy(bool busy);
    void updateRawNote();
    // Widens the plan's ID and time columns to their headers and contents, with room to spare.
    void fitPlanColumns();

    AppContext &m_context;
    QList<PublishSite> m_sites;
    QList<PlannedPost> m_plan;
    QString m_planSite;
    int m_count = 0;
    std::unique_ptr<PublishRun> m_run;
    std::unique_ptr<SiteClient> m_tester;

    QListWidget *m_siteList;
    QLabel *m_rawNote;
    QPushButton *m_addButton;
    QPushButton *m_editButton;
    QPushButton *m_deleteButton;
    QPushButton *m_testButton;
    QRadioButton *m_all;
    QRadioButton *m_range;
    QSpinBox *m_first;
    QSpinBox *m_last;
    QLineEdit *m_search;
    QLabel *m_countLabel;
    QComboBox *m_status;
    QLineEdit *m_category;
    QLineEdit *m_tags;
    QSpinBox *m_perDay;
    QSpinBox *m_fromHour;
    QSpinBox *m_toHour;
    QDateEdit *m_startDate;
    QPushButton *m_planButton;
    QTableWidget *m_planTable;
    QProgressBar *m_progress;
    QPlainTextEdit *m_log;
    QPushButton *m_startButton;
    QPushButton *m_stopButton;
};

} // namespace RelayPub
