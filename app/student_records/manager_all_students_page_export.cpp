/*
 * Reads the student records of the page's schools, groups them and passes a PDF builder to the
 * print output. The read finishes before the builder exists, so the builder works only on data
 * already in memory. Having no students to export is raised as an error and takes the same path as
 * a failed read.
 */
#include "student_records/manager_all_students_page.h"

#include "services/norvo_error.h"
#include "services/norvo_firestore_compat.h"
#include "services/norvo_pdf_output.h"
#include "student_records/student_accounts_pdf.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"

#include <QDebug>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// Clears the export flag however the export ends.
class AccountsExportMark
{
public:
    explicit AccountsExportMark(ManagerAllStudentsPage *page) : m_page(page) { m_page->setExporting(true); }
    ~AccountsExportMark()
    {
        if (m_page)
            m_page->setExporting(false);
    }
    AccountsExportMark(const AccountsExportMark &) = delete;
    AccountsExportMark &operator=(const AccountsExportMark &) = delete;

private:
    // Guarded because the page may be deleted while the export is suspended; the destructor then
    // skips the call.
    QPointer<ManagerAllStudentsPage> m_page;
};

QCoro::Task<QList<StudentAccountsPdf::Group>> accountsExportGroups(QStringList schoolIds)
{
    // A server-side filter only for a single school; the school test below covers every case.
    Query query = NorvoFirestoreCompat::instance().collection(u"students"_s);
    if (schoolIds.size() == 1)
        query = query.where(u"schoolId"_s, schoolIds.first());
    const QuerySnapshot read = co_await query.get();
    QList<QVariantMap> students;
    students.reserve(read.size());
    for (const QueryDocumentSnapshot &student : read.documents())
        students.append(student.data());
    QList<StudentAccountsPdf::Group> groups = StudentAccountsPdf::groups(students, schoolIds);
    if (groups.isEmpty())
        throw NorvoError(u"لا يوجد طلاب للتصدير"_s);
    co_return groups;
}

} // namespace

QCoro::Task<> ManagerAllStudentsPage::_exportStudentAccountsPdf()
{
    // A second call leaves before it creates a mark, so it cannot clear the flag of the export
    // still running.
    if (isExporting())
        co_return;
    QPointer<ManagerAllStudentsPage> self(this);
    const AccountsExportMark mark(this);
    try {
        const QList<StudentAccountsPdf::Group> groups = co_await accountsExportGroups(m_schoolIds);
        // Captures the groups by value, so building the pages needs neither the page nor another
        // read.
        NorvoPdfOutput::Builder builder = [groups](NorvoPdfPageFormat) -> QCoro::Task<QByteArray> {
            co_return StudentAccountsPdf::build(groups);
        };
        co_await NorvoPdfOutput::layoutPdf(StudentAccountsPdf::kFileName, std::move(builder));
    } catch (const std::exception &error) {
        qDebug().noquote() << "ManagerAllStudentsPage: accounts PDF failed:" << error.what();
        // The failure is logged in any case, but shown only on a page that still exists and is
        // visible.
        if (self && self->isVisible())
            NorvoSnackBar::show(self, u"تعذر تصدير حسابات الطلاب: "_s + NorvoWidgetKit::errorText(error));
    }
}
