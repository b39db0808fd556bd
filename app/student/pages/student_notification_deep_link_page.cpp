/*
 * Opens the one notice that belongs to a pushed event and shows it in full. The constructor draws
 * a progress indicator and starts _load, which looks the event up, picks this student's copy,
 * marks it read if needed and then hands over to showDetails or showError. Both of these redraw
 * the same body layout, so the load ends in exactly one of them unless the page is destroyed
 * first. Ownership, texts and dates come from StudentNoticeRules.
 */
#include "student/pages/student_notification_deep_link_page.h"

#include "pages/fresh_profile.h"
#include "services/norvo_document_store.h"
#include "services/norvo_push_screens.h"
#include "student/pages/student_notice_rules.h"
#include "student/utils/student_visuals.h"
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
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QColor kDeepLinkSecondary(0x5B, 0x64, 0x7A);
const QColor kDeepLinkHeading(0x1F, 0x29, 0x3D);

} // namespace

StudentNotificationDeepLinkPage::StudentNotificationDeepLinkPage(QVariantMap profile, QString eventId, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile)), m_eventId(std::move(eventId))
{
    setObjectName(u"studentNotificationDeepLinkPage"_s);
    setLayoutDirection(Qt::RightToLeft);
    // The widgets must exist before the load starts, because a QCoro task runs at once up to its
    // first suspension and its end state uses m_progress and m_body.
    buildUi();
    QCoro::connect(_load(), this, [] {});
}

QString StudentNotificationDeepLinkPage::studentId() const
{
    return StudentNoticeRules::studentIdOf(m_profile);
}

QString StudentNotificationDeepLinkPage::userUid() const
{
    return StudentNoticeRules::userUidOf(m_profile);
}

bool StudentNotificationDeepLinkPage::_belongsToStudent(const QVariantMap &notice) const
{
    return StudentNoticeRules::belongsToStudent(notice, studentId(), userUid());
}

QString StudentNotificationDeepLinkPage::_formatDate(const QVariant &value)
{
    return StudentNoticeRules::formatDate(value);
}

void StudentNotificationDeepLinkPage::buildUi()
{
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_progress = DovraneListPage::progress(u"studentNotificationDeepLinkLoading"_s, body);
    // The stretches above and below centre the indicator. Their positions matter later: showError
    // inserts its text by index between them.
    m_body->addStretch(1);
    m_body->addWidget(m_progress, 0, Qt::AlignHCenter);
    m_body->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(4);
    layout->addLayout(DovranePageBar::create(this, u"تفاصيل الإشعار"_s, u"studentNotificationDeepLink"_s));
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.95, this), 1);
}

QCoro::Task<> StudentNotificationDeepLinkPage::_load()
{
    // The page can be closed while a request is pending, and the coroutine then resumes with a
    // dangling this. The guard is therefore tested after each co_await before a member is touched.
    QPointer<StudentNotificationDeepLinkPage> self(this);
    std::optional<QVariantMap> found;
    try {
        QVariantMap equals;
        equals.insert(u"eventId"_s, m_eventId);
        // The query matches the event alone, so it can return copies addressed to other students.
        // The loop below takes the first one that belongs to this profile and ignores the rest.
        const QList<QVariantMap> notices = co_await NorvoDocumentStore::where(u"notifications"_s, equals);
        if (!self)
            co_return;
        for (const QVariantMap &notice : notices) {
            if (_belongsToStudent(notice)) {
                found = notice;
                break;
            }
        }
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        m_loading = false;
        showError(u"تعذر فتح الإشعار: "_s + NorvoWidgetKit::errorText(error));
        co_return;
    }
    // This stands outside the try because markAsRead handles its own failure. A mark that could
    // not be written therefore does not turn a found notice into an error, and the details still
    // appear.
    if (found && StudentNoticeRules::isUnread(*found))
        co_await StudentNoticeRules::markAsRead(RecordText::documentId(*found));
    if (!self)
        co_return;
    // Cleared before drawing, so isLoading is already false once the result is on screen; the
    // error path above keeps the same order.
    m_loading = false;
    if (found)
        showDetails(*found);
    else
        showError(u"تعذر العثور على هذا الإشعار."_s);
}

void StudentNotificationDeepLinkPage::showError(const QString &text)
{
    m_progress->hide();
    QLabel *label = NorvoWidgetKit::centredLabel(text, u"studentNotificationDeepLinkError"_s, m_progress->parentWidget());
    label->setFont(NorvoWidgetKit::sized(label->font(), 18, QFont::Normal));
    label->setContentsMargins(24, 0, 24, 0);
    // The layout holds stretch, hidden indicator, stretch at 0, 1 and 2. Inserting at 2 puts the
    // text before the second stretch and so keeps it vertically centred.
    m_body->insertWidget(2, label);
}

