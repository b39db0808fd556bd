/*
 * Builds the form for one salary payment and runs its save. The constructor turns the given
 * payment into a starting teacher, month and amount text; after that the two boxes write
 * m_teacherId and m_month when the user picks, while the amount stays in its field until _save()
 * reads it. _save() checks the input against the payments given at opening, then waits for
 * TeacherSalaryService. m_saving spans that wait and keeps a second save from starting. Refusals
 * go to the error line, other failures to a snack bar.
 */
#include "investor/salary_payment_editor_page.h"

#include "dovrane_theme.h"
#include "investor/investor_editor_parts.h"
#include "investor/teacher_salary_service.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_values.h"
#include "services/norvo_error.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_busy_ring.h"
#include "widgets/dovrane_line_icons.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

// The body must read the members, not the parameters: investorKey, teachers, payments and
// paymentId have been moved from by then. isEdit() already works there because m_paymentId is set
// in the initialiser list.
_SalaryPaymentEditorPage::_SalaryPaymentEditorPage(QString investorKey, QList<NorvoDoc> teachers,
                                                   QList<NorvoDoc> payments, QString paymentId, QVariantMap initial,
                                                   QWidget *parent)
    : QWidget(parent), m_investorKey(std::move(investorKey)), m_teachers(std::move(teachers)),
      m_payments(std::move(payments)), m_paymentId(std::move(paymentId))
{
    setObjectName(u"salaryPaymentEditorPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(
        DovranePageBar::create(this, isEdit() ? u"تعديل الراتب"_s : u"إضافة راتب"_s, u"paymentEditor"_s));

    // A payment of a teacher no longer on the payroll starts on the first payroll teacher.
    m_teacherId = RecordText::of(initial, u"teacherId"_s, QString());
    const bool known = std::any_of(m_teachers.cbegin(), m_teachers.cend(),
                                   [this](const NorvoDoc &teacher) { return teacher.id == m_teacherId; });
    if (!known)
        m_teacherId = m_teachers.isEmpty() ? QString() : m_teachers.first().id;
    // A new payment has no month in initial, so what is read may lie outside 1 to 12; the current
    // local month then takes its place. The month box below relies on this range.
    m_month = TeacherSalaryService::_readMonth(initial.value(u"month"_s));
    if (m_month < 1 || m_month > 12)
        m_month = NorvoClock::now().toLocalTime().date().month();

    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(8);

    m_teacher = new QComboBox(body);
    m_teacher->setObjectName(u"paymentEditorTeacher"_s);
    // The item data holds the teacher's id, so two teachers with the same name stay distinct.
    for (const NorvoDoc &teacher : m_teachers) {
        m_teacher->addItem(RecordText::of(teacher.data, u"name"_s, u"مدرس"_s), teacher.id);
        if (teacher.id == m_teacherId)
            m_teacher->setCurrentIndex(m_teacher->count() - 1);
    }
    // activated fires only when the user picks, not on setCurrentIndex(), so filling the box
    // cannot overwrite the starting m_teacherId.
    connect(m_teacher, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            m_teacherId = m_teacher->itemData(index).toString();
    });
    column->addWidget(InvestorEditorParts::fieldLabel(DovraneLineIcons::icon(DovraneLineIcons::Glyph::Badge), u"المدرس"_s,
                                        m_teacher, body));
    column->addWidget(m_teacher);

    m_monthBox = new QComboBox(body);
    m_monthBox->setObjectName(u"paymentEditorMonth"_s);
    for (int month = 1; month <= 12; ++month)
        m_monthBox->addItem(u"الشهر "_s + QString::number(month), month);
    // Items were added in month order from 1, so the index is the month less one: month 3 selects
    // index 2.
    m_monthBox->setCurrentIndex(m_month - 1);
    connect(m_monthBox, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            m_month = m_monthBox->itemData(index).toInt();
    });
    column->addSpacing(8);
    column->addWidget(InvestorEditorParts::fieldLabel(DovraneLineIcons::icon(DovraneLineIcons::Glyph::Calendar), u"الشهر"_s,
                                        m_monthBox, body));
    column->addWidget(m_monthBox);

    m_amount = new QLineEdit(body);
    m_amount->setObjectName(u"paymentEditorAmount"_s);
    // The page runs right to left, and Qt mirrors AlignLeft in such widgets; the field needs its
    // own direction for the number to sit at the left.
    m_amount->setLayoutDirection(Qt::LeftToRight);
    m_amount->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_amount->setPlaceholderText(u"مثال: 900000"_s);
    // This is only a hint to on-screen keyboards. Other text can still be typed or pasted, so
    // _save() has to check it.
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_amount->setText(initialAmountText(initial));
    column->addSpacing(8);
    column->addWidget(InvestorEditorParts::fieldLabel(DovraneLineIcons::icon(DovraneLineIcons::Glyph::Payments),
                                        u"الراتب المدفوع"_s, m_amount, body));
    column->addWidget(m_amount);

    m_error = NorvoWidgetKit::errorLine(u"paymentEditorError"_s, body);
    column->addWidget(m_error);

    column->addSpacing(16);
    m_save = InvestorEditorParts::saveButton(u"paymentEditor"_s, body, &m_busy);
    connect(m_save, &QPushButton::clicked, this, [this] { QCoro::connect(_save(), this, [] {}); });
    // Enter starts the same save without going through the button, so disabling the button alone
    // would not stop a repeat.
    connect(m_amount, &QLineEdit::returnPressed, this, [this] { QCoro::connect(_save(), this, [] {}); });
    column->addWidget(m_save);
    column->addStretch(1);
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.92, this), 1);
}

