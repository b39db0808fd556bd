/*
 * Builds a right-to-left form filled from a student's snapshot and writes the edited name, note
 * and placement back to Firestore. Three live selectors form a chain of school, grade and section:
 * a choice in one clears the selections below it and rebuilds their selectors on a narrower query.
 * The m_selected members carry the chain's state between the callbacks and the save. _save checks
 * them, combines them with the chosen section's record and the stored fields, then writes the
 * students row and, where the student has a userUid, the users row.
 */
#include "student_records/manager_student_edit_move_page.h"

#include "dovrane_theme.h"
#include "services/firestore/field_value.h"
#include "services/firestore/query_snapshot_stream.h"
#include "services/norvo_firestore_compat.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/person_name_rules.h"
#include "utils/record_text.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_live_selector.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QAction>
#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QSharedPointer>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

// Named rather than anonymous: the app is compiled in unity batches, and the names here are
// generic.
namespace ManagerStudentEditMoveParts {

using Entry = DovraneLiveSelector::Entry;

// Offers the schools by id and reports the chosen id with the school's name. The query takes the
// whole collection; the restriction to the allowed ids is applied to each snapshot's documents
// here.
class _SchoolSelector : public DovraneLiveSelector
{
public:
    // The lambdas capture by value because the base class keeps them beyond this constructor, when
    // the parameters are gone.
    _SchoolSelector(QStringList allowedIds, QString selectedId, std::function<void(QString, QString)> onChanged,
                    QWidget *parent)
        : DovraneLiveSelector(
              NorvoFirestoreCompat::instance().collection(u"schools"_s), u"المدرسة"_s, QStyle::SP_DirHomeIcon,
              u"editMoveSchool"_s, std::move(selectedId),
              [allowedIds](const QuerySnapshot &snapshot) {
                  QList<Entry> entries;
                  for (const QueryDocumentSnapshot &school :
                       ManagerStudentEditMovePage::allowedSchools(snapshot.documents(), allowedIds)) {
                      const QVariantMap data = school.data();
                      // The fallback text is for display only. The choice callback reads `name`
                      // from the record again without it, so a nameless school hands on an empty
                      // name and the placeholder does not end up in the student's schoolName.
                      entries.append({school.id(), RecordText::of(data, u"name"_s, u"مدرسة بدون اسم"_s), data});
                  }
                  return entries;
              },
              [onChanged](const Entry &entry) { onChanged(entry.value, RecordText::of(entry.record, u"name"_s)); },
              parent)
    {
    }
};

// Offers the grades of one school by name, not by id. The name is both the value and the text of
// an entry, since several grade rows may share a name and sections are looked up by gradeName. No
// record goes along; the grade's id reaches the student through the section chosen later.
class _GradeSelector : public DovraneLiveSelector
{
public:
    _GradeSelector(const QString &schoolId, QString selectedGradeName, std::function<void(QString)> onChanged,
                   QWidget *parent)
        : DovraneLiveSelector(
              NorvoFirestoreCompat::instance().collection(u"grades"_s).where(u"schoolId"_s, schoolId), u"الصف"_s,
              QStyle::SP_FileDialogListView, u"editMoveGrade"_s, std::move(selectedGradeName),
              [](const QuerySnapshot &snapshot) {
                  QList<Entry> entries;
                  for (const QString &name : ManagerStudentEditMovePage::gradeNames(snapshot.documents()))
                      entries.append({name, name, {}});
                  return entries;
              },
              [onChanged](const Entry &entry) { onChanged(entry.value); }, parent)
    {
    }
};

// Offers the sections of one grade in one school. Unlike the grade selector it passes the whole
// record on, because studentFields takes the grade id, subject and teacher from it.
class _SectionSelector : public DovraneLiveSelector
{
public:
    _SectionSelector(const QString &schoolId, const QString &gradeName, QString selectedSectionId,
                     std::function<void(QString, QVariantMap)> onChanged, QWidget *parent)
        : DovraneLiveSelector(NorvoFirestoreCompat::instance()
                           .collection(u"sections"_s)
                           .where(u"schoolId"_s, schoolId)
                           .where(u"gradeName"_s, gradeName),
                       u"الشعبة"_s, QStyle::SP_FileDialogDetailedView, u"editMoveSection"_s,
                       std::move(selectedSectionId),
                       [](const QuerySnapshot &snapshot) {
                           QList<Entry> entries;
                           for (const QueryDocumentSnapshot &section :
                                ManagerStudentEditMovePage::offeredSections(snapshot.documents())) {
                               const QVariantMap data = section.data();
                               // Only the displayed text is trimmed; the record keeps the name as
                               // stored.
                               entries.append({section.id(), RecordText::of(data, u"name"_s).trimmed(), data});
                           }
                           return entries;
                       },
                       [onChanged](const Entry &entry) { onChanged(entry.value, entry.record); }, parent)
    {
    }
};

// What the student's sign-in account's row takes over from the fields just written to the student.
QVariantMap accountFields(const QVariantMap &studentFields)
{
    // Expects the map made by studentFields: a key missing there would be inserted here as an
    // invalid QVariant. The note, subject and teacher are left out, so they stay on the student's
    // row alone.
    QVariantMap account;
    account.insert(u"fullName"_s, studentFields.value(u"fullName"_s));
    // The account row holds the name under two keys, and both must change together or readers of
    // one would see the old name.
    account.insert(u"name"_s, studentFields.value(u"fullName"_s));
    for (const QString &key : {u"schoolId"_s, u"schoolName"_s, u"gradeId"_s, u"gradeName"_s, u"sectionId"_s,
                               u"sectionName"_s})
        account.insert(key, studentFields.value(key));
    account.insert(u"updatedAt"_s, QVariant::fromValue(FieldValue::serverTimestamp()));
    return account;
}

} // namespace ManagerStudentEditMoveParts

