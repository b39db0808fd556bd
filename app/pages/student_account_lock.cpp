/*
 * Answers whether a student's account is locked, finds the phone of the school's accounts office,
 * and turns that phone into chat and dial links. The check reads the student first, because that
 * document settles the lock and can name another school than the profile does; the school is read
 * second, with the id that results. A read that throws is logged and leaves the earlier values
 * standing. The two link builders share one digit filter and do not depend on the check.
 */
#include "pages/student_account_lock.h"

#include "services/auth_service.h"
#include "services/norvo_firestore_compat.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"

#include <QDebug>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// The messaging service's click-to-chat address; the number follows it.
const QString chatLinkBase = u"https://wa.me/"_s;
const QString countryCallingCode = u"964"_s;
const QString chatGreeting = u"السلام عليكم، أود الاستفسار عن حساب الطالب وفتح المنصة."_s;

// Only digits reach a link: anything else typed into the stored phone could change its meaning.
QString digitsOf(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits += c;
    }
    return digits;
}

// Only the boolean true locks; a text "true" or a number does not.
bool lockIsTrue(const QVariant &value)
{
    return value.typeId() == QMetaType::Bool && value.toBool();
}

} // namespace

QCoro::Task<StudentAccountLockInfo> StudentAccountLock::load(QVariantMap profile)
{
    StudentAccountLockInfo info;
    const QString studentId = RecordText::of(profile, u"studentId"_s).trimmed();
    // A starting value only: it survives when the id is empty, the document holds no data or the
    // read throws.
    info.locked = lockIsTrue(profile.value(u"dovraneStudentAccountLocked"_s));
    QString schoolId = RecordText::of(profile, u"schoolId"_s).trimmed();

    if (!studentId.isEmpty()) {
        try {
            const DocumentSnapshot student = co_await AuthService::db().collection(u"students"_s).doc(studentId).get();
            if (const std::optional<QVariantMap> data = student.data()) {
                // Overrides the profile in both directions; a document without the field gives an
                // invalid variant, which counts as unlocked.
                info.locked = lockIsTrue(data->value(u"dovraneStudentAccountLocked"_s));
                schoolId = RecordText::of(*data, u"schoolId"_s, schoolId).trimmed();
            }
        } catch (...) {
            qDebug().noquote() << "StudentAccountLock: student read failed:" << NorvoWidgetKit::errorText(std::current_exception());
        }
    }

    // Last resort, for a student whose school is named neither by the single id in the profile nor
    // by the document.
    if (schoolId.isEmpty()) {
        const QVariantList schoolIds = RecordText::list(profile, u"schoolIds"_s);
        if (!schoolIds.isEmpty())
            schoolId = RecordText::of(schoolIds.first()).trimmed();
    }

    if (!schoolId.isEmpty()) {
        try {
            const DocumentSnapshot school = co_await AuthService::db().collection(u"schools"_s).doc(schoolId).get();
            if (const std::optional<QVariantMap> data = school.data())
                info.phone = RecordText::first(*data, {u"dovraneAccountsRegistrationPhone"_s, u"accountsPhone"_s}).trimmed();
        } catch (...) {
            qDebug().noquote() << "StudentAccountLock: school read failed:" << NorvoWidgetKit::errorText(std::current_exception());
        }
    }
    co_return info;
}

QString StudentAccountLock::whatsAppLink(QString phone)
{
    QString digits = digitsOf(phone);
    if (digits.isEmpty())
        return {};
    // The zero of a local number gives way to the calling code: "0770 123 4567" becomes
    // "9647701234567". Digits that start otherwise pass unchanged.
    if (digits.startsWith(u'0'))
        digits = countryCallingCode + digits.mid(1);
    // Percent-encoding leaves plain ASCII, so the Latin-1 conversion loses nothing of the Arabic
    // text.
    return chatLinkBase + digits + u"?text="_s + QString::fromLatin1(QUrl::toPercentEncoding(chatGreeting));
}

QString StudentAccountLock::telLink(QString phone)
{
    const QString trimmed = phone.trimmed();
    const QString digits = digitsOf(trimmed);
    if (digits.isEmpty())
        return {};
    // The filter drops the plus, so it is looked up in the trimmed text: "+964 770" gives
    // "tel:+964770".
    return u"tel:"_s + (trimmed.startsWith(u'+') ? u"+"_s : QString()) + digits;
}
