/*
 * Shows one teacher's salary payments as a live list under a header with their total. The
 * constructor builds the page, draws an empty list and then subscribes to the teacher's payments;
 * from there each list from the stream goes through showPayments(), which filters, sorts, sums and
 * rebuilds the cards. A stream error swaps the list for a message until the next list arrives. The
 * page writes nothing itself: the edit and delete buttons pass their payment to the actions
 * supplied by the caller.
 */
#include "investor/teacher_payments_page.h"

#include "investor/teacher_salary_service.h"
#include "investor/teacher_salary_widgets.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_line_icons.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Opaque grey in ARGB order. QColor::name() leaves out the alpha, so the style sheets receive
// "#6b7785".
constexpr QRgb kPaymentsGrey = 0xFF6B7785;

} // namespace

// money and monthReader are called without a test and must be supplied. edit and remove are tested
// on each click and may be empty, in which case their buttons do nothing.
_TeacherPaymentsPage::_TeacherPaymentsPage(QString investorKey, QString teacherId, QString teacherName,
                                           std::optional<QString> schoolName, Money money, MonthReader monthReader,
                                           PaymentAction edit, PaymentAction remove, QWidget *parent)
    : QWidget(parent), m_investorKey(std::move(investorKey)), m_teacherId(std::move(teacherId)),
      m_teacherName(std::move(teacherName)), m_schoolName(std::move(schoolName)), m_money(std::move(money)),
      m_monthReader(std::move(monthReader)), m_edit(std::move(edit)), m_remove(std::move(remove))
{
    setObjectName(u"teacherPaymentsPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(DovranePageBar::create(this, m_teacherName, u"teacherPayments"_s));

    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    // The message and the list share the body, each with stretch 1. showError() and showPayments()
    // show one and hide the other, so the visible one fills the space.
    m_message = NorvoWidgetKit::centredLabel(QString(), u"teacherPaymentsMessage"_s, body);
    m_message->hide();
    m_scroll = DovraneScrollList::column(u"teacherPaymentsList"_s, QMargins(16, 8, 16, 16), 10, &m_list, body);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_message, 1);
    column->addWidget(m_scroll, 1);
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.92, this), 1);

    // Until the first list arrives the header and the empty box show.
    showPayments({});
    // The drawing above is not counted, so m_rebuilds tells how many lists the stream has
    // delivered.
    m_rebuilds = 0;

    const QVariantMap own{{u"investorKey"_s, m_investorKey}, {u"teacherId"_s, m_teacherId}};
    m_stream = NorvoDocumentStore::streamDocs(TeacherSalaryService::kPayments, own);
    // Connected last, when the layout and labels that both slots use already exist.
    connect(m_stream.data(), &NorvoCollectionStream::docs, this, &_TeacherPaymentsPage::showPayments);
    connect(m_stream.data(), &NorvoCollectionStream::error, this, &_TeacherPaymentsPage::showError);
}

_TeacherPaymentsPage::~_TeacherPaymentsPage() = default;

// The cards and m_shown are left as they were, only out of sight; the next list replaces them and
// brings the view back.
void _TeacherPaymentsPage::showError(const QString &message)
{
    m_scroll->hide();
    m_message->setText(u"تعذر تحميل الدفعات: "_s + message);
    m_message->show();
}

void _TeacherPaymentsPage::showPayments(const QList<NorvoDoc> &docs)
{
    // The query already asks for this key and teacher. Testing both again keeps any other document
    // out of the cards and the total.
    QList<NorvoDoc> payments;
    for (const NorvoDoc &doc : docs) {
        if (RecordText::of(doc.data, u"investorKey"_s) == m_investorKey
            && RecordText::of(doc.data, u"teacherId"_s) == m_teacherId)
            payments.append(doc);
    }
    // Highest month first. The sort is stable, so payments with the same month number keep the
    // stream's order: 3, 11, 3 becomes 11, 3, 3 with the two threes in their old order. Only the
    // month number counts, not a year.
    std::stable_sort(payments.begin(), payments.end(), [this](const NorvoDoc &a, const NorvoDoc &b) {
        return m_monthReader(a.data.value(u"month"_s)) > m_monthReader(b.data.value(u"month"_s));
    });
    // The sum runs over the filtered list, so the header matches the cards below it.
    double total = 0;
    for (const NorvoDoc &payment : std::as_const(payments))
        total += TeacherSalaryService::_amount(payment.data.value(u"amount"_s));
    // Stored before rebuilt() is emitted, so a receiver of that signal finds the new list here.
    m_shown = payments;

    // The whole column is made anew for each list, including the header and the closing stretch,
    // because the total and the positions may all have changed.
    NorvoWidgetKit::clearLayout(m_list);
    m_list->addWidget(header(total));
    if (payments.isEmpty()) {
        m_list->addWidget(new _EmptyBox(DovraneLineIcons::icon(DovraneLineIcons::Glyph::Payments, _EmptyBox::iconColour()),
                                        u"لا توجد دفعات لهذا المدرس"_s, u"teacherPaymentsEmpty"_s, m_list->parentWidget()));
    }
    for (int i = 0; i < payments.size(); ++i)
        m_list->addWidget(paymentCard(payments.at(i), i));
    // Takes up the spare height, so that a few cards stay at the top instead of spreading out.
    m_list->addStretch(1);
    m_message->hide();
    m_scroll->show();
    ++m_rebuilds;
    emit rebuilt();
}

