/*
 * Draws the payroll screen from two live streams, one of payroll teachers and one of salary
 * payments. Each stream replaces its own list and calls rebuild(), which draws the whole column
 * anew, so a saved or deleted record shows up through the streams and not by patching widgets.
 * Buttons on the cards either push an editor page onto the navigator or start a coroutine that
 * calls TeacherSalaryService. Those coroutines hold a QPointer to the page and test it after each
 * co_await, because the page may be destroyed while they wait. A stream error replaces the list
 * with a message.
 */
#include "investor/teacher_salaries_page.h"

#include "dovrane_theme.h"
#include "investor/delete_confirm_page.h"
#include "investor/salary_payment_editor_page.h"
#include "investor/teacher_editor_page.h"
#include "investor/teacher_payments_page.h"
#include "investor/teacher_salary_service.h"
#include "investor/teacher_salary_widgets.h"
#include "school/dovrane_structure_icons.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_line_icons.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kSalariesGrey = 0xFF6B7785;

// Style sheets need the colour as text: name() leaves out the alpha byte, so 0xFF6B7785 becomes
// "#6b7785".
QString salariesGrey()
{
    return QColor::fromRgba(kSalariesGrey).name();
}

// The name of the entry the pickup notice greets.
QString salariesNoticeName(const QVariantMap &entry)
{
    // Same field, fallback and trimming as sendSalaryPickupNotice uses, so the confirmation names
    // the teacher exactly as the notice did.
    return RecordText::of(entry, u"name"_s, u"المدرس"_s).trimmed();
}

} // namespace

// The order matters: rebuild() uses the message, the scroll list and the floating button, so these
// exist before its first call, and the streams are connected after that. The synchronisation is
// queued last and starts from the event loop, once construction is over.
TeacherSalariesPage::TeacherSalariesPage(QString investorKey, QList<QMap<QString, QString>> schools, QWidget *parent)
    : QWidget(parent), m_investorKey(std::move(investorKey)), m_schools(std::move(schools))
{
    setObjectName(u"teacherSalariesPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    QHBoxLayout *bar = DovranePageBar::create(this, u"رواتب المدرسين"_s, u"teacherSalaries"_s);
    // The action takes the place of the spacing that balances the back button.
    delete bar->takeAt(bar->count() - 1);
    QToolButton *refresh = salaryIconButton(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Refresh),
                                              u"تحديث قائمة المدرسين"_s, u"teacherSalariesRefresh"_s, this);
    // A click while a synchronisation is running does nothing, because the coroutine returns at
    // once when m_syncRunning is set.
    connect(refresh, &QToolButton::clicked, this,
            [this] { QCoro::connect(_syncTeachersFromAccounts(), this, [] {}); });
    bar->addWidget(refresh);
    layout->addLayout(bar);

    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    m_message = NorvoWidgetKit::centredLabel(QString(), u"teacherSalariesMessage"_s, body);
    m_message->hide();
    m_scroll = DovraneScrollList::column(u"teacherSalariesList"_s, QMargins(16, 8, 16, 16), 10, &m_list, body);
    // The message and the list share this column with equal stretch. rebuild() and showFailure()
    // show one and hide the other, so the visible one gets the whole height.
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_message, 1);
    column->addWidget(m_scroll, 1);
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.92, this), 1);

    // The button is a child of the page but sits in no layout, so it has to be placed by hand here
    // and again in resizeEvent().
    m_addPayment = new QPushButton(DovraneLineIcons::icon(DovraneLineIcons::Glyph::Payments, Qt::white),
                                   u"إضافة راتب"_s, this);
    m_addPayment->setObjectName(u"teacherSalariesAddPayment"_s);
    DovraneTheme::setVariant(m_addPayment, u"filled"_s);
    connect(m_addPayment, &QPushButton::clicked, this, [this] { _openPaymentForm(); });
    NorvoWidgetKit::placeFloatingButton(m_addPayment);

    // Until the first lists arrive both are empty and their empty boxes show.
    rebuild();
    // The empty first build is not counted, so rebuilds() tells how many times live data or an
    // error has redrawn the page.
    m_rebuilds = 0;

    const QVariantMap own{{u"investorKey"_s, m_investorKey}};
    m_teacherStream = NorvoDocumentStore::streamDocs(TeacherSalaryService::kTeachers, own);
    // The two streams report independently and in either order. If payments come first, their
    // groups are drawn while the teachers' box still says empty and the payment button stays
    // disabled.
    connect(m_teacherStream.data(), &NorvoCollectionStream::docs, this, [this](const QList<NorvoDoc> &docs) {
        // Ownership is checked before sorting, so m_teachers holds this investorKey's entries in
        // the order the cards show them.
        m_teachers = TeacherSalaryService::sortedTeachers(TeacherSalaryService::_owned(docs, m_investorKey));
        rebuild();
    });
    connect(m_teacherStream.data(), &NorvoCollectionStream::error, this, [this](const QString &message) {
        m_teacherError = message;
        rebuild();
    });
    m_paymentStream = NorvoDocumentStore::streamDocs(TeacherSalaryService::kPayments, own);
    connect(m_paymentStream.data(), &NorvoCollectionStream::docs, this, [this](const QList<NorvoDoc> &docs) {
        // Payments keep the order of the stream here; totalsOf() does the grouping and the sorting
        // of groups.
        m_payments = TeacherSalaryService::_owned(docs, m_investorKey);
        rebuild();
    });
    connect(m_paymentStream.data(), &NorvoCollectionStream::error, this, [this](const QString &message) {
        m_paymentError = message;
        rebuild();
    });

    // The first build does not wait for the synchronisation.
    QTimer::singleShot(0, this, [this] { QCoro::connect(_syncTeachersFromAccounts(), this, [] {}); });
}

