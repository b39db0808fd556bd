#include "student/pages/student_behavior_page.h"

#include "dovrane_theme.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "student/pages/student_list_frame.h"
#include "student/utils/student_visuals.h"
#include "ui/norvo_flow_layout.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_watermark_card.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kBehaviorGold = 0xFFB7852B;
constexpr QRgb kBehaviorChipGround = 0xFFF1F5FA;
const QString kBehaviorAdministration = u"الإدارة"_s;
const QString kBehaviorPendingSender = u"جاري تحديد المرسل..."_s;

// The text of the first key that holds a value (null and missing skipped), trimmed or not.
std::optional<QString> behaviorFirstPresent(const QVariantMap &note, std::initializer_list<QString> keys)
{
    for (const QString &key : keys) {
        const auto it = note.constFind(key);
        if (it != note.constEnd() && it->isValid() && !NorvoDocumentValues::isNullValue(*it))
            return RecordText::of(*it);
    }
    return std::nullopt;
}

// A short text with its sign in a rounded label.
class StudentBehaviorChip : public QWidget
{
public:
    StudentBehaviorChip(StudentVisualIcon glyph, const QString &text, const QString &name, QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(name + u"Chip"_s);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 4, 10, 4);
        row->setSpacing(6);
        auto *sign = new QLabel(this);
        sign->setObjectName(name + u"Sign"_s);
        sign->setPixmap(StudentVisuals::pixmap(glyph, QColor::fromRgba(DovraneTheme::blue), 16, devicePixelRatioF()));
        row->addWidget(sign, 0, Qt::AlignVCenter);
        m_text = NorvoWidgetKit::label(text, name, this);
        m_text->setWordWrap(false);
        m_text->setFont(NorvoWidgetKit::scaled(m_text->font(), 0.9));
        row->addWidget(m_text, 0, Qt::AlignVCenter);
    }

    QLabel *textLabel() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(kBehaviorChipGround));
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }

private:
    QLabel *m_text = nullptr;
};

// The trophy at the head of a note's card.
QPixmap behaviorTrophy(int side, qreal devicePixelRatio)
{
    QPixmap pixmap(qMax(1, int(side * devicePixelRatio)), qMax(1, int(side * devicePixelRatio)));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = side;
    const QColor gold = QColor::fromRgba(kBehaviorGold);
    painter.setPen(QPen(gold, s * 0.07));
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(QRectF(s * 0.08, s * 0.16, s * 0.3, s * 0.3), 90 * 16, 180 * 16);
    painter.drawArc(QRectF(s * 0.62, s * 0.16, s * 0.3, s * 0.3), 90 * 16, -180 * 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gold);
    QPainterPath cup;
    cup.moveTo(s * 0.24, s * 0.12);
    cup.lineTo(s * 0.76, s * 0.12);
    cup.cubicTo(s * 0.76, s * 0.5, s * 0.62, s * 0.6, s * 0.5, s * 0.6);
    cup.cubicTo(s * 0.38, s * 0.6, s * 0.24, s * 0.5, s * 0.24, s * 0.12);
    painter.drawPath(cup);
    painter.drawRect(QRectF(s * 0.45, s * 0.58, s * 0.1, s * 0.16));
    painter.drawRoundedRect(QRectF(s * 0.3, s * 0.74, s * 0.4, s * 0.12), s * 0.03, s * 0.03);
    return pixmap;
}

} // namespace

StudentBehaviorPage::StudentBehaviorPage(QVariantMap profile, QWidget *parent)
    : QWidget(parent),
      m_profile(std::move(profile)),
      m_studentId(RecordText::of(m_profile, u"studentId"_s).trimmed())
{
    setObjectName(u"studentBehaviorPage"_s);
    StudentListFrame::build(this, u"السلوك والنشاط"_s, u"studentBehavior"_s, &m_progress, &m_message, &m_scroll,
                            &m_list);

    if (m_studentId.isEmpty()) {
        showMessage(u"تعذر تحديد الطالب"_s);
        return;
    }
    m_stream = StudentListFrame::streamOfStudent(u"behavior_notes"_s, m_studentId);
    connect(m_stream.data(), &NorvoCollectionStream::documents, this, &StudentBehaviorPage::showNotes);
    connect(m_stream.data(), &NorvoCollectionStream::error, this, &StudentBehaviorPage::showError);
}

StudentBehaviorPage::~StudentBehaviorPage() = default;

QString StudentBehaviorPage::timeKey(const QVariantMap &note)
{
    return behaviorFirstPresent(note, {u"_createdAt"_s, u"createdAt"_s, u"date"_s}).value_or(QString());
}

