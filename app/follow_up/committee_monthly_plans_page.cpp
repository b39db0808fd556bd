/*
 * Builds the cards for stored monthly plan requests and runs the flows that create, change and
 * delete one. A press on a card opens the details page, while its menu calls back into the page,
 * which starts a coroutine for the chosen action. The create and edit flows wait for a dialog,
 * check that the page still exists, turn the picked days into date-times and hand them to the exam
 * committee service. The dialogs keep their answers in shared state apart from their widgets, so
 * an answer can be read once the dialog has finished. Nothing here edits the list by hand: a
 * change shows up through the live query.
 */
#include "follow_up/committee_monthly_plans_page.h"

#include "committee/committee_monthly_plans_page_state_date.h"
#include "committee/exam_committee_animated_background.h"
#include "committee/exam_committee_clamped_text.h"
#include "committee/exam_committee_school_picker.h"
#include "committee/exam_committee_service.h"
#include "dovrane_theme.h"
#include "follow_up/committee_monthly_request_details_page.h"
#include "school/dovrane_structure_icons.h"
#include "services/firestore/query_snapshot_stream.h"
#include "services/norvo_document_store.h"
#include "services/norvo_firestore_compat.h"
#include "ui/norvo_date_range_picker.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/committee_request_dialog_form.h"
#include "widgets/committee_request_list.h"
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
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString kMonthlyRequestsCollection = u"exam_monthly_plan_requests"_s;
// Opaque red as ARGB: the leading FF is the alpha. It tints the delete entry's icon in a card's
// menu.
constexpr QRgb kMonthlyRed = 0xFFC62828;

// A request's menu entries, in menu order.
enum class _MonthlyHistoryAction { edit, delete_ };

// A picked period: the first and the last local day.
using _MonthlyPeriod = std::pair<QDate, QDate>;

// The new-request dialog's answer.
struct _MonthlyRequestResult
{
    _MonthlyPeriod period;
    // Holds ids only; _newRequest matches them against the teacher list again to get the full
    // records. Being a set, it keeps an id once even if two rows carry it.
    QSet<QString> teacherIds;
    QString note;
};

// The edit dialog's answer.
struct _MonthlyRequestEditResult
{
    _MonthlyPeriod period;
    QString note;
};

QIcon monthlyTinted(const QIcon &icon, QColor colour, int side = 24)
{
    return QIcon(DovraneIconBadge::tintedPixmap(icon, QSizeF(side, side), colour, 2.0));
}

// The key that ties a tick in the dialog to a teacher record. The dialog and _newRequest must both
// get it from here, since a different trim or field order on one side would make the ids miss each
// other.
QString monthlyTeacherId(const QVariantMap &teacher)
{
    return RecordText::first(teacher, {u"uid"_s, u"_documentId"_s}).trimmed();
}

QString monthlyTeacherName(const QVariantMap &teacher)
{
    return RecordText::first(teacher, {u"fullName"_s, u"name"_s}, u"مدرس"_s);
}

// A stored time as its local calendar day.
std::optional<QDate> monthlyLocalDay(const QVariant &value)
{
    const std::optional<QDateTime> time = ExamCommitteeService::dateOf(value);
    // Both a missing value and an invalid date-time end up as "no day", so callers have one case
    // to test.
    if (!time || !time->isValid())
        return std::nullopt;
    // The conversion to local time has to come before the date is taken. At UTC+3, 1 March 00:00
    // is stored as 28 February 21:00 UTC, and reading the date without converting would show the
    // day before.
    return time->toLocalTime().date();
}

// The request's stored period as local days; nothing unless both are readable.
std::optional<_MonthlyPeriod> monthlyStoredPeriod(const QVariantMap &request)
{
    const std::optional<QDate> start = monthlyLocalDay(request.value(u"startDate"_s));
    const std::optional<QDate> end = monthlyLocalDay(request.value(u"endDate"_s));
    // One unreadable end drops the whole period. The card then shows a general title, editing is
    // refused, and the delete question speaks of "this request" instead of naming dates.
    if (!start || !end)
        return std::nullopt;
    return _MonthlyPeriod{*start, *end};
}

QString monthlyDayText(const QDate &day)
{
    // The shared formatter takes a date-time, so the day is passed as its local midnight; the time
    // part has no meaning here.
    return CommitteeMonthlyPlansPageStateDate::shortDate(QDateTime(day, QTime(0, 0)));
}

