/*
 * Adds up what students owe, have paid and still have to pay, per school and in total, and lays
 * the result out as lines, tiles and school cards. fetch waits for _loadSummary, which reads the
 * students, then the payments and refunds, nets the money per student and passes it to summaryOf.
 * That supplies the rules for membership and figures, while FinancialSummaryBoard::summarise does
 * the adding. The result travels as a QVariantMap whose keys are written in summarise and read in
 * fill, schoolLine and opener, so a key has to change in all of them together.
 */
#include "investor/investor_financial_summary_page.h"

#include "investor/investor_accounts_page.h"
#include "investor/investor_school_students_page.h"
#include "school/dovrane_structure_icons.h"
#include "services/norvo_document_store.h"
#include "tuition/dovrane_tuition_utils.h"
#include "ui/norvo_widget_kit.h"
#include "utils/accounting_profile.h"
#include "utils/record_text.h"
#include "utils/school_name_match.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_line_icons.h"
#include "widgets/pro_card.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The leading space parts the unit from the amount it is appended to.
const QString kFinancialUnit = u" دينار"_s;
constexpr QRgb kFinancialGreen = 0xFF16A34A;
constexpr QRgb kFinancialOrange = 0xFFEA580C;

// Cuts a negative to 0: -250 gives 0 and 250 stays. NaN gives 0 too, since the comparison is then
// false.
double financialAtLeastZero(double value)
{
    return value > 0 ? value : 0;
}

} // namespace

// --- The display pieces

_FinancialLine::_FinancialLine(QString label, QString valueText, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(12);
    m_label = NorvoWidgetKit::label(label, u"financialLineLabel"_s, this);
    m_value = NorvoWidgetKit::boldLabel(valueText, this, 1.1);
    m_value->setObjectName(u"financialLineValue"_s);
    // The label takes the spare width, which pushes the value to the far edge of the row.
    row->addWidget(m_label, 1);
    row->addWidget(m_value);
}

QString _FinancialLine::label() const
{
    return m_label->text();
}

QString _FinancialLine::valueText() const
{
    return m_value->text();
}

_FinancialStatusCard::_FinancialStatusCard(QIcon icon, QString label, QString valueText, QColor colour,
                                           QWidget *parent)
    : QWidget(parent), m_colour(std::move(colour))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(6);
    // The member is used from here on, because the colour parameter has been moved from.
    column->addWidget(new DovraneIconBadge(std::move(icon), m_colour, 40, this), 0, Qt::AlignHCenter);
    m_value = NorvoWidgetKit::boldLabel(valueText, this, 2.0);
    m_value->setObjectName(u"financialStatusValue"_s);
    m_value->setAlignment(Qt::AlignCenter);
    m_value->setStyleSheet(u"color: %1;"_s.arg(m_colour.name()));
    column->addWidget(m_value);
    m_label = NorvoWidgetKit::label(label, u"financialStatusLabel"_s, this, Qt::AlignCenter);
    column->addWidget(m_label);
}

QString _FinancialStatusCard::label() const
{
    return m_label->text();
}

QString _FinancialStatusCard::valueText() const
{
    return m_value->text();
}

void _FinancialStatusCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the one-pixel edge wholly inside the widget; drawn on the bare
    // rect, its outer half would be clipped.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    QColor ground = m_colour;
    ground.setAlpha(20);
    // White goes down first because the tint has an alpha of just 20 out of 255 and would let the
    // page behind show through.
    painter.fillPath(path, Qt::white);
    painter.fillPath(path, ground);
    QColor edge = m_colour;
    edge.setAlpha(70);
    painter.setPen(QPen(edge, 1));
    painter.drawPath(path);
}

// --- The board both summaries show

