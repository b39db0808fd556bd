#pragma once

#include "system_admin/admin_list_body.h"

#include <QCoroTask>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QuerySnapshot;
class QuerySnapshotStream;

// The system administrator's schools: the live list, newest first, the school dialog (add and
// edit) and the deletion of a school together with its records, one collection a step.
class _SchoolsAdminPage : public QWidget
{
    Q_OBJECT
public:
    // The collections emptied of a school's records, in this order (each by its schoolId).
    static const QStringList &schoolCollections();
    // A page of a client write batch; the deletion's server steps go by filter, past any page.
    static constexpr int deletionPageSize = 450;

    explicit _SchoolsAdminPage(QWidget *parent = nullptr);
    ~_SchoolsAdminPage() override;

    // The dialog for a new school (no school) or for one school (its id and stored data).
    QCoro::Task<> _openSchoolDialog(std::optional<QString> schoolId = std::nullopt, QVariantMap school = {});
    // Asks, then deletes the school's records, unlinks its users and deletes the school.
    QCoro::Task<> _deleteSchool(QString schoolId, QVariantMap school);

    // Deletes every document of the collection whose schoolId is the school's id in one server call
    // (norvo_delete_school_records), whole or not at all; the students' step takes their marks
    // records with them, which carry no schoolId. The number deleted.
    static QCoro::Task<int> _deleteCollectionBySchoolId(QString collection, QString schoolId);
    // The whole deletion after the confirmation: each collection, then the users whose schoolId is
    // the school (schoolId and schoolName removed, in one server call), then the school.
    // progress(step, steps, what) is told before each step. A failure stops it; running it again goes on where it stopped.
    static QCoro::Task<> deleteSchoolAndRecords(QString schoolId,
                                                std::function<void(int, int, QString)> progress);

    bool isDeleting() const { return m_deleting; }

Q_SIGNALS:
    // A save of the dialog or a deletion ended (tests wait for these).
    void schoolSaved(bool ok);
    void deletionFinished(bool ok);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showSchools(const QuerySnapshot &snapshot);
    void placeAddButton();
    void showDeletionProgress(int step, int steps, const QString &what);
    QCoro::Task<> saveSchool(std::optional<QString> schoolId, QVariantMap fields);

    QSharedPointer<QuerySnapshotStream> m_stream;
    AdminListBody m_body;
    QPushButton *m_add = nullptr;
    QWidget *m_deletingPanel = nullptr;
    QLabel *m_deletingText = nullptr;
    QProgressBar *m_deletingBar = nullptr;
    bool m_deleting = false;
};