// "start - end", kept left to right so that the dates read in order inside Arabic lines.
QString monthlyPeriodText(const _MonthlyPeriod &period)
{
    return NorvoWidgetKit::leftToRightIsolate(monthlyDayText(period.first) + u" - "_s + monthlyDayText(period.second));
}

// The picked local day's start, which the service stores as its UTC time.
QDateTime monthlyDayStart(const QDate &day)
{
    return QDateTime(day, QTime(0, 0));
}

// Takes the keyboard focus away, so a half-typed field's input method lets go.
void monthlyDropFocus(QDialog *dialog)
{
    // The dialog may have no focused child, in which case there is nothing to release.
    if (QWidget *focused = dialog->focusWidget())
        focused->clearFocus();
}

// A flat row that shows a period and opens the picker when pressed.
QPushButton *monthlyPeriodRow(const QString &objectName, QWidget *parent)
{
    // The button has no text of its own: monthlyFillPeriodRow lays labels and icons over it. The
    // object name is set here because that function derives the labels' names from it.
    auto *row = new QPushButton(parent);
    row->setObjectName(objectName);
    row->setCursor(Qt::PointingHandCursor);
    row->setMinimumHeight(54);
    row->setStyleSheet(u"QPushButton { border: 1px solid #DCE4EE; border-radius: 12px; background: white; }"
                       " QPushButton:hover { background: #F1F5F9; }"_s);
    return row;
}

// The period row's inside: an icon, the texts, a chevron.
QLabel *monthlyFillPeriodRow(QPushButton *row, const QString &caption, QLabel **detail)
{
    // The layout is installed on the button itself, so the labels become its children and the
    // whole row acts as one press target.
    auto *inner = new QHBoxLayout(row);
    inner->setContentsMargins(12, 6, 12, 6);
    inner->setSpacing(10);
    inner->addWidget(NorvoWidgetKit::iconLabel(DovraneLineIcons::icon(DovraneLineIcons::Glyph::Calendar), 24, row));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *title = NorvoWidgetKit::boldLabel(caption, row);
    title->setObjectName(row->objectName() + u"Title"_s);
    // Lets presses and hovering over the text go through to the button underneath, so the row
    // reacts the same wherever it is hit.
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(title);
    // With a detail pointer the row gets a second, initially blank line for the caller to fill, as
    // the edit dialog does. With null there is only the title, and the new-request dialog writes
    // the picked period over that returned label.
    if (detail) {
        *detail = NorvoWidgetKit::label(QString(), row->objectName() + u"Text"_s, row);
        (*detail)->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(*detail);
    }
    inner->addLayout(texts, 1);
    inner->addWidget(NorvoWidgetKit::iconLabel(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::ChevronLeft,
                                                             QColor(0x6B, 0x7A, 0x8C)),
                                 20, row));
    return title;
}

