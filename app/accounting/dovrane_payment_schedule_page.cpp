/*
 * Shows and edits one school's payment settings: due dates, a fee for each grade, the responsible
 * accountant and the paper orientations. Choosing a school starts a load that fills the form, and
 * dates and fees are then edited in the page alone until the user saves. Saving runs in two
 * stages, first the settings and then the students' instalments, so the second can fail with the
 * first already stored. Loading, picking a date and saving are coroutines that can resume after
 * the page is gone or another school was chosen, hence the checks behind their waits.
 */
#include "accounting/dovrane_payment_schedule_page.h"

#include "accounting/dovrane_payment_schedule_service.h"
#include "dovrane_theme.h"
#include "services/norvo_clock.h"
#include "ui/norvo_date_picker.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

// The earliest and latest day the date picker is given for a due date.
const QDate _firstDueDay(2025, 1, 1);
const QDate _lastDueDay(2100, 1, 1);

QLabel *_heading(const QString &text, const QString &name, QWidget *parent)
{
    QLabel *label = NorvoWidgetKit::boldLabel(text, parent, 1.15);
    label->setObjectName(name);
    return label;
}

QLabel *_greyNote(const QString &text, const QString &name, QWidget *parent)
{
    QLabel *label = NorvoWidgetKit::label(text, name, parent);
    label->setStyleSheet(u"QLabel { color: #667085; }"_s);
    return label;
}

// The data strings are what saving reads back and loading looks up; the Arabic labels are for
// display. Portrait has to stay the first entry, because _showOrientation falls back to index 0.
QComboBox *_orientationPicker(const QString &name, QWidget *parent)
{
    auto *picker = new QComboBox(parent);
    picker->setObjectName(name);
    picker->addItem(u"عمودي"_s, u"portrait"_s);
    picker->addItem(u"أفقي"_s, u"landscape"_s);
    return picker;
}

// A value that matches neither entry, an empty one included, makes findData return -1 and shows
// portrait, so the picker never ends up without a choice.
void _showOrientation(QComboBox *picker, const QString &value)
{
    const int index = picker->findData(value);
    picker->setCurrentIndex(index < 0 ? 0 : index);
}

// A fee of zero or less gives an empty text, which lets the field's placeholder show. The rounding
// to a whole number also avoids the exponent form QString::number uses for large doubles:
// 2000000.0 becomes "2000000", not "2e+06".
QString _feeText(double fee)
{
    return fee > 0 ? QString::number(qint64(std::llround(fee))) : QString();
}

} // namespace

// buildUi has to run before showState, which uses the widgets it creates.
DovranePaymentSchedulePage::DovranePaymentSchedulePage(QList<QVariantMap> schools, QWidget *parent)
    : QWidget(parent), m_schools(std::move(schools))
{
    setObjectName(u"dovranePaymentSchedulePage"_s);
    buildUi();
    showState();
}

// The fee fields and the accountant field are children of the form and go with it.
DovranePaymentSchedulePage::~DovranePaymentSchedulePage() = default;

void DovranePaymentSchedulePage::buildUi()
{
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(DovranePageBar::create(this, u"الإعدادات"_s, u"paymentSchedule"_s));

    QVBoxLayout *column = nullptr;
    QScrollArea *scroll = DovraneScrollList::column(u"paymentScheduleList"_s, QMargins(16, 16, 16, 16), 12, &column);
    QWidget *host = scroll->widget();

    column->addWidget(_heading(u"إعدادات المدرسة"_s, u"paymentScheduleHeading"_s, host));
    m_schoolPicker = new QComboBox(host);
    m_schoolPicker->setObjectName(u"paymentScheduleSchool"_s);
    m_schoolPicker->setPlaceholderText(u"اختر المدرسة"_s);
    // The entries are added in the order of m_schools with none left out, so an index in the
    // picker is also an index in m_schools. chooseSchool relies on that.
    for (const QVariantMap &school : m_schools) {
        const QString name = RecordText::of(school, u"name"_s).trimmed();
        m_schoolPicker->addItem(name.isEmpty() ? u"مدرسة"_s : name, RecordText::documentId(school));
    }
    // No school is selected at first: the picker shows its placeholder, and no load starts until
    // the user makes a choice.
    m_schoolPicker->setCurrentIndex(-1);
    column->addWidget(NorvoWidgetKit::fieldLabel(u"المدرسة"_s, m_schoolPicker, host));
    column->addWidget(m_schoolPicker);
    // Choosing the shown school again loads it again (after a failed load, too).
    connect(m_schoolPicker, &QComboBox::activated, this, [this](int index) { chooseSchool(index); });

    m_loadingBar = new QProgressBar(host);
    m_loadingBar->setObjectName(u"paymentScheduleLoading"_s);
    // Equal minimum and maximum make Qt draw a busy indicator without a percentage, as the length
    // of a load isn't known.
    m_loadingBar->setRange(0, 0);
    m_loadingBar->setTextVisible(false);
    m_loadingBar->setMaximumWidth(220);
    column->addWidget(m_loadingBar, 0, Qt::AlignCenter);
    m_chooseSchool = NorvoWidgetKit::centredLabel(u"اختر المدرسة"_s, u"paymentScheduleChooseSchool"_s, host);
    column->addWidget(m_chooseSchool);
    m_form = buildForm();
    m_form->setParent(host);
    column->addWidget(m_form);
    column->addStretch(1);

    layout->addWidget(new DovraneScreenBackground(scroll, 0.03, 0.78, this), 1);
}

