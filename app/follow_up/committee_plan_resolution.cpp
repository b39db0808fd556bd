#include "follow_up/committee_plan_resolution.h"

#include "committee/committee_monthly_plans_page_state_date.h"
#include "committee/exam_committee_service.h"
#include "dovrane_theme.h"
#include "ui/norvo_date_picker.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_line_icons.h"

#include <QComboBox>
#include <QDebug>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

QString planResolutionText(const QVariantMap &record, const QString &key)
{
    return RecordText::of(record, key).trimmed();
}

// The rows of one extension dialog while it is open.
struct PlanResolutionExtendState
{
    QList<QVariantMap> options;
    QVariantMap defaultOption;
    QList<_CompensationDraft> rows;
    QString subjectName;
    std::function<void()> redraw;
};

QComboBox *planResolutionChooser(const QString &objectName, const QStringList &items, const QString &selected, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(objectName);
    box->setLayoutDirection(Qt::RightToLeft);
    box->addItems(items);
    // Only a value among the items shows as chosen.
    box->setCurrentIndex(int(items.indexOf(selected)));
    return box;
}

QWidget *planResolutionField(const QString &label, QWidget *field, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    holder->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    column->addWidget(NorvoWidgetKit::fieldLabel(label, field, holder));
    column->addWidget(field);
    return holder;
}

QCoro::Task<> planResolutionPickDate(QPointer<QDialog> dialog, std::shared_ptr<PlanResolutionExtendState> state, int index)
{
    if (index < 0 || index >= state->rows.size())
        co_return;
    const int year = QDate::currentDate().year();
    NorvoDatePicker::Options options;
    options.initial = state->rows.at(index).date.value_or(QDate::currentDate());
    options.first = QDate(year - 1, 1, 1);
    options.last = QDate(year + 2, 1, 1);
    options.helpText = u"اختر تاريخ درس التعويض"_s;
    options.confirmText = u"اختيار"_s;
    options.cancelText = u"إلغاء"_s;
    QWidget *context = dialog.data();
    auto picking = NorvoDatePicker::pick(context, std::move(options));
    const std::optional<QDate> chosen = co_await std::move(picking);
    if (!dialog || !chosen || index >= state->rows.size())
        co_return;
    state->rows[index].date = *chosen;
    state->redraw();
}

