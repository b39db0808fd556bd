/*
 * Builds the form that adds a subject to a grade and saves it as a row of its own after a
 * duplicate check. Outside manager mode the constructor starts loadTeacherData, and saving is
 * refused until that load ends; in manager mode the load is skipped and the row gets empty teacher
 * fields. refresh derives the subtitle and the button from m_saving and m_teacherLoading, so it
 * has to follow a change of either flag.
 */
#include "school/add_subject_page.h"

#include "school/grade_editor_form.h"
#include "school/grade_data_service.h"
#include "services/norvo_document_store.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "utils/record_text.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {
const QString _addSubjectIdleText = u"حفظ المادة"_s;
const QString defaultTeacherName = u"مدرس"_s;
}

AddSubjectPage::AddSubjectPage(QString schoolId, QString schoolName, QString gradeName, QString teacherId,
                               bool managerMode, QWidget *parent)
    : QWidget(parent), m_schoolId(std::move(schoolId)), m_schoolName(std::move(schoolName)),
      m_gradeName(std::move(gradeName)), m_teacherId(std::move(teacherId)), m_managerMode(managerMode)
{
    QWidget *card = GradeEditorForm::infoCard(m_gradeName, QString(), &m_subtitle);
    QWidget *subject = GradeEditorForm::field(u"اسم المادة"_s, u"مثال: جغرافية أو تاريخ"_s, u"addSubjectName"_s, &m_subject);
    QWidget *order = GradeEditorForm::field(u"ترتيب المادة"_s, u"مثال: 1 ثم 2 ثم 3"_s, u"addSubjectOrder"_s, &m_order);
    m_order->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_save = GradeEditorForm::saveButton(_addSubjectIdleText, u"addSubjectSave"_s);
    GradeEditorForm::assemble(this, u"إضافة مادة"_s, u"addSubjectPage"_s, {card, subject, order, m_save});
    connect(m_save, &QPushButton::clicked, this, [this] { saveSubject(); });

    // Nothing else clears this flag in manager mode, and it must happen before refresh, or the
    // page would stay on the loading text with saving disabled.
    if (m_managerMode)
        m_teacherLoading = false;
    refresh();
    if (!m_managerMode)
        loadTeacherData();
}

void AddSubjectPage::refresh()
{
    m_subtitle->setText(m_teacherLoading ? u"جاري تحميل بيانات المدرس..."_s : u"المدرسة: "_s + m_schoolName);
    GradeEditorForm::showSaving(m_save, m_saving, _addSubjectIdleText);
    // showSaving knows only about m_saving, so the loading state is applied after it and has the
    // last word on the button.
    if (m_teacherLoading)
        m_save->setEnabled(false);
}

void AddSubjectPage::setSaving(bool saving)
{
    m_saving = saving;
    refresh();
}

// Settles the teacher name. A missing user record or a failed read gives the default name; without
// a signed-in user the name stays empty and saveSubject fills in the default.
QCoro::Task<> AddSubjectPage::loadTeacherData()
{
    QPointer self(this);
    const QString uid = NorvoDocumentStore::currentUserId();
    QString name;
    if (!uid.isEmpty()) {
        try {
            const std::optional<QVariantMap> user = co_await NorvoDocumentStore::get(u"users"_s, uid);
            name = user ? RecordText::first(*user, {u"fullName"_s, u"name"_s, u"email"_s}, defaultTeacherName)
                        : defaultTeacherName;
        } catch (const std::exception &) {
            name = defaultTeacherName;
        }
    }
    if (!self)
        co_return;
    m_teacherName = name;
    m_teacherLoading = false;
    refresh();
}

QCoro::Task<> AddSubjectPage::saveSubject()
{
    if (m_saving || m_teacherLoading)
        co_return;
    const QString subject = m_subject->text().trimmed();
    const int sortOrder = GradeDataService::parseSortOrder(m_order->text());
    if (!GradeEditorForm::beginSave(this, subject, u"اكتب اسم المادة أولاً"_s))
        co_return;
    // Set before the first wait, so a second click returns at the m_saving check above.
    setSaving(true);

    QPointer self(this);
    const QString gradeName = m_gradeName.trimmed();
    // The name field holds the grade's name and the subject has its own field. The grade name is
    // stored untrimmed; the trimmed copy serves only the comparison below.
    const QVariantMap row{{u"name"_s, m_gradeName},
                          {u"subject"_s, subject},
                          {u"sortOrder"_s, sortOrder},
                          {u"isGradeHeader"_s, false},
                          {u"schoolId"_s, m_schoolId},
                          {u"schoolName"_s, m_schoolName},
                          {u"teacherId"_s, m_managerMode ? QString() : m_teacherId},
                          {u"teacherName"_s, m_managerMode ? QString()
                                                           : (m_teacherName.isEmpty() ? defaultTeacherName : m_teacherName)}};
    const QString schoolId = m_schoolId;
    QString failure;
    bool duplicate = false;
    try {
        const QList<QVariantMap> rows = co_await GradeDataService::gradesForSchool(schoolId);
        // Both fields must match after trimming. With "Five" and "History " stored, adding
        // "History" to "Five" is refused, while "Geography" passes.
        duplicate = std::any_of(rows.cbegin(), rows.cend(), [&](const QVariantMap &r) {
            return RecordText::of(r, u"name"_s).trimmed() == gradeName
                   && RecordText::of(r, u"subject"_s).trimmed() == subject;
        });
        if (duplicate)
            failure = u"هذه المادة موجودة داخل الصف سابقاً"_s;
        else
            co_await GradeDataService::addGrade(row);
    } catch (const std::exception &e) {
        failure = u"حدث خطأ أثناء الحفظ: "_s + GradeEditorForm::errorText(e);
    }
    if (!self)
        co_return;
    // When finishSave returns false the form stays in use, so the button is released for another
    // try.
    if (!GradeEditorForm::finishSave(this, failure, u"تمت إضافة المادة إلى الصف بنجاح"_s))
        setSaving(false);
}