// Returns a card without a parent; adding it to m_list gives it one. The same holds for
// paymentCard().
QWidget *_TeacherPaymentsPage::header(double total)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    QLabel *name = NorvoWidgetKit::boldLabel(m_teacherName, content, 1.35);
    name->setObjectName(u"teacherPaymentsName"_s);
    column->addWidget(name);
    // The school line is left out both when no name was given and when the name is empty, so no
    // blank gap appears.
    if (m_schoolName && !m_schoolName->isEmpty()) {
        QLabel *school = NorvoWidgetKit::label(*m_schoolName, u"teacherPaymentsSchool"_s, content);
        school->setStyleSheet(u"color: %1;"_s.arg(QColor::fromRgba(kPaymentsGrey).name()));
        column->addWidget(school);
    }
    // m_money receives the computed total here but the raw stored value on each card, so the
    // function supplied has to format both.
    QLabel *sum = NorvoWidgetKit::boldLabel(u"مجموع المدفوع: "_s + m_money(total) + u" د.ع"_s, content, 1.1);
    sum->setObjectName(u"teacherPaymentsTotal"_s);
    column->addWidget(sum);
    auto *card = new DovraneWatermarkCard(content, QMargins(18, 16, 18, 16), Qt::white, std::nullopt, 18);
    card->setObjectName(u"teacherPaymentsHeader"_s);
    return card;
}

QWidget *_TeacherPaymentsPage::paymentCard(const NorvoDoc &payment, int index)
{
    // The suffix is the position after sorting, not the payment's id. The same payment can
    // therefore carry another object name after the next rebuild.
    const QString suffix = u"_"_s + QString::number(index);
    // Read through the same function as the sort, so the number shown agrees with the card's place
    // in the list.
    const int month = m_monthReader(payment.data.value(u"month"_s));
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *circle = new QLabel(QString::number(month), content);
    circle->setObjectName(u"teacherPaymentCircle"_s + suffix);
    circle->setAlignment(Qt::AlignCenter);
    circle->setFixedSize(40, 40);
    // A radius of 20 is half of the fixed 40 by 40 size, which makes the label round; changing one
    // means changing the other.
    circle->setStyleSheet(u"background: #E3EEF9; color: #155FA0; border-radius: 20px; font-weight: bold;"_s);
    row->addWidget(circle, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *title = NorvoWidgetKit::boldLabel(u"الشهر "_s + QString::number(month), content, 1.05);
    title->setObjectName(u"teacherPaymentMonth"_s + suffix);
    texts->addWidget(title);
    QLabel *amount = NorvoWidgetKit::label(m_money(payment.data.value(u"amount"_s)) + u" د.ع"_s,
                                           u"teacherPaymentAmount"_s + suffix, content);
    amount->setStyleSheet(u"color: %1;"_s.arg(QColor::fromRgba(kPaymentsGrey).name()));
    texts->addWidget(amount);
    row->addLayout(texts, 1);
    QToolButton *edit = salaryIconButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView), u"تعديل الدفعة"_s,
                                           u"teacherPaymentEdit"_s + suffix, content);
    // The payment is captured by copy, because the handler outlives this call and the list the
    // reference points into. The action receives the document as it was when the card was built.
    connect(edit, &QToolButton::clicked, this, [this, payment] {
        if (m_edit)
            m_edit(payment);
    });
    row->addWidget(edit, 0, Qt::AlignVCenter);
    QToolButton *remove = salaryIconButton(style()->standardIcon(QStyle::SP_TrashIcon), u"حذف الدفعة"_s,
                                             u"teacherPaymentDelete"_s + suffix, content);
    connect(remove, &QToolButton::clicked, this, [this, payment] {
        if (m_remove)
            m_remove(payment);
    });
    row->addWidget(remove, 0, Qt::AlignVCenter);
    auto *card = new DovraneWatermarkCard(content, QMargins(16, 12, 16, 12), Qt::white, std::nullopt, 16);
    card->setObjectName(u"teacherPayment"_s + suffix);
    return card;
}
