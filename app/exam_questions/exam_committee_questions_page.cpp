/*
 * Lets a committee ask a school's teachers to hand in their exam questions and then tick off,
 * subject by subject, what has arrived. The requests page gathers school, teachers, year and note,
 * sends the request through ExamCommitteeService, and opens a follow-up page from a request's
 * card. The follow-up page listens to one request document: each snapshot redraws the known
 * teachers with the new marks, then reads the users again and draws from the result. Marking a
 * subject only writes, and the change shows when the document comes back. A generation number
 * drops reads overtaken by a newer snapshot.
 */
#include "exam_questions/exam_committee_questions_page.h"

#include "committee/exam_committee_animated_background.h"
#include "committee/exam_committee_school_picker.h"
#include "committee/exam_committee_service.h"
#include "dovrane_theme.h"
#include "school/dovrane_structure_icons.h"
#include "services/firestore/document_snapshot_stream.h"
#include "services/firestore/query_snapshot_stream.h"
#include "services/norvo_document_store.h"
#include "services/norvo_firestore_compat.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/committee_request_dialog_form.h"
#include "widgets/committee_request_list.h"
#include "widgets/dovrane_icon_avatar.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_line_icons.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_watermark_card.h"

#include <QAction>
#include <QCheckBox>
#include <QDebug>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kQuestionDeliveryCollection = u"exam_question_requests"_s;
constexpr QRgb kQuestionDeliveryBlueGrey = 0xFF546E7A;
constexpr QRgb kQuestionDeliveryGreen = 0xFF2E7D32;
constexpr QRgb kQuestionDeliveryRed = 0xFFC62828;
constexpr QRgb kQuestionDeliveryOrange = 0xFFEF6C00;
constexpr QRgb kQuestionDeliveryGrey = 0xFF9E9E9E;

QIcon questionDeliveryTinted(const QIcon &icon, QColor colour, int side = 24)
{
    return QIcon(DovraneIconBadge::tintedPixmap(icon, QSizeF(side, side), colour, 2.0));
}

// A teacher's id as the request's lists hold it: uid, else the document id.
QString questionDeliveryTeacherId(const QVariantMap &teacher)
{
    // The dialog stores ticks under this id and _newRequest finds the ticked teachers by it again,
    // so both must go through this function.
    return RecordText::first(teacher, {u"uid"_s, u"_documentId"_s}).trimmed();
}

// A listed teacher's id on the follow-up page: the document id, else uid.
QString questionFollowTeacherId(const QVariantMap &teacher)
{
    // This id is matched with the request's teacherIds, the items' teacherUid and the
    // whole-teacher marks, and it is also the key under which an opened card is remembered.
    return RecordText::first(teacher, {u"_documentId"_s, u"uid"_s}).trimmed();
}

QString questionDeliveryTeacherName(const QVariantMap &teacher)
{
    return RecordText::first(teacher, {u"fullName"_s, u"name"_s}, u"مدرس"_s);
}

// The new-request flow's state while its dialog is open.
struct QuestionDeliveryPending
{
    // The dialog's slots and _newRequest share one instance through a shared_ptr. The answers can
    // therefore be read after the dialog has closed, without touching its widgets.
    QString schoolId;
    QString schoolName;
    QList<QVariantMap> teachers;
    // Holds ids from questionDeliveryTeacherId. It starts empty, so the dialog opens with nothing
    // ticked and its send button disabled.
    QSet<QString> selected;
    QString academicYear;
    QString note;
};

// The subjects a teacher teaches in the school, as one line.
QString questionDeliverySubjects(const QVariantMap &teacher, const QString &schoolId)
{
    // A list with a contains test, not a set, keeps the order of first appearance. A teacher with
    // maths in two sections and physics in one gets maths and physics, each once.
    QStringList names;
    const QStringList allowed = schoolId.isEmpty() ? QStringList() : QStringList{schoolId};
    for (const QVariantMap &assignment : ExamCommitteeService::assignmentsForTeacher(teacher, allowed)) {
        const QString name = RecordText::first(assignment, {u"subject"_s, u"subjectName"_s}, u"مادة"_s);
        if (!names.contains(name))
            names.append(name);
    }
    return names.isEmpty() ? u"لا توجد مواد"_s : names.join(u"، "_s);
}

