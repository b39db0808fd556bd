/*
 * Builds the form for one student and saves it to the students collection, as a new document or
 * merged into the one being edited. The constructor shows where the student goes and fills the
 * boxes; a press of save runs saveStudent, which checks the name, locks the button, joins the
 * typed values with the section's placement, writes them and then has the section renumbered.
 * m_saving is the state they share: saveStudent sets it and updateSaveButton draws it. The page
 * can be deleted during any wait, so what is needed afterwards is copied into locals first.
 */
#include "school/add_edit_student_page.h"

#include "dovrane_theme.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "school/student_import_service.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/person_name_rules.h"
#include "utils/record_text.h"
#include "utils/tuition_accounts_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString _students = u"students"_s;

// The text of the first key that is present (not missing, not null), else the empty text.
QString _firstPresent(const QVariantMap &record, std::initializer_list<QString> keys)
{
    // The order of the keys is their priority. A key stored with an empty text ends the search
    // too: once a save has written an empty guardianPhone, an older parentPhone does not come back
    // into the box.
    for (const QString &key : keys) {
        const QVariant value = RecordText::valueOr(record, key, QVariant());
        if (value.isValid() && !value.isNull())
            return RecordText::of(value);
    }
    return {};
}

QPlainTextEdit *_multiLine(const QString &objectName, const QString &hint, int lines, QWidget *parent)
{
    auto *edit = new QPlainTextEdit(parent);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(hint);
    // Tab moves on to the next box instead of being typed into the text.
    edit->setTabChangesFocus(true);
    NorvoWidgetKit::setUpTextBox(edit, lines, lines);
    return edit;
}

} // namespace

QString AddEditStudentPage::normalizeName(const QString &name)
{
    // The same comparison as the accounts department's, so a name found a duplicate here is one there.
    return TuitionAccountsText::_normalize(name);
}

