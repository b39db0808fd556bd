/*
 * Turns the data of a tapped notification into one open screen or dialog. openNotificationFromPush
 * builds a key from the data, returns if that key was the last one acted on, and otherwise repeats
 * _attempt until it reports Done or the attempts run out. Each attempt reads the profile and the
 * navigator afresh, then chooses by role and type. The remembered key is shared by all calls and
 * is written just before something opens, so the order of those two steps matters.
 */
#include "services/norvo_push_router.h"

#include "services/auth_service.h"
#include "services/norvo_push_screens.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"

#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QCoroTimer>
#include <chrono>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Holds one key, the latest; a new one replaces it.
QString &_lastOpenedKey()
{
    static QString key;
    return key;
}

// Trimming keeps stray blanks from changing the key or missing a type comparison.
QString _trimmed(const QVariantMap &data, const QString &key)
{
    return RecordText::of(data, key).trimmed();
}

// A banknote: the payments icon of the salary dialog.
QIcon _paymentsIcon()
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 5));
    painter.setBrush(Qt::NoBrush);
    // The note spans x 6 to 58 and y 16 to 48, so its centre is (32, 32), where the large dot
    // sits; the small dots lie 17 to the left and right of it.
    painter.drawRoundedRect(QRectF(6, 16, 52, 32), 6, 6);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QPointF(32, 32), 7, 7);
    painter.drawEllipse(QPointF(15, 32), 2.5, 2.5);
    painter.drawEllipse(QPointF(49, 32), 2.5, 2.5);
    return QIcon(pixmap);
}

// The arguments are taken by value because the coroutine outlives the call that starts it: it
// stays suspended until the dialog closes.
QCoro::Task<> _showSalaryDialog(QPointer<NorvoNavigator> navigator, QString message)
{
    QDialog *dialog = NorvoDialogs::create(navigator.data(), u"أهلاً بك 🌷"_s, u"salaryPickupDialog"_s);
    // The cast is unchecked: NorvoDialogs::create must return a dialog whose layout is a
    // QVBoxLayout.
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());

    auto *badge = new DovraneIconBadge(_paymentsIcon(), QColor(0xC9, 0xA4, 0x52), 56, dialog);
    badge->setObjectName(u"salaryPickupIcon"_s);
    layout->insertWidget(0, badge, 0, Qt::AlignHCenter);

    auto *text = new QLabel(message, dialog);
    text->setObjectName(u"salaryPickupMessage"_s);
    // The message comes from the notification's data, so any markup in it is shown as typed, not
    // rendered.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);

    auto *thanks = new QPushButton(u"شكراً"_s, dialog);
    thanks->setObjectName(u"salaryPickupThanks"_s);
    thanks->setDefault(true);
    thanks->setCursor(Qt::PointingHandCursor);
    QObject::connect(thanks, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(thanks, 0, Qt::AlignHCenter);

    co_await NorvoDialogs::run(dialog);
}

// The student screen of a notification type; nullptr for a type that opens none.
QWidget *_studentScreen(const QVariantMap &profile, const QVariantMap &data, const QString &type,
                        const QString &eventId, const QString &subjectName)
{
    // The type is tested before the event id, so a "marks" notification that carries an event id
    // still opens the marks page. The last argument picks the tab: 0 here, 1 for "quizMark".
    if (type == u"marks"_s)
        return NorvoPushScreens::studentMarksPage(profile, subjectName, 0);
    if (type == u"quizMark"_s)
        return NorvoPushScreens::studentMarksPage(profile, subjectName, 1);
    if (type == u"behavior"_s)
        return NorvoPushScreens::studentBehaviorPage(profile);
    if (type == u"tuitionPayment"_s)
        return NorvoPushScreens::studentPaymentsPage(profile);
    if (type == u"scheduleUpdate"_s)
        return NorvoPushScreens::studentSchedulePage(profile);
    if (type == u"examScheduleUpdate"_s)
        return NorvoPushScreens::studentSchedulePage(profile, _trimmed(data, u"examScheduleId"_s));
    if (type == u"managerAbsence"_s || type == u"managerLeave"_s)
        return NorvoPushScreens::studentAttendancePage(profile);
    if (type == u"lessonPlan"_s || type == u"examNotice"_s || type == u"quizNotice"_s || type == u"lessonMedia"_s)
        return NorvoPushScreens::studentLessonPlansPage(profile);
    if (type == u"transport"_s)
        return NorvoPushScreens::studentTransportPage(profile);
    // Reached only by types not named above; such a type needs an event id to open anything.
    if (!eventId.isEmpty())
        return NorvoPushScreens::studentNotificationDeepLinkPage(profile, eventId);
    return nullptr;
}

