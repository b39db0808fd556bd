#include "student_records/manager_all_students_page.h"

#include "services/firestore/query_snapshot_stream.h"
#include "services/norvo_firestore_compat.h"
#include "utils/record_text.h"

#include <QShowEvent>

using namespace Qt::StringLiterals;

namespace {

QString firstFilled(const QVariantMap &record, std::initializer_list<QString> keys)
{
    for (const QString &key : keys) {
        const QString value = RecordText::of(record, key).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return {};
}

} // namespace

class ManagerAllStudentsPage::Parts
{
};

ManagerAllStudentsPage::ManagerAllStudentsPage(QStringList schoolIds, QWidget *parent)
    : QWidget(parent), m_schoolIds(std::move(schoolIds)), m_parts(new Parts)
{
    setObjectName(u"managerAllStudentsPage"_s);
    setProperty("schoolIds", m_schoolIds);
    setLayoutDirection(Qt::RightToLeft);
}

ManagerAllStudentsPage::~ManagerAllStudentsPage()
{
    delete m_parts;
}

QString ManagerAllStudentsPage::_guardianPhone(const QVariantMap &student)
{
    return firstFilled(student, {u"guardianPhone"_s, u"parentPhone"_s, u"fatherPhone"_s, u"phoneNumber"_s});
}

QString ManagerAllStudentsPage::_address(const QVariantMap &student)
{
    return firstFilled(student, {u"address"_s, u"studentAddress"_s, u"homeAddress"_s, u"residentialAddress"_s});
}

QColor ManagerAllStudentsPage::_lastSeenColor(const std::optional<QDateTime> &time)
{
    Q_UNUSED(time);
    return Qt::red;
}

QString ManagerAllStudentsPage::_lastSeenHint(const std::optional<QDateTime> &time)
{
    Q_UNUSED(time);
    return u"لا يوجد ظهور مسجل"_s;
}

QString ManagerAllStudentsPage::sectionKey(const QString &schoolId, const QString &gradeName, const QString &sectionId)
{
    return schoolId + u'|' + gradeName + u'|' + sectionId;
}

void ManagerAllStudentsPage::_initializeDataFutures() {}

void ManagerAllStudentsPage::refresh() {}

QCoro::Task<> ManagerAllStudentsPage::_loadGradeLastSeen(QString gradeName)
{
    Q_UNUSED(gradeName);
    co_return;
}

void ManagerAllStudentsPage::_refreshStudentSection(const QueryDocumentSnapshot &student)
{
    Q_UNUSED(student);
}

QCoro::Task<> ManagerAllStudentsPage::_openEditMove(QueryDocumentSnapshot student)
{
    Q_UNUSED(student);
    co_return;
}

void ManagerAllStudentsPage::rebuild() {}

void ManagerAllStudentsPage::setExporting(bool exporting)
{
    m_exporting = exporting;
}

void ManagerAllStudentsPage::setCreatingAccount(const QString &studentId, bool creating)
{
    if (creating)
        m_accountsInCreation.insert(studentId);
    else
        m_accountsInCreation.remove(studentId);
}

void ManagerAllStudentsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // The waiting students' panel follows the whole students collection, filtered here.
    m_pendingStudentsStream = NorvoFirestoreCompat::instance().collection(u"students"_s).snapshots();
    connect(m_pendingStudentsStream.data(), &QuerySnapshotStream::snapshot, this, [this](const QuerySnapshot &list) {
        m_pendingLatest = list;
        m_pendingError.clear();
        Q_EMIT pendingStudentsChanged();
    });
    connect(m_pendingStudentsStream.data(), &QuerySnapshotStream::error, this, [this](const QString &message) {
        m_pendingError = message;
        Q_EMIT pendingStudentsChanged();
    });
    _initializeDataFutures();
}
