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

// Drives the export from the register page and reads the result back as text or images. The base
// fixture collects what is printed in printed, as pairs of the document's bytes and its file name.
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
        // The tests of a refused and of a failed export come through here as well, so the flag has
        // to be cleared on those ways out too.
        EXPECT_FALSE(page->isExporting());
        return printed.isEmpty() ? QByteArray() : printed.last().first;
    }

    // Seeds a student with a complete account. Students who lack part of one are seeded with
    // seedStudent() directly, since this stores a user id, user name and password each time.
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
            // Printed lines and expected texts go through the same conversion, so they can be
            // compared as equal strings.
            for (const QString &line : reader.textLines(page))
                lines.append(NorvoPdfArabic::comparable(line));
            pages.append(lines);
        }
        return pages;
    }

    static QString comparable(const QString &text) { return NorvoPdfArabic::comparable(text); }
};

} // namespace

namespace {

// The page's lines, from the school line to the last row.
struct AccountsPdfSection
{
    QString school;
    QString title;
    QStringList rows; // the lines below the headings
};

// Makes one section per page, not per group. It fits tests with groups short enough for a page; a
// group of two pages would show up as two sections with the same title.
QList<AccountsPdfSection> accountsSections(const QList<QStringList> &pages)
{
    QList<AccountsPdfSection> sections;
    for (const QStringList &lines : pages) {
        AccountsPdfSection section;
        section.school = lines.value(0);
        section.title = lines.value(1);
        for (int i = 3; i < lines.size(); ++i) {
            if (!lines.at(i).startsWith(NorvoPdfArabic::comparable(u"ت الاسم الثلاثي"_s)))
                section.rows.append(lines.at(i));
        }
        sections.append(section);
    }
    return sections;
}

// Whether a row line holds every word.
bool accountsRowHolds(const QString &row, const QStringList &words)
{
    // Whole cells are compared, so "1" is not found in "ypjjk1". A text of several words, such as
    // "غير متوفر", is looked up word by word, and neither order nor adjacency is checked.
    const QStringList cells = row.split(u' ', Qt::SkipEmptyParts);
    for (const QString &word : words) {
        for (const QString &part : word.split(u' ')) {
            if (!cells.contains(NorvoPdfArabic::comparable(part)))
                return false;
        }
    }
    return true;
}

} // namespace

