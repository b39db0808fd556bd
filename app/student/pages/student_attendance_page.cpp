#include "student/pages/student_attendance_page.h"

#include "dovrane_theme.h"
#include "services/firestore/timestamp.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "student/pages/student_list_frame.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_watermark_card.h"

#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kAttendancePresent = u"حاضر"_s;
const QString kAttendanceAbsent = u"غائب"_s;
const QString kAttendanceExcused = u"مجاز"_s;
const QString kAttendanceExcusedOld = u"بعذر"_s;

QColor attendanceStatusColour(const QString &status)
{
    if (status == kAttendancePresent)
        return QColor(0x2E, 0x7D, 0x32);
    if (status == kAttendanceAbsent)
        return QColor(0xC6, 0x28, 0x28);
    if (status == kAttendanceExcused || status == kAttendanceExcusedOld)
        return QColor(0xEF, 0x6C, 0x00);
    return QColor::fromRgba(DovraneTheme::navy);
}

// A number in large type above its label, in a card.
class StudentAttendanceCount : public DovraneWatermarkCard
{
public:
    StudentAttendanceCount(const QString &label, int number, const QString &name)
        : DovraneWatermarkCard(content(label, number, name), QMargins(12, 12, 12, 12), Qt::white, std::nullopt, 16)
    {
        setObjectName(u"studentAttendanceCount"_s + name);
        setProperty("count", number);
        setProperty("label", label);
    }

private:
    static QWidget *content(const QString &label, int number, const QString &name)
    {
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        QLabel *value = NorvoWidgetKit::centredLabel(QString::number(number), u"studentAttendanceCountValue"_s + name, box);
        value->setFont(NorvoWidgetKit::bold(value->font(), 1.9));
        QPalette palette = value->palette();
        palette.setColor(QPalette::WindowText, attendanceStatusColour(label));
        value->setPalette(palette);
        column->addWidget(value);
        column->addWidget(NorvoWidgetKit::centredLabel(label, u"studentAttendanceCountLabel"_s + name, box));
        return box;
    }
};

} // namespace

StudentAttendancePage::StudentAttendancePage(QVariantMap profile, QString statusFilter, QWidget *parent)
    : QWidget(parent),
      m_profile(std::move(profile)),
      m_statusFilter(std::move(statusFilter)),
      m_studentId(RecordText::of(m_profile, u"studentId"_s).trimmed())
{
    setObjectName(u"studentAttendancePage"_s);
    StudentListFrame::build(this, m_statusFilter.isEmpty() ? u"حضوري"_s : m_statusFilter, u"studentAttendance"_s,
                            &m_progress, &m_message, &m_scroll, &m_list);

    if (m_studentId.isEmpty()) {
        showMessage(u"تعذر تحديد الطالب"_s);
        return;
    }
    m_stream = StudentListFrame::streamOfStudent(u"attendance"_s, m_studentId);
    connect(m_stream.data(), &NorvoCollectionStream::documents, this, &StudentAttendancePage::showRecords);
    connect(m_stream.data(), &NorvoCollectionStream::error, this, &StudentAttendancePage::showError);
}

StudentAttendancePage::~StudentAttendancePage() = default;

QDateTime StudentAttendancePage::_updatedAt(const QVariantMap &record)
{
    QVariant value = record.value(u"updatedAt"_s);
    if (!value.isValid() || NorvoDocumentValues::isNullValue(value))
        value = record.value(u"createdAt"_s);
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>().toDate();
    if (value.isValid() && !NorvoDocumentValues::isNullValue(value)) {
        if (const std::optional<Timestamp> time = Timestamp::parse(RecordText::of(value)))
            return time->toDate();
    }
    return QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime);
}