using ManagerStudentEditMoveParts::_GradeSelector;
using ManagerStudentEditMoveParts::_SchoolSelector;
using ManagerStudentEditMoveParts::_SectionSelector;

// Takes the snapshot as the starting state. Later changes to the student's record do not reach the
// form, and a save falls back to these stored values.
ManagerStudentEditMovePage::ManagerStudentEditMovePage(QStringList schoolIds, QueryDocumentSnapshot student,
                                                       QWidget *parent)
    : QWidget(parent), m_schoolIds(std::move(schoolIds)), m_student(std::move(student))
{
    setObjectName(u"managerStudentEditMovePage"_s);
    setProperty("schoolIds", m_schoolIds);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    // The selection starts as the student's present placement, so pressing save without touching a
    // selector keeps it. m_selectedSection stays empty until a section is picked, which makes
    // studentFields use the stored section details.
    const QVariantMap stored = m_student.data();
    m_selectedSchoolId = RecordText::of(stored, u"schoolId"_s);
    m_selectedSchoolName = RecordText::of(stored, u"schoolName"_s);
    m_selectedGradeName = RecordText::of(stored, u"gradeName"_s);
    m_selectedSectionId = RecordText::of(stored, u"sectionId"_s);

    auto *bar = DovranePageBar::create(this, u"تعديل / نقل طالب"_s, u"editMove"_s);

    auto *form = new QWidget;
    form->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(form);
    column->setSpacing(12);

    nameController = new QLineEdit(form);
    nameController->setObjectName(u"editMoveName"_s);
    NorvoWidgetKit::setUpTextBox(nameController);
    nameController->setMaxLength(PersonNameRules::kMaxLength);
    nameController->addAction(style()->standardIcon(QStyle::SP_FileDialogInfoView), QLineEdit::LeadingPosition);
    const QString storedName = RecordText::of(stored, u"fullName"_s);
    // The limit has to fit the stored name before the text is set, because QLineEdit cuts a text
    // longer than its maximum length.
    nameController->setMaxLength(PersonNameRules::boxLength(storedName));
    nameController->setText(storedName);
    column->addWidget(NorvoWidgetKit::fieldLabel(u"اسم الطالب"_s, nameController, form));
    column->addWidget(nameController);

    m_selectors = new QVBoxLayout;
    m_selectors->setSpacing(12);
    column->addLayout(m_selectors);
    // The school selector must exist before _placeGradeAndSection runs, since that method takes
    // the parent of the lower selectors from it. It is also the one selector that lasts as long as
    // the form.
    m_schoolSelector = new _SchoolSelector(
        m_schoolIds, m_selectedSchoolId,
        [this](QString id, QString name) { _chooseSchool(id, name); }, form);
    m_selectors->addWidget(m_schoolSelector);
    _placeGradeAndSection();

    noteController = new QPlainTextEdit(form);
    noteController->setObjectName(u"editMoveNote"_s);
    // Tab moves on to the next control instead of being typed into the note.
    noteController->setTabChangesFocus(true);
    NorvoWidgetKit::setUpTextBox(noteController, 3, 3);
    noteController->setPlainText(RecordText::of(stored, u"note"_s));
    auto *noteTitle = new QHBoxLayout;
    noteTitle->setSpacing(6);
    auto *noteIcon = new QLabel(form);
    noteIcon->setPixmap(style()->standardIcon(QStyle::SP_FileIcon).pixmap(18, 18));
    noteTitle->addWidget(noteIcon);
    noteTitle->addWidget(NorvoWidgetKit::fieldLabel(u"ملاحظة"_s, noteController, form), 1);
    column->addLayout(noteTitle);
    column->addWidget(noteController);

    column->addSpacing(8);
    m_save = new QPushButton(form);
    m_save->setObjectName(u"editMoveSave"_s);
    m_save->setText(u"حفظ التعديل والنقل"_s);
    m_save->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    DovraneTheme::setVariant(m_save, u"filled"_s);
    column->addWidget(m_save);
    column->addStretch(1);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on to its end
    // without an owner. Its outcome is reported through saveFinished.
    connect(m_save, &QPushButton::clicked, this, [this] { _save(); });

    // The form stops growing at 680 pixels and the scroll area then keeps it centred at the top.
    form->setMaximumWidth(680);
    auto *scroll = DovraneScrollList::around(form);
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(scroll, 0.035, 0.92, this), 1);
}