// Defined here, where NorvoCollectionStream, merely declared in the header, is a complete type.
TeacherSalariesPage::~TeacherSalariesPage() = default;

// Repacks the schools for the QVariantList property. Each school becomes a map with exactly the
// keys id and name, and a missing value turns into an empty string.
QVariantList TeacherSalariesPage::schoolsList() const
{
    QVariantList list;
    for (const QMap<QString, QString> &school : m_schools)
        list.append(QVariantMap{{u"id"_s, school.value(u"id"_s)}, {u"name"_s, school.value(u"name"_s)}});
    return list;
}

QString TeacherSalariesPage::_schoolName(const QString &schoolId) const
{
    for (const QMap<QString, QString> &school : m_schools) {
        if (school.value(u"id"_s) != schoolId)
            continue;
        // The first school with the id decides: if its name is blank the search ends with the
        // fallback word and does not look for another match.
        const QString name = school.value(u"name"_s).trimmed();
        return name.isEmpty() ? u"مدرسة"_s : name;
    }
    return u"مدرسة"_s;
}

// No layout moves the floating button, so without this it would stay where the old size put it.
void TeacherSalariesPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    NorvoWidgetKit::placeFloatingButton(m_addPayment);
}

// Empties the list as well as hiding it, so no card from before the error stays behind. The
// payment button goes too, and the next successful rebuild() brings it back.
void TeacherSalariesPage::showFailure(const QString &message)
{
    NorvoWidgetKit::clearLayout(m_list);
    m_scroll->hide();
    m_addPayment->hide();
    m_message->setText(message);
    m_message->show();
}