// Asks for the new request's period, teachers and note. The dialog may only be left by its buttons.
class _MonthlyRequestDialog
{
public:
    // The teachers and the school name are taken by value because this is a coroutine: its frame
    // must own them while it is suspended waiting for the dialog.
    static QCoro::Task<std::optional<_MonthlyRequestResult>> run(QWidget *context, QList<QVariantMap> teachers,
                                                                 QString schoolName)
    {
        struct State
        {
            std::optional<_MonthlyPeriod> period;
            QSet<QString> selected;
            QString note;
        };
        // Shared between this coroutine and the signal handlers. The answer is read from it after
        // the dialog has finished, so no widget has to be alive by then.
        auto state = std::make_shared<State>();
        QDialog *dialog = NorvoDialogs::create(context, u"إرسال طلب خطة شهرية - "_s + schoolName,
                                               u"committeeMonthlyRequestDialog"_s);
        CommitteeRequestDialogForm body(dialog);
        QWidget *form = body.form();
        QVBoxLayout *column = body.column();

        QPushButton *periodRow = monthlyPeriodRow(u"committeeMonthlyPeriod"_s, form);
        QLabel *periodText = monthlyFillPeriodRow(periodRow, u"حدد فترة الخطة"_s, nullptr);
        column->addWidget(periodRow);

        auto *divider = new QFrame(form);
        divider->setFrameShape(QFrame::HLine);
        divider->setStyleSheet(u"color: #E4EAF0;"_s);
        column->addWidget(divider);

        auto *header = new QHBoxLayout;
        QLabel *count = NorvoWidgetKit::boldLabel(QString(), form);
        count->setObjectName(u"committeeMonthlyTeacherCount"_s);
        auto *toggleAll = new QPushButton(form);
        toggleAll->setObjectName(u"committeeMonthlyToggleAll"_s);
        DovraneTheme::setVariant(toggleAll, u"text"_s);
        header->addWidget(count, 1);
        header->addWidget(toggleAll);
        column->addLayout(header);

        auto *teacherList = new QWidget;
        auto *rows = new QVBoxLayout(teacherList);
        rows->setContentsMargins(8, 4, 8, 4);
        rows->setSpacing(2);
        // One entry for each row, repeated ids included, whereas allIds below lists an id once.
        // For rows with ids A, B, A there are three boxes but allIds is A, B.
        QList<std::pair<QString, QCheckBox *>> boxes;
        QStringList allIds;
        for (const QVariantMap &teacher : std::as_const(teachers)) {
            const QString id = monthlyTeacherId(teacher);
            auto *box = new QCheckBox(monthlyTeacherName(teacher), teacherList);
            box->setObjectName(u"committeeMonthlyTeacher_"_s + id);
            rows->addWidget(box);
            boxes.append({id, box});
            if (!allIds.contains(id))
                allIds.append(id);
        }
        rows->addStretch(1);
        // The list widget was made without a parent; setWidget below hands it to the scroll area,
        // which then owns it and deletes it.
        auto *teacherBox = new QScrollArea(form);
        teacherBox->setObjectName(u"committeeMonthlyTeacherBox"_s);
        teacherBox->setWidgetResizable(true);
        teacherBox->setWidget(teacherList);
        teacherBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        teacherBox->setStyleSheet(u"#committeeMonthlyTeacherBox { border: 1px solid #DCE4EE; border-radius: 10px; }"_s);
        teacherBox->setMaximumHeight(290);
        // A short list gets just the height it needs and a long one stops at the maximum and
        // scrolls. A size hint of 120 gives 124, while a hint of 400 gives 290. The rows must
        // already be in the layout, or the hint would be too small.
        teacherBox->setMinimumHeight(std::min(290, teacherList->sizeHint().height() + 4));
        column->addWidget(teacherBox);

        auto *note = new QPlainTextEdit(form);
        note->setObjectName(u"committeeMonthlyNote"_s);
        NorvoWidgetKit::setUpTextBox(note, 2, 4);
        column->addWidget(NorvoWidgetKit::fieldLabel(u"ملاحظة للمدرسين (اختياري)"_s, note, form));
        column->addWidget(note);
        // Copies the text on every change, so the final note comes from the state and not from a
        // text box that may be gone.
        QObject::connect(note, &QPlainTextEdit::textChanged, dialog,
                         [state, note] { state->note = note->toPlainText(); });

        QLabel *error = NorvoWidgetKit::errorLine(u"committeeMonthlyError"_s, form);
        error->setFont(NorvoWidgetKit::bold(error->font()));
        column->addWidget(error);

        const CommitteeRequestDialogForm::Actions actions =
            body.finish(QSize(590, 440), u"committeeMonthlyCancel"_s,
                        monthlyTinted(dialog->style()->standardIcon(QStyle::SP_ArrowLeft), Qt::white),
                        u"إرسال الطلب"_s, u"committeeMonthlySend"_s);
        QPushButton *cancel = actions.cancel;
        QPushButton *send = actions.main;

        const auto clearError = [error] {
            error->clear();
            error->hide();
        };
        // Every teacher id counts once, so the label reads "إلغاء الكل" exactly when pressing clears.
        const auto refresh = [state, count, toggleAll, periodText, allIds, teachers] {
            // Brings the three texts that depend on the state up to date together: the count, the
            // toggle button and the period row. Handlers change the state first and call this
            // last.
            count->setText(u"المدرسون ("_s + QString::number(state->selected.size()) + u"/"_s
                           + QString::number(teachers.size()) + u")"_s);
            toggleAll->setText(everySelected(state->selected, allIds) ? u"إلغاء الكل"_s : u"تحديد الكل"_s);
            periodText->setText(state->period ? monthlyPeriodText(*state->period) : u"حدد فترة الخطة"_s);
        };
        for (const auto &entry : std::as_const(boxes)) {
            const QString id = entry.first;
            // The handler holds its own copies of the id, the box list and both helper lambdas,
            // because the local variables of the loop are gone when a box is ticked.
            QObject::connect(entry.second, &QCheckBox::toggled, dialog, [state, id, refresh, clearError, boxes](bool on) {
                if (on)
                    state->selected.insert(id);
                else
                    state->selected.remove(id);
                // Rows of one id move together.
                for (const auto &[otherId, other] : boxes) {
                    if (otherId == id && other->isChecked() != on) {
                        // Without the block, setting the twin row would emit toggled and run this
                        // same handler again for it. The set already has the right content, so
                        // only the tick mark needs to follow.
                        const QSignalBlocker block(other);
                        other->setChecked(on);
                    }
                }
                clearError();
                refresh();
            });
        }
        QObject::connect(toggleAll, &QPushButton::clicked, dialog, [state, boxes, allIds, refresh, clearError] {
            // Decided before the set is changed, as the boxes below need the old answer. With ids
            // A, B, C and only A and B ticked, this is false, so all three become selected; a
            // second press finds it true and clears them.
            const bool all = everySelected(state->selected, allIds);
            state->selected = all ? QSet<QString>() : QSet<QString>(allIds.cbegin(), allIds.cend());
            for (const auto &[id, box] : boxes) {
                // The set was replaced as a whole above, so the boxes are only brought in line
                // with it. Unblocked, each one would run the toggled handler and refresh the
                // labels again.
                const QSignalBlocker block(box);
                box->setChecked(!all);
            }
            clearError();
            refresh();
        });
        QObject::connect(periodRow, &QPushButton::clicked, dialog, [state, dialog, refresh, clearError] {
            const QDate today = QDate::currentDate();
            NorvoDateRangePicker::Options options;
            // Before a first choice the picker is given null dates; after that it reopens on the
            // period already picked.
            options.initialStart = state->period ? state->period->first : QDate();
            options.initialEnd = state->period ? state->period->second : QDate();
            // The selectable range follows the current year. On a day in 2025 it runs from 1
            // January 2024 to 1 January 2027.
            options.first = QDate(today.year() - 1, 1, 1);
            options.last = QDate(today.year() + 2, 1, 1);
            options.helpText = u"حدد فترة الخطة"_s;
            options.cancelText = u"إلغاء"_s;
            options.saveText = u"اعتماد"_s;
            QPointer<QDialog> open(dialog);
            // The dialog is the context object for the callback and is also checked through the
            // guarded pointer before its labels are touched. An empty result leaves the earlier
            // period as it was.
            QCoro::connect(NorvoDateRangePicker::pick(dialog, options), dialog,
                           [open, state, refresh, clearError](std::optional<std::pair<QDate, QDate>> picked) {
                               if (!open || !picked)
                                   return;
                               state->period = *picked;
                               clearError();
                               refresh();
                           });
        });
        QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] {
            monthlyDropFocus(dialog);
            dialog->done(QDialog::Rejected);
        });
        QObject::connect(send, &QPushButton::clicked, dialog, [dialog, state, error] {
            // The period is checked before the teachers.
            if (!state->period) {
                error->setText(u"حدد فترة الخطة الشهرية"_s);
                error->show();
                return;
            }
            if (state->selected.isEmpty()) {
                error->setText(u"اختر مدرساً واحداً على الأقل"_s);
                error->show();
                return;
            }
            monthlyDropFocus(dialog);
            // Closing waits 100 ms after the focus is dropped. In that time Cancel may already
            // have closed the dialog, or a second press may have queued another timer; the guarded
            // pointer and the visibility test make such a late call do nothing.
            QPointer<QDialog> open(dialog);
            QTimer::singleShot(100, dialog, [open] {
                if (open && open->isVisible())
                    open->done(QDialog::Accepted);
            });
        });
        // Fills in the count and the toggle text, which were created blank, before the dialog is
        // shown.
        refresh();

        const int code = co_await NorvoDialogs::run(dialog);
        // Send accepts only when a period is set, so the second test mainly guards the dereference
        // below. The teacher set is likewise not empty on this path.
        if (code != QDialog::Accepted || !state->period)
            co_return std::nullopt;
        co_return _MonthlyRequestResult{*state->period, state->selected, state->note.trimmed()};
    }

