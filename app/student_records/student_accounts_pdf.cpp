/*
 * Turns student records into a right-to-left A4 document of sign-in details. groups() filters the
 * records and gathers them by school and grade, and build() gives each gathered group a section
 * whose table comes from table(), which sorts the students and has studentAccountRow() make each
 * row. No state is kept between calls, so the caller passes the result of groups() on to build().
 */
#include "student_records/student_accounts_pdf.h"

#include "pdf/pdf_document.h"
#include "pdf/pdf_fonts.h"
#include "student/utils/student_qr_credentials.h"
#include "utils/grade_order.h"
#include "utils/record_text.h"

#include <QHash>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The NUL character keeps the two names apart in a joined key: without it "AB" with "C" and "A"
// with "BC" would fall into one group.
constexpr QChar kAccountsGroupSeparator = QChar(0);

QString accountsGroupPart(const QVariantMap &student, const QString &key, const QString &absent)
{
    // Trimming comes after the lookup, so names that differ only in outer spaces share a group.
    return RecordText::of(student, key, absent).trimmed();
}

} // namespace

QList<StudentAccountsPdf::Group> StudentAccountsPdf::groups(const QList<QVariantMap> &students,
                                                            const QStringList &schoolIds)
{
    // The hash finds a record's group quickly but has no useful order, so the distinct keys are
    // also listed for sorting.
    QHash<QString, Group> byKey;
    QStringList keys;
    for (const QVariantMap &student : students) {
        // An empty id list lets every record through; otherwise the record's schoolId must equal
        // one of the ids exactly.
        if (!schoolIds.isEmpty() && !schoolIds.contains(RecordText::of(student, u"schoolId"_s)))
            continue;
        const QString school = accountsGroupPart(student, u"schoolName"_s, u"مدرسة غير محددة"_s);
        const QString grade = accountsGroupPart(student, u"gradeName"_s, u"صف غير محدد"_s);
        const QString key = school + kAccountsGroupSeparator + grade;
        auto found = byKey.find(key);
        if (found == byKey.end()) {
            // insert() returns the new entry's position, so the append below serves new and
            // existing groups alike.
            found = byKey.insert(key, Group{school, grade, {}});
            keys.append(key);
        }
        found->students.append(student);
    }
    // The comparison looks the groups up in byKey, so sorting must finish before take() empties
    // it. School names compare by character code, not by locale rules.
    std::sort(keys.begin(), keys.end(), [&byKey](const QString &a, const QString &b) {
        const Group &left = *byKey.constFind(a);
        const Group &right = *byKey.constFind(b);
        if (left.schoolName != right.schoolName)
            return left.schoolName < right.schoolName;
        return compareAcademicGrades(left.gradeName, right.gradeName) < 0;
    });
    QList<Group> ordered;
    ordered.reserve(keys.size());
    // Each key was listed once, when its group was made, so take() finds every group and moves it
    // out.
    for (const QString &key : keys)
        ordered.append(byKey.take(key));
    return ordered;
}

NorvoPdfCell StudentAccountsPdf::cell(const QString &text, const QColor &color, bool header)
{
    NorvoPdfCell cell(text, header ? NorvoPdfTextStyle::boldText(11) : NorvoPdfTextStyle::regular(10));
    cell.withAlignment(Qt::AlignHCenter);
    // The default colour is an invalid QColor, which means no fill.
    if (color.isValid())
        cell.withFill(color);
    return cell;
}

NorvoPdfCell StudentAccountsPdf::qrCell(const QString &username, const QString &password)
{
    // A code needs both halves of the sign-in; with either one missing the cell holds a small "not
    // available" text instead.
    if (!username.trimmed().isEmpty() && !password.isEmpty()) {
        return NorvoPdfCell::qrCode(StudentQrCredentials{username, password}.encode(), 48,
                                    NorvoPdfQrCode::ErrorCorrection::L)
            .withAlignment(Qt::AlignHCenter)
            .withPadding(4);
    }
    return NorvoPdfCell(u"غير متوفر"_s, NorvoPdfTextStyle::regular(8)).withAlignment(Qt::AlignHCenter).withPadding(4);
}

