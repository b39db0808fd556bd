/*
 * Shows the signed-in student's notices as a live list of cards and opens the one that is tapped.
 * A collection stream delivers documents to showNotices, which filters and sorts them through
 * _visibleNotices and rebuilds all cards; an empty result or a stream error goes to
 * showMessageState instead. The progress indicator, the message and the list share one body, and
 * these methods keep just one of them visible. A tap runs _openNotification, which writes the read
 * mark first and then, by the notice's type, pushes the marks or lesson plans page or shows a
 * bottom sheet.
 */
#include "student/pages/student_notifications_connected_page.h"

#include "pages/fresh_profile.h"
#include "school/dovrane_structure_icons.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "services/norvo_push_screens.h"
#include "student/pages/student_notice_rules.h"
#include "student/utils/student_visuals.h"
#include "transport/transport_account_kit.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"
#include "dovrane_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QColor kNotificationsReadGlyph(0x7A, 0x82, 0xA0);
const QColor kNotificationsReadBox(0xF1, 0xF3, 0xF8);
const QColor kNotificationsReadBorder(0xE3, 0xE6, 0xF0);
const QColor kNotificationsGrey(0x8A, 0x93, 0xA6);
const QColor kNotificationsChipText(0x5B, 0x64, 0x7A);
const QColor kNotificationsHeading(0x1F, 0x29, 0x3D);

// Takes the colour by value, so the caller's colour keeps its own alpha.
QColor notificationsAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(alpha);
    return colour;
}

// A word-wrapped plain text of at most `maxLines` lines, the last one cut with an ellipsis; text()
// keeps the whole text.
class StudentNotificationsClampedLabel : public QLabel
{
public:
    // The text is forced to plain because layOut measures and cuts it character by character;
    // markup would be counted and drawn as text.
    StudentNotificationsClampedLabel(const QString &text, int maxLines, QWidget *parent)
        : QLabel(text, parent), m_maxLines(maxLines)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    // The height follows from the lines that would really be drawn: a text needing five lines with
    // a limit of 3 gives three line spacings, a text of one line gives one, and an empty text
    // gives 0.
    int heightForWidth(int width) const override { return int(layOut(width).size()) * fontMetrics().lineSpacing(); }
    // A label that has not been laid out yet may report a very small width, for which the text
    // would break into far too many lines. Measuring at 200 pixels or more keeps the first hint
    // reasonable.
    QSize sizeHint() const override { return {QLabel::sizeHint().width(), heightForWidth(qMax(width(), 200))}; }
    // The small minimum lets a narrow window shrink the label; the lines are then broken again for
    // the new width.
    QSize minimumSizeHint() const override { return {40, fontMetrics().lineSpacing()}; }

protected:
    // QLabel's own painting is replaced entirely, as it would draw the whole text without the line
    // limit. The lines come from the same layOut that heightForWidth counts, so the reserved
    // height and the drawn text agree.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        painter.setFont(font());
        const QList<QString> lines = layOut(width());
        const Qt::Alignment align = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QRect line(0, int(i) * fontMetrics().lineSpacing(), width(), fontMetrics().lineSpacing());
            painter.drawText(line, int(align | Qt::AlignVCenter), lines.at(i));
        }
    }

private:
    // The lines as drawn at that width.
    QList<QString> layOut(int width) const
    {
        QList<QString> lines;
        const QString shown = text();
        if (shown.isEmpty() || width <= 0)
            return lines;
        QTextLayout layout(shown, font());
        QTextOption option;
        // Falls back to breaking inside a word, so that a long word without spaces does not run
        // past the edge.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(layoutDirection());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            if (lines.size() == m_maxLines - 1) {
                const QString rest = shown.mid(line.textStart()).simplified();
                lines << fontMetrics().elidedText(rest, Qt::ElideRight, width);
                break;
            }
            lines << shown.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return lines;
    }

    const int m_maxLines;
};

