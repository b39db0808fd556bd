#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// One table of the grade register: a subject of one teacher in one section, its rows of twelve texts.
struct ManagerGradeRegisterSheet
{
    QString gradeName;
    QString sectionName;
    QString teacherName;
    QString subject;
    QList<QStringList> rows;
};

// The general grade register as A4 landscape pages: one run of pages per sheet, each page under the
// school name, the title and the sheet's line, its table header printed once at the start.
class ManagerGradeRegisterPdf
{
public:
    static const QStringList &columnHeaders();
    // Nothing when missing, a whole number without decimals, any other number with two, else the trimmed text.
    static QString markText(const QVariant &value);
    // The twelve cells of a student: number (else the position from 1), name, then the stored marks.
    static QStringList row(const QVariantMap &student, int position, const QVariantMap &marks);
    // "الصف: ...    |    الشعبة: ...    |    المدرس: ...    |    المادة: ..."
    static QString sheetLine(const ManagerGradeRegisterSheet &sheet);
    // Throws NorvoPdfError (fonts, layout).
    static QByteArray build(const QString &schoolName, const QList<ManagerGradeRegisterSheet> &sheets);

private:
    ManagerGradeRegisterPdf() = delete;
};