QWidget *planResolutionCard(const QPointer<QDialog> &dialog, const std::shared_ptr<PlanResolutionExtendState> &state, int index,
                          QWidget *parent)
{
    const _CompensationDraft &row = state->rows.at(index);
    const QString suffix = QString::number(index);
    auto *card = new QFrame(parent);
    card->setObjectName(u"committeeExtendRow_"_s + suffix);
    card->setStyleSheet(u"#committeeExtendRow_%1 { background: #F7FAFD; border: 1px solid #DCE4EE;"
                        " border-radius: 14px; }"_s.arg(suffix));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    auto *date = new QPushButton(DovraneLineIcons::icon(DovraneLineIcons::Glyph::Calendar), QString(), card);
    date->setObjectName(u"committeeExtendDate_"_s + suffix);
    date->setText(row.date ? CommitteeMonthlyPlansPageStateDate::shortDate(QDateTime(*row.date, QTime(0, 0)))
                           : u"اختر تاريخ درس التعويض"_s);
    DovraneTheme::setVariant(date, u"text"_s);
    QObject::connect(date, &QPushButton::clicked, card, [dialog, state, index] {
        QCoro::connect(planResolutionPickDate(dialog, state, index), dialog.data(), [] {});
    });
    auto *dateColumn = new QVBoxLayout;
    dateColumn->setSpacing(1);
    dateColumn->addWidget(date, 0, Qt::AlignRight);
    const QString subject = state->subjectName.trimmed();
    QLabel *subjectLine = NorvoWidgetKit::label(u"المادة: "_s + (subject.isEmpty() ? u"-"_s : subject),
                                                u"committeeExtendSubject_"_s + suffix, card);
    subjectLine->setStyleSheet(u"color: #5B6B7D;"_s);
    dateColumn->addWidget(subjectLine);
    top->addLayout(dateColumn, 1);
    if (state->rows.size() > 1) {
        auto *remove = new QToolButton(card);
        remove->setObjectName(u"committeeExtendRemove_"_s + suffix);
        remove->setIcon(card->style()->standardIcon(QStyle::SP_TrashIcon));
        remove->setToolTip(u"حذف"_s);
        remove->setAutoRaise(true);
        remove->setStyleSheet(u"color: #C62828;"_s);
        QObject::connect(remove, &QToolButton::clicked, card, [state, index] {
            if (state->rows.size() <= 1 || index >= state->rows.size())
                return;
            state->rows.removeAt(index);
            state->redraw();
        });
        top->addWidget(remove, 0, Qt::AlignTop);
    }
    column->addLayout(top);

    QList<QVariantMap> ofSchool, ofGrade;
    for (const QVariantMap &option : std::as_const(state->options)) {
        if (RecordText::of(option, u"schoolName"_s) != row.schoolName)
            continue;
        ofSchool.append(option);
        if (RecordText::of(option, u"gradeName"_s) == row.gradeName)
            ofGrade.append(option);
    }
    QComboBox *school = planResolutionChooser(u"committeeExtendSchool_"_s + suffix,
                                    CommitteePlanResolution::uniqueValues(state->options, u"schoolName"_s),
                                    row.schoolName, card);
    column->addWidget(planResolutionField(u"المدرسة"_s, school, card));
    auto *pair = new QHBoxLayout;
    pair->setSpacing(8);
    QComboBox *grade = planResolutionChooser(u"committeeExtendGrade_"_s + suffix,
                                   CommitteePlanResolution::uniqueValues(ofSchool, u"gradeName"_s), row.gradeName, card);
    QComboBox *section = planResolutionChooser(u"committeeExtendSection_"_s + suffix,
                                     CommitteePlanResolution::uniqueValues(ofGrade, u"sectionName"_s), row.sectionName,
                                     card);
    pair->addWidget(planResolutionField(u"الصف"_s, grade, card), 1);
    pair->addWidget(planResolutionField(u"الشعبة"_s, section, card), 1);
    column->addLayout(pair);
    QComboBox *time = planResolutionChooser(
        u"committeeExtendTime_"_s + suffix,
        CommitteePlanResolution::uniqueValues(CommitteePlanResolution::optionsFor(state->options, row), u"timeText"_s),
        row.timeText, card);
    column->addWidget(planResolutionField(u"وقت درس التعويض"_s, time, card));

    const auto onChoice = [state, index](QComboBox *box, void (*apply)(_CompensationDraft &, const QList<QVariantMap> &,
                                                                      const QString &)) {
        QObject::connect(box, &QComboBox::activated, box, [state, index, box, apply](int) {
            if (index >= state->rows.size())
                return;
            apply(state->rows[index], state->options, box->currentText());
            state->redraw();
        });
    };
    onChoice(school, &CommitteePlanResolution::chooseSchool);
    onChoice(grade, &CommitteePlanResolution::chooseGrade);
    onChoice(section, &CommitteePlanResolution::chooseSection);
    onChoice(time, [](_CompensationDraft &row, const QList<QVariantMap> &, const QString &value) {
        row.timeText = value;
    });
    return card;
}

// Stores the plan's resolution; a failure is told on the page (when it is still there) with failedLead.
QCoro::Task<bool> planResolutionWrite(QWidget *page, QString planId, QString resolution, QVariantList lessons,
                                      QString reason, QString failedLead)
{
    QPointer<QWidget> self(page);
    auto writing = ExamCommitteeService::resolveMonthlyPlan(planId, resolution, lessons, reason);
    QString failure;
    try {
        co_await std::move(writing);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
        if (failure.isEmpty())
            failure = u"خطأ غير معروف"_s;
    }
    if (!self)
        co_return failure.isEmpty();
    if (!failure.isEmpty()) {
        NorvoSnackBar::show(page, failedLead + failure);
        co_return false;
    }
    co_return true;
}

} // namespace

