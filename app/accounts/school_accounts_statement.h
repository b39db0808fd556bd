#pragma once

#include "tuition/tuition_pdf_service.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariantMap>
#include <optional>

// The school accounts statement's choices and what they hand to the statement document, without
// the dialog.
class SchoolAccountsStatement
{
public:
    enum class Period { Whole, Day, Range };

    // What the statement dialog offers, each kept while the other period types are shown.
    struct Choices
    {
        std::optional<QString> grade; // none: every grade
        Period period = Period::Whole;
        QDate day;
        QDate fromDate;
        QTime fromTime{0, 0};
        QDate toDate;
        QTime toTime{23, 59};

        // Every grade, the whole accounts, today for every date, 00:00 to 23:59.
        static Choices starting(QDate today);
    };

    static inline const QString kEveryGrade = QStringLiteral("كل المراحل");

    // A student's grade on the statement: gradeName, else grade, trimmed; "صف غير محدد" when empty.
    static QString gradeOf(const QVariantMap &student);
    // Each grade of the folder once, in the academic order.
    static QStringList gradeChoices(const QList<QueryDocumentSnapshot> &students);
    // The statement of the choices: the grade's students (all for every grade), the period's bounds
    // in local time, its label and how payments are placed in it. A range ending before it starts
    // throws NorvoError.
    static TuitionPdfService::SchoolAccountsReport report(const Choices &choices, const QString &schoolName,
                                                          const QList<QueryDocumentSnapshot> &students);

private:
    SchoolAccountsStatement() = delete;
};