// The id alone decides between adding and editing, while the record only fills the boxes. An edit
// therefore needs both, since a save writes whatever the boxes hold.
AddEditStudentPage::AddEditStudentPage(QString sectionId, QString title, QVariantMap section,
                                       std::optional<QString> studentId, std::optional<QVariantMap> student,
                                       QWidget *parent)
    : QWidget(parent), m_sectionId(std::move(sectionId)), m_title(std::move(title)), m_section(std::move(section)),
      m_studentId(std::move(studentId))
{
    setObjectName(u"addEditStudentPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    auto *bar = DovranePageBar::create(this, isEdit() ? u"تعديل طالب"_s : u"إضافة طالب"_s, u"addEditStudent"_s);

    auto *form = new QWidget;
    form->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(form);
    column->setSpacing(10);

    // Where the student goes: the caller's title and the section record's placement.
    QStringList lines;
    // A field the section does not have leaves no bare label behind.
    const auto line = [&](const QString &label, const QString &key) {
        const QString value = RecordText::of(m_section, key);
        if (!value.isEmpty())
            lines << label + value;
    };
    line(u"المدرسة: "_s, u"schoolName"_s);
    line(u"الصف: "_s, u"gradeName"_s);
    const QString sectionName = RecordText::of(m_section, u"name"_s);
    // A section without a name is shown as the main section, so the list has at least this one
    // line.
    lines << (sectionName.isEmpty() ? u"الشعبة الرئيسية"_s : u"الشعبة: "_s + sectionName);
    line(u"المادة: "_s, u"subject"_s);
    line(u"المدرس: "_s, u"teacherName"_s);

    auto *contextContent = new QWidget;
    auto *contextRow = new QHBoxLayout(contextContent);
    contextRow->setContentsMargins(0, 0, 0, 0);
    contextRow->setSpacing(14);
    contextRow->addWidget(new DovraneIconBadge(style()->standardIcon(QStyle::SP_DirHomeIcon), QColor(DovraneTheme::blue),
                                               46, contextContent),
                          0, Qt::AlignTop);
    auto *contextTexts = new QVBoxLayout;
    contextTexts->setSpacing(4);
    auto *contextTitle = new QLabel(m_title, contextContent);
    contextTitle->setObjectName(u"addEditStudentContextTitle"_s);
    // The title and the lines below hold stored text, so characters that look like markup are
    // shown as they are.
    contextTitle->setTextFormat(Qt::PlainText);
    contextTitle->setWordWrap(true);
    QFont bold = contextTitle->font();
    bold.setBold(true);
    contextTitle->setFont(bold);
    auto *contextLines = new QLabel(lines.join(u'\n'), contextContent);
    contextLines->setObjectName(u"addEditStudentContext"_s);
    contextLines->setTextFormat(Qt::PlainText);
    contextLines->setWordWrap(true);
    contextTexts->addWidget(contextTitle);
    contextTexts->addWidget(contextLines);
    contextRow->addLayout(contextTexts, 1);
    auto *contextCard = new DovraneWatermarkCard(contextContent);
    contextCard->setObjectName(u"addEditStudentContextCard"_s);
    column->addWidget(contextCard);
    column->addSpacing(6);

    m_name = new QLineEdit(form);
    m_name->setObjectName(u"addEditStudentName"_s);
    NorvoWidgetKit::setUpTextBox(m_name);
    m_name->setMaxLength(PersonNameRules::kMaxLength);
    column->addWidget(NorvoWidgetKit::fieldLabel(u"اسم الطالب"_s, m_name, form));
    column->addWidget(m_name);

    m_phone = new QLineEdit(form);
    m_phone->setObjectName(u"addEditStudentPhone"_s);
    m_phone->setPlaceholderText(u"07XXXXXXXXX"_s);
    // The page runs right to left; the number is set left to right so that its digits and cursor
    // move in dialling order.
    m_phone->setLayoutDirection(Qt::LeftToRight);
    m_phone->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    column->addWidget(NorvoWidgetKit::fieldLabel(u"رقم ولي الأمر"_s, m_phone, form));
    column->addWidget(m_phone);

    m_address = _multiLine(u"addEditStudentAddress"_s, u"مثال: البصرة - الجزائر - قرب ..."_s, 2, form);
    column->addWidget(NorvoWidgetKit::fieldLabel(u"عنوان الطالب"_s, m_address, form));
    column->addWidget(m_address);

    m_note = _multiLine(u"addEditStudentNote"_s, QString(), 3, form);
    column->addWidget(NorvoWidgetKit::fieldLabel(u"ملاحظة"_s, m_note, form));
    column->addWidget(m_note);

    column->addSpacing(8);
    m_save = new QPushButton(form);
    m_save->setObjectName(u"addEditStudentSave"_s);
    DovraneTheme::setVariant(m_save, u"filled"_s);
    // A child of the button that is in no layout, so updateSaveButton has to place it by hand.
    m_savingIndicator = new QProgressBar(m_save);
    m_savingIndicator->setObjectName(u"addEditStudentSaving"_s);
    // An empty range makes the bar a busy indicator without a percentage.
    m_savingIndicator->setRange(0, 0);
    m_savingIndicator->setTextVisible(false);
    m_savingIndicator->setFixedSize(22, 6);
    m_savingIndicator->hide();
    column->addWidget(m_save);
    column->addStretch(1);
    connect(m_save, &QPushButton::clicked, this, [this] { saveStudent(); });

    if (student) {
        const QString storedName = RecordText::of(*student, u"fullName"_s);
        // Raised before the text is set, because QLineEdit cuts a text to its maximum length as it
        // goes in. The other way round, a long stored name would be shortened merely by opening
        // the page.
        m_name->setMaxLength(PersonNameRules::boxLength(storedName));
        m_name->setText(storedName);
        m_note->setPlainText(RecordText::of(*student, u"note"_s));
        m_phone->setText(_firstPresent(*student, {u"guardianPhone"_s, u"parentPhone"_s, u"fatherPhone"_s}));
        m_address->setPlainText(
            _firstPresent(*student, {u"address"_s, u"studentAddress"_s, u"homeAddress"_s, u"residentialAddress"_s}));
    }

    form->setMaximumWidth(680);
    auto *scroll = DovraneScrollList::around(form);
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(scroll, 0.035, 0.92, this), 1);

    // The button was created without text or icon; this gives it both for the idle state.
    updateSaveButton();
}

