// The school accounts statement: the choice of grade and period, handed to the statement document.
#include "accounts/school_accounts_page.h"

#include "accounts/school_accounts_search.h"
#include "accounts/school_accounts_statement.h"
#include "services/norvo_clock.h"
#include "tuition/tuition_pdf_service.h"
#include "ui/norvo_date_picker.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_time_picker.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_scroll_list.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

using StatementChoices = SchoolAccountsStatement::Choices;
using StatementPeriod = SchoolAccountsStatement::Period;

// Both limits go to the date picker each time it opens, so the single day and the two ends of a
// range share one selectable span, from 1 January 2020 to 1 January 2100. The time picker takes no
// such limits.
const QDate statementFirstDay(2020, 1, 1);
const QDate statementLastDay(2100, 1, 1);

// A tappable row: its label above the current value (`<name>Value`).
QPushButton *statementPickerRow(const QString &label, const QString &name, QWidget *parent, QLabel **value)
{
    // The row has no text of its own: the two labels are laid out inside it and belong to it as Qt
    // children. The caller gets the value label back through the out parameter only so that it can
    // rewrite the text later, and must not use that pointer after the row is gone.
    auto *row = new QPushButton(parent);
    row->setObjectName(name);
    row->setCursor(Qt::PointingHandCursor);
    // Push buttons in a QDialog are auto-default unless told otherwise, so without this the Enter
    // key could open a picker.
    row->setAutoDefault(false);
    row->setStyleSheet(u"QPushButton { background: #F5F7FA; border: 1px solid #D5DCE4; border-radius: 10px; }"_s);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(12, 6, 12, 6);
    column->setSpacing(2);
    auto *title = NorvoWidgetKit::label(label, name + u"Label"_s, row);
    *value = NorvoWidgetKit::boldLabel(QString(), row);
    (*value)->setObjectName(name + u"Value"_s);
    column->addWidget(title);
    column->addWidget(*value);
    // The labels lie over the button, so mouse events have to pass through them for a press on the
    // text to count as a click on the row.
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    (*value)->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A QPushButton takes its size hint from its own text and icon, not from a layout placed
    // inside it. With no text, the row would be too low for the two labels without this minimum.
    row->setMinimumHeight(column->sizeHint().height());
    return row;
}

QString statementClockText(const QTime &time)
{
    return time.toString(u"HH:mm"_s);
}

// One date of the choices from the calendar; a picker closed without a value changes nothing.
QCoro::Task<> statementPickDate(QPointer<QDialog> dialog, std::shared_ptr<StatementChoices> choices,
                                QDate StatementChoices::*field, std::function<void()> refresh)
{
    // The pointer to member selects which date is read and later written, so one coroutine serves
    // the day, the start date and the end date. The picker opens on the value currently chosen.
    const NorvoDatePicker::Options options{(*choices).*field, statementFirstDay, statementLastDay,
                                           u"اختر التاريخ"_s, u"اختيار"_s, u"إلغاء"_s};
    // The function suspends here until the picker closes. Its parameters are taken by value so
    // that they live in the coroutine and outlast the click handler that started it.
    const std::optional<QDate> picked = co_await NorvoDatePicker::pick(dialog, options);
    // The dialog can be destroyed while the picker is open. This test has to come before the
    // refresh, which writes to labels owned by the dialog through plain pointers.
    if (!dialog || !picked)
        co_return;
    (*choices).*field = *picked;
    refresh();
}

// One time of the choices from the clock, likewise.
QCoro::Task<> statementPickTime(QPointer<QDialog> dialog, std::shared_ptr<StatementChoices> choices,
                                QTime StatementChoices::*field, std::function<void()> refresh)
{
    const NorvoTimePicker::Options options{(*choices).*field, u"اختر الوقت"_s, u"اختيار"_s, u"إلغاء"_s};
    // The same suspension rules apply as for dates: the choices stay alive through the shared
    // pointer, while the dialog has to be tested again afterwards.
    const std::optional<QTime> picked = co_await NorvoTimePicker::pick(dialog, options);
    if (!dialog || !picked)
        co_return;
    (*choices).*field = *picked;
    // The labels are filled from the choices, so the new time must be stored before this call or
    // the row would keep showing the old one.
    refresh();
}