void StudentNotificationDeepLinkPage::showDetails(const QVariantMap &notice)
{
    m_progress->hide();
    const StudentNotificationVisual visual = studentNotificationVisual(notice);

    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto *head = new QHBoxLayout;
    head->setSpacing(14);
    // A copy is made translucent for the box, because the glyph beside it needs the full colour.
    QColor box = visual.colour;
    box.setAlphaF(0.10);
    head->addWidget(StudentNoticeRules::iconBox(visual.icon, visual.colour, box, 58, 18,
                                                u"studentNotificationDeepLinkIcon"_s, content));
    QLabel *title = NorvoWidgetKit::label(StudentNoticeRules::titleOf(notice), u"studentNotificationDeepLinkNoticeTitle"_s, content);
    title->setFont(NorvoWidgetKit::sized(title->font(), 22, QFont::Black));
    title->setStyleSheet(u"color: %1;"_s.arg(kDeepLinkHeading.name()));
    head->addWidget(title, 1);
    column->addLayout(head);

    const QString subject = RecordText::of(notice, u"subjectName"_s).trimmed();
    // Subject and date are optional: an empty one adds no row at all, whereas an empty message
    // gets a placeholder text.
    if (!subject.isEmpty()) {
        QLabel *subjectLabel = NorvoWidgetKit::label(u"المادة: "_s + subject, u"studentNotificationDeepLinkSubject"_s, content);
        subjectLabel->setFont(NorvoWidgetKit::bold(subjectLabel->font()));
        column->addWidget(subjectLabel);
    }

    QString message = StudentNoticeRules::messageOf(notice);
    if (message.isEmpty())
        message = u"لا يوجد نص للإشعار."_s;
    QLabel *messageLabel = NorvoWidgetKit::label(message, u"studentNotificationDeepLinkMessage"_s, content);
    messageLabel->setFont(NorvoWidgetKit::sized(messageLabel->font(), 18, QFont::Normal));
    column->addWidget(messageLabel);

    QLabel *sender = NorvoWidgetKit::label(u"المرسل: "_s + StudentNoticeRules::senderByRoleOf(notice),
                                           u"studentNotificationDeepLinkSender"_s, content);
    sender->setStyleSheet(u"color: %1;"_s.arg(kDeepLinkSecondary.name()));
    column->addWidget(sender);

    const QString date = _formatDate(notice.value(u"createdAt"_s));
    if (!date.isEmpty()) {
        QLabel *when = NorvoWidgetKit::label(date, u"studentNotificationDeepLinkDate"_s, content);
        when->setStyleSheet(u"color: %1;"_s.arg(kDeepLinkSecondary.name()));
        column->addWidget(when);
    }

    // Only a payment reminder gets the button. The check runs again at click time, since the page
    // may no longer be the one shown, and the payments page receives the same profile.
    if (RecordText::of(notice, u"type"_s).trimmed() == u"dovranePaymentReminder"_s) {
        auto *payments = new QPushButton(StudentVisuals::icon(StudentVisualIcon::Wallet, Qt::white), u"عرض المدفوعات"_s, content);
        payments->setObjectName(u"studentNotificationDeepLinkPayments"_s);
        DovraneTheme::setVariant(payments, u"filled"_s);
        connect(payments, &QPushButton::clicked, this, [this] {
            if (FreshProfile::isShown(this))
                NorvoNavigator::of(this)->push(NorvoPushScreens::studentPaymentsPage(m_profile));
        });
        column->addWidget(payments);
    }

    auto *card = new DovraneWatermarkCard(content, QMargins(20, 20, 20, 20));
    card->setObjectName(u"studentNotificationDeepLinkDetails"_s);
    card->setProperty("noticeId", RecordText::documentId(notice));
    auto *host = new QWidget;
    host->setAttribute(Qt::WA_TranslucentBackground);
    auto *hostColumn = new QVBoxLayout(host);
    hostColumn->setContentsMargins(16, 12, 16, 24);
    hostColumn->addWidget(card);
    // Keeps a short card at the top of the scroll area instead of letting it stretch over the
    // whole height.
    hostColumn->addStretch(1);
    // The scroll list takes the place of the centring stretches.
    while (QLayoutItem *item = m_body->takeAt(0))
        delete item;
    m_body->addWidget(DovraneScrollList::around(host), 1);
}
