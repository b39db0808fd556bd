/*
 * Turns raw notice and profile maps into the answers the notice screens share: whose notice it is,
 * whether it is still unread, and which texts stand for its title, sender and time. The functions
 * keep no state; a screen passes in its maps, and the ids that studentIdOf and userUidOf return go
 * on to belongsToStudent. Defaults for title and sender are applied here after the legacy text
 * repair, while the message may come back empty. Marking a notice as read is the one database
 * write, and its failure does not reach the caller.
 */
#include "student/pages/student_notice_rules.h"

#include "services/firestore/field_value.h"
#include "services/firestore/set_options.h"
#include "services/firestore/timestamp.h"
#include "services/norvo_firestore_compat.h"
#include "student/utils/legacy_arabic_text.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"

#include <QDebug>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

const QString kNoticeRulesDefaultTitle = u"إشعار"_s;
const QString kNoticeRulesAdministration = u"الإدارة"_s;

// The profile's first key, or the second when the first is absent (missing or null); trimmed text.
QString noticeRulesProfileText(const QVariantMap &profile, const QString &first, const QString &second)
{
    return RecordText::of(RecordText::valueOr(profile, first, profile.value(second))).trimmed();
}

// An absent field is what the repair takes its fallback for.
QVariant noticeRulesField(const QVariantMap &notice, const QString &key)
{
    return notice.contains(key) ? notice.value(key) : QVariant();
}

} // namespace

QString StudentNoticeRules::studentIdOf(const QVariantMap &profile)
{
    return noticeRulesProfileText(profile, u"studentId"_s, u"id"_s);
}

QString StudentNoticeRules::userUidOf(const QVariantMap &profile)
{
    return noticeRulesProfileText(profile, u"uid"_s, u"userUid"_s);
}

// Only the notice's side is trimmed, so the ids passed in must be trimmed already, as studentIdOf
// and userUidOf return them. With the id "s7" a notice holding " s7 " matches. Without the isEmpty
// tests, a profile lacking an id would match a notice whose own field is blank.
bool StudentNoticeRules::belongsToStudent(const QVariantMap &notice, const QString &studentId, const QString &userUid)
{
    if (!studentId.isEmpty() && RecordText::of(notice, u"studentId"_s).trimmed() == studentId)
        return true;
    return !userUid.isEmpty() && RecordText::of(notice, u"userUid"_s).trimmed() == userUid;
}

bool StudentNoticeRules::isUnread(const QVariantMap &notice)
{
    // The type is tested before the value because QVariant would also convert the text "true" or
    // the number 1 to true; here both leave the notice unread.
    const QVariant read = notice.value(u"isRead"_s);
    return !(read.typeId() == QMetaType::Bool && read.toBool());
}

std::optional<QDateTime> StudentNoticeRules::timeOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime time = value.toDateTime();
        if (time.isValid())
            return time;
        return std::nullopt;
    }
    // A custom type has no built-in type id to compare with, so the meta types are compared
    // instead.
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>().toDate();
    if (value.typeId() == QMetaType::QString) {
        if (const auto parsed = Timestamp::parse(value.toString().trimmed()))
            return parsed->toDate();
    }
    return std::nullopt;
}

QString StudentNoticeRules::formatDate(const QVariant &value)
{
    const std::optional<QDateTime> time = timeOf(value);
    if (!time)
        return {};
    const QDateTime local = time->toLocalTime();
    const QDate date = local.date();
    const int hour = local.time().hour();
    // Hours 0 and 12 both leave the remainder 0 and have to read as 12: 00:05 gives 12:05 ص, 12:05
    // gives 12:05 م and 13:05 gives 1:05 م.
    const int twelve = hour % 12 == 0 ? 12 : hour % 12;
    return u"%1/%2/%3 - %4:%5 %6"_s.arg(date.year())
        .arg(date.month())
        .arg(date.day())
        .arg(twelve)
        .arg(local.time().minute(), 2, 10, QLatin1Char('0'))
        .arg(hour < 12 ? u"ص"_s : u"م"_s);
}

QString StudentNoticeRules::titleOf(const QVariantMap &notice)
{
    // The default is needed twice: the repair uses it for an absent title, and the next line
    // covers a title that is present but comes out empty.
    const QString title = repairLegacyArabicText(noticeRulesField(notice, u"title"_s), kNoticeRulesDefaultTitle);
    return title.isEmpty() ? kNoticeRulesDefaultTitle : title;
}

QString StudentNoticeRules::messageOf(const QVariantMap &notice)
{
    return repairLegacyArabicText(noticeRulesField(notice, u"message"_s));
}

QString StudentNoticeRules::senderOf(const QVariantMap &notice)
{
    const QString sender = repairLegacyArabicText(noticeRulesField(notice, u"sentByName"_s), kNoticeRulesAdministration);
    return sender.isEmpty() ? kNoticeRulesAdministration : sender;
}

QString StudentNoticeRules::senderByRoleOf(const QVariantMap &notice)
{
    // The role only chooses the fallback for an absent name. A result that is empty after the
    // repair becomes the administration, even when the role is teacher.
    const QString fallback = notice.value(u"senderRole"_s).toString() == u"teacher"_s ? u"المدرس"_s
                                                                                     : kNoticeRulesAdministration;
    const QString sender = repairLegacyArabicText(noticeRulesField(notice, u"sentByName"_s), fallback);
    return sender.isEmpty() ? kNoticeRulesAdministration : sender;
}

QCoro::Task<> StudentNoticeRules::markAsRead(QString noticeId)
{
    QVariantMap mark;
    mark.insert(u"isRead"_s, true);
    mark.insert(u"readAt"_s, QVariant::fromValue(FieldValue::serverTimestamp()));
    try {
        // The merge option keeps the notice's other fields; a plain set would replace the document
        // with these two. As the catch ends a failure here, callers await this without a try of
        // their own.
        co_await NorvoFirestoreCompat::instance().collection(u"notifications"_s).doc(noticeId).set(mark, SetOptions{true});
    } catch (const std::exception &error) {
        // The notice stays unread; what it opens opens all the same.
        qDebug().noquote() << "StudentNoticeRules: read mark not written:" << NorvoWidgetKit::errorText(error);
    }
}

QLabel *StudentNoticeRules::iconBox(StudentVisualIcon glyph, const QColor &colour, const QColor &background, int side,
                                    int radius, const QString &objectName, QWidget *parent)
{
    auto *box = new QLabel(parent);
    box->setObjectName(objectName);
    box->setFixedSize(side, side);
    box->setAlignment(Qt::AlignCenter);
    box->setStyleSheet(u"QLabel#%1 { background: rgba(%2, %3, %4, %5); border-radius: %6px; }"_s.arg(objectName)
                           .arg(background.red())
                           .arg(background.green())
                           .arg(background.blue())
                           .arg(background.alphaF())
                           .arg(radius));
    // The glyph is half the box, so a side of 58 gives 29, and it is rendered at the parent's
    // pixel ratio to stay sharp on dense screens. Without a parent the ratio is 1.
    const qreal ratio = parent ? parent->devicePixelRatioF() : 1.0;
    box->setPixmap(StudentVisuals::pixmap(glyph, colour, side / 2, ratio));
    box->setProperty("glyphColour", colour);
    box->setProperty("boxColour", background);
    return box;
}