QList<NorvoPdfCell> StudentAccountsPdf::studentAccountRow(const QVariantMap &student, int index)
{
    // Without a userUid the stored name and password are ignored, so the row shows the
    // placeholders and no code even if the record has them.
    const bool hasAccount = !RecordText::of(student, u"userUid"_s).trimmed().isEmpty();
    const QString username = hasAccount ? RecordText::of(student, u"username"_s).trimmed() : QString();
    const QString password = hasAccount ? RecordText::of(student, u"platformPassword"_s) : QString();
    // The cells follow the column order set in table(). The index counts from 0, so index 0 prints
    // as 1.
    return {cell(QString::number(index + 1)),
            cell(RecordText::of(student, u"fullName"_s)),
            cell(username.isEmpty() ? u"غير منشأ"_s : username),
            cell(password.isEmpty() ? u"غير متوفرة"_s : password),
            qrCell(username, password)};
}

NorvoPdfTable StudentAccountsPdf::table(const QList<QVariantMap> &students)
{
    QList<QVariantMap> sorted = students;
    // The stable sort keeps students of the same name in read order, and working on a copy leaves
    // the group's own list alone.
    std::stable_sort(sorted.begin(), sorted.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return RecordText::of(a, u"fullName"_s) < RecordText::of(b, u"fullName"_s);
    });

    // The fixed last column leaves room for the 48-wide code of qrCell() and its padding.
    NorvoPdfTable table({NorvoPdfColumn::fixed(30), {2.6}, {1.7}, {1.6}, NorvoPdfColumn::fixed(62)});
    table.setBorder(0.7, QColor(0x75, 0x75, 0x75));
    table.setCellPadding(5, 7);
    table.setBodyStyle(NorvoPdfTextStyle::regular(10));
    table.setHeaderStyle(NorvoPdfTextStyle::boldText(11));
    // The headings stand once, above the first row; the section's header repeats instead.
    table.setRepeatHeader(false);
    const QColor headingFill(0xE0, 0xE0, 0xE0);
    table.setHeaderFill(headingFill);
    table.setHeader({cell(u"ت"_s, headingFill, true), cell(u"الاسم الثلاثي"_s, headingFill, true),
                     cell(u"اسم المستخدم"_s, headingFill, true), cell(u"كلمة المرور"_s, headingFill, true),
                     cell(u"QR الدخول"_s, headingFill, true)});
    // Rows are numbered after sorting, so the numbers follow the name order and start again at 1
    // in each group.
    for (int i = 0; i < sorted.size(); ++i)
        table.addRow(studentAccountRow(sorted.at(i), i));
    return table;
}

QByteArray StudentAccountsPdf::build(const QList<Group> &groups)
{
    NorvoPdfFonts::ensureLoaded();
    NorvoPdfDocument document(NorvoPdfPageFormat::A4Portrait);
    document.setMargins(QMarginsF(28, 28, 28, 28));
    document.setDirection(Qt::RightToLeft);
    for (const Group &group : groups) {
        NorvoPdfSectionHeader header;
        header.addParagraph(group.schoolName, NorvoPdfTextStyle::boldText(18));
        header.addSpacing(4);
        header.addParagraph(u"حسابات طلاب "_s + group.gradeName, NorvoPdfTextStyle::boldText(16));
        header.addSpacing(3);
        header.addParagraph(u"يمكن للطالب مسح QR من شاشة تسجيل الدخول للدخول مباشرة إلى حسابه."_s,
                            NorvoPdfTextStyle::regular(9));
        header.addSpacing(10);
        // The header is complete before its section begins, and the section must begin before the
        // table that belongs under it is added.
        document.beginSection(header);
        document.addTable(table(group.students));
    }
    return document.toPdf();
}
