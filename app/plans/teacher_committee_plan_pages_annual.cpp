// The teacher's annual plans of one school: which subjects have one, and the dialog that sends it.
#include "plans/teacher_committee_plan_pages.h"

#include "committee/exam_committee_service.h"
#include "dovrane_theme.h"
#include "school/dovrane_structure_icons.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "student/utils/student_visuals.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_watermark_card.h"

#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kAnnualPlansCollection = u"teacher_annual_plans"_s;
constexpr QRgb kAnnualSentGreen = 0xFF2E7D32;
constexpr QRgb kAnnualMissingOrange = 0xFFEF6C00;

// The field's label above it, in one column.
QVBoxLayout *annualPlanFieldColumn(const QString &label, QWidget *field, QWidget *parent)
{
    // Returned without a parent; the layout it is added to takes it over.
    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    column->addWidget(NorvoWidgetKit::fieldLabel(label, field, parent));
    column->addWidget(field);
    return column;
}

} // namespace

namespace TeacherCommitteeHubParts {

// ---------------------------------------------------------------------------------------------
// The dialog

QString _SimplePlanDialog::defaultYear()
{
    // Converted to local time before the year is taken, because the two can differ around New
    // Year: 22:30 UTC on 31 December 2025 is already 2026 at UTC+3, which gives "2026-2027".
    const int year = NorvoClock::now().toLocalTime().date().year();
    return QString::number(year) + u'-' + QString::number(year + 1);
}

QDialog *_SimplePlanDialog::create(QWidget *context, const QString &title)
{
    QDialog *dialog = NorvoDialogs::create(context, title, u"simplePlanDialog"_s);
    dialog->setMaximumWidth(dialogWidth);
    // The cast is unchecked and relies on NorvoDialogs::create having installed a QVBoxLayout.
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    auto *scroll = new QScrollArea(dialog);
    scroll->setObjectName(u"simplePlanScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The form starts without a parent and setWidget takes it over. It keeps its own pointer to
    // the dialog, since its parent is then inside the scroll area.
    auto *form = new _SimplePlanDialog(dialog);
    scroll->setWidget(form);
    layout->addWidget(scroll, 1);
    // Under the scrolling fields, so that it is seen however far they are scrolled.
    layout->addWidget(form->m_error);

    const NorvoWidgetKit::ConfirmRow buttons =
        NorvoWidgetKit::confirmRow(dialog, u"إرسال"_s, u"simplePlanSend"_s, u"simplePlanCancel"_s);
    buttons.confirm->setIcon(QIcon(
        DovraneIconBadge::tintedPixmap(_planSendIcon(), QSizeF(18, 18), Qt::white, dialog->devicePixelRatioF())));
    DovraneTheme::setVariant(buttons.confirm, u"filled"_s);
    DovraneTheme::setVariant(buttons.cancel, u"outlined"_s);
    buttons.confirm->setCursor(Qt::PointingHandCursor);
    buttons.cancel->setCursor(Qt::PointingHandCursor);
    // Cancelling leaves the form's result unset, and ask() reports that as none.
    QObject::connect(buttons.cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(QDialog::Rejected); });
    // The button does not accept the dialog itself: _send closes it once the pages pass, so a
    // refused form stays open with its input.
    QObject::connect(buttons.confirm, &QPushButton::clicked, form, [form] { form->_send(); });
    layout->addLayout(buttons.row);

    // As tall as the fields need, scrolling only on a short screen.
    const QScreen *screen = dialog->screen();
    // Multiplied before dividing, as 85 / 100 alone would be 0 in whole numbers. With 800
    // available the dialog may reach 680 and the fields' minimum height is capped at 500, the
    // other 180 being left to what stands outside the scroll area.
    const int tallest = screen ? screen->availableGeometry().height() * 85 / 100 : 640;
    scroll->setMinimumHeight(std::min(form->sizeHint().height(), tallest - 180));
    dialog->resize(dialogWidth, std::min(dialog->sizeHint().height(), tallest));
    return dialog;
}

_SimplePlanDialog *_SimplePlanDialog::of(QDialog *dialog)
{
    // The search goes through all descendants, which is needed because the form sits below the
    // scroll area and not directly under the dialog.
    return dialog ? dialog->findChild<_SimplePlanDialog *>() : nullptr;
}

QCoro::Task<std::optional<_SimplePlanResult>> _SimplePlanDialog::ask(QWidget *context, QString title)
{
    QDialog *dialog = create(context, title);
    // Shared between this coroutine and the finished handler, so the result can still be read
    // after the dialog and its form are gone.
    auto result = std::make_shared<std::optional<_SimplePlanResult>>();
    QPointer<_SimplePlanDialog> form = of(dialog);
    // Taken as the dialog finishes, while its form still exists.
    QObject::connect(dialog, &QDialog::finished, dialog, [form, result](int code) {
        // Any other code leaves the shared value empty, so a cancelled dialog completes with none.
        if (form && code == QDialog::Accepted)
            *result = form->result();
    });
    co_await NorvoDialogs::run(dialog);
    co_return *result;
}

_SimplePlanDialog::_SimplePlanDialog(QDialog *dialog) : m_dialog(dialog)
{
    setObjectName(u"simplePlanForm"_s);
    setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_year = new QLineEdit(this);
    m_year->setObjectName(u"simplePlanYear"_s);
    NorvoWidgetKit::setUpTextBox(m_year);
    m_year->setText(defaultYear());
    column->addLayout(annualPlanFieldColumn(u"السنة الدراسية"_s, m_year, this));

    auto *pages = new QHBoxLayout;
    pages->setSpacing(10);
    // Both page fields start empty, so sending an untouched form is refused by _send.
    m_fromPage = _pageField(u"simplePlanFromPage"_s, QString(), this);
    m_toPage = _pageField(u"simplePlanToPage"_s, QString(), this);
    pages->addLayout(annualPlanFieldColumn(u"من صفحة"_s, m_fromPage, this), 1);
    pages->addLayout(annualPlanFieldColumn(u"إلى صفحة"_s, m_toPage, this), 1);
    column->addLayout(pages);

    m_details = new QPlainTextEdit(this);
    m_details->setObjectName(u"simplePlanDetails"_s);
    NorvoWidgetKit::setUpTextBox(m_details, 3, 6);
    column->addLayout(annualPlanFieldColumn(u"تفاصيل الخطة"_s, m_details, this));

    // Parented to the dialog and not to the form, because create() places it outside the scroll
    // area.
    m_error = NorvoWidgetKit::errorLine(u"simplePlanError"_s, dialog);
    m_error->setFont(NorvoWidgetKit::bold(m_error->font()));
    column->addStretch(1);
}

QString _SimplePlanDialog::errorText() const
{
    // Asks isHidden and not isVisible: the latter is also false while the dialog itself is not on
    // screen, which would lose an error that has been set.
    return m_error->isHidden() ? QString() : m_error->text();
}

void _SimplePlanDialog::setError(const QString &text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

// Checks the pages, keeps the result and closes the dialog. The year and details are trimmed but
// not checked, so either may be empty. A refusal returns early with the dialog still open.
void _SimplePlanDialog::_send()
{
    const std::optional<int> from = _typedPage(m_fromPage->text());
    const std::optional<int> to = _typedPage(m_toPage->text());
    if (!from || !to) {
        setError(u"اكتب الصفحات بشكل صحيح"_s);
        return;
    }
    // Equal pages pass, so 10 to 10 is a plan of one page, while 10 to 5 is refused.
    if (*to < *from) {
        setError(u"صفحة النهاية لا يمكن أن تكون قبل البداية"_s);
        return;
    }
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    // Must be set before done(), which emits finished at once; the handler in ask() copies the
    // result at that moment.
    m_result = _SimplePlanResult{m_year->text().trimmed(), *from, *to, m_details->toPlainText().trimmed()};
    m_dialog->done(QDialog::Accepted);
}

// ---------------------------------------------------------------------------------------------
// The page

_TeacherAnnualSchoolPage::_TeacherAnnualSchoolPage(QVariantMap profile, QString schoolId, QString schoolName,
                                                   QList<QVariantMap> assignments, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile)), m_schoolId(std::move(schoolId)),
      m_schoolName(std::move(schoolName)), m_assignments(std::move(assignments))
{
    setObjectName(u"teacherAnnualSchoolPage"_s);
    // Fills the four widget pointers that _build and showCards use, so it has to come before
    // _build.
    QWidget *body = DovraneListPage::liveBody(u"annualPlans"_s, &m_loading, &m_message, &m_scroll, &m_list);
    _framePlanPage(this, u"الخطة السنوية - "_s + m_schoolName, u"annualPlans"_s, body);
    _build();
}

_TeacherAnnualSchoolPage::~_TeacherAnnualSchoolPage() = default;

// Puts the page back into its loading state and starts a read without waiting for it. It runs at
// construction and again after each successful sending; the old cards stay hidden with the scroll
// area until showCards replaces them.
void _TeacherAnnualSchoolPage::_build()
{
    m_loaded = false;
    m_loading->show();
    m_message->hide();
    m_scroll->hide();
    QCoro::connect(_loadPlans(), this, [] {});
}

// Reads the plans, keeps the matching ones by key and shows the cards. A failed read leaves
// m_plans as it was, m_loaded false and loaded() unsent.
QCoro::Task<> _TeacherAnnualSchoolPage::_loadPlans()
{
    QPointer self(this);
    // Numbers this load before the first wait. If load 1 is still waiting when a sending starts
    // load 2, load 1 finds 1 against 2 on its return and drops its documents, so older data cannot
    // replace newer.
    const int generation = ++m_generation;
    QList<QVariantMap> documents;
    try {
        // Read whole and filtered here: the teacher's own plans of this school.
        documents = co_await NorvoDocumentStore::all(kAnnualPlansCollection);
    } catch (const std::exception &e) {
        // The progress indicator stays.
        qDebug().noquote() << "TeacherAnnualSchoolPage:" << NorvoWidgetKit::errorText(e);
        co_return;
    }
    // The pointer is tested first, since m_generation must not be read once the page is destroyed.
    if (!self || generation != m_generation)
        co_return;
    const QString uid = NorvoDocumentStore::currentUserId();
    // Cleared after the checks above, so a superseded load leaves the current plans alone.
    m_plans.clear();
    for (const QVariantMap &plan : std::as_const(documents)) {
        if (RecordText::of(plan, u"teacherId"_s) != uid || RecordText::of(plan, u"schoolId"_s) != m_schoolId)
            continue;
        // Plans of other years under one key: the one read last stays.
        m_plans.insert(ExamCommitteeService::planAssignmentKey(plan), plan);
    }
    showCards();
}

// Rebuilds every card from m_assignments and m_plans. The assignments set the order and number of
// cards; a plan whose key matches no assignment is not shown.
void _TeacherAnnualSchoolPage::showCards()
{
    NorvoWidgetKit::clearLayout(m_list);
    const qreal ratio = devicePixelRatioF();
    for (int i = 0; i < m_assignments.size(); ++i) {
        const QVariantMap assignment = m_assignments.at(i);
        const QString number = QString::number(i);
        // The match depends on assignmentKey giving the same key for an assignment as
        // planAssignmentKey gave for its plan in _loadPlans. If the two drift apart, sent subjects
        // appear as unsent.
        const auto found = m_plans.constFind(ExamCommitteeService::assignmentKey(assignment));
        const bool sent = found != m_plans.constEnd();

        auto *row = new QWidget;
        row->setAttribute(Qt::WA_TranslucentBackground);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);

        auto *icon = new QLabel(row);
        icon->setObjectName(u"annualPlanIcon_"_s + number);
        icon->setProperty("sent", sent);
        const QIcon glyph = sent ? DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Check,
                                                               QColor::fromRgba(kAnnualSentGreen))
                                 : StudentVisuals::icon(StudentVisualIcon::Assignment,
                                                        QColor::fromRgba(kAnnualMissingOrange));
        // Given the screen's ratio so the icon stays sharp: at a ratio of 2 the 28 by 28 icon is
        // requested as 56 by 56 device pixels.
        QPixmap pixmap = glyph.pixmap(QSize(28, 28), ratio);
        icon->setPixmap(pixmap);
        line->addWidget(icon, 0, Qt::AlignVCenter);

        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = NorvoWidgetKit::label(_subjectLabel(assignment), u"annualPlanTitle_"_s + number, row);
        QFont titleFont = NorvoWidgetKit::bold(title->font(), 1.05);
        titleFont.setWeight(QFont::Black);
        title->setFont(titleFont);
        title->setStyleSheet(u"color: #0C3152;"_s);
        texts->addWidget(title);
        // The iterator is dereferenced in the sent branch alone; without a plan it is the end
        // iterator and must not be read.
        const QString subtitleText =
            sent ? u"من صفحة "_s + QString::number(ExamCommitteeService::planFromPage(*found)) + u" إلى صفحة "_s
                       + QString::number(ExamCommitteeService::planToPage(*found))
                 : u"لم ترسل خطة بعد"_s;
        auto *subtitle = NorvoWidgetKit::label(subtitleText, u"annualPlanSubtitle_"_s + number, row);
        subtitle->setStyleSheet(u"color: #5B6B7C;"_s);
        texts->addWidget(subtitle);
        line->addLayout(texts, 1);

