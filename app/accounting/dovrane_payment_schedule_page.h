#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// The accounts department's payment settings of each school: the school's one accountant, the
// instalment due dates, the approved yearly fee of every grade and the receipts' page orientations.
// Saving also re-prices the school's students whose fee was not set by hand.
class DovranePaymentSchedulePage : public QWidget
{
    Q_OBJECT
public:
    // The department's school documents, each with "_documentId" and its data ("name" is shown).
    explicit DovranePaymentSchedulePage(QList<QVariantMap> schools, QWidget *parent = nullptr);
    ~DovranePaymentSchedulePage() override;

    const QList<QVariantMap> &schools() const { return m_schools; }

private:
    void buildUi();
    QWidget *buildForm();
    void chooseSchool(int index);
    QCoro::Task<> _load();
    void _replaceTuitionGradeControllers(const QStringList &gradeNames, const QMap<QString, double> &fees);
    QCoro::Task<> _addDate();
    QCoro::Task<> _save();
    void showState();
    void showDates();
    void emptyForm();

    const QList<QVariantMap> m_schools;
    QString m_schoolId;
    QString m_schoolName;
    bool m_loading = false;
    bool m_loadFailed = false;
    int m_loadGeneration = 0;
    QList<QDateTime> m_dates;
    QStringList m_gradeNames;
    QList<QLineEdit *> m_feeFields;

    QComboBox *m_schoolPicker = nullptr;
    QProgressBar *m_loadingBar = nullptr;
    QLabel *m_chooseSchool = nullptr;
    QWidget *m_form = nullptr;
    QLineEdit *m_accountant = nullptr;
    QLabel *m_datesCount = nullptr;
    QPushButton *m_addDate = nullptr;
    QVBoxLayout *m_datesList = nullptr;
    QVBoxLayout *m_feesList = nullptr;
    QWidget *m_noGrades = nullptr;
    QComboBox *m_a4 = nullptr;
    QComboBox *m_a5 = nullptr;
    QLabel *m_loadError = nullptr;
    QPushButton *m_saveButton = nullptr;
};
