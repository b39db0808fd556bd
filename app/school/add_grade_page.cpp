/*
 * Shows a form with a grade name and adds that grade to a school unless the name is already there.
 * A save reads the school's grades, compares the names and then writes the new row; a duplicate
 * and an error both become a failure text that finishSave turns into the outcome. GradeEditorForm
 * supplies the fields, the messages and the look of the button, while m_saving here keeps a second
 * save from starting.
 */
#include "school/add_grade_page.h"

#include "school/grade_editor_form.h"
#include "school/grade_data_service.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "utils/record_text.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {
const QString _addGradeIdleText = u"حفظ الصف"_s;
}

AddGradePage::AddGradePage(QString schoolId, QString schoolName, QString teacherId, QWidget *parent)
    : QWidget(parent), m_schoolId(std::move(schoolId)), m_schoolName(std::move(schoolName)),
      m_teacherId(std::move(teacherId))
{
    QWidget *name = GradeEditorForm::field(u"اسم الصف"_s, u"مثال: الرابع الأدبي"_s, u"addGradeName"_s, &m_name);
    m_save = GradeEditorForm::saveButton(_addGradeIdleText, u"addGradeSave"_s);
    GradeEditorForm::assemble(this, u"إضافة صف"_s, u"addGradePage"_s,
                              {GradeEditorForm::infoCard(m_schoolName, u"المدرسة الحالية"_s), name, m_save});
    connect(m_save, &QPushButton::clicked, this, [this] { saveGrade(); });
    // Enter does not go through the button, so the m_saving check in saveGrade is what stops a
    // second save here.
    connect(m_name, &QLineEdit::returnPressed, this, [this] { saveGrade(); });
}

void AddGradePage::setSaving(bool saving)
{
    m_saving = saving;
    GradeEditorForm::showSaving(m_save, saving, _addGradeIdleText);
}

QCoro::Task<> AddGradePage::saveGrade()
{
    if (m_saving)
        co_return;
    const QString name = m_name->text().trimmed();
    if (!GradeEditorForm::beginSave(this, name, u"اكتب اسم الصف أولاً"_s))
        co_return;
    setSaving(true);

    QPointer self(this);
    // Copied before the wait, as the page and its members may be gone afterwards.
    const QString schoolId = m_schoolId;
    const QString schoolName = m_schoolName;
    const QString teacherId = m_teacherId;
    QString failure;
    bool duplicate = false;
    try {
        const QList<QVariantMap> rows = co_await GradeDataService::gradesForSchool(schoolId);
        // Compares exactly apart from outer blanks: a stored name with a trailing blank matches, a
        // different spelling of the same grade does not.
        duplicate = std::any_of(rows.cbegin(), rows.cend(), [&](const QVariantMap &row) {
            return RecordText::of(row, u"name"_s).trimmed() == name;
        });
        if (duplicate) {
            failure = u"هذا الصف موجود سابقاً"_s;
        } else {
            const QVariantMap row{{u"name"_s, name},
                                  {u"subject"_s, QString()},
                                  {u"sortOrder"_s, GradeDataService::noSortOrder},
                                  {u"isGradeHeader"_s, true},
                                  {u"schoolId"_s, schoolId},
                                  {u"schoolName"_s, schoolName},
                                  {u"teacherId"_s, teacherId},
                                  {u"teacherName"_s, QString()}};
            co_await GradeDataService::addGrade(row);
        }
    } catch (const std::exception &e) {
        failure = u"حدث خطأ أثناء الحفظ: "_s + GradeEditorForm::errorText(e);
    }
    if (!self)
        co_return;
    // A result of false unlocks the button for another try; otherwise it stays locked.
    if (!GradeEditorForm::finishSave(this, failure, u"تمت إضافة الصف بنجاح"_s))
        setSaving(false);
}