// The request dialog: teachers to tick, the year and a note. Accepted means "send".
QDialog *questionDeliveryRequestDialog(QWidget *context, const std::shared_ptr<QuestionDeliveryPending> &pending)
{
    // The dialog is only built here; _newRequest runs it. Edits go into pending as they are made,
    // even if the dialog is cancelled afterwards, so the caller has to look at the result code
    // before using them.
    QDialog *dialog = NorvoDialogs::create(context, u"طلب تسليم الأسئلة - "_s + pending->schoolName,
                                           u"committeeQuestionRequestDialog"_s);
    CommitteeRequestDialogForm body(dialog);
    QWidget *form = body.form();
    QVBoxLayout *column = body.column();

    auto *header = new QHBoxLayout;
    QLabel *count = NorvoWidgetKit::boldLabel(QString(), form);
    count->setObjectName(u"committeeQuestionTeacherCount"_s);
    auto *toggleAll = new QPushButton(form);
    toggleAll->setObjectName(u"committeeQuestionToggleAll"_s);
    DovraneTheme::setVariant(toggleAll, u"text"_s);
    header->addWidget(count, 1);
    header->addWidget(toggleAll);
    column->addLayout(header);

    // Created without a parent because the scroll area takes ownership of it in setWidget below.
    auto *teacherList = new QWidget;
    teacherList->setObjectName(u"committeeQuestionTeacherList"_s);
    auto *rows = new QVBoxLayout(teacherList);
    rows->setContentsMargins(8, 4, 8, 4);
    rows->setSpacing(2);
    QList<QCheckBox *> boxes;
    for (const QVariantMap &teacher : std::as_const(pending->teachers)) {
        const QString id = questionDeliveryTeacherId(teacher);
        auto *box = new QCheckBox(questionDeliveryTeacherName(teacher), teacherList);
        box->setObjectName(u"committeeQuestionTeacher_"_s + id);
        box->setFont(NorvoWidgetKit::bold(box->font()));
        QLabel *subjects = NorvoWidgetKit::label(questionDeliverySubjects(teacher, pending->schoolId),
                                                 u"committeeQuestionTeacherSubjects_"_s + id, teacherList);
        subjects->setStyleSheet(u"color: #5B6B7D;"_s);
        subjects->setContentsMargins(28, 0, 0, 6);
        rows->addWidget(box);
        rows->addWidget(subjects);
        boxes.append(box);
        // Listens to toggled and not clicked, because the select-all button changes the boxes with
        // setChecked, which emits toggled but no clicked. With clicked, those changes would not
        // reach pending->selected.
        QObject::connect(box, &QCheckBox::toggled, dialog, [pending, id](bool on) {
            if (on)
                pending->selected.insert(id);
            else
                pending->selected.remove(id);
        });
    }
    rows->addStretch(1);
    auto *teacherBox = new QScrollArea(form);
    teacherBox->setObjectName(u"committeeQuestionTeacherBox"_s);
    teacherBox->setWidgetResizable(true);
    teacherBox->setWidget(teacherList);
    teacherBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    teacherBox->setStyleSheet(u"#committeeQuestionTeacherBox { border: 1px solid #DCE4EE; border-radius: 10px; }"_s);
    teacherBox->setMaximumHeight(310);
    // A short list gets its own height and a long one stops at 310 and scrolls. A size hint of 150
    // gives a minimum of 154, while a hint of 900 gives 310.
    teacherBox->setMinimumHeight(std::min(310, teacherList->sizeHint().height() + 4));
    column->addWidget(teacherBox);

    auto *year = new QLineEdit(pending->academicYear, form);
    year->setObjectName(u"committeeQuestionYear"_s);
    year->setPlaceholderText(u"مثال: 2026-2027"_s);
    NorvoWidgetKit::setUpTextBox(year);
    year->addAction(DovraneLineIcons::icon(DovraneLineIcons::Glyph::Calendar), QLineEdit::LeadingPosition);
    column->addWidget(NorvoWidgetKit::fieldLabel(u"السنة الدراسية"_s, year, form));
    column->addWidget(year);
    // The stored year is trimmed on every change while the field keeps what was typed, so the
    // cursor is not disturbed by blanks being removed.
    QObject::connect(year, &QLineEdit::textChanged, dialog,
                     [pending](const QString &text) { pending->academicYear = text.trimmed(); });

    auto *note = new QPlainTextEdit(form);
    note->setObjectName(u"committeeQuestionNote"_s);
    NorvoWidgetKit::setUpTextBox(note, 2, 4);
    column->addWidget(NorvoWidgetKit::fieldLabel(u"رسالة إضافية (اختياري)"_s, note, form));
    column->addWidget(note);
    // Unlike the line edit's signal, QPlainTextEdit::textChanged carries no text, so the slot has
    // to read it from the editor.
    QObject::connect(note, &QPlainTextEdit::textChanged, dialog,
                     [pending, note] { pending->note = note->toPlainText(); });

    const CommitteeRequestDialogForm::Actions actions =
        body.finish(QSize(520, 400), u"committeeQuestionCancel"_s,
                    questionDeliveryTinted(DovraneLineIcons::icon(DovraneLineIcons::Glyph::Chat), Qt::white),
                    u"إرسال"_s, u"committeeQuestionSend"_s);
    QPushButton *cancel = actions.cancel;
    QPushButton *send = actions.main;

    // Brings the three widgets in line with the selection. With 2 of 5 ticked the label shows 2/5
    // and the button offers to select all; with 5 of 5 it offers to clear. The comparison sets
    // distinct ids against the number of teachers, so it relies on each teacher having an id of
    // their own.
    const auto refresh = [pending, count, toggleAll, send] {
        const qsizetype total = pending->teachers.size();
        const qsizetype chosen = pending->selected.size();
        count->setText(u"المدرسون (%1/%2)"_s.arg(chosen).arg(total));
        toggleAll->setText(chosen == total ? u"إلغاء الكل"_s : u"تحديد الكل"_s);
        send->setEnabled(chosen > 0);
    };
    // Connected after the slots that update pending->selected. Qt runs slots in the order they
    // were connected, so refresh counts the new state; the other way round, the label would be one
    // click behind.
    for (QCheckBox *box : std::as_const(boxes))
        QObject::connect(box, &QCheckBox::toggled, dialog, refresh);
    refresh();
    QObject::connect(toggleAll, &QPushButton::clicked, dialog, [pending, boxes] {
        // Decided once, before the loop, because every setChecked changes the selection. If it
        // were worked out again for each box, clearing 5 of 5 would see 4 of 5 after the first box
        // and start ticking again.
        const bool all = pending->selected.size() == pending->teachers.size();
        for (QCheckBox *box : boxes)
            box->setChecked(!all);
    });
    // Both first take the focus away, so a half-typed field's input method lets go.
    const auto leave = [dialog](int code) {
        if (QWidget *focused = dialog->focusWidget())
            focused->clearFocus();
        dialog->done(code);
    };
    QObject::connect(cancel, &QPushButton::clicked, dialog, [leave] { leave(QDialog::Rejected); });
    QObject::connect(send, &QPushButton::clicked, dialog, [leave] { leave(QDialog::Accepted); });
    return dialog;
}

