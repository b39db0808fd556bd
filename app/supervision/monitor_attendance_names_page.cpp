/*
 * Lists student names from attendance rows handed in at construction, grouped into cards, and
 * turns the same groups into a PDF on request. Filtering by mode, grouping and sorting are done
 * once, through MonitorAttendancePage, and the stored result feeds both the cards and the PDF.
 * Later changes to the attendance data don't reach an open page. An empty school id makes the
 * cards name their school, and the PDF builder is given the same condition.
 */
#include "supervision/monitor_attendance_names_page.h"

#include "services/norvo_pdf_output.h"
#include "supervision/monitor_attendance_pdf.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"
#include "dovrane_theme.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// m_groups is built from m_mode, not from the parameter, which has been moved from by then. This
// relies on m_mode being declared before m_groups in the class.
MonitorAttendanceNamesPage::MonitorAttendanceNamesPage(QString mode, QString dateText, QList<QVariantMap> rows,
                                                       QMap<QString, QString> schoolNames, QString schoolId,
                                                       QWidget *parent)
    : QWidget(parent), m_mode(std::move(mode)), m_dateText(std::move(dateText)), m_schoolId(std::move(schoolId)),
      m_groups(MonitorAttendancePage::groups(rows, m_mode, schoolNames))
{
    setObjectName(u"monitorAttendanceNamesPage"_s);
    setLayoutDirection(Qt::RightToLeft);
    // Counts the grouped rows, not the rows passed in: 30 rows with 4 absent give a total of 4 in
    // "absent" mode.
    for (const MonitorAttendanceGroup &group : std::as_const(m_groups))
        m_total += int(group.rows.size());

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(12);
    QHBoxLayout *bar = DovranePageBar::create(this, MonitorAttendancePage::modeTitle(m_mode), u"monitorAttendanceNames"_s);
    m_barPreview = new QPushButton(style()->standardIcon(QStyle::SP_FileIcon), u"معاينة PDF"_s, content);
    m_barPreview->setObjectName(u"monitorAttendanceNamesPdf"_s);
    DovraneTheme::setVariant(m_barPreview, u"text"_s);
    bar->addWidget(m_barPreview);
    column->addLayout(bar);

    QVBoxLayout *list = nullptr;
    column->addWidget(DovraneScrollList::column(u"monitorAttendanceNamesList"_s, QMargins(0, 0, 0, 0), 12, &list, content), 1);

    auto *header = new QWidget;
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    QLabel *date = NorvoWidgetKit::boldLabel(m_dateText, header, 1.1);
    date->setObjectName(u"monitorAttendanceNamesDate"_s);
    texts->addWidget(date);
    texts->addWidget(NorvoWidgetKit::label(u"العدد: "_s + QString::number(m_total), u"monitorAttendanceNamesTotal"_s, header));
    headerRow->addLayout(texts, 1);
    m_preview = new QPushButton(u"معاينة"_s, header);
    m_preview->setObjectName(u"monitorAttendanceNamesPreview"_s);
    DovraneTheme::setVariant(m_preview, u"filled"_s);
    headerRow->addWidget(m_preview, 0, Qt::AlignVCenter);
    list->addWidget(new DovraneWatermarkCard(header, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 18));

    // Both buttons start the same task, and m_building keeps two runs from overlapping.
    for (QPushButton *button : {m_barPreview, m_preview}) {
        button->setEnabled(m_total > 0);
        connect(button, &QPushButton::clicked, this, [this] { QCoro::connect(preview(), this, [] {}); });
    }

    for (const MonitorAttendanceGroup &group : std::as_const(m_groups))
        list->addWidget(groupCard(group));
    // Goes together with a total of 0 and disabled buttons, since a group is created only for a
    // row that it then receives.
    if (m_groups.isEmpty()) {
        auto *empty = NorvoWidgetKit::centredLabel(u"لا توجد أسماء ضمن هذا الاختيار."_s,
                                                   u"monitorAttendanceNamesEmpty"_s, nullptr);
        list->addWidget(new DovraneWatermarkCard(empty, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 18));
    }
    list->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DovraneScreenBackground(content, 0.035, 0.86));
}