// Throws the old column away and builds a new one from m_teachers and m_payments. Each way out
// counts one rebuild and emits rebuilt() last, when the widgets already match the data.
void TeacherSalariesPage::rebuild()
{
    ++m_rebuilds;
    // The teachers' error is tested first, so when both streams have failed the message is about
    // the teachers.
    if (!m_teacherError.isEmpty()) {
        showFailure(u"تعذر تحميل المدرسين: "_s + m_teacherError);
        emit rebuilt();
        return;
    }
    if (!m_paymentError.isEmpty()) {
        showFailure(u"تعذر تحميل الرواتب: "_s + m_paymentError);
        emit rebuilt();
        return;
    }

    // The groups come from the payments and not from m_teachers, so a teacher who was removed from
    // the payroll keeps a line in the salary log.
    const TeacherSalaryTotals totals = TeacherSalaryService::totalsOf(m_payments);
    NorvoWidgetKit::clearLayout(m_list);
    QWidget *host = m_list->parentWidget();
    m_list->addWidget(new _SalaryTotalCard(TeacherSalaryService::_money(totals.totalPaid), u"salaryTotalCard"_s, host));

    // Created afresh on each rebuild, because it lives inside the list that was just cleared. It
    // has no parent yet; heading() adopts it.
    auto *addTeacher = new QPushButton(DovraneLineIcons::icon(DovraneLineIcons::Glyph::PersonAdd), u"إضافة مدرس"_s);
    addTeacher->setObjectName(u"teacherSalariesAddTeacher"_s);
    DovraneTheme::setVariant(addTeacher, u"text"_s);
    connect(addTeacher, &QPushButton::clicked, this, [this] { _openTeacherForm(); });
    m_list->addSpacing(6);
    m_list->addWidget(heading(u"المدرسون"_s, u"teacherSalariesTeachersHeading"_s, addTeacher));
    if (m_teachers.isEmpty()) {
        m_list->addWidget(new _EmptyBox(DovraneLineIcons::icon(DovraneLineIcons::Glyph::Group, _EmptyBox::iconColour()),
                                        u"أضف المدرسين يدوياً حتى تبدأ بتسجيل الرواتب"_s,
                                        u"teacherSalariesTeachersEmpty"_s, host));
    }
    // The position goes into the object names, so the first card is teacherSalariesTeacher_0, the
    // next teacherSalariesTeacher_1.
    for (int i = 0; i < m_teachers.size(); ++i)
        m_list->addWidget(teacherCard(m_teachers.at(i), i));

    m_list->addSpacing(6);
    m_list->addWidget(heading(u"سجل الرواتب"_s, u"teacherSalariesGroupsHeading"_s));
    QLabel *hint = NorvoWidgetKit::label(u"اضغط على اسم المدرس لعرض دفعاته الشهرية"_s, u"teacherSalariesGroupsHint"_s, host);
    hint->setStyleSheet(u"color: %1;"_s.arg(salariesGrey()));
    m_list->addWidget(hint);
    if (totals.groups.isEmpty()) {
        m_list->addWidget(new _EmptyBox(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Wallet,
                                                                    _EmptyBox::iconColour()),
                                        u"لا توجد رواتب مدفوعة بعد"_s, u"teacherSalariesGroupsEmpty"_s, host));
    }
    for (int i = 0; i < totals.groups.size(); ++i)
        m_list->addWidget(groupCard(totals.groups.at(i), i));
    // Takes up the spare height, so that a short list stays at the top instead of spreading out.
    m_list->addStretch(1);
    // Room under the last card for the floating button.
    m_list->addSpacing(72);

    m_message->hide();
    m_scroll->show();
    // A payment must name a payroll teacher, so the button is disabled while there is none.
    // _openPaymentForm() tests the same condition, since it can also be reached from a teacher's
    // payments page.
    m_addPayment->setEnabled(!m_teachers.isEmpty());
    m_addPayment->show();
    // The button overlaps the scroll area, so it is lifted to the top of the stacking order to
    // stay visible and clickable.
    m_addPayment->raise();
    emit rebuilt();
}

// Builds a title row, with an optional button at its end. The row takes over the action, which is
// then destroyed along with the row at the next rebuild.
QWidget *TeacherSalariesPage::heading(const QString &text, const QString &objectName, QWidget *action)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel *label = NorvoWidgetKit::boldLabel(text, row, 1.15);
    label->setObjectName(objectName);
    // The stretch gives the label the free width and pushes the action to the far end of the row.
    layout->addWidget(label, 1);
    if (action) {
        action->setParent(row);
        layout->addWidget(action);
    }
    return row;
}