AddEditStudentPage::~AddEditStudentPage() = default;

// Derives the whole look of the button from m_saving, so it has to be called after each change of
// that flag.
void AddEditStudentPage::updateSaveButton()
{
    if (m_saving) {
        m_save->setText(u"جاري الحفظ..."_s);
        m_save->setIcon(QIcon());
    } else {
        m_save->setText(isEdit() ? u"حفظ التعديل"_s : u"حفظ الطالب"_s);
        m_save->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    }
    m_save->setEnabled(!m_saving);
    m_savingIndicator->setVisible(m_saving);
    // In a right-to-left page a button 300 wide puts the 22 wide bar at x = 300 - 22 - 18 = 260;
    // with a height of 40 its y is (40 - 6) / 2 = 17.
    if (m_saving) {
        // Beside the text, at the button's start (its right in a right-to-left layout).
        const int x = layoutDirection() == Qt::RightToLeft ? m_save->width() - m_savingIndicator->width() - 18 : 18;
        m_savingIndicator->move(x, (m_save->height() - m_savingIndicator->height()) / 2);
    }
}

// Runs from the press to the closing of the page. Refusals before the write leave the button
// unlocked and end with saveFinished(false); after that, duplicates and errors are gathered as
// texts and reported in one place once the waits are over.
QCoro::Task<> AddEditStudentPage::saveStudent()
{
    // Returns without a signal, as the save already under way reports its own end.
    if (m_saving)
        co_return;
    const QString fullName = m_name->text().trimmed();
    const QString note = m_note->toPlainText().trimmed();
    const QString phone = m_phone->text().trimmed();
    const QString address = m_address->toPlainText().trimmed();
    if (fullName.isEmpty()) {
        NorvoSnackBar::show(this, u"اكتب اسم الطالب أولاً"_s);
        emit saveFinished(false);
        co_return;
    }
    // In an edit the box takes its limit from the stored name, so the length is checked here as
    // well, on the trimmed text.
    if (const QString refusal = PersonNameRules::tooLong(fullName); !refusal.isEmpty()) {
        NorvoSnackBar::show(this, refusal);
        emit saveFinished(false);
        co_return;
    }

    QPointer self(this);
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    // Set before the first wait, so that a second press during the save meets the check at the
    // top.
    m_saving = true;
    updateSaveButton();

    const QString userId = NorvoDocumentStore::currentUserId();
    // Reads a member through this, so it may be called only before the first wait.
    const auto fromSection = [this](const QString &key) { return RecordText::of(m_section, key); };
    const QString schoolId = fromSection(u"schoolId"_s);
    const QString gradeName = fromSection(u"gradeName"_s);
    const QString sectionTeacherId = fromSection(u"teacherId"_s);

    // The section's names and ids are copied into the student's record. An edit writes them as
    // well, which moves the student to the section the page was opened with.
    QVariantMap fields;
    fields.insert(u"fullName"_s, fullName);
    fields.insert(u"note"_s, note);
    fields.insert(u"guardianPhone"_s, phone);
    fields.insert(u"address"_s, address);
    // Written by an edit too, so a student is active after each save.
    fields.insert(u"isActive"_s, true);
    fields.insert(u"sectionId"_s, m_sectionId);
    fields.insert(u"sectionName"_s, fromSection(u"name"_s));
    fields.insert(u"gradeId"_s, fromSection(u"gradeId"_s));
    fields.insert(u"gradeName"_s, gradeName);
    fields.insert(u"schoolId"_s, schoolId);
    fields.insert(u"schoolName"_s, fromSection(u"schoolName"_s));
    fields.insert(u"subject"_s, fromSection(u"subject"_s));
    // A section without a teacher passes the student to the signed-in user.
    fields.insert(u"teacherId"_s, sectionTeacherId.isEmpty() ? userId : sectionTeacherId);
    fields.insert(u"teacherName"_s, fromSection(u"teacherName"_s));
    // Read once, so a new record has the same createdAt and updatedAt.
    const QString now = NorvoClock::isoNow();
    fields.insert(u"updatedAt"_s, now);
    fields.insert(u"updatedBy"_s, userId);

    // Members are not touched across a wait: the page may be gone when it returns.
    const bool adding = !isEdit();
    const QString sectionId = m_sectionId;
    const QString studentId = m_studentId.value_or(QString());
    // refusal is a finished message about a duplicate, failure the text of an exception. Both
    // empty means the student was saved.
    QString refusal;
    QString failure;
    try {
        if (!adding) {
            // No duplicate check: the student may take any name, and keeps its other fields.
            co_await NorvoDocumentStore::set(_students, studentId, fields, true);
        } else {
            QVariantMap bySchool;
            bySchool.insert(u"schoolId"_s, schoolId);
            // Only the school is matched by the query. Grade and name are compared below, since
            // trimming and normalizing both sides goes beyond an equality filter.
            const QList<QVariantMap> schoolStudents = co_await NorvoDocumentStore::where(_students, bySchool);
            const QString grade = gradeName.trimmed();
            const QString wanted = normalizeName(fullName);
            // The section plays no part: the same name in another section of the grade counts as a
            // duplicate, in another grade it does not. A stored grade with a blank at its end
            // still matches, as both sides are trimmed.
            const bool duplicate = std::any_of(schoolStudents.cbegin(), schoolStudents.cend(), [&](const QVariantMap &s) {
                return RecordText::of(s, u"gradeName"_s).trimmed() == grade
                       && normalizeName(RecordText::of(s, u"fullName"_s)) == wanted;
            });
            if (duplicate) {
                refusal = u"هذا الطالب موجود مسبقاً داخل الصف"_s;
            } else {
                QVariantMap created = fields;
                // The amounts start at zero for a new student only. They are absent from the
                // fields of an edit, so the merge leaves the stored ones alone.
                created.insert(u"tuitionFee"_s, 0);
                created.insert(u"tuitionPaid"_s, 0);
                created.insert(u"tuitionRemaining"_s, 0);
                created.insert(u"createdAt"_s, now);
                created.insert(u"createdBy"_s, userId);
                co_await NorvoDocumentStore::add(_students, created);
            }
        }
        // Comes after the write, so that the new or changed name takes part in the order. A
        // refused duplicate wrote nothing and needs no renumbering.
        if (refusal.isEmpty())
            co_await StudentImportService::renumberAlphabetically(sectionId);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
        qDebug().noquote() << "AddEditStudentPage:" << failure;
    }
    // When the page is gone there is nobody to tell: no message is shown and no signal sent.
    if (!self)
        co_return;
    // Unlocked before the outcome is reported, so after a failure the form can be saved again with
    // its text intact.
    m_saving = false;
    updateSaveButton();
    if (!refusal.isEmpty() || !failure.isEmpty()) {
        NorvoSnackBar::show(this, refusal.isEmpty() ? u"حدث خطأ أثناء الحفظ: "_s + failure : refusal);
        emit saveFinished(false);
        co_return;
    }
    NorvoSnackBar::show(this, adding ? u"تمت إضافة الطالب"_s : u"تم تعديل الطالب"_s);
    // Sent before the page is popped, while the sender still stands in its navigator. Without a
    // navigator around it the page stays open.
    emit saveFinished(true);
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->popPage(this);
}
