/*
 * Lists the subjects found in one grade's assignments, one card per group, and opens a subject's
 * page with the assignments of that group. The constructor does all the drawing from the list it
 * is given and does not subscribe to anything, so later changes to the assignments do not show
 * here. Grouping is left to TeacherSubjectGroups, with the subject name read by a local helper.
 */
#include "school/teacher_grade_subjects_page.h"

#include "dovrane_theme.h"
#include "school/teacher_chooser_card.h"
#include "school/teacher_subject_groups.h"
#include "school/teacher_subject_page.h"
#include "ui/norvo_navigator.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The assignment's own subject; the grade row's only when the assignment has none at all.
QString _subjectOf(const QVariantMap &assignment)
{
    // The fallback depends on the value being missing or null, not on its being blank: a subject
    // of "" with a _subjectName of "Maths" still gives "".
    const QVariant own = assignment.value(u"subject"_s);
    const QVariant subject = own.isValid() && !own.isNull() ? own : assignment.value(u"_subjectName"_s);
    return RecordText::of(subject).trimmed();
}

} // namespace

TeacherGradeSubjectsPage::TeacherGradeSubjectsPage(QString schoolId, QString gradeName, QList<QVariantMap> assignments,
                                                   QWidget *parent)
    : QWidget(parent), m_schoolId(std::move(schoolId)), m_gradeName(std::move(gradeName))
{
    setObjectName(u"teacherGradeSubjectsPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    // Reads the member because the parameter has already been moved from.
    auto *bar = DovranePageBar::create(this, m_gradeName, u"teacherGradeSubjects"_s);

    auto *list = new QWidget;
    list->setObjectName(u"teacherGradeSubjectsList"_s);
    list->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(10);
    const auto groups = groupBySubject(assignments);
    for (const auto &[subject, members] : groups) {
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(new DovraneIconBadge(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                            QColor(DovraneTheme::blue), 46, content));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = new QLabel(subject, content);
        name->setObjectName(u"teacherSubjectName"_s);
        // Shows a subject name literally, even if it contains markup.
        name->setTextFormat(Qt::PlainText);
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        auto *hint = new QLabel(u"اضغط لعرض الشعب"_s, content);
        hint->setObjectName(u"teacherSubjectHint"_s);
        texts->addWidget(name);
        texts->addWidget(hint);
        row->addLayout(texts, 1);
        // The handler outlives both the loop and `groups`, so it keeps its own copies. The
        // init-captures also turn the structured bindings into ordinary variables, which a lambda
        // can capture under C++17.
        column->addWidget(TeacherChooserCard::create(content, row, u"teacherSubject-"_s + subject,
                                                     [this, subject = subject, members = members] {
                                                         openSubject(subject, members);
                                                     }));
    }
    // Keeps the cards together at the top when they do not fill the height.
    column->addStretch(1);

    auto *scroll = DovraneScrollList::around(list);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(scroll, 0.035, 0.92, this), 1);
}

// Passes _subjectOf as the key, so assignments whose subjects differ only in outer spaces yield
// the same key.
QList<QPair<QString, QList<QVariantMap>>> TeacherGradeSubjectsPage::groupBySubject(const QList<QVariantMap> &assignments)
{
    return TeacherSubjectGroups::of(assignments, _subjectOf);
}

void TeacherGradeSubjectsPage::openSubject(const QString &subject, const QList<QVariantMap> &assignments)
{
    // The page is created only once a navigator is found, so without one there is nothing to
    // delete.
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(new TeacherSubjectPage(m_schoolId, m_gradeName, subject, assignments));
}