// One request's card: the avatar, the counts and the request's lines, a chevron and its menu.
QWidget *questionDeliveryCard(const QueryDocumentSnapshot &request, std::function<void()> onOpen,
                              std::function<void()> onDelete)
{
    const QVariantMap data = request.data();
    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    const QStyle *style = content->style();
    row->addWidget(new DovraneIconAvatar(style->standardIcon(QStyle::SP_MessageBoxQuestion), 42, content), 0,
                   Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    QLabel *title = NorvoWidgetKit::boldLabel(CommitteeQuestionDeliveryPage::cardTitle(data), content);
    title->setObjectName(u"committeeQuestionRequestTitle"_s);
    title->setStyleSheet(u"color: #0C3152;"_s);
    texts->addWidget(title);
    // Three lines at most.
    QLabel *subtitle = NorvoWidgetKit::label(CommitteeQuestionDeliveryPage::cardSubtitle(data),
                                             u"committeeQuestionRequestSubtitle"_s, content);
    subtitle->setStyleSheet(u"color: #5B6B7D;"_s);
    // With a line spacing of 20 pixels this allows 62. Text beyond that is cut off, so a long note
    // cannot stretch the card.
    subtitle->setMaximumHeight(3 * subtitle->fontMetrics().lineSpacing() + 2);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);

    row->addWidget(NorvoWidgetKit::iconLabel(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::ChevronLeft,
                                                                    QColor(0x6B, 0x7A, 0x8C)),
                                        22, content),
                   0, Qt::AlignVCenter);
    QToolButton *menuButton = CommitteeRequestPage::cardMenuButton(u"committeeQuestionRequestMenu"_s, content);
    QMenu *menu = menuButton->menu();
    QAction *remove = menu->addAction(questionDeliveryTinted(style->standardIcon(QStyle::SP_TrashIcon),
                                                             QColor(kQuestionDeliveryRed)),
                                      u"حذف الطلب القديم"_s);
    remove->setObjectName(u"committeeQuestionRequestDelete"_s);
    // The menu button is the context object, so the connection ends when the card is destroyed.
    QObject::connect(remove, &QAction::triggered, menuButton, [onDelete = std::move(onDelete)] { onDelete(); });
    row->addWidget(menuButton, 0, Qt::AlignVCenter);

    auto *card = new DovraneWatermarkCard(content, QMargins(16, 12, 10, 12), Qt::white, std::nullopt, 20,
                                          std::move(onOpen));
    card->setObjectName(u"committeeQuestionRequest_"_s + request.id());
    return card;
}

// A header row that opens and closes what lies under it.
class QuestionFollowTileHeader : public QWidget
{
public:
    // The class has no Q_OBJECT and so no signals of its own; a toggle is reported through the
    // callback. It must not be empty, since calling an empty std::function throws.
    QuestionFollowTileHeader(std::function<void()> onToggle, QWidget *parent)
        : QWidget(parent), m_onToggle(std::move(onToggle))
    {
        setCursor(Qt::PointingHandCursor);
        // Strong focus lets Tab as well as a click reach the header. Without it the key handler
        // below would get no key presses.
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // While a button is held, Qt keeps sending mouse events to the widget that was pressed, so
        // the release may lie outside this one. Testing the position lets the user drag off the
        // header to cancel.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onToggle();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Return is the main key and Enter the one on the keypad. Other keys go to the base class,
        // which ignores them so that they can travel on to the parent widgets.
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            m_onToggle();
        else
            QWidget::keyPressEvent(event);
    }

private:
    const std::function<void()> m_onToggle;
};

