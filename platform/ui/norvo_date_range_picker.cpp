#include "norvo_date_range_picker.h"

#include "norvo_dialogs.h"
#include "norvo_widget_kit.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QCalendarWidget *rangeCalendar(const QString &name, QWidget *parent)
{
    auto *calendar = new QCalendarWidget(parent);
    calendar->setObjectName(name);
    calendar->setLocale(QLocale(QLocale::Arabic, QLocale::Iraq));
    calendar->setLayoutDirection(Qt::RightToLeft);
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    return calendar;
}

QString rangeDayText(const QDate &day)
{
    return day.toString(u"yyyy/MM/dd"_s);
}

} // namespace

QCoro::Task<std::optional<std::pair<QDate, QDate>>> NorvoDateRangePicker::pick(QWidget *context, Options options)
{
    QPointer<QDialog> dialog = NorvoDialogs::create(context, options.helpText, u"norvoDateRangePicker"_s);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());

    const bool bounded = options.first.isValid() && options.last.isValid() && options.first <= options.last;
    auto *start = rangeCalendar(u"norvoDateRangePickerStart"_s, dialog);
    auto *end = rangeCalendar(u"norvoDateRangePickerEnd"_s, dialog);
    if (bounded) {
        start->setDateRange(options.first, options.last);
        end->setDateRange(options.first, options.last);
    }
    // A calendar clamps a day outside its range to the nearest end; the last day's calendar
    // begins at the first day.
    start->setSelectedDate(options.initialStart.isValid() ? options.initialStart : QDate::currentDate());
    end->setMinimumDate(start->selectedDate());
    end->setSelectedDate(options.initialEnd.isValid() ? options.initialEnd : start->selectedDate());

    auto *calendars = new QHBoxLayout;
    calendars->setSpacing(16);
    const QString startCaption = options.startLabel.isEmpty() ? u"تاريخ البدء"_s : options.startLabel;
    const QString endCaption = options.endLabel.isEmpty() ? u"تاريخ الانتهاء"_s : options.endLabel;
    for (const auto &[calendar, caption] : {std::pair{start, startCaption}, std::pair{end, endCaption}}) {
        auto *column = new QVBoxLayout;
        column->setSpacing(6);
        column->addWidget(NorvoWidgetKit::label(caption, calendar->objectName() + u"Caption"_s, dialog));
        column->addWidget(calendar);
        calendars->addLayout(column);
    }
    layout->addLayout(calendars);

    QLabel *summary = NorvoWidgetKit::boldLabel(QString(), dialog);
    summary->setObjectName(u"norvoDateRangePickerSummary"_s);
    summary->setAlignment(Qt::AlignCenter);
    layout->addWidget(summary);
    const auto showSummary = [summary, start, end] {
        // Right to left, the first day at the right.
        summary->setText(u"\u200F"_s + rangeDayText(start->selectedDate()) + u" - "_s + rangeDayText(end->selectedDate()));
    };
    showSummary();
    QObject::connect(start, &QCalendarWidget::selectionChanged, dialog, [start, end, showSummary] {
        end->setMinimumDate(start->selectedDate()); // moves a last day before it along
        showSummary();
    });
    QObject::connect(end, &QCalendarWidget::selectionChanged, dialog, showSummary);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(options.cancelText, dialog);
    cancel->setObjectName(u"norvoDateRangePickerCancel"_s);
    cancel->setProperty("variant", u"text"_s);
    auto *save = new QPushButton(options.saveText.isEmpty() ? options.confirmText : options.saveText, dialog);
    save->setObjectName(u"norvoDateRangePickerSave"_s);
    save->setProperty("variant", u"filled"_s);
    save->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    layout->addLayout(buttons);

    std::optional<std::pair<QDate, QDate>> chosen;
    QObject::connect(save, &QPushButton::clicked, dialog, [&chosen, dialog, start, end] {
        chosen = std::pair{start->selectedDate(), end->selectedDate()};
        dialog->done(QDialog::Accepted);
    });
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(QDialog::Rejected); });

    const int code = co_await NorvoDialogs::run(dialog);
    co_return code == QDialog::Accepted ? chosen : std::nullopt;
}