// The statement dialog: every current choice on "معاينة وطباعة", nothing on "إلغاء".
QCoro::Task<std::optional<StatementChoices>> statementChoicesDialog(QWidget *context, QStringList grades,
                                                                    StatementChoices start)
{
    // A QPointer becomes null when the dialog is deleted, which is what lets the picker coroutines
    // notice that it has gone.
    QPointer<QDialog> dialog = NorvoDialogs::create(context, u"كشف حسابات المدرسة"_s, u"accountsStatementDialog"_s);
    // The cast is unchecked: it relies on NorvoDialogs::create giving the dialog a QVBoxLayout.
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    // This one object is the state of the whole dialog. The combo boxes and pickers write to it,
    // the refresh reads it, and a copy of it is the result.
    auto choices = std::make_shared<StatementChoices>(start);

    QVBoxLayout *column = nullptr;
    QScrollArea *scroll = DovraneScrollList::column(u"accountsStatementContent"_s, QMargins(0, 0, 0, 0), 10, &column,
                                                    dialog);
    // The stretch of 1 gives spare height to the scrolling part, which keeps the button line below
    // it at the bottom.
    layout->addWidget(scroll, 1);
    QWidget *content = scroll->widget();

    auto *grade = new QComboBox(content);
    grade->setObjectName(u"accountsStatementGrade"_s);
    // This entry must stay at index 0, because the change handler below treats that position as no
    // particular grade.
    grade->addItem(SchoolAccountsStatement::kEveryGrade);
    grade->addItems(grades);
    column->addWidget(NorvoWidgetKit::fieldLabel(u"المرحلة"_s, grade, content));
    column->addWidget(grade);

    auto *period = new QComboBox(content);
    period->setObjectName(u"accountsStatementPeriod"_s);
    // Each entry carries its enum value as item data, so the handler does not depend on the order
    // of the entries or on their wording.
    period->addItem(u"كشف كامل للحسابات"_s, int(StatementPeriod::Whole));
    period->addItem(u"يوم محدد"_s, int(StatementPeriod::Day));
    period->addItem(u"من تاريخ ووقت إلى تاريخ ووقت"_s, int(StatementPeriod::Range));
    column->addWidget(NorvoWidgetKit::fieldLabel(u"الفترة"_s, period, content));
    column->addWidget(period);

    QLabel *dayValue = nullptr;
    QPushButton *day = statementPickerRow(u"اليوم المحدد"_s, u"accountsStatementDay"_s, content, &dayValue);
    column->addWidget(day);

    // The four range rows share one container, so a single setVisible call shows or hides them
    // together.
    auto *range = new QWidget(content);
    range->setObjectName(u"accountsStatementRange"_s);
    auto *rangeColumn = new QVBoxLayout(range);
    rangeColumn->setContentsMargins(0, 0, 0, 0);
    rangeColumn->setSpacing(8);
    QLabel *fromDateValue = nullptr;
    QLabel *fromTimeValue = nullptr;
    QLabel *toDateValue = nullptr;
    QLabel *toTimeValue = nullptr;
    QPushButton *fromDate = statementPickerRow(u"من تاريخ"_s, u"accountsStatementFromDate"_s, range, &fromDateValue);
    QPushButton *fromTime = statementPickerRow(u"من الساعة"_s, u"accountsStatementFromTime"_s, range, &fromTimeValue);
    QPushButton *toDate = statementPickerRow(u"إلى تاريخ"_s, u"accountsStatementToDate"_s, range, &toDateValue);
    QPushButton *toTime = statementPickerRow(u"إلى الساعة"_s, u"accountsStatementToTime"_s, range, &toTimeValue);
    auto *fromLine = new QHBoxLayout;
    fromLine->addWidget(fromDate, 1);
    fromLine->addWidget(fromTime, 1);
    auto *toLine = new QHBoxLayout;
    toLine->addWidget(toDate, 1);
    toLine->addWidget(toTime, 1);
    rangeColumn->addLayout(fromLine);
    rangeColumn->addLayout(toLine);
    column->addWidget(range);

    auto *note = NorvoWidgetKit::label(
        u"عند اختيار كل المراحل سيظهر كل صف بقسم مستقل، وفي النهاية المجموع الكلي للمدرسة."_s,
        u"accountsStatementNote"_s, content);
    column->addWidget(note);
    column->addStretch(1);

    // Everything shown is derived again from the choices, so each change only has to store its
    // value and call this. Picking the second period entry, for example, stores Day, which shows
    // the day row and hides the range block. Hidden rows keep their values, so switching the
    // period back brings the earlier dates and times back.
    const auto refresh = [choices, day, range, dayValue, fromDateValue, fromTimeValue, toDateValue, toTimeValue] {
        const QString dateFormat = u"yyyy/MM/dd"_s;
        day->setVisible(choices->period == StatementPeriod::Day);
        range->setVisible(choices->period == StatementPeriod::Range);
        dayValue->setText(choices->day.toString(dateFormat));
        fromDateValue->setText(choices->fromDate.toString(dateFormat));
        fromTimeValue->setText(statementClockText(choices->fromTime));
        toDateValue->setText(choices->toDate.toString(dateFormat));
        toTimeValue->setText(statementClockText(choices->toTime));
    };
    refresh();

    // The handlers are connected after the entries are added, because adding the first entry to an
    // empty combo box already changes its current index.
    QObject::connect(grade, &QComboBox::currentIndexChanged, dialog, [choices, grade](int index) {
        // Index -1 means no selection and is treated like the first entry. With grades A and B the
        // list holds three entries, so index 2 stores B.
        if (index <= 0)
            choices->grade.reset();
        else
            choices->grade = grade->itemText(index);
    });
    QObject::connect(period, &QComboBox::currentIndexChanged, dialog, [choices, period, refresh](int index) {
        choices->period = StatementPeriod(period->itemData(index).toInt());
        refresh();
    });

    const std::function<void()> refreshNow = refresh;
    // The task is tied to the dialog as its context, and the completion callback is empty because
    // the coroutine stores the value and refreshes by itself. Its arguments are copied into the
    // coroutine, so it does not rely on this lambda's captures.
    const auto pickDate = [dialog, choices, refreshNow](QDate StatementChoices::*field) {
        QCoro::connect(statementPickDate(dialog, choices, field, refreshNow), dialog.data(), [] {});
    };
    const auto pickTime = [dialog, choices, refreshNow](QTime StatementChoices::*field) {
        QCoro::connect(statementPickTime(dialog, choices, field, refreshNow), dialog.data(), [] {});
    };
    QObject::connect(day, &QPushButton::clicked, dialog, [pickDate] { pickDate(&StatementChoices::day); });
    QObject::connect(fromDate, &QPushButton::clicked, dialog, [pickDate] { pickDate(&StatementChoices::fromDate); });
    QObject::connect(toDate, &QPushButton::clicked, dialog, [pickDate] { pickDate(&StatementChoices::toDate); });
    QObject::connect(fromTime, &QPushButton::clicked, dialog, [pickTime] { pickTime(&StatementChoices::fromTime); });
    QObject::connect(toTime, &QPushButton::clicked, dialog, [pickTime] { pickTime(&StatementChoices::toTime); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(u"إلغاء"_s, dialog);
    cancel->setObjectName(u"accountsStatementCancel"_s);
    cancel->setProperty("variant", u"text"_s);
    auto *print = new QPushButton(u"معاينة وطباعة"_s, dialog);
    print->setObjectName(u"accountsStatementPrint"_s);
    print->setProperty("variant", u"filled"_s);
    for (QPushButton *button : {cancel, print}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(QDialog::Rejected); });
    QObject::connect(print, &QPushButton::clicked, dialog, [dialog] { dialog->done(QDialog::Accepted); });
    dialog->resize(460, 600);

    // The coroutine waits here until the dialog ends. Any code other than Accepted, not just the
    // one from the cancel button, gives no choices.
    const int code = co_await NorvoDialogs::run(dialog);
    if (code != QDialog::Accepted)
        co_return std::nullopt;
    // The result comes from the shared choices and not from the widgets, so it needs nothing from
    // the dialog at this point.
    co_return *choices;
}

} // namespace