QList<QVariantMap> StudentAttendancePage::dailyRecords(const QList<QVariantMap> &documents)
{
    QList<QVariantMap> kept;
    QHash<QString, qsizetype> slotOfKey;
    for (const QVariantMap &record : documents) {
        if (RecordText::of(record, u"attendanceType"_s) != u"dailyGeneral"_s
            || RecordText::of(record, u"source"_s) != u"manager"_s)
            continue;
        const QString key = RecordText::of(record, u"schoolId"_s) + u"_"_s + RecordText::of(record, u"date"_s);
        const auto slot = slotOfKey.constFind(key);
        if (slot == slotOfKey.constEnd()) {
            slotOfKey.insert(key, kept.size());
            kept.append(record);
        } else if (_updatedAt(record) > _updatedAt(kept.at(*slot))) {
            kept[*slot] = record;
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return RecordText::of(b, u"date"_s) < RecordText::of(a, u"date"_s);
    });
    return kept;
}

void StudentAttendancePage::showMessage(const QString &text)
{
    StudentListFrame::showMessage(m_progress, m_scroll, m_message, m_list, text);
}

void StudentAttendancePage::showError(const QString &message)
{
    showMessage(u"حدث خطأ:\n"_s + message);
}

void StudentAttendancePage::showRecords(const QList<QVariantMap> &documents)
{
    QList<QVariantMap> records = dailyRecords(documents);
    if (!m_statusFilter.isEmpty()) {
        records.removeIf([this](const QVariantMap &record) {
            return RecordText::of(record, u"status"_s) != m_statusFilter;
        });
    }
    if (records.isEmpty()) {
        showMessage(m_statusFilter.isEmpty() ? u"لا توجد سجلات حضور حالياً"_s
                                             : u"لا توجد سجلات "_s + m_statusFilter + u" حالياً"_s);
        return;
    }
    NorvoWidgetKit::clearLayout(m_list);
    m_progress->hide();
    m_message->hide();

    auto *counts = new QWidget;
    counts->setObjectName(u"studentAttendanceCounts"_s);
    auto *countRow = new QHBoxLayout(counts);
    countRow->setContentsMargins(0, 0, 0, 0);
    countRow->setSpacing(10);
    if (m_statusFilter.isEmpty()) {
        int present = 0;
        int absent = 0;
        int excused = 0;
        for (const QVariantMap &record : records) {
            const QString status = RecordText::of(record, u"status"_s);
            if (status == kAttendancePresent)
                ++present;
            else if (status == kAttendanceAbsent)
                ++absent;
            else if (status == kAttendanceExcused || status == kAttendanceExcusedOld)
                ++excused;
        }
        countRow->addWidget(new StudentAttendanceCount(kAttendancePresent, present, u"Present"_s), 1);
        countRow->addWidget(new StudentAttendanceCount(kAttendanceAbsent, absent, u"Absent"_s), 1);
        countRow->addWidget(new StudentAttendanceCount(kAttendanceExcused, excused, u"Excused"_s), 1);
    } else {
        countRow->addWidget(new StudentAttendanceCount(m_statusFilter, int(records.size()), u"Filter"_s), 1);
    }
    m_list->addWidget(counts);

    for (int i = 0; i < records.size(); ++i) {
        const QVariantMap &record = records.at(i);
        const QString suffix = u"_"_s + QString::number(i);
        const QString stored = RecordText::of(record, u"status"_s);
        const QString status = stored == kAttendanceExcusedOld ? kAttendanceExcused : stored;
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        auto *dot = new QLabel(content);
        dot->setFixedSize(12, 12);
        dot->setStyleSheet(u"background: %1; border-radius: 6px;"_s.arg(attendanceStatusColour(status).name()));
        row->addWidget(dot, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *title = NorvoWidgetKit::label(status, u"studentAttendanceStatus"_s + suffix, content);
        title->setFont(NorvoWidgetKit::bold(title->font(), 1.05));
        texts->addWidget(title);
        texts->addWidget(NorvoWidgetKit::label(RecordText::of(record, u"date"_s), u"studentAttendanceDate"_s + suffix, content));
        row->addLayout(texts, 1);
        auto *card = new DovraneWatermarkCard(content, QMargins(16, 12, 16, 12), Qt::white, std::nullopt, 16);
        card->setObjectName(u"studentAttendanceRecord"_s + suffix);
        m_list->addWidget(card);
    }
    m_list->addStretch(1);
    m_scroll->show();
}