// Schools go by name, so sch2 comes before sch1. Grades go by their order in schooling: "الأول
// المتوسط" comes after the primary grades though its text sorts first. Within a group the rows go
// by student name, and the numbers start again at 1.
TEST_F(AccountsPdf, GroupsBySchoolNameThenGradeOrderAndNumbersEachGroup)
{
    seedAccountStudent(u"s21"_s, u"sch2"_s, kSchool2, u"الثاني الابتدائي"_s, u"سعد"_s, u"hfkjd1"_s, u"300300"_s);
    // No user id, user name or password: the account counts as not created.
    seedStudent(u"s11"_s, u"sch1"_s, {{"schoolName", kSchool1}, {"gradeName", "الأول المتوسط"}, {"fullName", "زيد"}});
    seedAccountStudent(u"s12"_s, u"sch1"_s, kSchool1, u"الخامس الابتدائي"_s, u"كريم"_s, u"ypjjk2"_s, u"222222"_s);
    // The blanks around the grade must not make a group of their own. The account exists but no
    // password is stored, so neither the password nor a QR code can be printed.
    seedStudent(u"s13"_s, u"sch1"_s,
                {{"schoolName", kSchool1}, {"gradeName", " الخامس الابتدائي "}, {"fullName", "أمير"},
                 {"userUid", "uid-s13"}, {"username", "ypjjk3"}});
    // Another school of the same name: one group with the first.
    seedAccountStudent(u"s22"_s, u"sch2"_s, kSchool1, u"الخامس الابتدائي"_s, u"بشير"_s, u"hfkjd2"_s, u"444444"_s);
    seedAccountStudent(u"s14"_s, u"sch1"_s, kSchool1, u"الثاني الابتدائي"_s, u"نور"_s, u"ypjjk4"_s, u"555555"_s);
    // Neither school name nor grade, so the fallback names head its group. The deleted mark does
    // not keep the student out of the export.
    seedStudent(u"s15"_s, u"sch1"_s, {{"fullName", "مجهول"}, {"isDeleted", true}});
    // A school the manager does not keep: the read sees it, the export leaves it out.
    seedAccountStudent(u"s91"_s, u"sch9"_s, u"مدرسة أخرى"_s, u"الثاني الابتدائي"_s, u"غريب"_s, u"zzzzz1"_s, u"999999"_s);
    ManagerAllStudentsPage *page = openRegister();

    const QByteArray pdf = exportThroughRegister(page);
    ASSERT_FALSE(pdf.isEmpty()) << barText().toStdString();
    EXPECT_EQ(printed.last().second, u"حسابات_الطلاب.pdf"_s);

    const QList<AccountsPdfSection> sections = accountsSections(pagesOf(pdf));
    const QList<QPair<QString, QString>> expected{{kSchool2, u"الثاني الابتدائي"_s},
                                                  {kSchool1, u"الثاني الابتدائي"_s},
                                                  {kSchool1, u"الخامس الابتدائي"_s},
                                                  {kSchool1, u"الأول المتوسط"_s},
                                                  {u"مدرسة غير محددة"_s, u"صف غير محدد"_s}};
    // Each group starts a page of its own, so five groups give five sections.
    ASSERT_EQ(sections.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(sections.at(i).school, comparable(expected.at(i).first)) << i;
        EXPECT_EQ(sections.at(i).title, comparable(u"حسابات طلاب "_s + expected.at(i).second)) << i;
    }

    const QStringList fifth = sections.at(2).rows;
    ASSERT_EQ(fifth.size(), 3) << fifth.join(u'\n').toStdString();
    EXPECT_TRUE(accountsRowHolds(fifth.at(0), {u"1"_s, u"أمير"_s, u"ypjjk3"_s, u"غير متوفرة"_s, u"غير متوفر"_s}))
        << fifth.at(0).toStdString();
    EXPECT_TRUE(accountsRowHolds(fifth.at(1), {u"2"_s, u"بشير"_s, u"hfkjd2"_s, u"444444"_s})) << fifth.at(1).toStdString();
    EXPECT_TRUE(accountsRowHolds(fifth.at(2), {u"3"_s, u"كريم"_s, u"ypjjk2"_s, u"222222"_s})) << fifth.at(2).toStdString();
    for (int section : {0, 1, 3, 4}) {
        ASSERT_EQ(sections.at(section).rows.size(), 1) << section;
        EXPECT_TRUE(sections.at(section).rows.first().startsWith(u"1 "_s)) << section;
    }
    EXPECT_TRUE(accountsRowHolds(sections.at(3).rows.first(), {u"زيد"_s, u"غير منشأ"_s, u"غير متوفرة"_s, u"غير متوفر"_s}));
    EXPECT_TRUE(accountsRowHolds(sections.at(4).rows.first(), {u"مجهول"_s}));
    EXPECT_FALSE(NorvoPdfReader(pdf).text().contains(u"غريب"_s));
}

TEST_F(AccountsPdf, EachQrCodeReadsBackAsTheStudentsCredentials)
{
    // The blanks around the user name are not encoded: the code is expected to hold "ypjjk1".
    seedAccountStudent(u"s1"_s, u"sch1"_s, kSchool1, u"الثاني الابتدائي"_s, u"باسم علي"_s, u" ypjjk1 "_s, u"482913"_s);
    seedAccountStudent(u"s2"_s, u"sch1"_s, kSchool1, u"الثاني الابتدائي"_s, u"أحمد كريم"_s, u"ypjjk2"_s, u"111222"_s);
    seedAccountStudent(u"s3"_s, u"sch2"_s, kSchool2, u"الأول المتوسط"_s, u"زيد"_s, u"hfkjd1"_s, u"730051"_s);
    // Has no account and so gets no code; the exact list of three below would show a fourth.
    seedStudent(u"s4"_s, u"sch1"_s, {{"schoolName", kSchool1}, {"gradeName", "الثاني الابتدائي"}, {"fullName", "بلا حساب"}});
    ManagerAllStudentsPage *page = openRegister();

    const QByteArray pdf = exportThroughRegister(page);
    ASSERT_FALSE(pdf.isEmpty()) << barText().toStdString();
    NorvoPdfReader reader(pdf);
    QStringList read;
    for (int i = 0; i < reader.pageCount(); ++i)
        read += NorvoQrReader::read(reader.renderPage(i, 300));
    // Sorted on both sides, since the pages follow the group order and not the order of seeding.
    read.sort();
    QStringList expected{StudentQrCredentials{u"ypjjk1"_s, u"482913"_s}.encode(),
                         StudentQrCredentials{u"ypjjk2"_s, u"111222"_s}.encode(),
                         StudentQrCredentials{u"hfkjd1"_s, u"730051"_s}.encode()};
    expected.sort();
    EXPECT_EQ(read, expected);
}