// Builds the card of one payroll entry with its three actions. The click handlers capture the
// entry by value, because m_teachers may be replaced by a newer list while the card or a coroutine
// it started still needs it.
QWidget *TeacherSalariesPage::teacherCard(const NorvoDoc &teacher, int index)
{
    const QString suffix = u"_"_s + QString::number(index);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    QLabel *avatar = NorvoWidgetKit::iconLabel(DovraneLineIcons::icon(DovraneLineIcons::Glyph::Badge), 36, content);
    avatar->setStyleSheet(u"background: #E3EEF9; border-radius: 18px;"_s);
    row->addWidget(avatar, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *name = NorvoWidgetKit::boldLabel(RecordText::of(teacher.data, u"name"_s, u"مدرس"_s), content, 1.05);
    name->setObjectName(u"teacherSalariesTeacherName"_s + suffix);
    texts->addWidget(name);
    const QString schoolId = RecordText::of(teacher.data, u"schoolId"_s, QString());
    // An entry without a school gets no school line at all; one whose school is unknown gets the
    // fallback word from _schoolName().
    if (!schoolId.isEmpty()) {
        QLabel *school = NorvoWidgetKit::label(_schoolName(schoolId), u"teacherSalariesTeacherSchool"_s + suffix, content);
        school->setStyleSheet(u"color: %1;"_s.arg(salariesGrey()));
        texts->addWidget(school);
    }
    row->addLayout(texts, 1);

    QToolButton *notify = salaryIconButton(style()->standardIcon(QStyle::SP_MessageBoxInformation),
                                             u"إبلاغ المدرس باستلام الراتب"_s, u"teacherSalariesNotify"_s + suffix, content);
    // No guard: every tap sends its own notice.
    connect(notify, &QToolButton::clicked, this,
            [this, teacher] { QCoro::connect(_notifySalaryPickup(teacher), this, [] {}); });
    row->addWidget(notify, 0, Qt::AlignVCenter);
    QToolButton *edit = salaryIconButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView), u"تعديل الاسم"_s,
                                           u"teacherSalariesEdit"_s + suffix, content);
    connect(edit, &QToolButton::clicked, this, [this, teacher] { _openTeacherForm(teacher); });
    row->addWidget(edit, 0, Qt::AlignVCenter);
    QToolButton *remove = salaryIconButton(style()->standardIcon(QStyle::SP_TrashIcon), u"حذف المدرس"_s,
                                             u"teacherSalariesDelete"_s + suffix, content);
    connect(remove, &QToolButton::clicked, this,
            [this, teacher] { QCoro::connect(_deleteTeacher(teacher), this, [] {}); });
    row->addWidget(remove, 0, Qt::AlignVCenter);

    auto *card = new DovraneWatermarkCard(content, QMargins(16, 12, 16, 12), Qt::white, std::nullopt, 16);
    card->setObjectName(u"teacherSalariesTeacher"_s + suffix);
    // Object names follow the position, which shifts when the list is sorted again; this property
    // ties the card to its record.
    card->setProperty("documentId", teacher.id);
    return card;
}

// Builds the line of one teacher in the salary log. Payments of 300 and 200 give a count of 2 and
// a total of 500. The card as a whole is the button: its callback holds a copy of the group and
// opens the payments page.
QWidget *TeacherSalariesPage::groupCard(const _TeacherSalarySummary &group, int index)
{
    const QString suffix = u"_"_s + QString::number(index);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(NorvoWidgetKit::iconLabel(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Wallet), 30,
                                             content),
                   0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *name = NorvoWidgetKit::boldLabel(group.teacherName, content, 1.05);
    name->setObjectName(u"teacherSalariesGroupName"_s + suffix);
    texts->addWidget(name);
    QLabel *line = NorvoWidgetKit::label(QString::number(group.payments.size()) + u" دفعة • المجموع "_s
                                             + TeacherSalaryService::_money(group.total) + u" د.ع"_s,
                                         u"teacherSalariesGroupLine"_s + suffix, content);
    line->setStyleSheet(u"color: %1;"_s.arg(salariesGrey()));
    texts->addWidget(line);
    row->addLayout(texts, 1);
    row->addWidget(NorvoWidgetKit::iconLabel(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::ChevronLeft), 18,
                                             content),
                   0, Qt::AlignVCenter);

    auto *card = new DovraneWatermarkCard(content, QMargins(16, 12, 16, 12), Qt::white, std::nullopt, 16,
                                          [this, group] { openGroup(group); });
    card->setObjectName(u"teacherSalariesGroup"_s + suffix);
    return card;
}