// Builds the form once, without a parent; buildUi puts it into the scrolled column. Later loads
// refill the same widgets, and just the date cards and fee rows are built anew, inside m_datesList
// and m_feesList.
QWidget *DovranePaymentSchedulePage::buildForm()
{
    auto *form = new QWidget;
    form->setObjectName(u"paymentScheduleForm"_s);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_accountant = new QLineEdit(form);
    m_accountant->setObjectName(u"paymentScheduleAccountant"_s);
    NorvoWidgetKit::setUpTextBox(m_accountant);
    column->addWidget(NorvoWidgetKit::fieldLabel(u"اسم المحاسب المسؤول"_s, m_accountant, form));
    column->addWidget(m_accountant);
    column->addWidget(_greyNote(u"محاسب واحد ثابت لهذه المدرسة. يظهر اسمه تلقائياً في الدفعات والوصول والتقارير."_s,
                                u"paymentScheduleAccountantNote"_s, form));

    auto *datesRow = new QHBoxLayout;
    m_datesCount = NorvoWidgetKit::label(QString(), u"paymentScheduleDatesCount"_s, form);
    m_datesCount->setFont(NorvoWidgetKit::bold(m_datesCount->font()));
    m_addDate = new QPushButton(u"إضافة دفعة"_s, form);
    m_addDate->setObjectName(u"paymentScheduleAddDate"_s);
    DovraneTheme::setVariant(m_addDate, u"outlined"_s);
    // The context passed to QCoro::connect guards the callback, not the coroutine itself, which
    // still resumes if the page is destroyed meanwhile. That is why _addDate keeps its own
    // QPointer.
    connect(m_addDate, &QPushButton::clicked, this, [this] { QCoro::connect(_addDate(), this, [] {}); });
    datesRow->addWidget(m_datesCount, 1);
    datesRow->addWidget(m_addDate);
    column->addLayout(datesRow);
    m_datesList = new QVBoxLayout;
    m_datesList->setSpacing(8);
    column->addLayout(m_datesList);

    column->addWidget(_heading(u"قيمة الأقساط المعتمدة لكل صف"_s, u"paymentScheduleFeesHeading"_s, form));
    column->addWidget(_greyNote(
        u"القيمة هنا تصبح القسط الافتراضي للطالب حسب صفه، مع بقاء إمكانية التعديل اليدوي من حساب الطالب."_s,
        u"paymentScheduleFeesNote"_s, form));
    m_feesList = new QVBoxLayout;
    m_feesList->setSpacing(8);
    column->addLayout(m_feesList);

    auto *noGrades = new QWidget;
    auto *noGradesColumn = new QVBoxLayout(noGrades);
    noGradesColumn->setContentsMargins(0, 0, 0, 0);
    noGradesColumn->addWidget(NorvoWidgetKit::boldLabel(u"لا توجد صفوف مسجلة لهذه المدرسة"_s, noGrades));
    noGradesColumn->addWidget(NorvoWidgetKit::label(u"أضف الصفوف أولاً، وبعدها ستظهر هنا حقول ثابتة لكل صف."_s,
                                                    u"paymentScheduleNoGradesHint"_s, noGrades));
    m_noGrades = new DovraneWatermarkCard(noGrades, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 18);
    m_noGrades->setObjectName(u"paymentScheduleNoGrades"_s);
    m_noGrades->setParent(form);
    column->addWidget(m_noGrades);

    column->addWidget(_heading(u"إعدادات الطباعة"_s, u"paymentSchedulePrintHeading"_s, form));
    auto *print = new QWidget;
    auto *printColumn = new QVBoxLayout(print);
    printColumn->setContentsMargins(0, 0, 0, 0);
    m_a4 = _orientationPicker(u"paymentScheduleA4"_s, print);
    m_a5 = _orientationPicker(u"paymentScheduleA5"_s, print);
    printColumn->addWidget(NorvoWidgetKit::fieldLabel(u"اتجاه ورقة A4"_s, m_a4, print));
    printColumn->addWidget(m_a4);
    printColumn->addWidget(NorvoWidgetKit::fieldLabel(u"اتجاه ورقة A5"_s, m_a5, print));
    printColumn->addWidget(m_a5);
    auto *printCard = new DovraneWatermarkCard(print, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 18);
    printCard->setParent(form);
    column->addWidget(printCard);

    m_loadError = NorvoWidgetKit::label(QString(), u"paymentScheduleLoadError"_s, form);
    m_loadError->setStyleSheet(u"QLabel { color: #B42318; }"_s);
    column->addWidget(m_loadError);
    m_saveButton = new QPushButton(u"حفظ الإعدادات"_s, form);
    m_saveButton->setObjectName(u"paymentScheduleSave"_s);
    DovraneTheme::setVariant(m_saveButton, u"filled"_s);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { QCoro::connect(_save(), this, [] {}); });
    column->addWidget(m_saveButton);
    return form;
}

