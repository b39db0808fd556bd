/*
 * Offers the two kinds of marks, exam and quiz, as cards and starts the chooser pages with the
 * kind that is tapped. The constructor reduces the profile once to the assignments that name a
 * school, and each tap hands that list to a new schools page. Later changes to the profile do not
 * reach this page.
 */
#include "marks/teacher_marks_flow_page.h"

#include "dovrane_theme.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_watermark_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A mode card: icon, title and what the kind covers.
QWidget *marksModeCard(QWidget *owner, const QString &objectName, QStyle::StandardPixmap icon, const QString &title,
                       const QString &subtitle, std::function<void()> onTap)
{
    // The owner only lends its style for the icons. The content is built without a parent and then
    // passed to the card that wraps it.
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new DovraneIconBadge(owner->style()->standardIcon(icon), QColor(DovraneTheme::blue), 54, content));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *name = NorvoWidgetKit::boldLabel(title, content, 1.1);
    name->setObjectName(u"marksModeTitle"_s);
    texts->addWidget(name);
    texts->addWidget(NorvoWidgetKit::label(subtitle, u"marksModeSubtitle"_s, content));
    row->addLayout(texts, 1);
    auto *arrow = new QLabel(content);
    // The page runs from right to left, so a left arrow points forward.
    arrow->setPixmap(owner->style()->standardIcon(QStyle::SP_ArrowLeft).pixmap(18, 18));
    row->addWidget(arrow);
    auto *card = new DovraneWatermarkCard(content, QMargins(16, 16, 16, 16), Qt::white, std::nullopt, 22,
                                          std::move(onTap));
    card->setObjectName(objectName);
    card->setCursor(Qt::PointingHandCursor);
    return card;
}

} // namespace

TeacherMarksFlowPage::TeacherMarksFlowPage(QVariantMap profile, QWidget *parent)
    : QWidget(parent), m_assignments(usableAssignments(profile))
{
    setObjectName(u"teacherMarksFlowPage"_s);
    // A plain child widget paints no background of its own, so the fill is requested here. The
    // body below stays translucent instead, to let the screen background around it show through.
    setAutoFillBackground(true);
    // Child widgets inherit the direction unless they set their own, so this one call turns the
    // cards and their rows as well.
    setLayoutDirection(Qt::RightToLeft);

    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 12, 20, 20);
    column->setSpacing(12);
    auto *heading = NorvoWidgetKit::boldLabel(u"اختر نوع الدرجة"_s, body, 1.15);
    heading->setObjectName(u"teacherMarksFlowHeading"_s);
    column->addWidget(heading);
    auto *note = NorvoWidgetKit::label(u"درجات الكوزات تبقى كتقييم مستقل ولا تُجمع تلقائياً مع درجات الامتحانات."_s,
                                       u"teacherMarksFlowNote"_s, body);
    note->setStyleSheet(u"color: #6B7280;"_s);
    column->addWidget(note);
    column->addWidget(marksModeCard(this, u"teacherMarksModeExam"_s, QStyle::SP_FileDialogDetailedView,
                                    u"درجة امتحان"_s, u"درجات الشهر ونصف السنة والامتحان النهائي"_s,
                                    [this] { openMode(TeacherMarksMode::exam); }));
    column->addWidget(marksModeCard(this, u"teacherMarksModeQuiz"_s, QStyle::SP_FileDialogContentsView,
                                    u"درجة كوز"_s, u"كوز 1، كوز 2، كوز 3... مع التاريخ والدرجة"_s,
                                    [this] { openMode(TeacherMarksMode::quiz); }));
    // Takes the spare height, so the two cards stay right under the note.
    column->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(DovranePageBar::create(this, u"درجات الطلاب"_s, u"teacherMarksFlow"_s));
    // The stretch gives the background all the height that the page bar leaves.
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.92, this), 1);
}

// Drops entries the choosers could not use: the first one lists schools, so an assignment without
// a school id could not be reached. A profile with no usable entry gives an empty list, and the
// schools page then shows its own text.
QList<QVariantMap> TeacherMarksFlowPage::usableAssignments(const QVariantMap &profile)
{
    QList<QVariantMap> usable;
    for (const QVariant &entry : RecordText::list(profile, u"assignments"_s)) {
        // The type must be exactly a variant map. Converting first would turn text or numbers into
        // an empty map.
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap assignment = entry.toMap();
        // Trimming is only for the test and the map is kept as it came: an id of two blanks is
        // dropped, while " s1" stays with its blank.
        if (!RecordText::of(assignment, u"schoolId"_s).trimmed().isEmpty())
            usable.append(assignment);
    }
    return usable;
}

// The page is created only once a navigator is found, so without one the tap does nothing and
// there is no page to delete.
void TeacherMarksFlowPage::openMode(TeacherMarksMode mode)
{
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(new TeacherMarksSchoolsPage(m_assignments, mode));
}