QVariantMap FinancialSummaryBoard::summarise(const QList<QVariantMap> &schools, const QList<QVariantMap> &students,
                                             const std::function<QString(const QVariantMap &school)> &schoolName,
                                             const ShareOf &share)
{
    // Each school is paired with each student, so the work grows with the product of the two
    // lists. A student that share accepts for two schools is counted in both, and therefore twice
    // in the totals. Example: shares of 1000 fee, 400 paid, 600 remaining and of 500, 500, 0 give
    // a school fees 1500, paid 900 and remaining 600.
    double totalFees = 0;
    double totalPaid = 0;
    double totalRemaining = 0;
    int completed = 0;
    int waiting = 0;
    QVariantList entries;
    for (const QVariantMap &school : schools) {
        const QString id = RecordText::documentId(school);
        const QString name = schoolName(school);
        double fees = 0;
        double paid = 0;
        double remaining = 0;
        int counted = 0;
        for (const QVariantMap &student : students) {
            // An empty result means the student does not belong to this school and adds nothing,
            // not even to the counts.
            const std::optional<Share> part = share(student, school, id, name);
            if (!part)
                continue;
            fees += part->fee;
            paid += part->paid;
            remaining += part->remaining;
            ++counted;
            // These two run across all the schools, so together they equal the sum of the schools'
            // "students" counts.
            if (part->completed)
                ++completed;
            else
                ++waiting;
        }
        // Appended even when no student matched, so such a school still gets its card, with zeros.
        // The entries keep the order of the schools passed in.
        entries.append(QVariantMap{{u"id"_s, id},
                                   {u"name"_s, name},
                                   {u"students"_s, counted},
                                   {u"fees"_s, fees},
                                   {u"paid"_s, paid},
                                   {u"remaining"_s, remaining}});
        totalFees += fees;
        totalPaid += paid;
        totalRemaining += remaining;
    }
    return {{u"fees"_s, totalFees},       {u"paid"_s, totalPaid},  {u"remaining"_s, totalRemaining},
            {u"completed"_s, completed}, {u"waiting"_s, waiting}, {u"schools"_s, entries}};
}

QString FinancialSummaryBoard::schoolLine(const QVariantMap &school)
{
    // Gives two lines of text, the count above the two amounts. A missing count reads as 0.
    return u"الطلاب: "_s + QString::number(school.value(u"students"_s).toInt()) + u"\n"_s + u"المستلم: "_s
        + InvestorFinancialSummaryPage::_money(school.value(u"paid"_s)) + u" — المتبقي: "_s
        + InvestorFinancialSummaryPage::_money(school.value(u"remaining"_s));
}

void FinancialSummaryBoard::fill(QVBoxLayout *list, const QVariantMap &summary, const QString &name,
                                 const std::function<std::function<void()>(const QVariantMap &school)> &opener)
{
    // The pieces are made as children of the widget the layout sits on, which then owns them.
    // Nothing is cleared first: a second call on the same list would add another board below the
    // first.
    QWidget *host = list->parentWidget();

    auto *header = new QFrame(host);
    header->setObjectName(name + u"Totals"_s);
    // The dot limits the rule to QFrame itself. QLabel derives from QFrame, so without the dot the
    // labels inside would get the border and rounding as well.
    header->setStyleSheet(u".QFrame { background: white; border: 1px solid #E4EAF0; border-radius: 18px; }"_s);
    auto *lines = new QVBoxLayout(header);
    lines->setContentsMargins(18, 10, 18, 10);
    lines->setSpacing(0);
    struct Line { QString key; QString label; QString suffix; };
    // key picks the figure out of the summary and suffix ends the row's object name: with the name
    // "board", the first row is "boardFees".
    for (const Line &line : {Line{u"fees"_s, u"مجموع الأقساط"_s, u"Fees"_s},
                             Line{u"paid"_s, u"المبالغ المستلمة"_s, u"Paid"_s},
                             Line{u"remaining"_s, u"المبالغ المتبقية"_s, u"Remaining"_s}}) {
        auto *row = new _FinancialLine(line.label, InvestorFinancialSummaryPage::_money(summary.value(line.key)) + kFinancialUnit,
                                       header);
        row->setObjectName(name + line.suffix);
        lines->addWidget(row);
    }
    list->addWidget(header);

    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    // A missing count shows 0.
    auto *completed = new _FinancialStatusCard(DovraneLineIcons::icon(DovraneLineIcons::Glyph::CheckCircle, QColor(kFinancialGreen)),
                                               u"مكتمل"_s, QString::number(summary.value(u"completed"_s).toInt()),
                                               QColor(kFinancialGreen), host);
    completed->setObjectName(name + u"Completed"_s);
    auto *waiting = new _FinancialStatusCard(DovraneLineIcons::icon(DovraneLineIcons::Glyph::TimeLapse, QColor(kFinancialOrange)),
                                             u"بانتظار التسديد"_s, QString::number(summary.value(u"waiting"_s).toInt()),
                                             QColor(kFinancialOrange), host);
    waiting->setObjectName(name + u"Waiting"_s);
    tiles->addWidget(completed, 1);
    tiles->addWidget(waiting, 1);
    list->addLayout(tiles);

    QLabel *heading = NorvoWidgetKit::boldLabel(u"تفصيل المدارس"_s, host, 1.15);
    heading->setObjectName(name + u"SchoolsHeading"_s);
    list->addWidget(heading);

    for (const QVariant &entry : summary.value(u"schools"_s).toList()) {
        const QVariantMap school = entry.toMap();
        // opener is called here, while the card is being built, and what it returns is run on the
        // tap. It gets the summary's entry, not the school's document.
        auto *card = new ProCard(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::School),
                                 school.value(u"name"_s).toString(), schoolLine(school), opener(school), host);
        card->setObjectName(name + u"School_"_s + school.value(u"id"_s).toString());
        list->addWidget(card);
    }
    // Takes up the spare height, so the cards stay together at the top.
    list->addStretch(1);
}