// Gives the editable form of the stored amount: 899999.5 becomes "900000", the text "900,000"
// becomes "900000", and a missing or null amount leaves the field empty so that its placeholder
// shows.
QString _SalaryPaymentEditorPage::initialAmountText(const QVariantMap &initial)
{
    if (!initial.contains(u"amount"_s) || NorvoDocumentValues::isNullValue(initial.value(u"amount"_s)))
        return {};
    const QVariant amount = initial.value(u"amount"_s);
    // NaN and infinity must be sorted out before the cast, since converting them to qint64 is
    // undefined; they give an empty field.
    if (NorvoDocumentValues::isNumber(amount)) {
        const double value = amount.toDouble();
        // std::round takes halves away from zero.
        return std::isfinite(value) ? QString::number(qint64(std::round(value))) : QString();
    }
    return RecordText::of(amount).remove(u',');
}

// isHidden() tells whether the line itself was hidden. isVisible() would also be false while the
// page is not on screen, and the text would be lost.
QString _SalaryPaymentEditorPage::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

// An empty text hides the line, which is how _save() clears an earlier refusal.
void _SalaryPaymentEditorPage::showError(const QString &text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

void _SalaryPaymentEditorPage::setSaving(bool saving)
{
    m_saving = saving;
    InvestorEditorParts::setSaving(m_save, m_busy, saving);
}

// Runs as a coroutine: up to the co_await it works on the live page, and after it the page may be
// gone. What the user typed is copied into input first, so later edits do not alter the save under
// way.
QCoro::Task<> _SalaryPaymentEditorPage::_save()
{
    if (m_saving)
        co_return;
    TeacherSalaryPaymentInput input;
    input.investorKey = m_investorKey;
    input.paymentId = m_paymentId;
    input.teacherId = m_teacherId;
    input.month = m_month;
    input.typedAmount = m_amount->text();
    input.teachers = m_teachers;
    input.payments = m_payments;
    // The refusals of what was typed show under the fields, before anything is written.
    if (!TeacherSalaryService::typedSalary(input.typedAmount)) {
        showError(u"اكتب مبلغاً صحيحاً"_s);
        co_return;
    }
    // Compares with the payments given when the page opened, so a payment recorded since then is
    // not seen by this check.
    const QString duplicate = TeacherSalaryService::duplicateMonthRefusal(m_payments, m_paymentId, m_teacherId, m_month);
    if (!duplicate.isEmpty()) {
        showError(duplicate);
        co_return;
    }

    // The page can be closed and deleted during the wait. The pointer then turns null, while this
    // coroutine's local variables live on.
    QPointer self(this);
    setSaving(true);
    showError(QString());
    QString refusal;
    QString failure;
    // input is moved away here and must not be read afterwards.
    auto saving = TeacherSalaryService::savePayment(std::move(input));
    try {
        co_await std::move(saving);
    } catch (const NorvoError &e) {
        // A refusal concerns the user's choice and belongs beside the fields; any other code is
        // treated as a failed save. Both are only noted here, because no widget may be touched
        // before the self check below.
        if (e.code() == TeacherSalaryService::kRefused)
            refusal = e.message();
        else
            failure = e.message();
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    // Nothing that uses a member may come before this test.
    if (!self)
        co_return;
    if (refusal.isEmpty() && failure.isEmpty()) {
        // The button stays disabled while the page closes: a click during the closing would save
        // the same salary again.
        if (NorvoNavigator *navigator = NorvoNavigator::of(this))
            navigator->popPage(this);
        else
            setSaving(false);
        co_return;
    }
    // Both kinds of failure leave the page open with its input intact, so the user can correct it
    // or try again.
    setSaving(false);
    if (!refusal.isEmpty()) {
        showError(refusal);
        co_return;
    }
    qDebug().noquote() << "_SalaryPaymentEditorPage:" << u"save failed: "_s + failure;
    NorvoSnackBar::showError(this, u"تعذر حفظ الراتب: "_s + failure);
}