_CompensationDraft _CompensationDraft::fromOption(const QVariantMap &option)
{
    _CompensationDraft row;
    row.schoolName = RecordText::of(option, u"schoolName"_s);
    row.gradeName = RecordText::of(option, u"gradeName"_s);
    row.sectionName = RecordText::of(option, u"sectionName"_s);
    row.timeText = RecordText::of(option, u"timeText"_s);
    return row;
}

bool _CompensationDraft::isComplete() const
{
    return date.has_value() && date->isValid() && !schoolName.trimmed().isEmpty() && !gradeName.trimmed().isEmpty()
           && !sectionName.trimmed().isEmpty() && !timeText.trimmed().isEmpty();
}

QStringList CommitteePlanResolution::uniqueValues(const QList<QVariantMap> &options, const QString &key)
{
    QStringList values;
    for (const QVariantMap &option : options) {
        const QString value = planResolutionText(option, key);
        if (!value.isEmpty() && !values.contains(value))
            values.append(value);
    }
    values.sort();
    return values;
}

QList<QVariantMap> CommitteePlanResolution::optionsFor(const QList<QVariantMap> &options, const _CompensationDraft &row)
{
    QList<QVariantMap> out;
    for (const QVariantMap &option : options) {
        if (!row.schoolName.isEmpty() && RecordText::of(option, u"schoolName"_s) != row.schoolName)
            continue;
        if (!row.gradeName.isEmpty() && RecordText::of(option, u"gradeName"_s) != row.gradeName)
            continue;
        if (!row.sectionName.isEmpty() && RecordText::of(option, u"sectionName"_s) != row.sectionName)
            continue;
        out.append(option);
    }
    return out;
}

QVariantMap CommitteePlanResolution::defaultOption(const QList<QVariantMap> &options, const QVariantMap &plan)
{
    if (options.isEmpty())
        return {};
    const QString school = planResolutionText(plan, u"schoolName"_s);
    const QString grade = planResolutionText(plan, u"gradeName"_s);
    const QString section = planResolutionText(plan, u"sectionName"_s);
    for (const QVariantMap &option : options) {
        if (planResolutionText(option, u"schoolName"_s) == school && planResolutionText(option, u"gradeName"_s) == grade
            && planResolutionText(option, u"sectionName"_s) == section)
            return option;
    }
    return options.first();
}

void CommitteePlanResolution::chooseSchool(_CompensationDraft &row, const QList<QVariantMap> &options,
                                           const QString &school)
{
    row.schoolName = school;
    for (const QVariantMap &option : options) {
        if (RecordText::of(option, u"schoolName"_s) == school) {
            row.gradeName = RecordText::of(option, u"gradeName"_s);
            row.sectionName = RecordText::of(option, u"sectionName"_s);
            row.timeText = RecordText::of(option, u"timeText"_s);
            return;
        }
    }
}

void CommitteePlanResolution::chooseGrade(_CompensationDraft &row, const QList<QVariantMap> &options,
                                          const QString &grade)
{
    row.gradeName = grade;
    for (const QVariantMap &option : options) {
        if (RecordText::of(option, u"schoolName"_s) == row.schoolName && RecordText::of(option, u"gradeName"_s) == grade) {
            row.sectionName = RecordText::of(option, u"sectionName"_s);
            row.timeText = RecordText::of(option, u"timeText"_s);
            return;
        }
    }
}

