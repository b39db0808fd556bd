#pragma once

#include "pdf/pdf_text_style.h"
#include "services/firestore/query_document_snapshot.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <QStringList>
#include <QVariantMap>
#include <optional>

class NorvoPdfDocument;

// The tuition documents: the payment receipt (A4 and A5), the school accounts statement and the
// accountant's day and range reports, all on a school's letterhead in Noto Naskh Arabic. Texts run
// right to left; the receipt lays its content out right to left, the three reports run their rows
// of boxes and their table columns left to right.
//
// The receipt and the statement go to the preview (NorvoPdfOutput::layoutPdf); the two accountant
// reports return their bytes. The operations whose names begin with "_" are the frame every
// document shares: assets, page theme, title line, money, amount and date texts.
class TuitionPdfService
{
public:
    // Arguments of the school accounts statement.
    struct SchoolAccountsReport
    {
        // In a period, place a payment by the time it was recorded (createdAt, then paymentDate);
        // otherwise by paymentDate, then createdAt.
        bool byRecordingTime = false;
        std::optional<QDateTime> periodStart; // inclusive
        QString gradeLabel;
        QString periodLabel;
        QString schoolName;
        QList<QueryDocumentSnapshot> students; // in the order the statement keeps inside a grade
        std::optional<QDateTime> periodEnd;   // inclusive
    };

    // Arguments of the accountant's day book.
    struct DailyAccountantReport
    {
        QString accountantName;
        QList<QVariantMap> deliveries; // dovrane_accountant_daily_closings
        QDate day;
        QList<QVariantMap> payments;   // tuition_payments
        QList<QVariantMap> refunds;    // tuition_payment_refunds
        QString schoolId;              // chooses the letterhead
    };

    // Arguments of the accountant's report for a range of days.
    struct AccountantRangeReport
    {
        QString accountantName;
        QList<QVariantMap> deliveries;
        QDate firstDay;
        QList<QVariantMap> payments;
        QList<QVariantMap> refunds;
        QString schoolId;
        QDate lastDay;
    };

    // The receipt of one payment (the newest when paymentId is blank or matches none), previewed
    // under "وصل تسديد A4 - <name>" or "وصل تسديد A5 - <name>"; completes when the preview closes.
    // Throws NorvoError for a student without a school or without payments at it.
    static QCoro::Task<> printStudentReceipt(bool a5, QVariantMap student, QString studentId, QString paymentId = {});
    // The statement of a school's students grade by grade, previewed under "كشف حسابات <school>".
    // Throws NorvoError when there are no students, or in a period when none of them paid in it.
    static QCoro::Task<> printSchoolAccountsReport(SchoolAccountsReport report);
    static QCoro::Task<QByteArray> buildDailyAccountantReport(DailyAccountantReport report);
    static QCoro::Task<QByteArray> buildAccountantRangeReport(AccountantRangeReport report);

    // The assets of one document: the full-page background and its opacity. The fonts are the PDF
    // kit's own faces, loaded (or refused) with the assets.
    struct _PdfAssets
    {
        QByteArray background;
        double backgroundOpacity = 1.0;
    };

    // The bytes of one of the application's assets ("assets/..."); throws NorvoError when missing.
    static QCoro::Task<QByteArray> _assetBytes(QString path);
    // The two faces of the documents; throws NorvoError when they cannot be loaded.
    static void _loadFonts();
    // The school's background of the kind ("receipt" or "report"; the default letter background
    // without a usable template) with the fonts. Throws only when the fonts cannot be loaded.
    static QCoro::Task<_PdfAssets> _loadAssets(QString schoolId, QString kind);
    // A4 portrait, margins 46, 145, 46, 62, the assets' background stretched over every page.
    static NorvoPdfDocument _pageTheme(const _PdfAssets &assets);
    // A title line: the text in bold at 24 points; callers centre it.
    static NorvoPdfSpans _title(const QString &text);
    // Whole dinars, halves away from zero, digits grouped by three with ","; no currency.
    static QString _money(const QVariant &value);
    // The lenient amount of the fee rules.
    static double _amount(const QVariant &value);
    // A stored time as a local date-time; 1 January 1970 00:00 local for anything unreadable.
    static QDateTime _date(const QVariant &value);
    // "-" for a time in 1970 (the missing-date marker), else "yyyy/MM/dd".
    static QString _dateText(const QVariant &value);
    static bool _isMissingDate(const QDateTime &date) { return date.date().year() == 1970; }

    // The six totals both accountant reports show.
    struct _AccountantTotals
    {
        double cash = 0;
        double card = 0;
        double takenIn = 0;
        double refunds = 0;
        double delivered = 0;
        double leftToDeliver = 0;
    };
    static _AccountantTotals _accountantTotals(const QList<QVariantMap> &payments, const QList<QVariantMap> &refunds,
                                               const QList<QVariantMap> &deliveries);
    // "نقداً + بطاقة", "بطاقة" or "نقداً".
    static QString _accountantMethodText(const QVariantMap &payment);
    // The title, the line under it and the two rows of total boxes both accountant reports open with.
    static void _addAccountantHead(NorvoPdfDocument &doc, const QString &title, const QString &subtitle,
                                   const _AccountantTotals &totals);
    // A section heading of the accountant reports, bold at 12 points.
    static void _addAccountantHeading(NorvoPdfDocument &doc, const QString &heading);
    // A table of the accountant reports, columns left to right, shares by the width of their texts.
    static void _addAccountantTable(NorvoPdfDocument &doc, const QStringList &header, const QList<QStringList> &rows);

private:
    TuitionPdfService() = delete;
};