// A tonal button: the brand navy on a light blue ground.
void questionFollowTonal(QPushButton *button)
{
    button->setStyleSheet(u"QPushButton { background: #E3EEF8; color: #0C3152; border: none; border-radius: 14px;"
                          " padding: 6px 14px; font-weight: bold; } QPushButton:hover { background: #D2E3F3; }"_s);
    button->setCursor(Qt::PointingHandCursor);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The requests page

CommitteeQuestionDeliveryPage::CommitteeQuestionDeliveryPage(QVariantMap profile, QWidget *parent)
    : CommitteeRequestPage(std::move(profile),
                           {u"committeeQuestionDelivery"_s, u"committeeQuestion"_s, u"تسليم الأسئلة"_s,
                            u"طلب تسليم"_s, kQuestionDeliveryCollection, u"لا توجد طلبات تسليم أسئلة بعد"_s},
                           parent)
{
}

// Suggests the school year that contains the given day, with the new year starting in September:
// 31 August 2026 gives 2025-2026 and 1 September 2026 gives 2026-2027.
QString CommitteeQuestionDeliveryPage::_defaultAcademicYear(QDate today)
{
    const int start = today.month() >= 9 ? today.year() : today.year() - 1;
    return QString::number(start) + u'-' + QString::number(start + 1);
}

// With three recorded keys and eight stored items the title ends in 3 / 8. A request without
// stored items has no total to show and gets the general title instead.
QString CommitteeQuestionDeliveryPage::cardTitle(const QVariantMap &request)
{
    const QList<QVariantMap> items = ExamCommitteeService::questionItemsFromRequest(request);
    if (items.isEmpty())
        return u"طلب تسليم أسئلة"_s;
    const qsizetype delivered = ExamCommitteeService::stringList(request.value(u"deliveredQuestionKeys"_s)).size();
    return u"المواد المستلمة "_s + QString::number(delivered) + u" / "_s + QString::number(items.size());
}

// School and year take a line only when they are filled in. The last line is always there, either
// the note or the hint to tap, so the result is never empty. The card's height limit leaves room
// for these three lines.
QString CommitteeQuestionDeliveryPage::cardSubtitle(const QVariantMap &request)
{
    QString text;
    const QString school = RecordText::of(request, u"schoolName"_s).trimmed();
    if (!school.isEmpty())
        text += school + u'\n';
    const QString year = RecordText::of(request, u"academicYear"_s).trimmed();
    if (!year.isEmpty())
        text += u"السنة الدراسية: "_s + year + u'\n';
    const QString note = RecordText::of(request, u"note"_s).trimmed();
    text += note.isEmpty() ? u"اضغط لمتابعة كل مدرس ومادة"_s : note;
    return text;
}

QWidget *CommitteeQuestionDeliveryPage::requestCard(const QueryDocumentSnapshot &request)
{
    // The callbacks hold a guarded pointer and their own copies of the request's data, so a late
    // call neither reaches a destroyed page nor depends on the list still holding the snapshot.
    const QPointer<CommitteeQuestionDeliveryPage> self(this);
    const QString id = request.id();
    const QVariantMap data = request.data();
    return questionDeliveryCard(
        request, [self, request] { if (self) self->openRequest(request); },
        [self, id, data] {
            if (self)
                self->runFlow(self->_deleteOldRequest(id, data));
        });
}

void CommitteeQuestionDeliveryPage::openRequest(const QueryDocumentSnapshot &request)
{
    // The data goes along with the id so that the details page has something to fall back on while
    // its live document has no content. Without a navigator the tap does nothing.
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(new CommitteeQuestionRequestDetailsPage(request.id(), request.data()));
}

QCoro::Task<> CommitteeQuestionDeliveryPage::_show(QString text)
{
    QDialog *dialog = NorvoDialogs::create(this, QString(), u"committeeQuestionMessageDialog"_s);
    // Relies on NorvoDialogs::create giving the dialog a QVBoxLayout. The cast is unchecked, so a
    // different layout type there would be undefined behaviour here.
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    QLabel *label = NorvoWidgetKit::centredLabel(text, u"committeeQuestionMessageText"_s, dialog);
    label->setFont(NorvoWidgetKit::bold(label->font()));
    layout->addWidget(label);
    auto *ok = new QPushButton(u"حسناً"_s, dialog);
    ok->setObjectName(u"committeeQuestionMessageOk"_s);
    DovraneTheme::setVariant(ok, u"text"_s);
    // In a right-to-left layout Qt mirrors AlignLeft to the right edge; AlignAbsolute switches
    // that off and keeps the button on the left.
    layout->addWidget(ok, 0, Qt::AlignLeft | Qt::AlignAbsolute);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    co_await NorvoDialogs::run(dialog);
}

// The unnamed flag is ignored: every text is shown in the same message dialog.
QCoro::Task<> CommitteeQuestionDeliveryPage::tell(QString text, bool)
{
    co_await _show(std::move(text));
}

// Runs the whole flow in order: recipients, dialog, check of the year, then sending. Each early
// return ends it without writing a request.
QCoro::Task<> CommitteeQuestionDeliveryPage::_newRequest()
{
    // The page can be destroyed while the coroutine is suspended. The guarded pointer is tested
    // after the recipients and again after the dialog, before members are used.
    QPointer self(this);
    auto recipientsRead = _recipients(u"لا يوجد مدرسون ضمن هذه المدرسة"_s);
    std::optional<Recipients> recipients = co_await std::move(recipientsRead);
    if (!self || !recipients)
        co_return;

    auto pending = std::make_shared<QuestionDeliveryPending>();
    pending->schoolId = recipients->schoolId;
    pending->schoolName = recipients->schoolName;
    // Moved and not copied, so from here on the teachers are read from pending and no longer from
    // recipients.
    pending->teachers = std::move(recipients->teachers);
    pending->academicYear = _defaultAcademicYear();
    const int answer = co_await NorvoDialogs::run(questionDeliveryRequestDialog(this, pending));
    if (!self || answer != QDialog::Accepted)
        co_return;
    const QString academicYear = pending->academicYear.trimmed();
    // The dialog's send button depends only on the ticks, so it can be accepted with the year
    // cleared. The flow then stops after the message, and a new attempt starts from a fresh dialog
    // with the default year.
    if (academicYear.isEmpty()) {
        co_await _show(u"اكتب السنة الدراسية"_s);
        co_return;
    }

    // The service gets whole teacher records, so the ticked ids are turned back into records here.
    // They come out in the order of the list, not the order of ticking.
    QList<QVariantMap> selected;
    for (const QVariantMap &teacher : std::as_const(pending->teachers)) {
        if (pending->selected.contains(questionDeliveryTeacherId(teacher)))
            selected.append(teacher);
    }
    // Built before the send below because selected is moved into that call, and its size could not
    // be relied on afterwards.
    const QString done = u"تم إرسال طلب تسليم الأسئلة إلى "_s + QString::number(selected.size()) + u" مدرس"_s;
    // The new request reaches the list through the live query.
    auto send = _report(_withoutResult(ExamCommitteeService::sendQuestionDeliveryRequest(
                            academicYear, profile(), pending->note, pending->schoolId, pending->schoolName,
                            std::move(selected))),
                        done, u"تعذر الإرسال: "_s);
    co_await std::move(send);
}

QCoro::Task<> CommitteeQuestionDeliveryPage::_deleteOldRequest(QString requestId, QVariantMap request)
{
    // The request's data serves only to name the school in the question; the deletion itself goes
    // by the id. Without a school the sentence simply leaves that part out.
    const QString school = RecordText::of(request, u"schoolName"_s).trimmed();
    QString text = u"سيتم حذف طلب تسليم الأسئلة"_s;
    if (!school.isEmpty())
        text += u" الخاص بـ "_s + school;
    text += u" وسجل الاستلام المرتبط به. هل تريد المتابعة؟"_s;
    auto asked = _confirmDeletion(u"حذف طلب الأسئلة القديم"_s, text);
    const bool confirmed = co_await std::move(asked);
    // Anything but a clear yes ends here, before the deletion is started.
    if (!confirmed)
        co_return;
    // The card leaves through the live query.
    auto removal = _report(ExamCommitteeService::deleteQuestionDeliveryRequest(requestId),
                           u"تم حذف طلب الأسئلة القديم"_s, u"تعذر حذف الطلب: "_s);
    co_await std::move(removal);
}

// ---------------------------------------------------------------------------------------------
// The count card

_CountCard::_CountCard(QString label, int value, QIcon icon, QWidget *parent)
    : QWidget(parent), m_label(std::move(label)), m_value(value)
{
    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(NorvoWidgetKit::iconLabel(questionDeliveryTinted(icon, QColor(kQuestionDeliveryBlueGrey), 28), 28,
                                           content),
                      0, Qt::AlignHCenter);
    // The number is written once. When a count changes, draw() builds a new card and does not
    // update this one.
    QLabel *number = NorvoWidgetKit::centredLabel(QString::number(m_value), u"countCardValue"_s, content);
    number->setFont(NorvoWidgetKit::sized(number->font(), 28, QFont::Black));
    number->setStyleSheet(u"color: #0C3152;"_s);
    column->addWidget(number);
    QLabel *caption = NorvoWidgetKit::centredLabel(m_label, u"countCardLabel"_s, content);
    caption->setStyleSheet(u"color: #6B7A8C;"_s);
    column->addWidget(caption);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DovraneWatermarkCard(content, QMargins(12, 14, 12, 14), Qt::white, std::nullopt, 18));
}

