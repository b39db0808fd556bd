// The students' credentials PDF of the register, against the stand-in: the groups and their order,
// the rows of students with and without accounts, the header on every page, the QR codes read back
// from the printed pages, and the export's refusals.
#include "pdf/pdf_arabic.h"
#include "pdf/pdf_reader.h"
#include "qr/norvo_qr_reader.h"
#include "student/utils/student_qr_credentials.h"
#include "student_records/manager_all_students_page.h"
#include "student_records/student_accounts_pdf.h"
#include "student_records_fixture.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace {

const QString kAccountsHint = u"يمكن للطالب مسح QR من شاشة تسجيل الدخول للدخول مباشرة إلى حسابه."_s;

class AccountsPdf : public StudentRecordsTest
{
protected:
    ManagerAllStudentsPage *openRegister(QStringList schoolIds = {u"sch1"_s, u"sch2"_s})
    {
        return show(new ManagerAllStudentsPage(std::move(schoolIds)));
    }

    // Exports through the register; the printed document's bytes (empty when none was printed).
    QByteArray exportThroughRegister(ManagerAllStudentsPage *page)
    {
        wait(page->_exportStudentAccountsPdf());
        EXPECT_FALSE(page->isExporting());
        return printed.isEmpty() ? QByteArray() : printed.last().first;
    }

    static void seedAccountStudent(const QString &id, const QString &schoolId, const QString &schoolName,
                                   const QString &gradeName, const QString &fullName, const QString &username,
                                   const QString &password)
    {
        seedStudent(id, schoolId,
                    {{"schoolName", schoolName}, {"gradeName", gradeName}, {"fullName", fullName},
                     {"userUid", u"uid-"_s + id}, {"username", username}, {"platformPassword", password}});
    }

    // Every page's lines, made comparable.
    static QList<QStringList> pagesOf(const QByteArray &pdf)
    {
        NorvoPdfReader reader(pdf);
        QList<QStringList> pages;
        for (int page = 0; page < reader.pageCount(); ++page) {
            QStringList lines;
            for (const QString &line : reader.textLines(page))
                lines.append(NorvoPdfArabic::comparable(line));
            pages.append(lines);
        }
        return pages;
    }

    static QString comparable(const QString &text) { return NorvoPdfArabic::comparable(text); }
};

} // namespace

TEST_F(AccountsPdf, DumpForLayout)
{
    seedAccountStudent(u"s1"_s, u"sch1"_s, kSchool1, u"الثاني الابتدائي"_s, u"باسم علي"_s, u"ypjjk1"_s, u"482913"_s);
    seedAccountStudent(u"s2"_s, u"sch1"_s, kSchool1, u"الثاني الابتدائي"_s, u"أحمد كريم"_s, u"ypjjk2"_s, u"111222"_s);
    seedStudent(u"s3"_s, u"sch1"_s, {{"schoolName", kSchool1}, {"gradeName", "الأول المتوسط"}, {"fullName", "زيد"}});
    ManagerAllStudentsPage *page = openRegister();
    const QByteArray pdf = exportThroughRegister(page);
    ASSERT_FALSE(pdf.isEmpty()) << barText().toStdString();
    for (const QStringList &lines : pagesOf(pdf))
        for (const QString &line : lines)
            std::cout << line.toStdString() << "\n";
    NorvoPdfReader reader(pdf);
    reader.renderPage(0, 110).save(u"/tmp/h3/accounts_page0.png"_s);
    for (const QString &text : NorvoQrReader::read(reader.renderPage(0, 300)))
        std::cout << "QR " << text.toStdString() << "\n";
}