// Runs in three stages: ask for the choices, build the report from the same student list that
// supplied the grades, then print it. An empty list ends before any dialog appears.
QCoro::Task<> SchoolAccountsPage::_printSchoolReport(QList<QueryDocumentSnapshot> students)
{
    if (students.isEmpty())
        co_return;
    // The page may be destroyed during either wait below, so it is watched here and tested again
    // before its members are used.
    QPointer self(this);
    const QStringList grades = SchoolAccountsStatement::gradeChoices(students);
    // The conversion to local time comes before the date is taken, since the day can differ: 22:30
    // UTC on the 5th is already the 6th at UTC+3.
    const StatementChoices start = StatementChoices::starting(NorvoClock::now().toLocalTime().date());
    const std::optional<StatementChoices> choices = co_await statementChoicesDialog(this, grades, start);
    if (!self || !choices)
        co_return;
    // Building the report is inside the try as well, so a failure there is shown in the same way
    // as a printing failure.
    try {
        TuitionPdfService::SchoolAccountsReport report =
            SchoolAccountsStatement::report(*choices, schoolName(), students);
        co_await TuitionPdfService::printSchoolAccountsReport(std::move(report));
    } catch (const std::exception &error) {
        // With the page gone there is nowhere to show the message, so the error is dropped.
        if (self)
            NorvoSnackBar::show(this, SchoolAccountsSearch::shownError(NorvoWidgetKit::errorText(error)));
    }
}