// ---------------------------------------------------------------------------------------------
// The follow-up page

bool CommitteeQuestionRequestDetailsPage::DeliveryState::isDelivered(const QVariantMap &item) const
{
    // An item counts as delivered through its teacher or through its own key. The teacher's id is
    // trimmed before the lookup, while the key has to match as stored.
    return teachers.contains(RecordText::of(item, u"teacherUid"_s).trimmed())
           || keys.contains(RecordText::of(item, u"deliveryKey"_s));
}

CommitteeQuestionRequestDetailsPage::DeliveryState
CommitteeQuestionRequestDetailsPage::deliveryStateOf(const QVariantMap &request)
{
    // At least one of the two sets is always empty. With recorded key k1 and whole-teacher mark t1
    // only k1 counts; with no keys at all, every item of t1 counts as delivered.
    DeliveryState state;
    for (const QString &key : ExamCommitteeService::stringList(request.value(u"deliveredQuestionKeys"_s)))
        state.keys.insert(key);
    // Whole-teacher marks come from before subjects were tracked: the first recorded key ends them.
    if (state.keys.isEmpty()) {
        for (const QString &teacher : ExamCommitteeService::stringList(request.value(u"deliveredTeacherIds"_s)))
            state.teachers.insert(teacher);
    }
    return state;
}

