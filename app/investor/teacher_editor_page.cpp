/*
 * Builds the form for one payroll teacher, with a name and, when there are several schools, a
 * school box. The constructor settles m_schoolId first, and the box only changes it when the user
 * picks, so the save has a school id to pass on even when no box exists. _save() trims the name,
 * hands it to TeacherSalaryService with the school and entry ids, and waits. Success closes the
 * page through its navigator, and failure shows a snack bar and keeps the input.
 */
#include "investor/teacher_editor_page.h"

#include "dovrane_theme.h"
#include "investor/investor_editor_parts.h"
#include "investor/teacher_salary_service.h"
#include "school/dovrane_structure_icons.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_busy_ring.h"
#include "widgets/dovrane_line_icons.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The schools, key and entry id are moved into members before the body runs, so the body reads
// m_schools and isEdit() rather than the parameters.
_TeacherEditorPage::_TeacherEditorPage(QString investorKey, QList<QMap<QString, QString>> schools, QString entryId,
                                       QVariantMap initial, QWidget *parent)
    : QWidget(parent), m_investorKey(std::move(investorKey)), m_schools(std::move(schools)),
      m_entryId(std::move(entryId))
{
    setObjectName(u"teacherEditorPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(DovranePageBar::create(this, isEdit() ? u"تعديل المدرس"_s : u"إضافة مدرس"_s, u"teacherEditor"_s));

    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(8);

    m_name = new QLineEdit(body);
    m_name->setObjectName(u"teacherEditorName"_s);
    NorvoWidgetKit::setUpTextBox(m_name);
    m_name->setText(RecordText::of(initial, u"name"_s, QString()));
    column->addWidget(InvestorEditorParts::fieldLabel(DovraneLineIcons::icon(DovraneLineIcons::Glyph::Badge), u"اسم المدرس"_s, m_name,
                                       body));
    column->addWidget(m_name);

    // The entry's own school wins. Without one, the first school is taken: for schools A and B a
    // new teacher starts on A. With no schools at all the id stays empty.
    m_schoolId = RecordText::of(initial, u"schoolId"_s, QString()).trimmed();
    if (m_schoolId.isEmpty() && !m_schools.isEmpty())
        m_schoolId = m_schools.first().value(u"id"_s);
    // With one school or none there is nothing to choose, so m_school stays null; code that uses
    // it must allow for that.
    if (m_schools.size() > 1) {
        m_school = new QComboBox(body);
        m_school->setObjectName(u"teacherEditorSchool"_s);
        // Stays -1 when no school matches. Qt selects the first item added to an empty box by
        // itself, so the index has to be set after the loop even when it is -1; otherwise the box
        // would show a school that m_schoolId does not hold.
        int selected = -1;
        for (const QMap<QString, QString> &school : m_schools) {
            const QString name = school.contains(u"name"_s) ? school.value(u"name"_s) : u"مدرسة"_s;
            // If an id occurs twice, the first match is kept. count() is read before addItem(), so
            // it is the index this school is about to get.
            if (school.value(u"id"_s) == m_schoolId && selected < 0)
                selected = m_school->count();
            m_school->addItem(name, school.value(u"id"_s));
        }
        // A school that is not among the department's shows as no choice, and is kept on save.
        m_school->setCurrentIndex(selected);
        // Only a pick by the user arrives here, so setting the index above leaves m_schoolId as it
        // was.
        connect(m_school, &QComboBox::activated, this, [this](int index) {
            if (index >= 0)
                m_schoolId = m_school->itemData(index).toString();
        });
        column->addSpacing(8);
        column->addWidget(InvestorEditorParts::fieldLabel(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::School),
                                           u"المدرسة"_s, m_school, body));
        column->addWidget(m_school);
    }

    column->addSpacing(16);
    m_save = InvestorEditorParts::saveButton(u"teacherEditor"_s, body, &m_busy);
    connect(m_save, &QPushButton::clicked, this, [this] { QCoro::connect(_save(), this, [] {}); });
    connect(m_name, &QLineEdit::returnPressed, this, [this] { QCoro::connect(_save(), this, [] {}); });
    column->addWidget(m_save);
    column->addStretch(1);
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.92, this), 1);

    // Focus is requested on the next turn of the event loop, once the caller has had the chance to
    // place the page on screen. If the field is deleted before then, nothing happens.
    QTimer::singleShot(0, m_name, [name = QPointer<QLineEdit>(m_name)] {
        if (name)
            name->setFocus();
    });
}

void _TeacherEditorPage::setSaving(bool saving)
{
    m_saving = saving;
    InvestorEditorParts::setSaving(m_save, m_busy, saving);
}

QCoro::Task<> _TeacherEditorPage::_save()
{
    const QString name = m_name->text().trimmed();
    // A blank name is ignored without a message. The m_saving test is needed because Enter in the
    // name field reaches this method even while the button is disabled.
    if (name.isEmpty() || m_saving)
        co_return;
    // Becomes null if the page is deleted during the wait; the members may be used again only
    // after the test that follows the co_await.
    QPointer self(this);
    setSaving(true);
    QString failure;
    auto saving = TeacherSalaryService::saveTeacher(m_investorKey, m_entryId, name, m_schoolId);
    try {
        co_await std::move(saving);
    } catch (const std::exception &e) {
        // The text is kept in a local variable, which outlives the page, and is shown only once
        // the page is known to exist.
        failure = NorvoWidgetKit::errorText(e);
    }
    if (!self)
        co_return;
    setSaving(false);
    if (failure.isEmpty()) {
        // Without a navigator the page stays open after a successful save, ready for another one.
        if (NorvoNavigator *navigator = NorvoNavigator::of(this))
            navigator->popPage(this);
        co_return;
    }
    qDebug().noquote() << "_TeacherEditorPage:" << u"save failed: "_s + failure;
    NorvoSnackBar::showError(this, u"تعذر حفظ المدرس: "_s + failure);
}