void CommitteePlanResolution::chooseSection(_CompensationDraft &row, const QList<QVariantMap> &options,
                                            const QString &section)
{
    row.sectionName = section;
    for (const QVariantMap &option : options) {
        if (RecordText::of(option, u"schoolName"_s) == row.schoolName
            && RecordText::of(option, u"gradeName"_s) == row.gradeName
            && RecordText::of(option, u"sectionName"_s) == section) {
            row.timeText = RecordText::of(option, u"timeText"_s);
            return;
        }
    }
}

QVariantList CommitteePlanResolution::compensationLessons(const QList<_CompensationDraft> &rows,
                                                          const QString &subjectName)
{
    QVariantList lessons;
    for (const _CompensationDraft &row : rows) {
        // The chosen day's local midnight, stored in UTC.
        const QDateTime midnight(row.date.value_or(QDate()), QTime(0, 0));
        lessons.append(QVariantMap{{u"date"_s, midnight.toUTC().toString(Qt::ISODateWithMs)},
                                   {u"schoolName"_s, row.schoolName.trimmed()},
                                   {u"gradeName"_s, row.gradeName.trimmed()},
                                   {u"sectionName"_s, row.sectionName.trimmed()},
                                   {u"timeText"_s, row.timeText.trimmed()},
                                   {u"subjectName"_s, subjectName}});
    }
    return lessons;
}

QCoro::Task<bool> CommitteePlanResolution::_extend(QWidget *page, QString planId, QVariantMap plan)
{
    QPointer<QWidget> self(page);
    const QString teacherId = planResolutionText(plan, u"teacherId"_s);
    if (teacherId.isEmpty()) {
        NorvoSnackBar::show(page, u"تعذر تحديد المدرس"_s);
        co_return false;
    }
    QList<QVariantMap> options;
    auto reading = ExamCommitteeService::compensationScheduleOptions(teacherId);
    try {
        options = co_await std::move(reading);
    } catch (const std::exception &e) {
        // The page stays as it was.
        qDebug().noquote() << "CommitteePlanResolution:" << NorvoWidgetKit::errorText(e);
        co_return false;
    }
    if (!self)
        co_return false;
    if (options.isEmpty()) {
        NorvoSnackBar::show(page, u"لا يوجد جدول مسجل لهذا المدرس. أضف جدول المدرس أولاً حتى تختار درس التعويض."_s);
        co_return false;
    }

    auto state = std::make_shared<PlanResolutionExtendState>();
    state->options = std::move(options);
    state->defaultOption = defaultOption(state->options, plan);
    state->rows.append(_CompensationDraft::fromOption(state->defaultOption));
    state->subjectName = RecordText::of(plan, u"subjectName"_s);

    QDialog *dialog = NorvoDialogs::create(page, u"تمديد بالإضافة"_s, u"committeePlanExtendDialog"_s);
    const QPointer<QDialog> guard(dialog);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    QLabel *explain = NorvoWidgetKit::label(
        u"حدد درس التعويض من بيانات جدول المدرس. لا توجد حقول صف أو شعبة أو وقت تُكتب يدوياً."_s,
        u"committeeExtendExplanation"_s, form);
    column->addWidget(explain);
    auto *cards = new QVBoxLayout;
    cards->setSpacing(10);
    column->addLayout(cards);
    auto *add = new QPushButton(page->style()->standardIcon(QStyle::SP_FileDialogNewFolder), u"إضافة درس تعويض"_s, form);
    add->setObjectName(u"committeeExtendAdd"_s);
    DovraneTheme::setVariant(add, u"text"_s);
    column->addWidget(add, 0, Qt::AlignRight);
    column->addStretch(1);
    auto *scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(form);
    scroll->setMinimumWidth(640);
    scroll->setMinimumHeight(360);
    layout->addWidget(scroll, 1);

    state->redraw = [guard, state, cards, form] {
        if (!guard)
            return;
        NorvoWidgetKit::clearLayout(cards);
        for (int i = 0; i < state->rows.size(); ++i)
            cards->addWidget(planResolutionCard(guard, state, i, form));
    };
    state->redraw();
    QObject::connect(add, &QPushButton::clicked, dialog, [state] {
        state->rows.append(_CompensationDraft::fromOption(state->defaultOption));
        state->redraw();
    });

    auto *cancel = new QPushButton(u"إلغاء"_s, dialog);
    cancel->setObjectName(u"committeeExtendCancel"_s);
    DovraneTheme::setVariant(cancel, u"text"_s);
    auto *save = new QPushButton(u"حفظ التمديد"_s, dialog);
    save->setObjectName(u"committeeExtendSave"_s);
    DovraneTheme::setVariant(save, u"filled"_s);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(cancel);
    actions->addWidget(save);
    layout->addLayout(actions);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(save, &QPushButton::clicked, dialog, [dialog, state] {
        // A row without its day or slot keeps the dialog open.
        if (std::all_of(state->rows.cbegin(), state->rows.cend(),
                        [](const _CompensationDraft &row) { return row.isComplete(); }))
            dialog->accept();
    });
    dialog->setMinimumWidth(dialog->layout()->minimumSize().width());

    const int answer = co_await NorvoDialogs::run(dialog);
    // Nothing more once the cards are gone with the dialog.
    state->redraw = [] {};
    if (!self || answer != QDialog::Accepted)
        co_return false;

    const QVariantList lessons = compensationLessons(state->rows, state->subjectName);
    auto writing = planResolutionWrite(page, planId, u"extended"_s, lessons, QString(), u"تعذر تمديد الخطة: "_s);
    co_return co_await std::move(writing);
}