CommitteeQuestionRequestDetailsPage::CommitteeQuestionRequestDetailsPage(QString requestId, QVariantMap request,
                                                                         QWidget *parent)
    : QWidget(parent), m_requestId(std::move(requestId)), m_openedWith(std::move(request))
{
    setObjectName(u"committeeQuestionRequestDetailsPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);
    // Fills the four widget pointers that draw() and showLoading() work on, so it has to run
    // before the stream is connected.
    QWidget *body =
        DovraneListPage::liveBody(u"committeeQuestionDetails"_s, &m_loading, &m_message, &m_scroll, &m_list);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(DovranePageBar::create(this, u"متابعة تسليم الأسئلة"_s, u"committeeQuestionDetails"_s));
    layout->addWidget(new ExamCommitteeAnimatedBackground(body, 0.045, this), 1);

    // Subscribed last, once the widgets exist, because each snapshot leads through follow() to a
    // redraw.
    m_stream =
        NorvoFirestoreCompat::instance().collection(kQuestionDeliveryCollection).doc(m_requestId).snapshots();
    connect(m_stream.data(), &DocumentSnapshotStream::snapshot, this, [this](const DocumentSnapshot &snapshot) {
        // A deleted (or not yet seen) request keeps showing what the page was opened with.
        follow(snapshot.data().value_or(m_openedWith));
    });
    // An error is only logged. It changes neither the lists nor the marks, so the page keeps what
    // it was showing.
    connect(m_stream.data(), &DocumentSnapshotStream::error, this,
            [](const QString &message) { qDebug().noquote() << "CommitteeQuestionRequestDetailsPage:" << message; });
}

// Releasing our copy of the stream ends the subscription.
CommitteeQuestionRequestDetailsPage::~CommitteeQuestionRequestDetailsPage() = default;

// Handles one version of the request in two steps: the marks are applied at once to what is
// already on screen, and the teachers and items follow when the users have been read. Before the
// first successful read m_loaded is false and only the second step happens.
void CommitteeQuestionRequestDetailsPage::follow(const QVariantMap &request)
{
    m_state = deliveryStateOf(request);
    // Each version gets its own number. If version 2 arrives while the read for version 1 is still
    // under way, that read finds 1 against 2 when it finishes and leaves the page alone.
    const int generation = ++m_generation;
    // The teachers and items shown so far stay, already with this version's marks.
    if (m_loaded)
        draw();
    // follow() is an ordinary function and cannot await, so the task is handed to QCoro::connect.
    // Its callback is empty because the coroutine does the drawing itself.
    QCoro::connect(_loadLegacyAware(request, generation), this, [] {});
}

// Reads the users, picks the request's teachers and items, and stores both before drawing. The
// request comes by value so that it stays intact across the suspension, and the generation is the
// one it was started with.
QCoro::Task<> CommitteeQuestionRequestDetailsPage::_loadLegacyAware(QVariantMap request, int generation)
{
    QPointer self(this);
    QList<QVariantMap> users;
    auto read = NorvoDocumentStore::all(u"users"_s);
    // The handler only notes the failure. The page may be gone, or a newer version may have
    // arrived, so that has to be tested before the widgets are touched for either outcome.
    bool failed = false;
    try {
        users = co_await std::move(read);
    } catch (const std::exception &e) {
        qDebug().noquote() << "CommitteeQuestionRequestDetailsPage:" << NorvoWidgetKit::errorText(e);
        failed = true;
    }
    // Only the newest version's teachers are shown.
    if (!self || generation != m_generation)
        co_return;
    // Only the newest read gets this far, so an outdated failure cannot wipe a good list. The next
    // snapshot starts another read.
    if (failed) {
        showLoading();
        co_return;
    }

    const QStringList teacherIds = ExamCommitteeService::stringList(request.value(u"teacherIds"_s));
    QList<QVariantMap> teachers;
    for (const QVariantMap &user : std::as_const(users)) {
        if (teacherIds.contains(questionFollowTeacherId(user)))
            teachers.append(user);
    }
    // QString's less-than compares code units and ignores the locale's sorting rules. Teachers
    // with equal names keep the order in which the users were read.
    std::stable_sort(teachers.begin(), teachers.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return RecordText::first(a, {u"fullName"_s, u"name"_s}) < RecordText::first(b, {u"fullName"_s, u"name"_s});
    });
    // Worked out before teachers is moved into m_teachers, because the fallback for requests
    // without items derives them from that list.
    QList<QVariantMap> items = ExamCommitteeService::questionItemsFromRequest(request);
    // Requests from before items were stored: the listed teachers' subjects of today.
    if (items.isEmpty())
        items = ExamCommitteeService::questionItemsForTeachers(
            teachers, ExamCommitteeService::stringList(request.value(u"schoolIds"_s)));
    m_teachers = std::move(teachers);
    m_items = std::move(items);
    // Set only once both lists are in place. There is no suspension between storing them and
    // drawing, so a snapshot cannot come in between and draw teachers with another version's
    // items.
    m_loaded = true;
    draw();
}

void CommitteeQuestionRequestDetailsPage::showLoading()
{
    // Keeps follow() from redrawing the old lists on the next snapshot; they reappear only after a
    // successful read.
    m_loaded = false;
    // Minus one means not known, which keeps this state apart from a drawn page whose counts are
    // zero.
    m_deliveredCount = m_pendingCount = -1;
    NorvoWidgetKit::clearLayout(m_list);
    m_scroll->hide();
    m_message->hide();
    m_loading->show();
    Q_EMIT drawn();
}