// The controllers and selectors go with the page; a selector's subscription ends with it.
ManagerStudentEditMovePage::~ManagerStudentEditMovePage() = default;

QList<QueryDocumentSnapshot> ManagerStudentEditMovePage::allowedSchools(const QList<QueryDocumentSnapshot> &schools,
                                                                         const QStringList &allowedIds)
{
    // An empty list means no restriction, not that no school is allowed.
    if (allowedIds.isEmpty())
        return schools;
    const QSet<QString> allowed(allowedIds.cbegin(), allowedIds.cend());
    QList<QueryDocumentSnapshot> kept;
    for (const QueryDocumentSnapshot &school : schools) {
        if (allowed.contains(school.id()))
            kept.append(school);
    }
    return kept;
}

QStringList ManagerStudentEditMovePage::gradeNames(const QList<QueryDocumentSnapshot> &grades)
{
    QSet<QString> seen;
    QStringList names;
    for (const QueryDocumentSnapshot &grade : grades) {
        const QVariantMap data = grade.data();
        // `gradeName` is used only when `name` is missing or null. A row whose `name` is an empty
        // text is therefore dropped below even if its `gradeName` is filled.
        const QVariant name = RecordText::valueOr(data, u"name"_s, data.value(u"gradeName"_s));
        const QString text = RecordText::of(name).trimmed();
        // Trimming comes before the duplicate test, so " A " and "A" give one entry.
        if (text.isEmpty() || seen.contains(text))
            continue;
        seen.insert(text);
        names.append(text);
    }
    // QString's operator< compares UTF-16 code units.
    std::sort(names.begin(), names.end());
    // Digits sort as characters in this order: "Grade 10" comes before "Grade 2".
    return names;
}

QList<QueryDocumentSnapshot> ManagerStudentEditMovePage::offeredSections(const QList<QueryDocumentSnapshot> &sections)
{
    QMap<QString, QueryDocumentSnapshot> byId; // keys in code-unit order
    for (const QueryDocumentSnapshot &section : sections) {
        const QVariantMap data = section.data();
        // A missing `isNoSection` reads as false, so a section is hidden only when it is marked
        // explicitly.
        if (RecordText::of(data, u"name"_s).trimmed().isEmpty() || data.value(u"isNoSection"_s).toBool())
            continue;
        // The map both sorts by id and keeps one entry per id; if an id came twice, the later
        // document would replace the earlier.
        byId.insert(section.id(), section);
    }
    return byId.values();
}