QWidget *MonitorAttendanceNamesPage::groupCard(const MonitorAttendanceGroup &group)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // With one school chosen the cards would all repeat its name, so it is left out.
    if (m_schoolId.isEmpty()) {
        QLabel *school = NorvoWidgetKit::boldLabel(group.schoolName, content);
        school->setObjectName(u"monitorAttendanceGroupSchool"_s);
        school->setStyleSheet(u"color: #4169A8;"_s);
        column->addWidget(school);
    }
    QLabel *heading = NorvoWidgetKit::boldLabel(group.gradeName + u" - الشعبة "_s + group.sectionName, content, 1.1);
    heading->setObjectName(u"monitorAttendanceGroupHeading"_s);
    column->addWidget(heading);
    // Numbers restart at 1 in each card and follow the group's sorted order.
    for (qsizetype i = 0; i < group.rows.size(); ++i) {
        const QVariantMap &row = group.rows.at(i);
        // A student without a name keeps a line under a general word, so the last numbers of the
        // cards add up to the total in the header: cards ending at 12 and 9 belong to a total of
        // 21.
        QString name = RecordText::of(row, u"studentName"_s).trimmed();
        if (name.isEmpty())
            name = u"طالب"_s;
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(NorvoWidgetKit::label(QString::number(i + 1) + u". "_s + name, u"monitorAttendanceStudentLine"_s,
                                              content),
                        1);
        // In the other two modes the rows of the list share one status, so a chip would add
        // nothing.
        if (m_mode == u"all"_s) {
            const QString status = RecordText::of(row, u"status"_s).trimmed();
            // Grouping admits only the two known statuses, so a row that isn't present here is
            // absent and gets the red style.
            const bool present = status == u"حاضر"_s;
            auto *chip = new QLabel(status, content);
            chip->setObjectName(u"monitorAttendanceStatusChip"_s);
            // The status is text from a record; plain format keeps the label from reading it as
            // markup.
            chip->setTextFormat(Qt::PlainText);
            chip->setFont(NorvoWidgetKit::bold(chip->font()));
            chip->setStyleSheet(present ? u"color: #168B58; background: #E6F5ED; border-radius: 8px; padding: 2px 10px;"_s
                                        : u"color: #C64242; background: #FFECEC; border-radius: 8px; padding: 2px 10px;"_s);
            line->addWidget(chip, 0, Qt::AlignVCenter);
        }
        column->addLayout(line);
    }
    auto *card = new DovraneWatermarkCard(content, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 18);
    card->setObjectName(u"monitorAttendanceGroupCard"_s);
    return card;
}

// Builds the PDF and then waits for its preview. An exception from either step ends in the same
// snack bar.
QCoro::Task<> MonitorAttendanceNamesPage::preview()
{
    // Refuses a second start while the first still waits. The total is tested here too, so the
    // rule doesn't rest on the disabled buttons alone.
    if (m_building || m_total == 0)
        co_return;
    QPointer self(this);
    m_building = true;
    try {
        // Runs before the first wait, so the page and its groups are still there; the bytes then
        // live in the task itself for as long as the preview needs them.
        const QByteArray bytes = MonitorAttendancePdf::build(m_mode, m_dateText, m_groups, m_schoolId.isEmpty());
        co_await NorvoPdfOutput::previewBytes(bytes, MonitorAttendancePdf::fileName(m_mode, m_dateText),
                                              MonitorAttendancePdf::title(m_mode, m_dateText));
    } catch (const std::exception &e) {
        qDebug().noquote() << "MonitorAttendanceNamesPage:" << NorvoWidgetKit::errorText(e);
        // The page may have been closed while the preview was open, and a snack bar needs it as
        // its anchor.
        if (self)
            NorvoSnackBar::show(this, u"تعذر إنشاء PDF: "_s + NorvoWidgetKit::errorText(e));
    }
    // Reached after success and after a caught failure, so the buttons work again in both cases.
    if (self)
        m_building = false;
}