QIcon notificationsPersonIcon(const QColor &colour)
{
    return TransportAccountKit::lineIcon(colour, 3.6, [](QPainter &p) {
        TransportAccountKit::drawPerson(p, QPointF(24, 15), 7, QRectF(10, 29, 28, 12));
    });
}

QIcon notificationsClockIcon(const QColor &colour)
{
    return TransportAccountKit::lineIcon(colour, 3.6, [](QPainter &p) {
        p.drawEllipse(QPointF(24, 24), 16, 16);
        // Both hands meet at the centre (24, 24), so one line through that point draws them
        // together.
        p.drawPolyline(QPolygonF({QPointF(24, 14), QPointF(24, 24), QPointF(31, 29)}));
    });
}

// The small grey pill under a notice's message: its icon and text (`<name>Text`).
QWidget *notificationsChip(const QIcon &icon, const QString &text, const QString &name, QWidget *parent)
{
    auto *chip = new QWidget(parent);
    chip->setObjectName(name);
    chip->setAttribute(Qt::WA_StyledBackground);
    // The selector names this widget, so that background and radius apply to the pill and are not
    // inherited by the icon and text labels inside it.
    chip->setStyleSheet(u"QWidget#%1 { background: #F1F3F8; border-radius: 10px; }"_s.arg(name));
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(4);
    auto *picture = new QLabel(chip);
    // The size is in logical pixels; the ratio makes the icon render at the screen's real
    // resolution.
    picture->setPixmap(icon.pixmap(QSize(14, 14), chip->devicePixelRatioF()));
    row->addWidget(picture);
    QLabel *label = NorvoWidgetKit::label(text, name + u"Text"_s, chip);
    // A pill has to stay on one line, so wrapping is turned off for its text.
    label->setWordWrap(false);
    label->setStyleSheet(u"color: %1;"_s.arg(kNotificationsChipText.name()));
    label->setFont(NorvoWidgetKit::scaled(label->font(), 0.85));
    row->addWidget(label);
    return chip;
}

} // namespace

StudentNotificationsConnectedPage::StudentNotificationsConnectedPage(QVariantMap profile, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile))
{
    setObjectName(u"studentNotificationsConnectedPage"_s);
    setLayoutDirection(Qt::RightToLeft);
    buildUi();
    // Without either id no notice could be matched to the student, so the page ends in a message
    // and never subscribes; m_stream is then left unset.
    if (studentId().isEmpty() && userUid().isEmpty()) {
        showMessageState(StudentVisuals::icon(StudentVisualIcon::PersonStruck, kNotificationsGrey),
                         u"تعذر تحديد حساب الطالب"_s, u"لا يوجد معرّف طالب أو مستخدم داخل بيانات الحساب."_s);
        return;
    }
    subscribe();
}

// Releasing our copy of the stream ends the subscription.
StudentNotificationsConnectedPage::~StudentNotificationsConnectedPage() = default;

QString StudentNotificationsConnectedPage::studentId() const
{
    return StudentNoticeRules::studentIdOf(m_profile);
}

QString StudentNotificationsConnectedPage::userUid() const
{
    return StudentNoticeRules::userUidOf(m_profile);
}

bool StudentNotificationsConnectedPage::_belongsToStudent(const QVariantMap &notice) const
{
    return StudentNoticeRules::belongsToStudent(notice, studentId(), userUid());
}

bool StudentNotificationsConnectedPage::_shouldShowInNotificationList(const QVariantMap &notice)
{
    // Notices of these types are left out of the list. Any other type is kept, including one this
    // page does not know, which then opens in the bottom sheet.
    static const QSet<QString> ownScreens{u"behavior"_s, u"tuitionPayment"_s, u"scheduleUpdate"_s,
                                          u"examScheduleUpdate"_s, u"managerAbsence"_s};
    return !ownScreens.contains(RecordText::of(notice, u"type"_s).trimmed());
}

QString StudentNotificationsConnectedPage::_formatDate(const QVariant &value)
{
    return StudentNoticeRules::formatDate(value);
}