QCoro::Task<bool> CommitteePlanResolution::_skip(QWidget *page, QString planId)
{
    QPointer<QWidget> self(page);
    QDialog *dialog = NorvoDialogs::create(page, u"تخطي الخطة"_s, u"committeePlanSkipDialog"_s);
    const QPointer<QDialog> guard(dialog);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    auto *reason = new QPlainTextEdit(dialog);
    reason->setObjectName(u"committeeSkipReason"_s);
    reason->setPlaceholderText(u"عطلة، ظرف طارئ، توقف دوام..."_s);
    NorvoWidgetKit::setUpTextBox(reason, 2, 5);
    layout->addWidget(NorvoWidgetKit::fieldLabel(u"سبب التخطي"_s, reason, dialog));
    layout->addWidget(reason);
    auto *cancel = new QPushButton(u"إلغاء"_s, dialog);
    cancel->setObjectName(u"committeeSkipCancel"_s);
    DovraneTheme::setVariant(cancel, u"text"_s);
    auto *confirm = new QPushButton(u"تخطي وإغلاق الخطة"_s, dialog);
    confirm->setObjectName(u"committeeSkipConfirm"_s);
    DovraneTheme::setVariant(confirm, u"filled"_s);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    layout->addLayout(actions);
    auto text = std::make_shared<QString>();
    QObject::connect(reason, &QPlainTextEdit::textChanged, dialog, [text, reason] { *text = reason->toPlainText(); });
    // The focus leaves the field first, so a half-typed word of the input method lets go.
    QObject::connect(cancel, &QPushButton::clicked, dialog, [guard] {
        if (QWidget *focused = guard->focusWidget())
            focused->clearFocus();
        guard->reject();
    });
    QObject::connect(confirm, &QPushButton::clicked, dialog, [guard] {
        if (QWidget *focused = guard->focusWidget())
            focused->clearFocus();
        QTimer::singleShot(100, guard.data(), [guard] {
            if (guard && guard->isVisible())
                guard->accept();
        });
    });

    const int answer = co_await NorvoDialogs::run(dialog);
    if (!self || answer != QDialog::Accepted)
        co_return false;
    const QString reasonText = *text;
    auto writing = planResolutionWrite(page, planId, u"skipped"_s, QVariantList(), reasonText, u"تعذر تخطي الخطة: "_s);
    co_return co_await std::move(writing);
}