// --- The accounts department's summary

const QStringList InvestorFinancialSummaryPage::feeFields{
    u"tuitionFee"_s, u"tuition_fee"_s,  u"totalFee"_s, u"totalTuition"_s, u"tuitionTotal"_s,
    u"annualFee"_s,  u"annual_fee"_s,   u"fee"_s,      u"fees"_s,         u"installment"_s,
    u"installmentsTotal"_s, u"totalInstallments"_s, u"requiredAmount"_s};
// Order matters in these lists, because firstNonZero stops at the earliest field with an amount:
// tuitionPaid 0 with paidAmount 300 counts as 300 paid.
const QStringList InvestorFinancialSummaryPage::paidFields{u"tuitionPaid"_s, u"tuition_paid"_s, u"paidAmount"_s,
                                                           u"totalPaid"_s,   u"paid"_s,         u"received"_s,
                                                           u"receivedAmount"_s, u"amountPaid"_s};
const QStringList InvestorFinancialSummaryPage::remainingFields{u"tuitionRemaining"_s, u"tuition_remaining"_s,
                                                                u"remainingAmount"_s, u"remaining"_s};
// Used for payment records alone; a refund is read from its "amount" field.
const QStringList InvestorFinancialSummaryPage::paymentAmountFields{u"amount"_s, u"paidAmount"_s, u"paymentAmount"_s,
                                                                    u"value"_s};

InvestorFinancialSummaryPage::InvestorFinancialSummaryPage(QList<QVariantMap> schools, QWidget *parent)
    : FinancialSummaryPage(std::move(schools), u"investorFinancialSummary"_s, parent)
{
    // Called in this constructor's body, when the base is complete and virtual calls reach this
    // class's own versions.
    start();
}

double InvestorFinancialSummaryPage::firstNonZero(const QVariantMap &record, const QStringList &fields)
{
    // A field that is missing and one that amounts to 0 are both passed over, so a stored 0 never
    // hides a later alias. A negative amount is not 0 and is returned as it is.
    for (const QString &field : fields) {
        const auto at = record.constFind(field);
        if (at == record.constEnd())
            continue;
        const double value = AccountingProfile::amount(at.value());
        if (value != 0)
            return value;
    }
    return 0;
}

