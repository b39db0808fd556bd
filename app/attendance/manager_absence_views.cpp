/*
 * Builds the Qt widgets for the absent-only sheet and the alerts dialog from data handed in by the
 * caller. absentSheet returns a new widget tree to be placed in a bottom sheet; its PDF button
 * exports nothing itself but closes that sheet with kPdfChoice, leaving the next step to whoever
 * receives the value. fillAlertsDialog instead adds to a dialog that exists already and has a
 * vertical layout. Both put a scrolling list in the middle, or a single line when there is nothing
 * to list.
 */
#include "attendance/manager_absence_views.h"

#include "attendance/manager_absentees_pdf.h"
#include "student/utils/student_visuals.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QColor kAbsenceRed(0xD3, 0x2F, 0x2F);

QFrame *absenceDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(u"color: #E2E8F0;"_s);
    return line;
}

// The card is created without a parent and gets one when the caller adds it to a layout. Numbering
// restarts at 1 in each grade, since the index runs over this grade's students.
QWidget *absentGradeCard(const QString &grade, const QList<QVariantMap> &students)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    QLabel *title = NorvoWidgetKit::boldLabel(grade, content, 1.1);
    title->setObjectName(u"absentGradeTitle"_s);
    column->addWidget(title);
    for (qsizetype i = 0; i < students.size(); ++i)
        column->addWidget(
            NorvoWidgetKit::label(ManagerAbsenteesPdf::line(int(i + 1), students.at(i)), u"absentStudentLine"_s, content));
    auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 16);
    card->setObjectName(u"absentGradeCard"_s);
    return card;
}

QWidget *alertRow(int position, const ManagerAbsenceAlert &alert, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(u"absenceAlertRow"_s);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(12);
    const QString avatarName = alert.studentName.isEmpty() ? u"طالب"_s : alert.studentName;
    layout->addWidget(new TransportNumberedPhotoAvatar(u"students"_s, alert.studentId, avatarName,
                                                       TransportNumberedPhotoAvatar::personIcon(), position, 23, false,
                                                       {}, row),
                      0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *name = NorvoWidgetKit::boldLabel(alert.studentName, row);
    name->setObjectName(u"absenceAlertName"_s);
    texts->addWidget(name);
    QLabel *subtitle = NorvoWidgetKit::label(ManagerAbsenceViews::alertSubtitle(alert), u"absenceAlertSubtitle"_s, row);
    // The bold font must be set before the height limit further down, which is measured from the
    // label's current font. With a line spacing of 18 pixels the limit is 18 * 3 + 2 = 56.
    subtitle->setFont(NorvoWidgetKit::bold(subtitle->font()));
    subtitle->setStyleSheet(u"color: %1;"_s.arg(kAbsenceRed.name()));
    // At most three lines: the school line may wrap once beside the two lines of counts.
    subtitle->setMaximumHeight(subtitle->fontMetrics().lineSpacing() * 3 + 2);
    texts->addWidget(subtitle);
    layout->addLayout(texts, 1);
    return row;
}

} // namespace

QString ManagerAbsenceViews::alertSubtitle(const ManagerAbsenceAlert &alert)
{
    QString text = alert.schoolName + u" • "_s + alert.gradeName;
    // A section of blanks counts as none, so the line ends after the grade without a dangling
    // bullet.
    const QString section = alert.sectionName.trimmed();
    if (!section.isEmpty())
        text += u" • شعبة "_s + section;
    text += u"\nعدد الغياب أصبح "_s + QString::number(alert.absenceCount) + u" يوماً"_s;
    // The last phrase appears only when the count lies above its level: 9 absences name the passed
    // limit 7, while exactly 7 stop after the count. Expects a count of at least 7, which
    // loadAlerts guarantees for its alerts; a lower one has level 0.
    const int level = ManagerAbsenceService::alertLevel(alert.absenceCount);
    if (alert.absenceCount > level)
        text += u"، وتجاوز حد "_s + QString::number(level) + u" يوماً"_s;
    return text;
}

