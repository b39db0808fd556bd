/*
 * Holds the pieces that the plan screens share and no state of its own. Two factories hand out the
 * school pages as plain widgets, and label helpers turn an assignment's map into text. Page
 * numbers pass through a pair: the field restricts what can be typed, and the parser then decides
 * whether the text is a usable page. The last helpers draw the send icon and install the common
 * frame around a screen's body.
 */
#include "plans/teacher_committee_plan_pages.h"

#include "ui/norvo_typed_number.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"

#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace TeacherCommitteeHubParts {

QWidget *annualSchoolPage(QVariantMap profile, QString schoolId, QString schoolName, QList<QVariantMap> assignments)
{
    // Created without a parent, so the caller has to take the page over.
    return new _TeacherAnnualSchoolPage(std::move(profile), std::move(schoolId), std::move(schoolName),
                                        std::move(assignments));
}

QWidget *monthlyRequestsSchoolPage(QVariantMap profile, QString schoolId, QString schoolName,
                                   QList<QVariantMap> assignments)
{
    return new _TeacherMonthlyRequestsSchoolPage(std::move(profile), std::move(schoolId), std::move(schoolName),
                                                 std::move(assignments));
}

QString _subjectLabel(const QVariantMap &assignment)
{
    return RecordText::first(assignment, {u"subject"_s, u"subjectName"_s}, u"مادة"_s);
}

QString _assignmentSubLabel(const QVariantMap &assignment)
{
    // Joining a list puts the bullet between present parts alone: a lone section gives "شعبة أ",
    // and two blank names give an empty string.
    QStringList parts;
    const QString grade = RecordText::of(assignment, u"gradeName"_s).trimmed();
    if (!grade.isEmpty())
        parts << grade;
    const QString section = RecordText::of(assignment, u"sectionName"_s).trimmed();
    if (!section.isEmpty())
        parts << u"شعبة "_s + section;
    return parts.join(u" • "_s);
}

std::optional<int> _typedPage(const QString &text)
{
    const std::optional<int> page = NorvoTypedNumber::integer(text.trimmed());
    if (!page || *page < 1)
        return std::nullopt;
    return page;
}

QLineEdit *_pageField(const QString &objectName, const QString &text, QWidget *parent)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(objectName);
    // The pattern also accepts an empty field and "0", so _typedPage still has to refuse those.
    box->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9\u0660-\u0669\u06F0-\u06F9]*"_s), box));
    box->setInputMethodHints(Qt::ImhDigitsOnly);
    NorvoWidgetKit::setUpTextBox(box);
    box->setText(text);
    return box;
}

QIcon _planSendIcon()
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // The third point is drawn in from x 44 to 36, which cuts the notch into the tail.
    const QPointF plane[4] = {QPointF(4, 24), QPointF(44, 6), QPointF(36, 24), QPointF(44, 42)};
    p.drawPolygon(plane, 4);
    return QIcon(pixmap);
}

void _framePlanPage(QWidget *page, const QString &title, const QString &name, QWidget *body)
{
    page->setAutoFillBackground(true);
    page->setLayoutDirection(Qt::RightToLeft);
    // Installs the page's layout, so it must run once, on a page that has none yet.
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(DovranePageBar::create(page, title, name));
    layout->addWidget(new DovraneScreenBackground(body, 0.045, 0.78, page), 1);
}

} // namespace TeacherCommitteeHubParts