void TeacherSalariesPage::openGroup(const _TeacherSalarySummary &group)
{
    // Left unset when the group has no school, so the payments page can tell "no school" from a
    // school whose name is unknown.
    std::optional<QString> school;
    if (!group.schoolId.isEmpty())
        school = _schoolName(group.schoolId);
    // The payments page keeps these callbacks and may outlive this page, so they go through a
    // QPointer and do nothing once it is gone.
    QPointer self(this);
    const auto edit = [self](const NorvoDoc &payment) {
        if (self)
            self->_openPaymentForm(payment);
    };
    const auto remove = [self](const NorvoDoc &payment) {
        if (self)
            QCoro::connect(self->_deletePayment(payment), self.data(), [] {});
    };
    // The service's own readers are handed over, so the payments page reads amounts and months by
    // the same rules as the totals and the duplicate check here.
    push(new _TeacherPaymentsPage(m_investorKey, group.teacherId, group.teacherName, school,
                                  &TeacherSalaryService::_money, &TeacherSalaryService::_readMonth, edit, remove));
}

// Takes ownership of the page. With no navigator above this widget the new page is deleted, so
// callers must not keep using the pointer they passed.
void TeacherSalariesPage::push(QWidget *page)
{
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(page);
    else
        delete page;
}

// An entry means editing: its id and data go to the editor. Without one the editor opens for a new
// teacher.
void TeacherSalariesPage::_openTeacherForm(std::optional<NorvoDoc> teacher)
{
    if (teacher)
        push(new _TeacherEditorPage(m_investorKey, m_schools, teacher->id, teacher->data));
    else
        push(new _TeacherEditorPage(m_investorKey, m_schools));
}

// Opens the editor for a given payment or for a new one. The known teachers and payments go with
// it, as savePayment() needs both to check its input.
void TeacherSalariesPage::_openPaymentForm(std::optional<NorvoDoc> payment)
{
    if (m_teachers.isEmpty())
        return;
    if (payment)
        push(new _SalaryPaymentEditorPage(m_investorKey, m_teachers, m_payments, payment->id, payment->data));
    else
        push(new _SalaryPaymentEditorPage(m_investorKey, m_teachers, m_payments));
}

// Brings the payroll up to date with the teacher accounts of the page's schools. One run at a
// time: the opening run and the refresh button share m_syncRunning. New entries reach the screen
// through the teacher stream, so the number of writes is not used.
QCoro::Task<> TeacherSalariesPage::_syncTeachersFromAccounts()
{
    if (m_syncRunning)
        co_return;
    m_syncRunning = true;
    QPointer self(this);
    QStringList schoolIds;
    for (const QMap<QString, QString> &school : m_schools)
        schoolIds.append(school.value(u"id"_s));
    auto sync = TeacherSalaryService::syncTeachersFromAccounts(m_investorKey, schoolIds);
    try {
        co_await std::move(sync);
    } catch (const std::exception &e) {
        // A failure goes to the log and no further: the list goes on showing the stored entries,
        // and the lines below still run, so the button works again.
        qDebug().noquote() << "TeacherSalariesPage: sync failed:" << NorvoWidgetKit::errorText(e);
    }
    if (!self)
        co_return;
    // Cleared before the signal, so a slot connected to syncFinished() can already start another
    // run.
    m_syncRunning = false;
    ++m_syncsDone;
    emit syncFinished();
}

