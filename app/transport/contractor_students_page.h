#pragma once

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// One list read of the contractor's screens, pending or finished: the rows, or the failure's text.
// Whoever needs the outcome waits for `finished` unless it has come.
class ContractorStudentsLoad : public QObject
{
    Q_OBJECT
public:
    bool isFinished() const { return m_finished; }
    bool hasFailed() const { return !m_error.isEmpty(); }
    const QList<QVariantMap> &rows() const { return m_rows; }
    const QString &error() const { return m_error; }

    void finish(QList<QVariantMap> rows, QString error);

signals:
    void finished();

private:
    QList<QVariantMap> m_rows;
    QString m_error;
    bool m_finished = false;
};

// The students of one school for a transport contractor, grouped by grade, each with its link:
// not added (a button links it to one of the contractor's drivers), linked to this contractor
// (a menu changes the driver or removes the link), or held by another contractor (a lock).
class ContractorStudentsPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString contractorId READ contractorId CONSTANT)
    Q_PROPERTY(QString schoolId READ schoolId CONSTANT)
public:
    enum class LinkState { NotAdded, Mine, OtherContractor };

    ContractorStudentsPage(QString contractorId, QString schoolId, QWidget *parent = nullptr);
    ~ContractorStudentsPage() override;

    const QString &contractorId() const { return m_contractorId; }
    const QString &schoolId() const { return m_schoolId; }

    // The row's link for the contractor: its own only when transportEnabled is the boolean true and
    // the row's contractor is this one; another's when enabled with a different, non-empty one.
    static LinkState linkState(const QVariantMap &row, const QString &contractorId);
    // The rows by trimmed grade name ("صف غير محدد" for none), keys in plain text order, rows in
    // the order given.
    static QMap<QString, QList<QVariantMap>> gradeGroups(const QList<QVariantMap> &rows);

    // What the screen shows now (tests read it).
    bool isLoading() const;
    const QMap<QString, QList<QVariantMap>> &groups() const { return m_groups; }

    // Reads the school's students and the contractor's drivers there, both at once.
    void _reload();
    QCoro::Task<> _chooseDriver(QVariantMap row);
    QCoro::Task<> _remove(QVariantMap row);

signals:
    // A students load has been shown: as groups, as the empty text or as the failure text.
    void loadFinished();

private:
    QCoro::Task<> runStudentsLoad(std::shared_ptr<ContractorStudentsLoad> load, quint64 generation);
    QCoro::Task<> runDriversLoad(std::shared_ptr<ContractorStudentsLoad> load);
    void showStudents(const ContractorStudentsLoad &load);
    QWidget *groupCard(int index, const QString &grade, const QList<QVariantMap> &rows);
    QWidget *studentRow(int number, const QVariantMap &row, QWidget *parent);
    QWidget *linkControl(const QVariantMap &row, LinkState state, const QString &suffix, QWidget *parent);

    const QString m_contractorId;
    const QString m_schoolId;
    std::shared_ptr<ContractorStudentsLoad> m_students;
    std::shared_ptr<ContractorStudentsLoad> m_drivers;
    quint64 m_generation = 0;
    QMap<QString, QList<QVariantMap>> m_groups;
    QSet<QString> m_openGroups; // kept open across reloads

    QToolButton *m_refresh = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};

// A search by name over the students of every school of the contractor, read once, one school
// after another; each match shows its school, grade, section and driver. It changes nothing.
class ContractorStudentSearchPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString contractorId READ contractorId CONSTANT)
    Q_PROPERTY(QStringList schoolIds READ schoolIds CONSTANT)
    Q_PROPERTY(QStringList schoolNames READ schoolNames CONSTANT)
public:
    ContractorStudentSearchPage(QString contractorId, QStringList schoolIds, QStringList schoolNames,
                                QWidget *parent = nullptr);
    ~ContractorStudentSearchPage() override;

    const QString &contractorId() const { return m_contractorId; }
    const QStringList &schoolIds() const { return m_schoolIds; }
    const QStringList &schoolNames() const { return m_schoolNames; }

    // Every school's rows in school order, each with _linkedSchoolName; a school whose read fails
    // gives none.
    static QCoro::Task<QList<QVariantMap>> _loadStudents(QString contractorId, QStringList schoolIds,
                                                         QStringList schoolNames);
    // The rows whose name (fullName, else name), lower-cased, holds the trimmed, lower-cased query.
    static QList<QVariantMap> matches(const QList<QVariantMap> &rows, const QString &query);

    bool isLoading() const { return m_loading; }
    const QList<QVariantMap> &students() const { return m_rows; }

signals:
    void loadFinished();

private:
    QCoro::Task<> start();
    void showResults();

    const QString m_contractorId;
    const QStringList m_schoolIds;
    const QStringList m_schoolNames;
    bool m_loading = true;
    QList<QVariantMap> m_rows;

    QProgressBar *m_progress = nullptr;
    QWidget *m_searchArea = nullptr;
    QLineEdit *m_field = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_results = nullptr;
};
