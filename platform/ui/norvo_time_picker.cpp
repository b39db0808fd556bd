/*
 * Asks for a time of day on a 12-hour dial and hands the answer back through a coroutine. pick()
 * splits the starting time into dial hour, minute and period, builds the widgets and then waits
 * for the dialog to finish. The confirm handler joins the three parts into a 24-hour time and
 * stores it before it ends the dialog, so the value is there when the coroutine goes on.
 */
#include "norvo_time_picker.h"

#include "norvo_dialogs.h"

#include <QButtonGroup>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Shows its value with two digits, as a clock does.
class TimePickerTwoDigitBox : public QSpinBox
{
public:
    using QSpinBox::QSpinBox;

protected:
    // Changes only what is displayed: 5 reads "05", while value() stays 5.
    QString textFromValue(int value) const override { return QString::number(value).rightJustified(2, u'0'); }
};

QSpinBox *timePickerBox(int minimum, int maximum, int value, const QString &objectName, QWidget *parent)
{
    auto *box = new TimePickerTwoDigitBox(parent);
    box->setObjectName(objectName);
    // The range is set before the value, because a spin box clamps a value to the range it has at
    // that moment.
    box->setRange(minimum, maximum);
    // Stepping past an end goes on at the other: 59 to 0 for minutes, 12 to 1 for hours. The other
    // box is not carried along.
    box->setWrapping(true);
    box->setAlignment(Qt::AlignCenter);
    box->setMinimumWidth(72);
    box->setValue(value);
    return box;
}

QPushButton *timePickerPeriod(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setCheckable(true);
    button->setMinimumWidth(48);
    return button;
}

} // namespace

QCoro::Task<std::optional<QTime>> NorvoTimePicker::pick(QWidget *context, Options options)
{
    // A missing or invalid starting time opens the dial at 8:00 in the morning.
    const QTime initial = options.initial.isValid() ? options.initial : QTime(8, 0);
    QPointer<QDialog> dialog = NorvoDialogs::create(context, options.helpText, u"norvoTimePicker"_s);
    // The cast is unchecked, so this relies on create() giving the dialog a QVBoxLayout.
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());

    // Hour and minute read left to right as on any clock, also in a right-to-left window.
    auto *clock = new QWidget(dialog);
    clock->setLayoutDirection(Qt::LeftToRight);
    auto *clockRow = new QHBoxLayout(clock);
    clockRow->setContentsMargins(0, 0, 0, 0);
    clockRow->addStretch(1);
    // The dial has no zero: hours 0 and 12 both show 12, and 13 shows 1. The period button tells
    // the two apart.
    const int onDial = initial.hour() % 12 == 0 ? 12 : initial.hour() % 12;
    auto *hour = timePickerBox(1, 12, onDial, u"norvoTimePickerHour"_s, clock);
    auto *minute = timePickerBox(0, 59, initial.minute(), u"norvoTimePickerMinute"_s, clock);
    clockRow->addWidget(hour);
    clockRow->addWidget(new QLabel(u":"_s, clock));
    clockRow->addWidget(minute);
    auto *am = timePickerPeriod(u"ص"_s, u"norvoTimePickerAm"_s, clock);
    auto *pm = timePickerPeriod(u"م"_s, u"norvoTimePickerPm"_s, clock);
    auto *period = new QButtonGroup(dialog);
    // Being exclusive, the group keeps one of the two periods checked, so the confirm handler
    // needs to look at pm only.
    period->setExclusive(true);
    period->addButton(am);
    period->addButton(pm);
    (initial.hour() < 12 ? am : pm)->setChecked(true);
    clockRow->addSpacing(12);
    clockRow->addWidget(am);
    clockRow->addWidget(pm);
    clockRow->addStretch(1);
    layout->addWidget(clock);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(options.cancelText, dialog);
    cancel->setObjectName(u"norvoTimePickerCancel"_s);
    cancel->setProperty("variant", u"text"_s);
    auto *confirm = new QPushButton(options.confirmText, dialog);
    confirm->setObjectName(u"norvoTimePickerConfirm"_s);
    confirm->setProperty("variant", u"filled"_s);
    confirm->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);

    std::optional<QTime> chosen;
    QObject::connect(confirm, &QPushButton::clicked, dialog, [&chosen, dialog, hour, minute, pm] {
        // The remainder turns 12 into 0 before the period is added: 12 in the morning gives 0, 12
        // after noon gives 12, and 5 after noon gives 17.
        const int onClock = hour->value() % 12;
        chosen = QTime(pm->isChecked() ? onClock + 12 : onClock, minute->value());
        dialog->done(QDialog::Accepted);
    });
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(QDialog::Rejected); });

    const int code = co_await NorvoDialogs::run(dialog);
    co_return code == QDialog::Accepted ? chosen : std::nullopt;
}
