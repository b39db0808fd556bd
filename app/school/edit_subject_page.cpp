/*
 * Builds the form that edits a subject row's name and position, and saves it in two awaited steps:
 * the row itself, then the sections filed under it. GradeEditorForm supplies the layout, the
 * checks and the closing messages, while GradeDataService does the writing. m_saving keeps a
 * second save from starting during the first.
 */
#include "school/edit_subject_page.h"

#include "school/grade_editor_form.h"
#include "school/grade_data_service.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {
const QString _editSubjectIdleText = u"حفظ التعديل"_s;
}

EditSubjectPage::EditSubjectPage(QString gradeId, QString gradeName, QString oldSubject, int oldSortOrder, QWidget *parent)
    : QWidget(parent), m_gradeId(std::move(gradeId)), m_gradeName(std::move(gradeName))
{
    QWidget *subject = GradeEditorForm::field(u"اسم المادة"_s, QString(), u"editSubjectName"_s, &m_subject);
    QWidget *order = GradeEditorForm::field(u"ترتيب المادة"_s, QString(), u"editSubjectOrder"_s, &m_order);
    m_order->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_subject->setText(oldSubject);
    m_order->setText(QString::number(oldSortOrder));
    m_save = GradeEditorForm::saveButton(_editSubjectIdleText, u"editSubjectSave"_s);
    GradeEditorForm::assemble(this, u"تعديل المادة"_s, u"editSubjectPage"_s,
                              {GradeEditorForm::infoCard(m_gradeName, u"الصف الحالي"_s), subject, order, m_save});
    connect(m_save, &QPushButton::clicked, this, [this] { updateSubject(); });
}

void EditSubjectPage::setSaving(bool saving)
{
    m_saving = saving;
    GradeEditorForm::showSaving(m_save, saving, _editSubjectIdleText);
}

QCoro::Task<> EditSubjectPage::updateSubject()
{
    if (m_saving)
        co_return;
    const QString subject = m_subject->text().trimmed();
    // Unreadable text is not refused: it is saved as noSortOrder (9999).
    const int sortOrder = GradeDataService::parseSortOrder(m_order->text());
    if (!GradeEditorForm::beginSave(this, subject, u"اكتب اسم المادة أولاً"_s))
        co_return;
    setSaving(true);

    QPointer self(this);
    // A copy in the coroutine, since the second write still needs the id if the page closes during
    // the first.
    const QString gradeId = m_gradeId;
    QString failure;
    try {
        const QVariantMap fields{{u"subject"_s, subject}, {u"sortOrder"_s, sortOrder}};
        co_await GradeDataService::updateGrade(gradeId, fields);
        // Runs only after the row was written. If this step fails the row already has its new
        // name, the form stays open, and saving again repeats both writes.
        co_await GradeDataService::updateSubjectAcrossSections(gradeId, subject);
    } catch (const std::exception &e) {
        failure = u"حدث خطأ أثناء التعديل: "_s + GradeEditorForm::errorText(e);
    }
    if (!self)
        co_return;
    // After a success the button stays disabled, as the page is being closed.
    if (!GradeEditorForm::finishSave(this, failure, u"تم تعديل المادة بنجاح"_s))
        setSaving(false);
}
