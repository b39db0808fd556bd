#pragma once

#include "pdf/pdf_table.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The students' sign-in credentials as one printable document: a section per school and grade,
// each a table of the students with their user name, password and sign-in QR code.
class StudentAccountsPdf
{
public:
    struct Group
    {
        QString schoolName;
        QString gradeName;
        QList<QVariantMap> students; // in read order; the table sorts them by name
    };

    static inline const QString kFileName = QStringLiteral("حسابات_الطلاب.pdf");

    // The records of the allowed schools (all when none are given), grouped by school name and
    // grade name and ordered by school name, then the shared grade order.
    static QList<Group> groups(const QList<QVariantMap> &students, const QStringList &schoolIds);

    // The whole document; throws NorvoPdfError (fonts, layout).
    static QByteArray build(const QList<Group> &groups);

    // One group's table, its students sorted by full name.
    static NorvoPdfTable table(const QList<QVariantMap> &students);
    static QList<NorvoPdfCell> studentAccountRow(const QVariantMap &student, int index);
    static NorvoPdfCell qrCell(const QString &username, const QString &password);
    static NorvoPdfCell cell(const QString &text, const QColor &color = {}, bool header = false);

private:
    StudentAccountsPdf() = delete;
};