// Stores the id before starting _load, which copies it at its start. The name is kept as recorded,
// so a nameless school keeps its empty name here and not the substitute text shown in the picker.
void DovranePaymentSchedulePage::chooseSchool(int index)
{
    if (index < 0 || index >= m_schoolPicker->count())
        return;
    m_schoolId = m_schoolPicker->itemData(index).toString();
    const QString name = RecordText::of(m_schools.value(index), u"name"_s);
    m_schoolName = name;
    QCoro::connect(_load(), this, [] {});
}

// Derives what is visible from the state fields and changes none of them, so it must be called
// after they change. While loading, the bar replaces the form; without a school, the prompt does.
// After a failed load the form stays visible to show the error, with saving disabled and the card
// about missing grades hidden, since an empty field list then says nothing about the school's
// grades.
void DovranePaymentSchedulePage::showState()
{
    m_loadingBar->setVisible(m_loading);
    m_chooseSchool->setVisible(!m_loading && m_schoolId.isEmpty());
    m_form->setVisible(!m_loading && !m_schoolId.isEmpty());
    m_noGrades->setVisible(!m_loadFailed && m_feeFields.isEmpty());
    m_loadError->setVisible(m_loadFailed);
    m_saveButton->setEnabled(!m_loadFailed);
}

// Loads the chosen school's settings into the form. A failure is kept in an exception_ptr, so that
// success and failure both pass the same check for a vanished page or a newer load before anything
// is touched.
QCoro::Task<> DovranePaymentSchedulePage::_load()
{
    QPointer self(this);
    const QString schoolId = m_schoolId;
    // A later choice outruns this load: only the newest one fills the form.
    const int generation = ++m_loadGeneration;
    m_loading = true;
    showState();
    std::exception_ptr failure;
    DovranePaymentSchedule settings;
    try {
        auto read = DovranePaymentScheduleService::load(schoolId);
        settings = co_await std::move(read);
    } catch (...) {
        failure = std::current_exception();
    }
    // self is tested first because m_loadGeneration belongs to the page. An overtaken load leaves
    // m_loading set, as the newer load still needs it: with two quick choices, load 1 resumes with
    // generation 1 against a counter of 2 and returns, and load 2 clears the flag.
    if (!self || generation != m_loadGeneration)
        co_return;
    m_loading = false;
    if (failure) {
        const QString message = NorvoWidgetKit::errorText(failure);
        qDebug().noquote() << "DovranePaymentSchedulePage:" << message;
        // Nothing of the school shown before may be saved as this school's settings.
        emptyForm();
        // Makes _save return at once and showState disable its button, until a later load
        // succeeds.
        m_loadFailed = true;
        m_loadError->setText(u"تعذر تحميل إعدادات المدرسة: "_s + message
                             + u". اختر المدرسة من القائمة لإعادة المحاولة."_s);
        showState();
        NorvoSnackBar::showError(this, u"تعذر تحميل إعدادات المدرسة: "_s + message);
        co_return;
    }
    m_loadFailed = false;
    _replaceTuitionGradeControllers(settings.gradeNames, settings.feesByGrade);
    m_dates = settings.dates;
    showDates();
    m_accountant->setText(settings.accountantName);
    _showOrientation(m_a4, settings.a4Orientation);
    _showOrientation(m_a5, settings.a5Orientation);
    // Comes after the fee fields are replaced, because the card for a school without grades
    // depends on m_feeFields being empty.
    showState();
}