InvestorFinancialSummaryPage::StudentFigures InvestorFinancialSummaryPage::_studentFigures(const QVariantMap &student,
                                                                                           double paymentsSum)
{
    StudentFigures figures;
    // The presence of the field decides, not its value, so a tuitionFee of 0 comes this way too.
    // paymentsSum plays no part in these figures.
    if (student.contains(u"tuitionFee"_s)) {
        // A record that carries the fee rules' own field follows them, whatever the others say, as
        // the school's accounts and the founder's summary do.
        const DovraneTuitionUtils::Figures rules = DovraneTuitionUtils::figures(student);
        figures.fee = rules.netFee;
        figures.paid = rules.paid;
        figures.remaining = rules.remaining;
        return figures;
    }
    const double aliasFee = firstNonZero(student, feeFields);
    const double aliasPaid = firstNonZero(student, paidFields);
    // The larger of the two is taken, not their sum, so money found both in the record and in the
    // payments is not counted twice: 300 stored and 450 in payments gives 450.
    figures.paid = aliasPaid >= paymentsSum ? aliasPaid : paymentsSum;
    const double aliasRemaining = firstNonZero(student, remainingFields);
    // Without a stored fee, one is rebuilt from the other figures: 400 paid and 600 remaining make
    // a fee of 1000. With none of the three it stays as read.
    figures.fee = aliasFee <= 0 && (figures.paid > 0 || aliasRemaining > 0) ? figures.paid + aliasRemaining : aliasFee;
    // Once there is a fee, the stored remaining no longer counts: fee 1000 and paid 400 leave 600,
    // whatever the record says. Paying 1200 against 1000 leaves 0, not -200.
    figures.remaining = figures.fee > 0 ? financialAtLeastZero(figures.fee - figures.paid) : financialAtLeastZero(aliasRemaining);
    return figures;
}

QString InvestorFinancialSummaryPage::_schoolNameFromStudent(const QVariantMap &student)
{
    // Tried in this order; a field whose text is blank after trimming gives way to the next, and
    // the result is empty when none has text.
    for (const QString &field : {u"schoolName"_s, u"school_name"_s, u"currentSchoolName"_s, u"school"_s}) {
        const QVariant value = student.value(field);
        QString text;
        // The field can hold the school as a nested record, in which case the name is looked up
        // inside it.
        if (value.typeId() == QMetaType::QVariantMap)
            text = RecordText::first(value.toMap(), {u"name"_s, u"schoolName"_s});
        else
            text = RecordText::of(value);
        text = text.trimmed();
        if (!text.isEmpty())
            return text;
    }
    return {};
}

QString InvestorFinancialSummaryPage::matchName(const QVariantMap &school)
{
    // Also accepts title, and unlike InvestorAccountsPage::schoolName puts in no "مدرسة" for a
    // missing name, so that placeholder is never what a student's school is compared with.
    return RecordText::first(school, {u"name"_s, u"schoolName"_s, u"title"_s});
}

bool InvestorFinancialSummaryPage::_sameSchoolName(const QString &a, const QString &b)
{
    return SchoolNameMatch::same(a, b);
}

QString InvestorFinancialSummaryPage::_canonicalSchoolName(const QString &name)
{
    return SchoolNameMatch::canonical(name);
}

bool InvestorFinancialSummaryPage::_studentBelongsToSchool(const QVariantMap &student, const QVariantMap &school)
{
    // By id first; a student whose id names another school still counts here when the names match.
    if (SchoolNameMatch::idMatches(student, RecordText::documentId(school)))
        return true;
    return _sameSchoolName(_schoolNameFromStudent(student), matchName(school));
}

QString InvestorFinancialSummaryPage::_money(const QVariant &value)
{
    // Adds no unit of its own: fill appends kFinancialUnit to the totals, while schoolLine shows
    // the bare amounts.
    return AccountingProfile::money(AccountingProfile::amount(value), QString());
}

QHash<QString, double> InvestorFinancialSummaryPage::paymentSumsByStudent(const QList<QVariantMap> &payments,
                                                                           const QList<QVariantMap> &refunds)
{
    QHash<QString, double> sums;
    // Records are found by the student's document id exactly, as a per-student query would.
    const auto add = [&sums](const QVariantMap &record, double amount) {
        const QVariant studentId = record.value(u"studentId"_s);
        // A record whose studentId is missing or is not text is left out, so its amount reaches no
        // student.
        if (studentId.typeId() == QMetaType::QString)
            sums[studentId.toString()] += amount;
    };
    for (const QVariantMap &payment : payments)
        add(payment, firstNonZero(payment, paymentAmountFields));
    // Refunds go in as negatives under the same key: payments of 500 and 200 with a refund of 150
    // leave 550.
    for (const QVariantMap &refund : refunds)
        add(refund, -DovraneTuitionUtils::amount(refund.value(u"amount"_s)));
    // The floor is applied after everything has been added, so the order of the records does not
    // change the result. A refund of 300 against a payment of 200 ends at 0, not -100.
    for (double &sum : sums)
        sum = financialAtLeastZero(sum);
    return sums;
}