private:
    // Whether every listed teacher id is ticked (none listed: no).
    static bool everySelected(const QSet<QString> &selected, const QStringList &allIds)
    {
        // The explicit test for an empty list is needed because all_of is true for an empty range,
        // which would offer "clear all" with nothing to clear.
        return !allIds.isEmpty() && std::all_of(allIds.cbegin(), allIds.cend(),
                                                [&selected](const QString &id) { return selected.contains(id); });
    }
};

// Changes an earlier request's period and note; its school and teachers stay as they are.
class _MonthlyRequestEditDialog
{
public:
    static QCoro::Task<std::optional<_MonthlyRequestEditResult>> run(QWidget *context, QString schoolName,
                                                                     _MonthlyPeriod period, QString note,
                                                                     int teacherCount)
    {
        // A working copy shared with the picker's callback. It starts as the stored period, so
        // saving without opening the picker returns the same days.
        auto current = std::make_shared<_MonthlyPeriod>(period);
        QDialog *dialog = NorvoDialogs::create(context, u"تعديل الخطة الشهرية السابقة"_s,
                                               u"committeeMonthlyEditDialog"_s);
        CommitteeRequestDialogForm body(dialog);
        QWidget *form = body.form();
        QVBoxLayout *column = body.column();

        // Shown as plain text because neither the school nor the teachers can be changed here; the
        // answer struct has no field for them.
        QLabel *scope = NorvoWidgetKit::label(schoolName + u" • "_s + QString::number(teacherCount) + u" مدرس"_s,
                                              u"committeeMonthlyEditScope"_s, form);
        scope->setStyleSheet(u"QLabel { background: #F1F5F9; border-radius: 10px; padding: 10px; }"_s);
        column->addWidget(scope);

        QPushButton *periodRow = monthlyPeriodRow(u"committeeMonthlyEditPeriod"_s, form);
        QLabel *periodText = nullptr;
        monthlyFillPeriodRow(periodRow, u"فترة الخطة"_s, &periodText);
        periodText->setText(monthlyPeriodText(*current));
        column->addWidget(periodRow);

        auto *noteBox = new QPlainTextEdit(note, form);
        noteBox->setObjectName(u"committeeMonthlyEditNote"_s);
        NorvoWidgetKit::setUpTextBox(noteBox, 2, 5);
        column->addWidget(NorvoWidgetKit::fieldLabel(u"ملاحظة الطلب"_s, noteBox, form));
        column->addWidget(noteBox);

        QLabel *hint = NorvoWidgetKit::label(
            u"المدرسة والمدرسون يبقون كما هم حتى لا تنفصل الخطط التي سبق أن أرسلها المدرسون عن الطلب الأصلي."_s,
            u"committeeMonthlyEditHint"_s, form);
        hint->setStyleSheet(u"color: #5B6B7D;"_s);
        column->addWidget(hint);

        const CommitteeRequestDialogForm::Actions actions =
            body.finish(QSize(540, 420), u"committeeMonthlyEditCancel"_s,
                        monthlyTinted(dialog->style()->standardIcon(QStyle::SP_DialogSaveButton), Qt::white),
                        u"حفظ التعديل"_s, u"committeeMonthlyEditSave"_s);
        QPushButton *cancel = actions.cancel;
        QPushButton *save = actions.main;

        QObject::connect(periodRow, &QPushButton::clicked, dialog, [dialog, current, periodText] {
            const QDate today = QDate::currentDate();
            NorvoDateRangePicker::Options options;
            options.initialStart = current->first;
            options.initialEnd = current->second;
            // A wider range than for a new request, which leaves room for older periods. On a day
            // in 2025 it runs from 1 January 2020 to 1 January 2028.
            options.first = QDate(today.year() - 5, 1, 1);
            options.last = QDate(today.year() + 3, 1, 1);
            options.helpText = u"فترة الخطة"_s;
            options.cancelText = u"إلغاء"_s;
            options.saveText = u"اعتماد"_s;
            // The label belongs to the dialog, so its guarded pointer also tells whether the
            // dialog is still there when the picker returns.
            QPointer<QLabel> label(periodText);
            QCoro::connect(NorvoDateRangePicker::pick(dialog, options), dialog,
                           [label, current](std::optional<std::pair<QDate, QDate>> picked) {
                               if (!label || !picked)
                                   return;
                               *current = *picked;
                               label->setText(monthlyPeriodText(*current));
                           });
        });
        QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(QDialog::Rejected); });
        QObject::connect(save, &QPushButton::clicked, dialog, [dialog] {
            monthlyDropFocus(dialog);
            QPointer<QDialog> open(dialog);
            // The same guarded delay as in the new-request dialog, here 80 ms: a dialog that was
            // closed meanwhile is not finished a second time.
            QTimer::singleShot(80, dialog, [open] {
                if (open && open->isVisible())
                    open->done(QDialog::Accepted);
            });
        });

        // The note is read before the dialog (and the field with it) goes away.
        auto finalNote = std::make_shared<QString>(note);
        // The shared copy begins as the stored note, so an untouched field gives that note back,
        // apart from the trimming at the end.
        QObject::connect(noteBox, &QPlainTextEdit::textChanged, dialog,
                         [finalNote, noteBox] { *finalNote = noteBox->toPlainText(); });
        const int code = co_await NorvoDialogs::run(dialog);
        // Cancelling discards a newly picked period and an edited note alike, as both live only in
        // this dialog's state.
        if (code != QDialog::Accepted)
            co_return std::nullopt;
        co_return _MonthlyRequestEditResult{*current, finalNote->trimmed()};
    }
};