// Clears the values but leaves m_schoolId alone, so the form remains on screen with the load
// error. The orientations go back to portrait for A4 and landscape for A5.
void DovranePaymentSchedulePage::emptyForm()
{
    _replaceTuitionGradeControllers({}, {});
    m_dates.clear();
    showDates();
    m_accountant->clear();
    _showOrientation(m_a4, u"portrait"_s);
    _showOrientation(m_a5, u"landscape"_s);
}

// Rebuilds the fee rows so that m_feeFields and m_gradeNames stay parallel: the field at index i
// holds the fee of the grade at index i, and _save pairs them that way. The old field pointers are
// dropped along with their rows.
void DovranePaymentSchedulePage::_replaceTuitionGradeControllers(const QStringList &gradeNames,
                                                                 const QMap<QString, double> &fees)
{
    NorvoWidgetKit::clearLayout(m_feesList);
    m_feeFields.clear();
    m_gradeNames = gradeNames;
    for (const QString &grade : gradeNames) {
        auto *row = new QWidget(m_form);
        auto *rowColumn = new QVBoxLayout(row);
        rowColumn->setContentsMargins(0, 0, 0, 0);
        auto *field = new QLineEdit(row);
        field->setObjectName(u"paymentScheduleFee_"_s + grade);
        NorvoWidgetKit::setUpTextBox(field);
        field->setPlaceholderText(u"مثال: 2000000"_s);
        // A grade without an entry in fees yields 0 from QMap::value, and so an empty field.
        field->setText(_feeText(fees.value(grade)));
        auto *line = new QHBoxLayout;
        line->addWidget(field, 1);
        line->addWidget(new QLabel(u"د.ع"_s, row));
        rowColumn->addWidget(NorvoWidgetKit::fieldLabel(grade, field, row));
        rowColumn->addLayout(line);
        m_feesList->addWidget(row);
        m_feeFields.append(field);
    }
}

// Rebuilds all the cards from m_dates and must be called after every change to it, because the
// count, the numbers and the delete buttons depend on positions. The numbers shown and used in the
// object names start at 1, the list at 0.
void DovranePaymentSchedulePage::showDates()
{
    NorvoWidgetKit::clearLayout(m_datesList);
    m_datesCount->setText(u"عدد الدفعات: "_s + QString::number(m_dates.size()));
    for (int i = 0; i < m_dates.size(); ++i) {
        const QString number = QString::number(i + 1);
        auto *inner = new QWidget;
        auto *row = new QHBoxLayout(inner);
        row->setContentsMargins(0, 0, 0, 0);
        auto *circle = new QLabel(number, inner);
        circle->setAlignment(Qt::AlignCenter);
        circle->setFixedSize(32, 32);
        circle->setStyleSheet(u"QLabel { background: #155FA0; color: white; border-radius: 16px; font-weight: bold; }"_s);
        row->addWidget(circle);
        auto *texts = new QVBoxLayout;
        texts->addWidget(NorvoWidgetKit::boldLabel(u"الدفعة "_s + number, inner));
        texts->addWidget(NorvoWidgetKit::label(m_dates.at(i).toString(u"yyyy/MM/dd"_s),
                                               u"paymentScheduleDate_"_s + number, inner));
        row->addLayout(texts, 1);
        auto *remove = new QPushButton(u"حذف"_s, inner);
        remove->setObjectName(u"paymentScheduleDateDelete_"_s + number);
        DovraneTheme::setVariant(remove, u"outlined"_s);
        remove->setStyleSheet(u"QPushButton { color: #B42318; border-color: #B42318; }"_s);
        // The button remembers its position, not its date. With three dates, deleting the first
        // moves the second to index 0, so the cards are built again to give the remaining buttons
        // their new positions. The bounds check ignores a position that is no longer in the list.
        connect(remove, &QPushButton::clicked, this, [this, i] {
            if (i < m_dates.size()) {
                m_dates.removeAt(i);
                showDates();
            }
        });
        row->addWidget(remove);
        auto *card = new DovraneWatermarkCard(inner, QMargins(14, 10, 14, 10), Qt::white, std::nullopt, 16);
        card->setObjectName(u"paymentScheduleDateCard_"_s + number);
        m_datesList->addWidget(card);
    }
}