// Rebuilds the whole list from the stored teachers, items, marks and opened cards. No widget is
// carried over, so anything that should survive a redraw has to be kept in a member, as m_expanded
// is.
void CommitteeQuestionRequestDetailsPage::draw()
{
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // Read before the list is cleared, because an emptied list shrinks the scroll range and the
    // position with it. It is put back through a zero timer at the end, after control has returned
    // to the event loop.
    const int scrolled = bar->value();
    NorvoWidgetKit::clearLayout(m_list);

    // Counts every item of the request, whether or not its teacher has a card below. Eight items
    // with three delivered give 3 and 5, so the two cards always add up to the number of items.
    int delivered = 0;
    for (const QVariantMap &item : std::as_const(m_items))
        delivered += m_state.isDelivered(item) ? 1 : 0;
    m_deliveredCount = delivered;
    m_pendingCount = int(m_items.size()) - delivered;
    QWidget *host = m_list->parentWidget();
    auto *counts = new QHBoxLayout;
    counts->setSpacing(10);
    auto *received = new _CountCard(u"المواد المستلمة"_s, m_deliveredCount,
                                    DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Check), host);
    received->setObjectName(u"committeeQuestionDeliveredCount"_s);
    auto *pending = new _CountCard(u"غير المستلمة"_s, m_pendingCount,
                                   DovraneLineIcons::icon(DovraneLineIcons::Glyph::Note), host);
    pending->setObjectName(u"committeeQuestionPendingCount"_s);
    counts->addWidget(received, 1);
    counts->addWidget(pending, 1);
    m_list->addLayout(counts);
    for (const QVariantMap &teacher : std::as_const(m_teachers))
        m_list->addWidget(teacherCard(teacher));
    m_list->addStretch(1);

    m_loading->hide();
    m_message->hide();
    m_scroll->show();
    // The list is drawn anew: keep the reader where it was.
    QTimer::singleShot(0, bar, [bar, scrolled] { bar->setValue(scrolled); });
    Q_EMIT drawn();
}