// What one attempt did.
enum class Attempt { NotReady, Done };

QCoro::Task<Attempt> _attempt(QVariantMap data, QString key, QString type, QString eventId, QString subjectName)
{
    const std::optional<QVariantMap> profile = co_await AuthService::myProfile();
    // Read after the profile has arrived, since the navigator may appear or go away during that
    // wait.
    const QPointer<NorvoNavigator> navigator = NorvoAppNavigator::key();
    if (!profile || !navigator)
        co_return Attempt::NotReady;
    const QString role = RecordText::of(*profile, u"role"_s);

    if (role == u"examCommittee"_s && type == u"monthlyPlanEditRequest"_s) {
        const QString editRequestId = _trimmed(data, u"editRequestId"_s);
        if (!editRequestId.isEmpty()) {
            // Recorded before the wait, which lasts as long as the screen is open; recorded
            // afterwards, a second tap in the meantime would open the screen again.
            _lastOpenedKey() = key;
            co_await navigator->pushForResult(NorvoPushScreens::committeeMonthlyEditRequestReviewPage(editRequestId));
        }
        co_return Attempt::Done;
    }
    if (role == u"teacher"_s && type == u"salaryPickupNotice"_s) {
        _lastOpenedKey() = key;
        // A missing or null message gets the default text; an empty string is not null and is
        // passed on as it is.
        const QVariant message = data.value(u"message"_s);
        const QString text = message.isNull() ? u"يرجى التفضل بمراجعة قسم الحسابات لاستلام راتبك."_s
                                              : RecordText::of(message);
        co_await _showSalaryDialog(navigator, text);
        co_return Attempt::Done;
    }
    if (role == u"student"_s) {
        // A type without a screen ends the attempts too, but leaves the remembered key as it was.
        if (QWidget *screen = _studentScreen(*profile, data, type, eventId, subjectName)) {
            _lastOpenedKey() = key;
            co_await navigator->pushForResult(screen);
        }
        co_return Attempt::Done;
    }
    // Any other role, or a committee or teacher tap of another type, counts as not ready, so the
    // profile is read again on the next attempt.
    co_return Attempt::NotReady;
}

} // namespace

QString NorvoPushRouter::lastOpenedKey()
{
    return _lastOpenedKey();
}

void NorvoPushRouter::resetLastOpenedKey()
{
    _lastOpenedKey().clear();
}

QCoro::Task<> NorvoPushRouter::openNotificationFromPush(QVariantMap data)
{
    const QString type = _trimmed(data, u"type"_s);
    const QString eventId = _trimmed(data, u"eventId"_s);
    const QString subjectName = _trimmed(data, u"subjectName"_s);
    // Empty parts keep their separators: type "marks" with subject "Math" and no event id gives
    // "marks||Math".
    const QString key = type + u'|' + eventId + u'|' + subjectName;

    // A broadcast opens nothing, so it needs neither profile nor navigator; its key still replaces
    // the remembered one.
    if (type == u"systemBroadcast"_s) {
        _lastOpenedKey() = key;
        co_return;
    }
    // The same notification is acted on once per run, however often it is tapped or delivered.
    if (key == _lastOpenedKey())
        co_return;

    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        try {
            if (co_await _attempt(data, key, type, eventId, subjectName) == Attempt::Done)
                co_return;
        } catch (const std::exception &e) {
            // Treated like a profile or navigator that is not ready yet.
            qDebug().noquote() << "NorvoPushRouter:" << QString::fromUtf8(e.what());
        } catch (...) {
            qDebug().noquote() << "NorvoPushRouter:" << u"attempt failed"_s;
        }
        // No pause follows the last attempt: 30 attempts have 29 pauses, 8.7 seconds in all
        // besides the time the attempts take.
        if (attempt < kAttempts)
            co_await QCoro::sleepFor(std::chrono::milliseconds(kAttemptPauseMs));
    }
}