QVariantMap ManagerStudentEditMovePage::studentFields(const Placement &placement, const QVariantMap &section,
                                                      const QVariantMap &stored)
{
    // The section's value when it has one (not missing, not null), else the student's own.
    const auto sectionElseStored = [&](const QString &sectionKey, const QString &storedKey) {
        // The inner lookup ends in an empty text, so each of these fields is written as text even
        // when neither record has a value. With a section {name: "B"} and a stored subject "Math",
        // the result is sectionName "B" and subject "Math".
        return RecordText::of(RecordText::valueOr(section, sectionKey, RecordText::valueOr(stored, storedKey, QString())));
    };
    QVariantMap fields;
    fields.insert(u"fullName"_s, placement.fullName);
    fields.insert(u"note"_s, placement.note);
    fields.insert(u"schoolId"_s, placement.schoolId);
    fields.insert(u"schoolName"_s, placement.schoolName);
    fields.insert(u"gradeId"_s, sectionElseStored(u"gradeId"_s, u"gradeId"_s));
    fields.insert(u"gradeName"_s, placement.gradeName);
    fields.insert(u"sectionId"_s, placement.sectionId);
    // The two records use different keys for the same thing: a section calls its name `name`, a
    // student stores it as `sectionName`.
    fields.insert(u"sectionName"_s, sectionElseStored(u"name"_s, u"sectionName"_s));
    fields.insert(u"subject"_s, sectionElseStored(u"subject"_s, u"subject"_s));
    fields.insert(u"teacherId"_s, sectionElseStored(u"teacherId"_s, u"teacherId"_s));
    fields.insert(u"teacherName"_s, sectionElseStored(u"teacherName"_s, u"teacherName"_s));
    return fields;
}

// The lower selections are cleared before the selectors are rebuilt, because the rebuild reads
// them. With the grade empty, _placeSection only removes the old section selector, and none
// appears until a grade is chosen.
void ManagerStudentEditMovePage::_chooseSchool(const QString &schoolId, const QString &schoolName)
{
    m_selectedSchoolId = schoolId;
    m_selectedSchoolName = schoolName;
    m_selectedGradeName.clear();
    m_selectedSectionId.clear();
    m_selectedSection.clear();
    _placeGradeAndSection();
}

void ManagerStudentEditMovePage::_chooseGrade(const QString &gradeName)
{
    m_selectedGradeName = gradeName;
    m_selectedSectionId.clear();
    // The old section's record must go along with its id, or its teacher and subject could be
    // saved with another section.
    m_selectedSection.clear();
    _placeSection();
}

// Id and record are set as a pair, since the save writes the id from one and the details from the
// other. No selector depends on the section, so nothing is rebuilt.
void ManagerStudentEditMovePage::_chooseSection(const QString &sectionId, const QVariantMap &section)
{
    m_selectedSectionId = sectionId;
    m_selectedSection = section;
}

void ManagerStudentEditMovePage::_placeGradeAndSection()
{
    // Called from the school selector's choice: it stays, the two below it are made anew.
    delete m_gradeSelector;
    // Cleared at once because no new selector is made when no school is selected, and a later call
    // would otherwise delete the same widget twice.
    m_gradeSelector = nullptr;
    if (!m_selectedSchoolId.isEmpty()) {
        m_gradeSelector = new _GradeSelector(
            m_selectedSchoolId, m_selectedGradeName, [this](QString name) { _chooseGrade(name); },
            m_schoolSelector->parentWidget());
        // Index 1 is the place right below the school selector. An old section selector may still
        // follow at this point; _placeSection then removes it and appends the new one at the end.
        m_selectors->insertWidget(1, m_gradeSelector);
    }
    _placeSection();
}