// Builds a teacher's card: a header with badge, state and arrow, and under it one row for each of
// the teacher's subjects. It reads m_items, m_state and m_expanded, so these must be up to date
// before the call.
QWidget *CommitteeQuestionRequestDetailsPage::teacherCard(const QVariantMap &teacher)
{
    const QString teacherId = questionFollowTeacherId(teacher);
    QList<QVariantMap> own;
    for (const QVariantMap &item : std::as_const(m_items)) {
        if (RecordText::of(item, u"teacherUid"_s).trimmed() == teacherId)
            own.append(item);
    }
    // Gives the same answer as DeliveryState::isDelivered. All items in this card belong to this
    // teacher, so the whole-teacher mark needs to be looked up only once.
    const bool wholeTeacher = m_state.teachers.contains(teacherId);
    const auto delivered = [this, wholeTeacher](const QVariantMap &item) {
        return wholeTeacher || m_state.keys.contains(RecordText::of(item, u"deliveryKey"_s));
    };
    const int total = int(own.size());
    const int done = int(std::count_if(own.cbegin(), own.cend(), delivered));

    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // The header: badge, name and state, and the arrow that tells open from closed.
    auto *itemsBox = new QWidget(content);
    itemsBox->setObjectName(u"committeeQuestionTeacherItems"_s);
    itemsBox->setAttribute(Qt::WA_TranslucentBackground);
    const QPointer<CommitteeQuestionRequestDetailsPage> self(this);

    // These values stand for a teacher with no items in the request: a grey badge with 0 and a
    // line saying so.
    QRgb tone = kQuestionDeliveryGrey;
    QString badgeText = u"0"_s;
    QString subtitle = u"لا توجد مواد ضمن هذا الطلب"_s;
    if (total > 0) {
        badgeText = QString::number(done) + u'/' + QString::number(total);
        // Of four subjects, four received give green, none gives red, and anything between gives
        // orange with a badge such as 2/4. The case of zero subjects is kept out by the test
        // above; there done would equal total and show green.
        tone = done == total ? kQuestionDeliveryGreen : done == 0 ? kQuestionDeliveryRed : kQuestionDeliveryOrange;
        subtitle = done == total ? u"كل المواد مستلمة"_s
                                 : u"المستلم "_s + QString::number(done) + u" من "_s + QString::number(total);
    }
    // Made before the header because the header's callback captures it. It has no parent yet;
    // adding it to the header's layout further down gives it one.
    auto *arrow = new QLabel;
    auto *tile = new QuestionFollowTileHeader(
        [self, teacherId, itemsBox, arrow] {
            if (!self)
                return;
            // isHidden() tells whether the box itself was hidden, while isVisible() is also false
            // when a widget around it is not shown.
            const bool open = itemsBox->isHidden();
            itemsBox->setVisible(open);
            arrow->setText(open ? u"▴"_s : u"▾"_s);
            // Remembered by teacher id and not by widget, so the card built by the next draw opens
            // again in the same state.
            if (open)
                self->m_expanded.insert(teacherId);
            else
                self->m_expanded.remove(teacherId);
        },
        content);
    tile->setObjectName(u"committeeQuestionTeacherHeader"_s);
    auto *top = new QHBoxLayout(tile);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(12);
    QLabel *badge = NorvoWidgetKit::centredLabel(badgeText, u"committeeQuestionTeacherBadge"_s, tile);
    badge->setWordWrap(false);
    badge->setProperty("tone", QColor(tone).name());
    badge->setFont(NorvoWidgetKit::sized(badge->font(), 10, QFont::Bold));
    badge->setFixedSize(40, 40);
    badge->setStyleSheet(u"color: white; background: %1; border-radius: 20px;"_s.arg(QColor(tone).name()));
    top->addWidget(badge, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *name = NorvoWidgetKit::boldLabel(questionDeliveryTeacherName(teacher), tile);
    name->setObjectName(u"committeeQuestionTeacherName"_s);
    texts->addWidget(name);
    QLabel *state = NorvoWidgetKit::label(subtitle, u"committeeQuestionTeacherSubtitle"_s, tile);
    state->setStyleSheet(u"color: #5B6B7D;"_s);
    texts->addWidget(state);
    top->addLayout(texts, 1);
    const bool open = m_expanded.contains(teacherId);
    arrow->setObjectName(u"committeeQuestionTeacherArrow"_s);
    arrow->setText(open ? u"▴"_s : u"▾"_s);
    arrow->setStyleSheet(u"color: #6B7A8C;"_s);
    top->addWidget(arrow, 0, Qt::AlignVCenter);
    column->addWidget(tile);

    // The subjects, each with its button.
    auto *rows = new QVBoxLayout(itemsBox);
    rows->setContentsMargins(0, 4, 0, 0);
    rows->setSpacing(8);
    for (const QVariantMap &item : std::as_const(own)) {
        // The button below keeps this value and asks for its opposite, so a click reverses what
        // the row was showing when it was drawn.
        const bool isDelivered = delivered(item);
        const QString key = RecordText::of(item, u"deliveryKey"_s);
        auto *row = new QWidget(itemsBox);
        row->setObjectName(u"committeeQuestionItem_"_s + key);
        row->setProperty("delivered", isDelivered);
        row->setAttribute(Qt::WA_TranslucentBackground);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        const QIcon icon = isDelivered
                               ? DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Check,
                                                             QColor(kQuestionDeliveryGreen))
                               : DovraneLineIcons::icon(DovraneLineIcons::Glyph::Book, QColor(kQuestionDeliveryBlueGrey));
        line->addWidget(NorvoWidgetKit::iconLabel(icon, 24, row), 0, Qt::AlignVCenter);
        auto *words = new QVBoxLayout;
        words->setSpacing(1);
        QLabel *subject = NorvoWidgetKit::boldLabel(RecordText::first(item, {u"subjectName"_s}, u"مادة"_s), row);
        subject->setObjectName(u"committeeQuestionItemSubject"_s);
        words->addWidget(subject);
        const QString schoolName = RecordText::of(item, u"schoolName"_s).trimmed();
        QLabel *school = NorvoWidgetKit::label(schoolName.isEmpty() ? u"المدرسة غير محددة"_s : schoolName,
                                               u"committeeQuestionItemSchool"_s, row);
        school->setStyleSheet(u"color: #6B7A8C;"_s);
        words->addWidget(school);
        line->addLayout(words, 1);
        // The caption names what a click will do, not the present state: a received subject offers
        // to undo the receipt.
        auto *toggle = new QPushButton(isDelivered ? u"إلغاء الاستلام"_s : u"استلمت الأسئلة"_s, row);
        toggle->setObjectName(u"committeeQuestionItemToggle"_s);
        questionFollowTonal(toggle);
        // The page changes only when the new state comes back through the live document.
        connect(toggle, &QPushButton::clicked, this, [self, isDelivered, key] {
            // With the page as context, the callback does not run once the page is gone. mark()
            // catches standard exceptions itself, so markFinished is emitted after a reported
            // failure as well as after a success.
            if (self)
                QCoro::connect(self->mark(!isDelivered, key), self.data(), [self] { Q_EMIT self->markFinished(); });
        });
        line->addWidget(toggle, 0, Qt::AlignVCenter);
        rows->addWidget(row);
    }
    // Set explicitly in both cases, because the header's toggle reads this state through
    // isHidden() to decide whether the next click opens or closes the box.
    itemsBox->setVisible(open);
    column->addWidget(itemsBox);

    auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 18);
    card->setObjectName(u"committeeQuestionTeacher_"_s + teacherId);
    return card;
}

// Writes the new state of one subject and reports a failure. It leaves m_state and the widgets
// alone, so a failed write needs no undoing here and the row keeps its earlier look.
QCoro::Task<> CommitteeQuestionRequestDetailsPage::mark(bool delivered, QString deliveryKey)
{
    QPointer self(this);
    auto change = ExamCommitteeService::markQuestionSubjectDelivered(delivered, std::move(deliveryKey), m_requestId);
    QString failure;
    bool failed = false;
    try {
        co_await std::move(change);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
        failed = true;
    }
    // The page may have been closed during the write, so the message is shown only while it still
    // exists. A success stays silent, since the live document brings the visible change.
    if (self && failed)
        NorvoSnackBar::show(this, u"تعذر تحديث الاستلام: "_s + failure);
}