// A rounded chip of muted text.
QLabel *monthlyChip(const QString &text, const QString &objectName, QWidget *parent)
{
    QLabel *chip = NorvoWidgetKit::label(text, objectName, parent);
    chip->setStyleSheet(u"QLabel { background: #EEF3F8; color: #0C3152; border-radius: 11px; padding: 3px 10px; }"_s);
    return chip;
}

// One request's card: the calendar badge, the period and school, the menu, the chips and the note.
QWidget *monthlyRequestCard(const QueryDocumentSnapshot &request, std::function<void()> onOpen,
                            std::function<void(_MonthlyHistoryAction)> onAction)
{
    // One copy of the request's fields serves the title, school, teacher count and note below.
    const QVariantMap data = request.data();
    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    auto *badge = new QLabel(content);
    badge->setFixedSize(44, 44);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(DovraneLineIcons::icon(DovraneLineIcons::Glyph::Calendar).pixmap(24, 24));
    badge->setStyleSheet(u"QLabel { background: #E3EEF8; border-radius: 14px; }"_s);
    top->addWidget(badge, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    QLabel *title = NorvoWidgetKit::boldLabel(CommitteeMonthlyPlansPage::periodTitle(data), content);
    title->setObjectName(u"committeeMonthlyRequestPeriod"_s);
    title->setStyleSheet(u"color: #0C3152;"_s);
    texts->addWidget(title);
    const QString school = RecordText::of(data, u"schoolName"_s).trimmed();
    // A blank school leaves out the whole row, so no icon stands alone beside an empty name.
    if (!school.isEmpty()) {
        auto *schoolRow = new QHBoxLayout;
        schoolRow->setSpacing(6);
        schoolRow->addWidget(NorvoWidgetKit::iconLabel(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::School), 16, content));
        QLabel *name = NorvoWidgetKit::label(school, u"committeeMonthlyRequestSchool"_s, content);
        name->setStyleSheet(u"color: #5B6B7D;"_s);
        schoolRow->addWidget(name, 1);
        texts->addLayout(schoolRow);
    }
    top->addLayout(texts, 1);

    // The button comes with its menu already attached; only the entries are added here.
    QToolButton *menuButton = CommitteeRequestPage::cardMenuButton(u"committeeMonthlyRequestMenu"_s, content);
    QMenu *menu = menuButton->menu();
    QAction *edit = menu->addAction(DovraneLineIcons::icon(DovraneLineIcons::Glyph::Calendar), u"تعديل الطلب"_s);
    edit->setObjectName(u"committeeMonthlyRequestEdit"_s);
    QAction *remove = menu->addAction(monthlyTinted(content->style()->standardIcon(QStyle::SP_TrashIcon),
                                                    QColor(kMonthlyRed)),
                                      u"حذف الطلب"_s);
    remove->setObjectName(u"committeeMonthlyRequestDelete"_s);
    // Both menu entries need the one callback, so it is moved into shared storage that lives as
    // long as either connection. The button is their context object, which ends them when the card
    // is destroyed.
    auto shared = std::make_shared<std::function<void(_MonthlyHistoryAction)>>(std::move(onAction));
    QObject::connect(edit, &QAction::triggered, menuButton, [shared] { (*shared)(_MonthlyHistoryAction::edit); });
    QObject::connect(remove, &QAction::triggered, menuButton, [shared] { (*shared)(_MonthlyHistoryAction::delete_); });
    top->addWidget(menuButton, 0, Qt::AlignTop);
    column->addLayout(top);

    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    chips->addWidget(monthlyChip(u"عدد المدرسين: "_s + QString::number(CommitteeMonthlyPlansPage::teacherCount(data)),
                                 u"committeeMonthlyRequestTeachers"_s, content));
    chips->addWidget(monthlyChip(u"خطة شهرية"_s, u"committeeMonthlyRequestKind"_s, content));
    chips->addStretch(1);
    column->addLayout(chips);

    const QString note = RecordText::of(data, u"note"_s).trimmed();
    // The text is trimmed first, so a note made only of spaces adds no line to the card.
    if (!note.isEmpty()) {
        // Two lines at most, the rest cut with an ellipsis.
        auto *noteText = new ExamCommitteeClampedText(note, content->font(), QColor(0x5B, 0x6B, 0x7D), 2, 0, content);
        noteText->setObjectName(u"committeeMonthlyRequestNote"_s);
        column->addWidget(noteText);
    }

    auto *card = new DovraneWatermarkCard(content, QMargins(16, 12, 10, 12), Qt::white, std::nullopt, 20,
                                          std::move(onOpen));
    // The document id makes the name differ from card to card, while the labels inside share the
    // same names on every card.
    card->setObjectName(u"committeeMonthlyRequest_"_s + request.id());
    return card;
}

} // namespace