// Lets the user pick a due date and adds it to m_dates; nothing is stored until the settings are
// saved. The same day can be added twice, since no check for duplicates is made.
QCoro::Task<> DovranePaymentSchedulePage::_addDate()
{
    QPointer self(this);
    NorvoDatePicker::Options options;
    // Proposes today for the first payment and otherwise 30 days after the last one in the list,
    // counted in days and not as a calendar month: after 2025-01-31 comes 2025-03-02.
    options.initial = m_dates.isEmpty() ? NorvoClock::now().toLocalTime().date() : m_dates.last().date().addDays(30);
    options.first = _firstDueDay;
    options.last = _lastDueDay;
    options.helpText = u"اختيار تاريخ الدفعة"_s;
    options.confirmText = u"اختيار"_s;
    options.cancelText = u"إلغاء"_s;
    const std::optional<QDate> chosen = co_await NorvoDatePicker::pick(this, options);
    // Cancelling gives no date and leaves the list as it was.
    if (!self || !chosen)
        co_return;
    // The day is held as noon local time, so reading it in a zone less than twelve hours away
    // still gives the same calendar day.
    m_dates.append(QDateTime(*chosen, QTime(12, 0)));
    // Sorting makes the payment numbers follow the dates, and leaves the latest date last for the
    // next proposal.
    std::stable_sort(m_dates.begin(), m_dates.end());
    showDates();
}

// Stores the settings, then applies the grade fees to the students. The students are not touched
// unless the settings were written, and a failure in the second stage is reported as a partial
// success.
QCoro::Task<> DovranePaymentSchedulePage::_save()
{
    if (m_schoolId.isEmpty() || m_loading || m_loadFailed)
        co_return;
    QPointer self(this);
    // The id, the name and the form's values are copied before the first wait, because the user
    // may choose another school while the write runs. Both stages then work on the school that was
    // on screen when saving began.
    const QString schoolId = m_schoolId;
    const QString schoolName = m_schoolName;
    DovranePaymentSchedule settings;
    settings.dates = m_dates;
    settings.accountantName = m_accountant->text().trimmed();
    settings.a4Orientation = m_a4->currentData().toString();
    settings.a5Orientation = m_a5->currentData().toString();
    QList<QPair<QString, QString>> typed;
    for (int i = 0; i < m_feeFields.size() && i < m_gradeNames.size(); ++i)
        typed.append({m_gradeNames.at(i), m_feeFields.at(i)->text()});
    const DovraneGradeFees fees = DovranePaymentScheduleService::keptFees(typed);
    // A name of nothing but spaces is empty after trimming and stops the save before anything is
    // written.
    if (settings.accountantName.isEmpty()) {
        NorvoSnackBar::showError(this, DovranePaymentScheduleService::accountantRequired);
        co_return;
    }

    std::exception_ptr failure;
    try {
        auto write = DovranePaymentScheduleService::saveSettings(schoolId, schoolName, settings, fees);
        co_await std::move(write);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        const QString message = NorvoWidgetKit::errorText(failure);
        qDebug().noquote() << "DovranePaymentSchedulePage:" << message;
        NorvoSnackBar::showError(this, u"تعذر حفظ الإعدادات: "_s + message);
        co_return;
    }

    int written = 0;
    // Set in both handlers below together with failure, so it holds a value wherever the failure
    // message reads it.
    std::optional<int> writtenBeforeFailure;
    try {
        auto repricing = DovranePaymentScheduleService::applyGradeTuitionToStudents(schoolId, fees);
        written = co_await std::move(repricing);
    } catch (const DovraneRepricingError &error) {
        // This error carries the number of students already updated. With 12 written, the message
        // says that 12 were updated and the rest could not be. Its handler has to stand before the
        // general one, which would otherwise catch it and lose the count.
        writtenBeforeFailure = error.written();
        failure = std::current_exception();
    } catch (...) {
        // Other exceptions bring no count, so the message reports the settings as saved and the
        // instalments as not updated.
        writtenBeforeFailure = 0;
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        const QString message = NorvoWidgetKit::errorText(failure);
        qDebug().noquote() << "DovranePaymentSchedulePage:" << message;
        // The settings are stored; say how far the students got, since no write is undone.
        const QString done = *writtenBeforeFailure == 0
                                 ? u"تم حفظ الإعدادات وتعذر تحديث أقساط الطلاب: "_s
                                 : u"تم حفظ الإعدادات وتحديث أقساط "_s + QString::number(*writtenBeforeFailure)
                                       + u" طالب، وتعذر تحديث أقساط بقية الطلاب: "_s;
        NorvoSnackBar::showError(this, done + message);
        co_return;
    }
    // With no student changed, the message mentions the settings alone, not an update of 0
    // students.
    NorvoSnackBar::show(this, written == 0 ? u"تم حفظ الإعدادات"_s
                                           : u"تم حفظ الإعدادات وتحديث أقساط "_s + QString::number(written) + u" طالب"_s);
}
