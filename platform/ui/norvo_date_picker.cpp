#include "norvo_date_picker.h"

#include "norvo_dialogs.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

QCoro::Task<std::optional<QDate>> NorvoDatePicker::pick(QWidget *context, Options options)
{
    QPointer<QDialog> dialog = NorvoDialogs::create(context, options.helpText, u"norvoDatePicker"_s);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());

    auto *calendar = new QCalendarWidget(dialog);
    calendar->setObjectName(u"norvoDatePickerCalendar"_s);
    calendar->setLocale(QLocale(QLocale::Arabic, QLocale::Iraq));
    calendar->setLayoutDirection(Qt::RightToLeft);
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    if (options.first.isValid() && options.last.isValid() && options.first <= options.last)
        calendar->setDateRange(options.first, options.last);
    // The calendar clamps a day outside its range to the nearest end.
    calendar->setSelectedDate(options.initial.isValid() ? options.initial : QDate::currentDate());
    layout->addWidget(calendar);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(options.cancelText, dialog);
    cancel->setObjectName(u"norvoDatePickerCancel"_s);
    cancel->setProperty("variant", u"text"_s);
    auto *confirm = new QPushButton(options.confirmText, dialog);
    confirm->setObjectName(u"norvoDatePickerConfirm"_s);
    confirm->setProperty("variant", u"filled"_s);
    confirm->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);

    std::optional<QDate> chosen;
    const auto accept = [&chosen, dialog, calendar] {
        chosen = calendar->selectedDate();
        dialog->done(QDialog::Accepted);
    };
    QObject::connect(confirm, &QPushButton::clicked, dialog, accept);
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(QDialog::Rejected); });

    const int code = co_await NorvoDialogs::run(dialog);
    co_return code == QDialog::Accepted ? chosen : std::nullopt;
}