// The base class gets what sets this page apart: its object names, title, button text, collection
// and the text for an empty list.
CommitteeMonthlyPlansPage::CommitteeMonthlyPlansPage(QVariantMap profile, QWidget *parent)
    : CommitteeRequestPage(std::move(profile),
                           {u"committeeMonthlyPlans"_s, u"committeeMonthly"_s, u"الخطط الشهرية"_s, u"طلب خطة"_s,
                            kMonthlyRequestsCollection, u"لا توجد طلبات خطط شهرية بعد"_s},
                           parent)
{
}

QString CommitteeMonthlyPlansPage::periodTitle(const QVariantMap &request)
{
    const std::optional<_MonthlyPeriod> period = monthlyStoredPeriod(request);
    // A request whose dates cannot be read still gets a card, under a general title.
    return period ? monthlyPeriodText(*period) : u"طلب خطة شهرية"_s;
}

int CommitteeMonthlyPlansPage::teacherCount(const QVariantMap &request)
{
    return int(ExamCommitteeService::stringList(request.value(u"teacherIds"_s)).size());
}

void CommitteeMonthlyPlansPage::listFailed()
{
    // A failed list puts the page back into its loading state; no error text is shown from here.
    showLoading();
}

// Contains no co_await, so it finishes without suspending once the snack bar has been asked for.
// It is a task only to fit the awaitable signature.
QCoro::Task<> CommitteeMonthlyPlansPage::tell(QString text, bool failure)
{
    if (failure)
        NorvoSnackBar::showError(this, text);
    else
        NorvoSnackBar::show(this, text);
    co_return;
}