QList<QVariantMap> StudentNotificationsConnectedPage::_visibleNotices(const QList<QVariantMap> &documents) const
{
    // Each kept notice is paired with its time in milliseconds, so the date is read once per
    // notice and not again in each comparison of the sort.
    QList<std::pair<qint64, QVariantMap>> kept;
    for (const QVariantMap &notice : documents) {
        if (!_belongsToStudent(notice) || !_shouldShowInNotificationList(notice))
            continue;
        const std::optional<QDateTime> time = StudentNoticeRules::timeOf(notice.value(u"createdAt"_s));
        // A notice without a readable time counts as 0, the start of 1970, which places it after
        // those with a current date instead of dropping it.
        kept.append({time ? time->toMSecsSinceEpoch() : 0, notice});
    }
    // Newest first, and the stable sort keeps the delivered order for equal times. Times 200,
    // none, 500, 200 become 500, the first 200, the second 200, none. An unstable sort could let
    // cards swap places between deliveries.
    std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<QVariantMap> ordered;
    ordered.reserve(kept.size());
    for (auto &entry : kept)
        ordered << std::move(entry.second);
    return ordered;
}

void StudentNotificationsConnectedPage::buildUi()
{
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_loading = DovraneListPage::progress(u"studentNotificationsLoading"_s, body);
    // This stretch and the one after the message centre whichever of the two is visible, since
    // hidden widgets take no room in the layout.
    column->addStretch(1);
    column->addWidget(m_loading, 0, Qt::AlignHCenter);

    m_message = new QWidget(body);
    m_message->setObjectName(u"studentNotificationsMessage"_s);
    m_message->setAttribute(Qt::WA_TranslucentBackground);
    m_messageColumn = new QVBoxLayout(m_message);
    m_messageColumn->setContentsMargins(28, 0, 28, 0);
    m_messageColumn->setSpacing(10);
    m_message->hide();
    column->addWidget(m_message);
    column->addStretch(1);

    m_scroll = DovraneScrollList::column(u"studentNotificationsList"_s, QMargins(16, 8, 16, 24), 12, &m_list, body);
    m_scroll->setObjectName(u"studentNotificationsScroll"_s);
    m_scroll->hide();
    // The factor of 100 against 1 for each of the two stretches gives the visible list nearly the
    // whole height, about 100 parts of 102.
    column->addWidget(m_scroll, 100);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(4);
    layout->addLayout(DovranePageBar::create(this, u"الإشعارات"_s, u"studentNotifications"_s));
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.95, this), 1);
}

void StudentNotificationsConnectedPage::subscribe()
{
    QVariantMap equals;
    equals.insert(u"studentId"_s, studentId());
    // The member keeps the stream alive beyond this method. Passing this as the context of both
    // connections ends them when the page is destroyed, so neither lambda can run on a dead page.
    m_stream = NorvoDocumentStore::streamCollection(u"notifications"_s, equals);
    connect(m_stream.data(), &NorvoCollectionStream::documents, this,
            [this](const QList<QVariantMap> &documents) { showNotices(documents); });
    connect(m_stream.data(), &NorvoCollectionStream::error, this, [this](const QString &message) {
        showMessageState(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Error, kNotificationsGrey),
                         u"تعذر تحميل الإشعارات"_s, message);
    });
}

// Used for a missing account, an empty list and a stream error alike. It hides the other two views
// and empties the column first, so that repeated calls replace the message and do not stack a
// second one below it.
void StudentNotificationsConnectedPage::showMessageState(const QIcon &icon, const QString &title, const QString &text)
{
    m_loading->hide();
    m_scroll->hide();
    NorvoWidgetKit::clearLayout(m_messageColumn);
    auto *picture = new QLabel(m_message);
    picture->setObjectName(u"studentNotificationsMessageIcon"_s);
    picture->setAlignment(Qt::AlignCenter);
    picture->setPixmap(icon.pixmap(QSize(72, 72), devicePixelRatioF()));
    m_messageColumn->addWidget(picture, 0, Qt::AlignHCenter);
    QLabel *heading = NorvoWidgetKit::centredLabel(title, u"studentNotificationsMessageTitle"_s, m_message);
    heading->setFont(NorvoWidgetKit::bold(heading->font(), 1.2));
    m_messageColumn->addWidget(heading);
    QLabel *explanation = NorvoWidgetKit::centredLabel(text, u"studentNotificationsMessageText"_s, m_message);
    explanation->setStyleSheet(u"color: %1;"_s.arg(kNotificationsChipText.name()));
    m_messageColumn->addWidget(explanation);
    m_message->show();
}