QVariantMap InvestorFinancialSummaryPage::summaryOf(const QList<QVariantMap> &schools,
                                                    const QList<QVariantMap> &students,
                                                    const QHash<QString, double> &paymentSums)
{
    // The share lambda can hold paymentSums by reference because summarise calls it only while it
    // runs and does not keep it.
    return FinancialSummaryBoard::summarise(
        schools, students, [](const QVariantMap &school) { return InvestorAccountsPage::schoolName(school); },
        [&paymentSums](const QVariantMap &student, const QVariantMap &school, const QString &,
                       const QString &) -> std::optional<FinancialSummaryBoard::Share> {
            // Membership is judged on the school's document. The id and shown name that summarise
            // passes are ignored, as the shown name may be the placeholder.
            if (!_studentBelongsToSchool(student, school))
                return std::nullopt;
            // A student without an entry gets 0 from the hash, which leaves the stored paid amount
            // in force.
            const StudentFigures figures = _studentFigures(student, paymentSums.value(RecordText::documentId(student)));
            return FinancialSummaryBoard::Share{figures.fee, figures.paid, figures.remaining, figures.completed()};
        });
}

QCoro::Task<InvestorFinancialSummaryPage::Loaded> InvestorFinancialSummaryPage::_loadSummary(QList<QVariantMap> schools)
{
    // schools is taken by value, so it lives in the coroutine and is still there after the waits,
    // when summaryOf needs it.
    auto readingStudents = NorvoDocumentStore::all(u"students"_s);
    // This wait is outside the try: without students there is nothing to add up, so a failure here
    // ends the load and passes to the caller.
    const QList<QVariantMap> students = co_await std::move(readingStudents);
    Loaded loaded;
    QHash<QString, double> sums;
    // One read of the payments and one of the refunds for every student: when either fails, no
    // student has payments (payments without their refunds would count refunded money as paid)
    // and the stored paid amounts stand; the load goes on.
    auto reading = NorvoDocumentStore::all(u"tuition_payments"_s);
    try {
        const QList<QVariantMap> payments = co_await std::move(reading);
        auto readingRefunds = NorvoDocumentStore::all(u"tuition_payment_refunds"_s);
        const QList<QVariantMap> refunds = co_await std::move(readingRefunds);
        // Assigned after both reads have succeeded, so a failed refunds read leaves sums empty
        // even though the payments had arrived.
        sums = paymentSumsByStudent(payments, refunds);
    } catch (const std::exception &e) {
        // Kept in the result as well as logged, because fetch turns it into the note.
        loaded.paymentsError = NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "InvestorFinancialSummaryPage:" << loaded.paymentsError;
    }
    // Runs after a failed payments read too. Records with tuitionFee then come out unchanged,
    // since their figures do not use the sums.
    loaded.summary = summaryOf(schools, students, sums);
    co_return loaded;
}

QWidget *InvestorFinancialSummaryPage::schoolStudentsPage(const QString &schoolId, const QString &schoolName)
{
    // Made without a parent; opener passes it straight on to open.
    return new InvestorSchoolStudentsPage(schoolId, schoolName, true);
}

QCoro::Task<FinancialSummaryPage::Fetched> InvestorFinancialSummaryPage::fetch(QList<QVariantMap> schools)
{
    auto loading = _loadSummary(std::move(schools));
    Loaded loaded = co_await std::move(loading);
    // The figures stand without the payments; say so rather than pass them off as complete.
    QString note;
    // An empty error means both payments and refunds were read, and the note stays empty.
    if (!loaded.paymentsError.isEmpty())
        note = u"تعذر قراءة الدفعات: "_s + loaded.paymentsError;
    co_return Fetched{std::move(loaded.summary), note};
}

std::function<void()> InvestorFinancialSummaryPage::opener(const QVariantMap &school)
{
    // These are the keys summarise wrote into the entry, so the name is the one on the card,
    // placeholder included.
    const QString id = school.value(u"id"_s).toString();
    const QString name = school.value(u"name"_s).toString();
    // The texts are copied into the action and the students page is built on the tap. The action
    // also holds this page's pointer, so it must not be run after the page is gone.
    return [this, id, name] { open(schoolStudentsPage(id, name)); };
}
