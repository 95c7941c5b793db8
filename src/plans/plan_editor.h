// The dialog that adds or edits a plan: its name, the rules (from Rule/), the schedule, the
// collecting options, a site of publish.ini and the publishing options.
#pragma once

#include "plans/plan_store.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSpinBox;

class PlanEditor : public QDialog
{
    Q_OBJECT
public:
    // plan: the plan to edit, or a new one (id 0).
    PlanEditor(const QString &programDir, const Plan &plan, QWidget *parent = nullptr);

    // The plan as the controls give it; nothing with the reason (in Chinese) when they do not.
    std::optional<Plan> plan(QString *error) const;

    QLineEdit *TxtName, *TxtEvery, *TxtAt, *TxtCategory, *TxtTags, *TxtHours;
    QListWidget *ListRules;
    QRadioButton *OptEvery, *OptAt;
    QCheckBox *ChkHtml, *ChkSeo, *ChkWyc, *ChkFallback, *ChkImages;
    QComboBox *ComboShuffle, *ComboSite, *ComboStatus;
    QSpinBox *TxtPerDay;

private:
    QString m_programDir;
    Plan m_original;
};