QWidget *ManagerAbsenceViews::absentSheet(const ManagerAbsentGroups &groups, const QString &dayKey)
{
    // No parent is set, so the caller owns the returned widget until it is placed in another.
    // Everything made below hangs under it and is deleted with it.
    auto *sheet = new QWidget;
    sheet->setObjectName(u"absentSheet"_s);
    sheet->setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(2, 0, 2, 0);
    column->setSpacing(10);

    auto *handle = new QWidget(sheet);
    handle->setObjectName(u"absentSheetHandle"_s);
    handle->setFixedSize(44, 5);
    handle->setStyleSheet(u"background: #CBD5E1; border-radius: 2px;"_s);
    column->addWidget(handle, 0, Qt::AlignHCenter);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new DovraneIconBadge(StudentVisuals::icon(StudentVisualIcon::PersonStruck, kAbsenceRed),
                                           kAbsenceRed, 44, sheet));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel *title = NorvoWidgetKit::boldLabel(u"الغائبون فقط"_s, sheet, 1.2);
    title->setObjectName(u"absentSheetTitle"_s);
    titles->addWidget(title);
    titles->addWidget(NorvoWidgetKit::label(u"التاريخ: "_s + dayKey, u"absentSheetDate"_s, sheet));
    header->addLayout(titles, 1);
    auto *pdf = new QToolButton(sheet);
    pdf->setObjectName(u"absentSheetPdf"_s);
    pdf->setToolTip(u"تصدير الغائبين PDF"_s);
    pdf->setIcon(sheet->style()->standardIcon(QStyle::SP_FileIcon));
    pdf->setIconSize(QSize(26, 26));
    pdf->setAutoRaise(true);
    // With no students there is nothing to export, so the button stays visible but cannot be
    // pressed.
    pdf->setEnabled(!groups.isEmpty());
    // The enclosing bottom sheet is looked up at the click because the widget is not inside one
    // yet while it is being built; without one the click does nothing. Passing the sheet as
    // context ends the connection when it is destroyed, so the captured pointer is not used after
    // that.
    QObject::connect(pdf, &QToolButton::clicked, sheet, [sheet] {
        if (NorvoBottomSheet *open = NorvoBottomSheet::of(sheet))
            open->close(kPdfChoice);
    });
    header->addWidget(pdf, 0, Qt::AlignVCenter);
    column->addLayout(header);
    column->addWidget(absenceDivider(sheet));

    if (groups.isEmpty()) {
        // Equal stretches above and below centre the line in the free height. The early return
        // leaves out the scroll list.
        column->addStretch(1);
        column->addWidget(NorvoWidgetKit::centredLabel(u"لا يوجد طلاب غائبون في هذا التاريخ"_s, u"absentSheetEmpty"_s, sheet));
        column->addStretch(1);
        return sheet;
    }
    QVBoxLayout *cards = nullptr;
    QScrollArea *scroll = DovraneScrollList::column(u"absentSheetList"_s, QMargins(0, 0, 0, 8), 10, &cards, sheet);
    // Goes through the name list rather than the hash, whose iteration order is arbitrary, so the
    // cards follow the sorted grades.
    for (const QString &grade : groups.gradeNames)
        cards->addWidget(absentGradeCard(grade, groups.students.value(grade)));
    // The stretch at the end takes up the spare height; without it a few cards would be spread
    // over the whole area.
    cards->addStretch(1);
    column->addWidget(scroll, 1);
    return sheet;
}

void ManagerAbsenceViews::fillAlertsDialog(QDialog *dialog, const QList<ManagerAbsenceAlert> &alerts)
{
    // The cast is unchecked: the dialog must already have a layout and it must be a QVBoxLayout.
    // Any other kind would be undefined behaviour, and no layout would fail at the first use.
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    dialog->setWindowTitle(u"تنبيهات الغياب"_s);

    auto *heading = new QHBoxLayout;
    heading->setSpacing(10);
    auto *bell = new QLabel(dialog);
    bell->setObjectName(u"absenceAlertsBell"_s);
    bell->setPixmap(StudentVisuals::pixmap(StudentVisualIcon::Bell, kAbsenceRed, 26, dialog->devicePixelRatioF()));
    heading->addWidget(bell, 0, Qt::AlignVCenter);
    QLabel *title = NorvoWidgetKit::boldLabel(u"تنبيهات الغياب"_s, dialog, 1.2);
    title->setObjectName(u"absenceAlertsTitle"_s);
    heading->addWidget(title, 1);
    layout->addLayout(heading);

    if (alerts.isEmpty()) {
        layout->addWidget(NorvoWidgetKit::label(u"لا توجد تنبيهات غياب حالياً"_s, u"absenceAlertsEmpty"_s, dialog));
    } else {
        QVBoxLayout *rows = nullptr;
        QScrollArea *scroll = DovraneScrollList::column(u"absenceAlertsList"_s, QMargins(0, 0, 0, 0), 0, &rows, dialog);
        for (qsizetype i = 0; i < alerts.size(); ++i) {
            // The divider goes before every row but the first, so n alerts have n - 1 lines and
            // none trails at the end.
            if (i > 0)
                rows->addWidget(absenceDivider(dialog));
            rows->addWidget(alertRow(int(i + 1), alerts.at(i), dialog));
        }
        rows->addStretch(1);
        // The minimum follows the parent window so that the dialog does not demand more room than
        // it has: a 1000 by 700 parent gives 560 by 520, a 500 by 500 one gives 460 by 420.
        // Without a parent no minimum is set.
        if (const QWidget *window = dialog->parentWidget())
            dialog->setMinimumSize(qMin(560, window->width() - 40), qMin(520, window->height() - 80));
        layout->addWidget(scroll, 1);
    }

    // Added after either branch, so the dialog can be closed from here with or without alerts. The
    // leading stretch pushes the button to the end of the row.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *close = new QPushButton(u"إغلاق"_s, dialog);
    close->setObjectName(u"absenceAlertsClose"_s);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);
}