        auto *send = new QPushButton(sent ? u"تحديث"_s : u"إرسال"_s, row);
        send->setObjectName(u"annualPlanSend_"_s + number);
        send->setCursor(Qt::PointingHandCursor);
        send->setStyleSheet(u"QPushButton { background: #E3EEF8; color: #0C3152; border: none; border-radius: 14px;"
                            " padding: 8px 18px; font-weight: bold; }"
                            "QPushButton:hover { background: #D2E3F3; }"_s);
        // The assignment is captured by value, because the loop's variable is gone by the time of
        // the click.
        connect(send, &QPushButton::clicked, this,
                [this, assignment] { QCoro::connect(_openForm(assignment), this, [] {}); });
        line->addWidget(send, 0, Qt::AlignVCenter);

        auto *card = new DovraneWatermarkCard(row, QMargins(16, 12, 16, 12), Qt::white, std::nullopt, 18);
        card->setObjectName(u"annualPlanCard_"_s + number);
        m_list->addWidget(card);
    }
    // Takes up the spare height, so a short list stays at the top.
    m_list->addStretch(1);
    m_loading->hide();
    m_scroll->show();
    // Set before the signal, so that a receiver asking isLoaded() already gets true.
    m_loaded = true;
    Q_EMIT loaded();
}

// Asks for the plan, sends it and reports the outcome. The assignment is taken by value because
// the coroutine goes on after its caller has returned. A cancelled dialog ends it without
// sendFinished().
QCoro::Task<> _TeacherAnnualSchoolPage::_openForm(QVariantMap assignment)
{
    QPointer self(this);
    // Always from the defaults, also for a subject already sent.
    const std::optional<_SimplePlanResult> result =
        co_await _SimplePlanDialog::ask(this, u"الخطة السنوية - "_s + _subjectLabel(assignment));
    // A screen gone while the dialog was open drops the result.
    if (!self || !result)
        co_return;
    // Keeps the error text until the page is known to exist still; both outcomes then share one
    // check before a bar is shown.
    std::optional<QString> failure;
    try {
        co_await ExamCommitteeService::submitAnnualPlan(result->academicYear, assignment, result->details,
                                                        result->fromPage, m_profile, result->toPage);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    if (!self)
        co_return;
    if (failure) {
        NorvoSnackBar::showError(this, u"تعذر إرسال الخطة: "_s + *failure);
    } else {
        // Reads the plans again so that the card shows the new pages. The read is not awaited, so
        // sendFinished() can arrive before loaded(). After a failure the cards stay as they are.
        _build();
        NorvoSnackBar::show(this, u"تم إرسال الخطة السنوية"_s);
    }
    Q_EMIT sendFinished();
}

} // namespace TeacherCommitteeHubParts