QWidget *CommitteeMonthlyPlansPage::requestCard(const QueryDocumentSnapshot &request)
{
    // The card's callbacks can fire after the page has gone, so they hold a guarded pointer and
    // copies of the request's id and fields, not references to the argument.
    const QPointer<CommitteeMonthlyPlansPage> self(this);
    const QString id = request.id();
    const QVariantMap data = request.data();
    return monthlyRequestCard(
        request, [self, request] { if (self) self->openRequest(request); },
        [self, id, data](_MonthlyHistoryAction action) {
            if (!self)
                return;
            // The chosen action becomes a coroutine that is handed to runFlow; the id and fields
            // are passed by value so that the flow keeps its own copies while it waits.
            if (action == _MonthlyHistoryAction::edit)
                self->runFlow(self->_editRequest(id, data));
            else
                self->runFlow(self->_deleteRequest(id, data));
        });
}

void CommitteeMonthlyPlansPage::openRequest(const QueryDocumentSnapshot &request)
{
    // Without a navigator around this page the press has no effect, and no details page is
    // created.
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(new CommitteeMonthlyRequestDetailsPage(request));
}

QCoro::Task<> CommitteeMonthlyPlansPage::_newRequest()
{
    // The page can be destroyed during either wait below, so this pointer is tested after each one
    // before a member is used.
    QPointer self(this);
    auto recipientsRead = _recipients(u"لا يوجد مدرسون مرتبطون بهذه المدرسة"_s);
    const std::optional<Recipients> recipients = co_await std::move(recipientsRead);
    if (!self || !recipients)
        co_return;
    // References into the recipients value held in the coroutine's frame, so they stay valid
    // across the wait for the dialog.
    const QList<QVariantMap> &teachers = recipients->teachers;
    const QString &schoolName = recipients->schoolName;

    auto asked = _MonthlyRequestDialog::run(this, teachers, schoolName);
    const std::optional<_MonthlyRequestResult> answer = co_await std::move(asked);
    if (!self || !answer)
        co_return;

    // The service is given whole teacher records, not just ids, so the ticked ids are looked up
    // again here. The result keeps the order of the loaded list, not the order of ticking.
    QList<QVariantMap> chosen;
    for (const QVariantMap &teacher : std::as_const(teachers)) {
        if (answer->teacherIds.contains(monthlyTeacherId(teacher)))
            chosen.append(teacher);
    }
    // Built before the send call because that call moves the chosen list away; counting it
    // afterwards could give zero.
    const QString done = u"تم إرسال طلب الخطة إلى "_s + QString::number(chosen.size()) + u" مدرس في "_s + schoolName;
    const QDateTime start = monthlyDayStart(answer->period.first);
    // The end is the start of the last day, not its close: for 1 to 31 March it is 31 March 00:00
    // local time. Reading it back in the same time zone therefore gives 31 March again. Note that
    // the send call takes the end ahead of the start.
    const QDateTime end = monthlyDayStart(answer->period.second);
    // The new request reaches the list through the live query.
    auto send = _report(_withoutResult(ExamCommitteeService::sendMonthlyPlanRequest(
                            profile(), end, answer->note, recipients->schoolId, schoolName, start, std::move(chosen))),
                        done, u"تعذر الإرسال: "_s);
    co_await std::move(send);
}