// Finds the teacher's account, sends the notice, then reports the outcome. While the page lives,
// each path emits pickupNoticeFinished() exactly once. The entry is taken by value, as the list it
// came from can change during the waits.
QCoro::Task<> TeacherSalariesPage::_notifySalaryPickup(NorvoDoc entry)
{
    QPointer self(this);
    const QString name = salariesNoticeName(entry.data);
    QString account;
    QString failure;
    auto finding = TeacherSalaryService::teacherAccountOf(entry.data);
    try {
        account = co_await std::move(finding);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    if (!self)
        co_return;
    // No error and no account means the search ran but could not settle on one account. That gets
    // its own advice, apart from a failed request.
    if (failure.isEmpty() && account.isEmpty()) {
        NorvoSnackBar::showError(
            this, u"لم يتم العثور على حساب المدرس المرتبط. اضغط تحديث قائمة المدرسين، ثم جرّب مرة أخرى."_s, 4000);
        emit pickupNoticeFinished(false);
        co_return;
    }
    if (failure.isEmpty()) {
        auto sending = TeacherSalaryService::sendSalaryPickupNotice(entry.id, entry.data, account);
        try {
            co_await std::move(sending);
        } catch (const std::exception &e) {
            failure = NorvoWidgetKit::errorText(e);
        }
        if (!self)
            co_return;
    }
    // Reached by a failure of either step: when the search fails, the sending block above is
    // skipped and its error text arrives here.
    if (!failure.isEmpty()) {
        qDebug().noquote() << "TeacherSalariesPage:" << u"pickup notice failed: "_s + failure;
        NorvoSnackBar::showError(this, u"تعذر إرسال إشعار استلام الراتب: "_s + failure);
        emit pickupNoticeFinished(false);
        co_return;
    }
    NorvoSnackBar::show(this, u"تم إرسال إشعار استلام الراتب إلى "_s + name);
    emit pickupNoticeFinished(true);
}

// Passes the id into the removal, so the entry itself is no longer needed once the question is
// shown. The task comes straight from deleteOnConfirm().
QCoro::Task<> TeacherSalariesPage::_deleteTeacher(NorvoDoc entry)
{
    return deleteOnConfirm(u"حذف المدرس"_s,
                           u"سيتم حذف المدرس من قائمة الرواتب فقط. الدفعات السابقة ستبقى محفوظة في السجل."_s,
                           [id = entry.id] { return TeacherSalaryService::deleteTeacher(id); }, u"delete teacher"_s,
                           u"تعذر حذف المدرس"_s);
}

QCoro::Task<> TeacherSalariesPage::_deletePayment(NorvoDoc payment)
{
    return deleteOnConfirm(u"حذف دفعة راتب"_s, u"هل تريد حذف هذه الدفعة من سجل الرواتب؟"_s,
                           [id = payment.id] { return TeacherSalaryService::deletePayment(id); }, u"delete payment"_s,
                           u"تعذر حذف الدفعة"_s);
}

// Shared flow of both deletions. The parameters are taken by value, so they live in the coroutine
// while the confirm page is open. The text in what goes to the log, failurePhrase to the user.
QCoro::Task<> TeacherSalariesPage::deleteOnConfirm(QString title, QString question,
                                                   std::function<QCoro::Task<>()> remove, QString what,
                                                   QString failurePhrase)
{
    QPointer self(this);
    const bool confirmed = co_await _DeleteConfirmPage::ask(this, title, question);
    // Declining and a page that closed meanwhile end the same way, before the removal is created.
    if (!self || !confirmed)
        co_return;
    QString failure;
    // Nothing is removed before the user confirms: the removal starts here.
    auto removing = remove();
    try {
        co_await std::move(removing);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    // Success shows no message: the record leaves the live list and the rebuild is the feedback.
    if (!self || failure.isEmpty())
        co_return;
    qDebug().noquote() << "TeacherSalariesPage:" << what + u" failed: "_s + failure;
    NorvoSnackBar::showError(this, failurePhrase + u": "_s + failure);
}