// Runs from the grade selector's callback too, so it must delete only the section selector:
// deleting the grade selector here would destroy the object whose callback is still running.
void ManagerStudentEditMovePage::_placeSection()
{
    delete m_sectionSelector;
    m_sectionSelector = nullptr;
    if (m_selectedSchoolId.isEmpty() || m_selectedGradeName.isEmpty())
        return;
    m_sectionSelector = new _SectionSelector(
        m_selectedSchoolId, m_selectedGradeName, m_selectedSectionId,
        [this](QString id, QVariantMap section) { _chooseSection(id, section); }, m_schoolSelector->parentWidget());
    m_selectors->addWidget(m_sectionSelector);
}

void ManagerStudentEditMovePage::updateSaveButton()
{
    // The button follows m_saving alone. Incomplete input leaves it enabled and is answered with a
    // message when it is pressed.
    m_save->setEnabled(!m_saving);
}

QCoro::Task<> ManagerStudentEditMovePage::_save()
{
    // A press during a running save is ignored without a message or a saveFinished signal.
    if (m_saving)
        co_return;
    const QString fullName = nameController->text().trimmed();
    // The school's name is not required here, only its id, so a nameless school can still be
    // chosen.
    if (fullName.isEmpty() || m_selectedSchoolId.isEmpty() || m_selectedGradeName.isEmpty()
        || m_selectedSectionId.isEmpty()) {
        NorvoSnackBar::show(this, u"أكمل الاسم والمدرسة والصف والشعبة"_s);
        Q_EMIT saveFinished(false);
        co_return;
    }
    if (const QString refusal = PersonNameRules::tooLong(fullName); !refusal.isEmpty()) {
        NorvoSnackBar::show(this, refusal);
        Q_EMIT saveFinished(false);
        co_return;
    }

    QPointer self(this);
    // Set before the first co_await, so that a second press arriving while the writes are pending
    // meets the guard at the top.
    m_saving = true;
    updateSaveButton();

    // Everything the writes need is copied now: the page may be gone when they return.
    const QVariantMap stored = m_student.data();
    const Placement placement{fullName,          noteController->toPlainText().trimmed(),
                              m_selectedSchoolId, m_selectedSchoolName,
                              m_selectedGradeName, m_selectedSectionId};
    QVariantMap fields = studentFields(placement, m_selectedSection, stored);
    fields.insert(u"updatedAt"_s, QVariant::fromValue(FieldValue::serverTimestamp()));
    const QString studentId = m_student.id();
    const QString userUid = RecordText::of(stored, u"userUid"_s).trimmed();

    // Made after updatedAt was added to the student's fields; accountFields sets a server-time
    // marker of its own.
    const QVariantMap account = ManagerStudentEditMoveParts::accountFields(fields);

    QString failure;
    try {
        auto &store = NorvoFirestoreCompat::instance();
        // One after the other, not a batch: the student's record stands even when its account's
        // row cannot follow; saving again rewrites both.
        co_await store.collection(u"students"_s).doc(studentId).set(fields, SetOptions{true});
        // A student without a sign-in account has no users row to follow, and an empty text cannot
        // name a document.
        if (!userUid.isEmpty())
            co_await store.collection(u"users"_s).doc(userUid).set(account, SetOptions{true});
    } catch (const std::exception &e) {
        // Either write can land here, and a failed first write skips the second. The text is only
        // kept, because the page must be checked before a message can be shown on it.
        failure = NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "ManagerStudentEditMovePage:" << failure;
    }
    // Up to here only locals are used after the writes. If the page is gone, the writes have still
    // been made or failed, but no signal or message follows.
    if (!self)
        co_return;
    // Reset before the signals below, so a listener of saveFinished already sees isSaving() as
    // false, and after a failure the user can press save again with the form unchanged.
    m_saving = false;
    updateSaveButton();
    if (!failure.isEmpty()) {
        NorvoSnackBar::show(this, u"حدث خطأ أثناء الحفظ: "_s + failure);
        Q_EMIT saveFinished(false);
        co_return;
    }
    NorvoSnackBar::show(this, u"تم تعديل الطالب ونقله"_s);
    Q_EMIT saveFinished(true);
    // Leaving the page comes last, as nothing after it may rely on the page still being there.
    // Without a navigator the page simply stays open.
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->popPage(this, true);
}