QCoro::Task<> CommitteeMonthlyPlansPage::_editRequest(QString requestId, QVariantMap request)
{
    QPointer self(this);
    const std::optional<_MonthlyPeriod> period = monthlyStoredPeriod(request);
    // The edit dialog needs a period to start from, so an unreadable one stops the flow here with
    // a message and leaves the request unchanged.
    if (!period) {
        NorvoSnackBar::showError(this, u"تعذر قراءة فترة الطلب القديم"_s);
        co_return;
    }
    // The fallback name is only for the dialog's scope line; the update below does not send a
    // school at all.
    const QString schoolName = RecordText::of(request, u"schoolName"_s, u"المدرسة"_s);
    const QString note = RecordText::of(request, u"note"_s, QString());
    auto asked = _MonthlyRequestEditDialog::run(this, schoolName, *period, note, teacherCount(request));
    const std::optional<_MonthlyRequestEditResult> answer = co_await std::move(asked);
    if (!self || !answer)
        co_return;

    const QDateTime start = monthlyDayStart(answer->period.first);
    const QDateTime end = monthlyDayStart(answer->period.second);
    // Passes the end before the start, as the send call does. Both are plain date-times, so
    // swapping them would compile and store the period reversed.
    auto update = _report(ExamCommitteeService::updateMonthlyPlanRequest(end, answer->note, requestId, start),
                          u"تم تعديل طلب الخطة الشهرية"_s, u"تعذر تعديل الطلب: "_s);
    co_await std::move(update);
}

QCoro::Task<> CommitteeMonthlyPlansPage::_deleteRequest(QString requestId, QVariantMap request)
{
    const std::optional<_MonthlyPeriod> period = monthlyStoredPeriod(request);
    // Unlike editing, deleting does not need a readable period: the question then names the
    // request in general words and the flow goes on, since the id alone identifies it.
    const QString label = period ? monthlyPeriodText(*period) : u"هذا الطلب"_s;
    const QString text = u"سيتم حذف طلب "_s + label
                         + u" وكل الخطط المرسلة المرتبطة به وطلبات فتح التعديل التابعة له. هذا الإجراء لا يمكن التراجع عنه."_s;
    auto asked = _confirmDeletion(u"حذف الخطة الشهرية السابقة"_s, text);
    const bool confirmed = co_await std::move(asked);
    // Declining ends the flow before the service has been called, so nothing has changed.
    if (!confirmed)
        co_return;
    // The card leaves through the live query.
    auto removal = _report(ExamCommitteeService::deleteMonthlyPlanRequest(requestId),
                           u"تم حذف الخطة الشهرية السابقة"_s, u"تعذر حذف الخطة: "_s);
    co_await std::move(removal);
}