// Runs for each delivery and rebuilds the list from scratch, so cards do not outlive the next
// delivery. It can also follow a message state, as after an error, and therefore hides the message
// before showing the list.
void StudentNotificationsConnectedPage::showNotices(const QList<QVariantMap> &documents)
{
    const QList<QVariantMap> notices = _visibleNotices(documents);
    if (notices.isEmpty()) {
        showMessageState(StudentVisuals::icon(StudentVisualIcon::Bell, kNotificationsGrey), u"لا توجد إشعارات حالياً"_s,
                         u"عندما يرسل المدرس أو المدير إشعاراً سيظهر هنا مباشرة."_s);
        return;
    }
    m_loading->hide();
    m_message->hide();
    NorvoWidgetKit::clearLayout(m_list);
    for (const QVariantMap &notice : notices)
        m_list->addWidget(buildCard(notice));
    // With only a few notices the stretch takes the spare height, and the cards keep their natural
    // size at the top.
    m_list->addStretch(1);
    m_scroll->show();
}

// Builds one card whose look depends on the read state: an unread notice has its category colour
// in the icon, a heavier title, a dot and a tinted border, while a read one uses the grey set. The
// texts come from StudentNoticeRules and fall back to defaults there, except for the message.
QWidget *StudentNotificationsConnectedPage::buildCard(const QVariantMap &notice)
{
    const StudentNotificationVisual visual = studentNotificationVisual(notice);
    const bool unread = StudentNoticeRules::isUnread(notice);
    const QString id = RecordText::documentId(notice);

    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(StudentNoticeRules::iconBox(visual.icon, unread ? visual.colour : kNotificationsReadGlyph,
                                               unread ? notificationsAlpha(visual.colour, 0.10) : kNotificationsReadBox,
                                               48, 14, u"studentNotificationIcon"_s, content),
                   0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    QLabel *title = NorvoWidgetKit::label(StudentNoticeRules::titleOf(notice), u"studentNotificationTitle"_s, content);
    title->setFont(NorvoWidgetKit::sized(title->font(), 16, unread ? QFont::Black : QFont::Bold));
    title->setStyleSheet(u"color: %1;"_s.arg(kNotificationsHeading.name()));
    titleRow->addWidget(title);
    if (unread) {
        auto *dot = new QWidget(content);
        dot->setObjectName(u"studentNotificationUnreadDot"_s);
        dot->setFixedSize(9, 9);
        dot->setAttribute(Qt::WA_StyledBackground);
        dot->setStyleSheet(u"background: %1; border-radius: 4px;"_s.arg(visual.colour.name()));
        titleRow->addWidget(dot, 0, Qt::AlignVCenter);
    }
    // The stretch follows the dot, so the dot stays next to the title and does not move to the far
    // edge of the card.
    titleRow->addStretch(1);
    texts->addLayout(titleRow);

    QString message = StudentNoticeRules::messageOf(notice);
    if (message.isEmpty())
        message = u"لا يوجد نص للإشعار"_s;
    // The list shows at most three lines of the message; the bottom sheet shows the text in full.
    auto *messageLabel = new StudentNotificationsClampedLabel(message, 3, content);
    messageLabel->setObjectName(u"studentNotificationMessage"_s);
    messageLabel->setStyleSheet(u"color: %1;"_s.arg(kNotificationsChipText.name()));
    texts->addWidget(messageLabel);

    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    // Category and sender are present on each card. The date pill needs a readable createdAt, and
    // the public pill appears only when targetType is exactly allStudents.
    chips->addWidget(notificationsChip(StudentVisuals::icon(visual.icon, kNotificationsChipText), visual.label,
                                       u"studentNotificationCategoryChip"_s, content));
    chips->addWidget(notificationsChip(notificationsPersonIcon(kNotificationsChipText), StudentNoticeRules::senderByRoleOf(notice),
                                       u"studentNotificationSenderChip"_s, content));
    const QString date = _formatDate(notice.value(u"createdAt"_s));
    if (!date.isEmpty())
        chips->addWidget(notificationsChip(notificationsClockIcon(kNotificationsChipText), date,
                                           u"studentNotificationDateChip"_s, content));
    if (RecordText::of(notice, u"targetType"_s) == u"allStudents"_s)
        chips->addWidget(notificationsChip(StudentVisuals::icon(StudentVisualIcon::Groups, kNotificationsChipText),
                                           u"إشعار عام"_s, u"studentNotificationPublicChip"_s, content));
    chips->addStretch(1);
    texts->addLayout(chips);
    row->addLayout(texts, 1);

    // The tap handler keeps its own copy of the notice and a guarded pointer to the page, not to
    // the card. A new delivery can remove the card while the opening it started is still waiting,
    // and the coroutine then continues on the page.
    QPointer<StudentNotificationsConnectedPage> self(this);
    auto *card = new DovraneWatermarkCard(content, QMargins(14, 14, 14, 14), Qt::white,
                                          unread ? notificationsAlpha(visual.colour, 0.28) : kNotificationsReadBorder, 20,
                                          [self, notice] {
                                              if (self)
                                                  QCoro::connect(self->_openNotification(notice), self.data(), [] {});
                                          });
    card->setObjectName(u"studentNotificationCard_"_s + id);
    // The id and the read state are stored as properties, so they can be read from the card
    // without parsing its name or its texts.
    card->setProperty("noticeId", id);
    card->setProperty("unread", unread);
    return card;
}

QCoro::Task<> StudentNotificationsConnectedPage::_markAsRead(QString noticeId)
{
    co_await StudentNoticeRules::markAsRead(std::move(noticeId));
}

// The parameter is taken by value because the coroutine outlives the call: after a suspension a
// reference to the caller's map could dangle.
QCoro::Task<> StudentNotificationsConnectedPage::_openNotification(QVariantMap notice)
{
    // Ignores further taps while a read mark is being written; otherwise a quick double tap would
    // push the same page twice.
    if (m_opening)
        co_return;
    m_opening = true;
    QPointer<StudentNotificationsConnectedPage> self(this);
    const QString type = RecordText::of(notice, u"type"_s).trimmed();
    // The mark is awaited before anything opens, and a failed write only gets logged, so the
    // notice opens either way. An already read notice skips the write and goes on at once.
    if (StudentNoticeRules::isUnread(notice))
        co_await _markAsRead(RecordText::documentId(notice));
    if (!self)
        co_return;
    // Released before navigating, so that another notice can be opened later. The early return
    // above needs no release, because the page holding the flag is gone.
    m_opening = false;
    // The student may have left for another page during the write; opening something on top of
    // that one would be unexpected, so the tap is dropped.
    if (!FreshProfile::isShown(this))
        co_return;

    NorvoNavigator *navigator = NorvoNavigator::of(this);
    if (type == u"marks"_s || type == u"quizMark"_s) {
        // The tab numbers are those of StudentMarksPage: 0 for exams and 1 for quizzes. A quizMark
        // notice for a subject therefore opens the quizzes tab with that subject as the focus.
        const int tab = type == u"quizMark"_s ? 1 : 0;
        navigator->push(NorvoPushScreens::studentMarksPage(m_profile, RecordText::of(notice, u"subjectName"_s).trimmed(), tab));
        co_return;
    }
    if (type == u"lessonPlan"_s || type == u"examNotice"_s || type == u"quizNotice"_s || type == u"lessonMedia"_s) {
        navigator->push(NorvoPushScreens::studentLessonPlansPage(m_profile));
        co_return;
    }
    // Types without a page of their own end here, payment reminders included.
    co_await _showNotificationDetails(std::move(notice));
}

// Reached only from _openNotification, which has marked the notice read already.
QCoro::Task<> StudentNotificationsConnectedPage::_showNotificationDetails(QVariantMap notice)
{
    const StudentNotificationVisual visual = studentNotificationVisual(notice);

    auto *sheet = new QWidget;
    sheet->setObjectName(u"studentNotificationSheet"_s);
    sheet->setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 10, 20, 28);
    column->setSpacing(12);
    column->addWidget(TransportAccountKit::sheetHandle(sheet), 0, Qt::AlignHCenter);

    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    // The box uses the category colour regardless of the read state, unlike the cards, where a
    // read notice is grey.
    head->addWidget(StudentNoticeRules::iconBox(visual.icon, visual.colour, notificationsAlpha(visual.colour, 0.10), 52,
                                                16, u"studentNotificationSheetIcon"_s, sheet));
    QLabel *title = NorvoWidgetKit::label(StudentNoticeRules::titleOf(notice), u"studentNotificationSheetTitle"_s, sheet);
    title->setFont(NorvoWidgetKit::sized(title->font(), 22, QFont::Black));
    title->setStyleSheet(u"color: %1;"_s.arg(kNotificationsHeading.name()));
    head->addWidget(title, 1);
    column->addLayout(head);

    QString message = StudentNoticeRules::messageOf(notice);
    if (message.isEmpty())
        message = u"لا يوجد نص للإشعار."_s;
    QLabel *messageLabel = NorvoWidgetKit::label(message, u"studentNotificationSheetMessage"_s, sheet);
    messageLabel->setFont(NorvoWidgetKit::scaled(messageLabel->font(), 1.1));
    column->addWidget(messageLabel);

    QLabel *sender = NorvoWidgetKit::label(u"المرسل: "_s + StudentNoticeRules::senderByRoleOf(notice),
                                           u"studentNotificationSheetSender"_s, sheet);
    sender->setStyleSheet(u"color: %1;"_s.arg(kNotificationsChipText.name()));
    column->addWidget(sender);
    const QString date = _formatDate(notice.value(u"createdAt"_s));
    if (!date.isEmpty()) {
        QLabel *when = NorvoWidgetKit::label(date, u"studentNotificationSheetDate"_s, sheet);
        when->setStyleSheet(u"color: %1;"_s.arg(kNotificationsChipText.name()));
        column->addWidget(when);
    }

    // The button appears only for a payment reminder. It closes the sheet with the result
    // "payments", which the code after the co_await recognises.
    if (RecordText::of(notice, u"type"_s).trimmed() == u"dovranePaymentReminder"_s) {
        auto *payments = new QPushButton(StudentVisuals::icon(StudentVisualIcon::Wallet, Qt::white), u"عرض المدفوعات"_s, sheet);
        payments->setObjectName(u"studentNotificationSheetPayments"_s);
        DovraneTheme::setVariant(payments, u"filled"_s);
        connect(payments, &QPushButton::clicked, sheet, [sheet] {
            // The bottom sheet is looked up at click time, since the content is built before it is
            // shown and has no surrounding sheet yet.
            if (NorvoBottomSheet *bottom = NorvoBottomSheet::of(sheet))
                bottom->close(u"payments"_s);
        });
        column->addWidget(payments);
    }

    QPointer<StudentNotificationsConnectedPage> self(this);
    const QVariant picked = co_await NorvoBottomSheet::show(this, sheet);
    // The guard comes first, because the page may have been destroyed while the sheet was open and
    // the other tests would then use a dead this. Any result other than "payments" simply ends the
    // method.
    if (!self || picked.toString() != u"payments"_s || !FreshProfile::isShown(this))
        co_return;
    NorvoNavigator::of(this)->push(NorvoPushScreens::studentPaymentsPage(m_profile));
}