QCoro::Task<QString> StudentBehaviorPage::_senderName(QVariantMap note)
{
    for (const QString &key : {u"teacherName"_s, u"sentByName"_s, u"createdByName"_s}) {
        const QString name = RecordText::of(note, key).trimmed();
        if (!name.isEmpty() && name != kBehaviorAdministration)
            co_return name;
    }
    const QString senderId =
        behaviorFirstPresent(note, {u"createdBy"_s, u"sentByUid"_s, u"teacherId"_s}).value_or(QString()).trimmed();
    if (!senderId.isEmpty()) {
        try {
            const std::optional<QVariantMap> user = co_await NorvoDocumentStore::get(u"users"_s, senderId);
            if (user) {
                const QString name = RecordText::first(*user, {u"fullName"_s, u"name"_s}).trimmed();
                if (!name.isEmpty())
                    co_return name;
            }
        } catch (const std::exception &e) {
            qDebug().noquote() << "StudentBehaviorPage:" << NorvoWidgetKit::errorText(e);
        }
    }
    co_return u"المدرس"_s;
}

void StudentBehaviorPage::showMessage(const QString &text)
{
    ++m_generation;
    StudentListFrame::showMessage(m_progress, m_scroll, m_message, m_list, text);
}

void StudentBehaviorPage::showError(const QString &message)
{
    showMessage(u"حدث خطأ:\n"_s + message);
}

void StudentBehaviorPage::showNotes(const QList<QVariantMap> &notes)
{
    QList<QVariantMap> ordered = notes;
    // Newest first by the plain order of the character codes.
    std::stable_sort(ordered.begin(), ordered.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return timeKey(b) < timeKey(a);
    });
    if (ordered.isEmpty()) {
        showMessage(u"لا توجد ملاحظات سلوك أو نشاط حالياً"_s);
        return;
    }
    ++m_generation;
    NorvoWidgetKit::clearLayout(m_list);
    m_progress->hide();
    m_message->hide();
    for (int i = 0; i < ordered.size(); ++i)
        m_list->addWidget(noteCard(ordered.at(i), i));
    m_list->addStretch(1);
    m_scroll->show();
}

QWidget *StudentBehaviorPage::noteCard(const QVariantMap &note, int index)
{
    const QString suffix = u"_"_s + QString::number(index);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *trophy = new QLabel(content);
    trophy->setObjectName(u"studentBehaviorTrophy"_s + suffix);
    trophy->setPixmap(behaviorTrophy(30, devicePixelRatioF()));
    row->addWidget(trophy, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    const QString text = RecordText::of(note, u"note"_s).trimmed();
    QLabel *noteLabel = NorvoWidgetKit::label(text.isEmpty() ? u"ملاحظة سلوكية"_s : text,
                                              u"studentBehaviorNote"_s + suffix, content);
    noteLabel->setFont(NorvoWidgetKit::bold(noteLabel->font(), 1.05));
    texts->addWidget(noteLabel);

    auto *chips = new QWidget(content);
    chips->setObjectName(u"studentBehaviorChips"_s + suffix);
    auto *flow = new NorvoFlowLayout(chips, 6);
    const QString subject = (note.contains(u"subjectName"_s) && !NorvoDocumentValues::isNullValue(note.value(u"subjectName"_s))
                                 ? RecordText::of(note, u"subjectName"_s)
                                 : RecordText::of(note, u"subject"_s))
                                .trimmed();
    if (!subject.isEmpty())
        flow->addWidget(new StudentBehaviorChip(StudentVisualIcon::OpenBook, subject, u"studentBehaviorSubject"_s + suffix, chips));
    auto *sender = new StudentBehaviorChip(StudentVisualIcon::Presenter, kBehaviorPendingSender,
                                           u"studentBehaviorSender"_s + suffix, chips);
    flow->addWidget(sender);
    const QString date = RecordText::of(note, u"date"_s).trimmed();
    if (!date.isEmpty())
        flow->addWidget(new StudentBehaviorChip(StudentVisualIcon::CalendarMonth, date, u"studentBehaviorDate"_s + suffix, chips));
    texts->addWidget(chips);
    row->addLayout(texts, 1);

    // The name arrives later; by then the list may have been built again.
    QPointer<QLabel> senderText = sender->textLabel();
    const quint64 generation = m_generation;
    QCoro::connect(_senderName(note), this, [this, senderText, generation](const QString &name) {
        if (senderText && generation == m_generation)
            senderText->setText(name);
    });

    auto *card = new DovraneWatermarkCard(content, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 18);
    card->setObjectName(u"studentBehaviorCard"_s + suffix);
    return card;
}
