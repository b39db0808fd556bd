#pragma once

#include <QCoroTask>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class NorvoCollectionStream;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The transport contractors of one school, "المتعهدون": the live list of their records (any school
// of a shared contractor lists it), each with its numbered photo, user name and a menu to rename
// it or, for a contractor of this school alone, to delete it or move its drivers and students to
// another contractor first. "إضافة متعهد" makes a new contractor account and shows its password
// once. Passwords are never listed.
class ManagerContractorsPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString schoolId READ schoolId CONSTANT)
    Q_PROPERTY(QString schoolName READ schoolName CONSTANT)
public:
    ManagerContractorsPage(QString schoolId, QString schoolName, QWidget *parent = nullptr);
    ~ManagerContractorsPage() override;

    QString schoolId() const { return m_schoolId; }
    QString schoolName() const { return m_schoolName; }
    // The school's contractors on screen, in the order the collection gave them.
    const QList<QVariantMap> &shownContractors() const { return m_contractors; }

    // The distinct trimmed, non-empty texts of a record's schoolIds list, in order; empty when the
    // field is no list.
    static QStringList _cleanSchoolIds(const QVariantMap &contractor);
    // The records that serve the school: by their cleaned schoolIds or their trimmed schoolId.
    static QList<QVariantMap> _schoolContractors(const QList<QVariantMap> &documents, const QString &schoolId);
    // A contractor linked to more than one distinct school by its schoolIds.
    static bool _isShared(const QVariantMap &contractor);

    QCoro::Task<> _addContractor();
    QCoro::Task<> _renameContractor(QString contractorId, QString currentName);
    // The removal: a warning offering the move (with another contractor listed) and the
    // permanent deletion.
    QCoro::Task<> _deleteContractor(QVariantMap contractor, QList<QVariantMap> contractors);
    QCoro::Task<> _confirmPermanentDelete(QVariantMap contractor, QString name);
    QCoro::Task<> _transferContractor(QVariantMap contractor, QList<QVariantMap> contractors);

Q_SIGNALS:
    // The list, the empty text or the read's failure was drawn.
    void listShown();
    // A flow started from the screen ended ("add", "rename", "delete"), its outcome shown.
    void actionFinished(const QString &action);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showContractors(const QList<QVariantMap> &documents);
    void showMessage(const QString &text);
    QWidget *contractorCard(const QVariantMap &contractor, int position);
    void placeAddButton();

    const QString m_schoolId;
    const QString m_schoolName;
    QList<QVariantMap> m_contractors;
    QSharedPointer<NorvoCollectionStream> m_stream;
    QProgressBar *m_loading = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
    QPushButton *m_add = nullptr;
};