TEST_F(AccountsPdf, ALongGroupRepeatsItsHeaderOnEveryPage)
{
    QList<QVariantMap> students;
    for (int i = 1; i <= 45; ++i) {
        // Two digits in the name, as in "طالب 03", make the text order equal the number order.
        students.append({{u"schoolId"_s, u"sch1"_s}, {u"schoolName"_s, kSchool1}, {u"gradeName"_s, u"الثالث الابتدائي"_s},
                         {u"fullName"_s, u"طالب %1"_s.arg(i, 2, 10, QChar(u'0'))}, {u"userUid"_s, u"u%1"_s.arg(i)},
                         {u"username"_s, u"ypjjk%1"_s.arg(i)}, {u"platformPassword"_s, QString::number(100000 + i)}});
    }
    const QByteArray pdf = StudentAccountsPdf::build(StudentAccountsPdf::groups(students, {u"sch1"_s}));
    const QList<QStringList> pages = pagesOf(pdf);
    ASSERT_GE(pages.size(), 2);
    int headings = 0;
    int rows = 0;
    for (const QStringList &lines : pages) {
        // Three header lines and at least one more, so no page holds a header alone.
        ASSERT_GE(lines.size(), 4);
        EXPECT_EQ(lines.at(0), comparable(kSchool1));
        EXPECT_EQ(lines.at(1), comparable(u"حسابات طلاب الثالث الابتدائي"_s));
        EXPECT_EQ(lines.at(2), comparable(kAccountsHint));
        for (const QString &line : lines.mid(3)) {
            if (line.startsWith(comparable(u"ت الاسم الثلاثي"_s)))
                ++headings;
            else
                ++rows;
        }
    }
    // The school, title and hint come on every page, the column headings only once in the group.
    EXPECT_EQ(headings, 1);
    // A row lost, doubled or wrapped onto a second line at a page break would change the count.
    EXPECT_EQ(rows, 45);
}

TEST_F(AccountsPdf, NothingToExportIsSaid)
{
    // The store is not empty: the student is in a school this register does not list, so nothing
    // is left to export.
    seedAccountStudent(u"s21"_s, u"sch2"_s, kSchool2, u"الثاني الابتدائي"_s, u"سعد"_s, u"hfkjd1"_s, u"300300"_s);
    ManagerAllStudentsPage *page = openRegister({u"sch1"_s});
    EXPECT_TRUE(exportThroughRegister(page).isEmpty());
    EXPECT_EQ(barText(), u"تعذر تصدير حسابات الطلاب: لا يوجد طلاب للتصدير"_s);
}

TEST_F(AccountsPdf, AFailedReadIsSaid)
{
    seedAccountStudent(u"s1"_s, u"sch1"_s, kSchool1, u"الثاني الابتدائي"_s, u"سعد"_s, u"ypjjk1"_s, u"300300"_s);
    ManagerAllStudentsPage *page = openRegister();
    StandIn::failNext(u"/rest/v1/norvo_documents"_s, 1, 500, "GET");
    EXPECT_TRUE(exportThroughRegister(page).isEmpty());
    EXPECT_TRUE(barText().startsWith(u"تعذر تصدير حسابات الطلاب: "_s)) << barText().toStdString();
}

TEST_F(AccountsPdf, ASecondTapWhileExportingDoesNothing)
{
    seedAccountStudent(u"s1"_s, u"sch1"_s, kSchool1, u"الثاني الابتدائي"_s, u"سعد"_s, u"ypjjk1"_s, u"300300"_s);
    ManagerAllStudentsPage *page = openRegister();
    // A QCoro task starts at the call and runs to its first suspension, so the flag is already set
    // when the next line looks at it.
    QCoro::Task<> first = page->_exportStudentAccountsPdf();
    ASSERT_TRUE(page->isExporting());
    QCoro::Task<> second = page->_exportStudentAccountsPdf();
    // Ready at once: the second call returned without suspending. The single document below
    // confirms that it printed nothing.
    EXPECT_TRUE(second.isReady());
    wait(std::move(first));
    EXPECT_FALSE(page->isExporting());
    EXPECT_EQ(printed.size(), 1);
}
