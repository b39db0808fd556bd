/*
 * Finds the user records that should hear of a changed mark and delivers the news to them. `of`
 * gathers the records, `ids` reduces them to distinct active recipients, and `tell` writes a
 * notice and sends a push for each id. The steps are separate, so records from `of` have to pass
 * through `ids` before `tell`, or inactive and repeated people stay in.
 */
#include "marks/grade_change_recipients.h"

#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "services/norvo_push_sender.h"
#include "services/norvo_document_values.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"

#include <QDebug>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Items are compared as text and untrimmed; a value that is not a list holds no school.
bool recipientsListHas(const QVariant &list, const QString &schoolId)
{
    if (!NorvoDocumentValues::isList(list))
        return false;
    const QVariantList items = list.toList();
    return std::any_of(items.cbegin(), items.cend(), [&](const QVariant &item) { return RecordText::of(item) == schoolId; });
}

} // namespace

// One of three marks makes a founder, and `isFounder` counts only as a real boolean. A filled
// `schoolIds` decides alone: with the list ["a"] and `schoolId` "b", the answer for "b" is false.
// An empty list is treated like a missing one.
bool GradeChangeRecipients::isFounderOf(const QVariantMap &user, const QString &schoolId)
{
    const QVariant isFounder = user.value(u"isFounder"_s);
    const bool founder = (isFounder.typeId() == QMetaType::Bool && isFounder.toBool())
                         || RecordText::of(user, u"appRole"_s) == u"founder"_s
                         || RecordText::of(user, u"accountType"_s) == u"founder"_s;
    if (!founder)
        return false;
    const QVariant schoolIds = user.value(u"schoolIds"_s);
    if (NorvoDocumentValues::isList(schoolIds) && !schoolIds.toList().isEmpty())
        return recipientsListHas(schoolIds, schoolId);
    const QString own = RecordText::of(user, u"schoolId"_s).trimmed();
    return own.isEmpty() || own == schoolId;
}

QCoro::Task<QList<QVariantMap>> GradeChangeRecipients::of(QString schoolId, bool withCommittee)
{
    // An unknown school becomes an empty map, which leaves the accounts id empty and skips the
    // supervisors; committee and founders are still looked up.
    const QVariantMap school = (co_await NorvoDocumentStore::get(u"schools"_s, schoolId)).value_or(QVariantMap());
    const QString accountsId = RecordText::first(school, {u"investorId"_s, u"parentInvestorId"_s}).trimmed();

    QList<QVariantMap> recipients;
    if (!accountsId.isEmpty()) {
        QVariantMap byAccounts;
        byAccounts.insert(u"monitorInvestorId"_s, accountsId);
        recipients << co_await NorvoDocumentStore::where(u"users"_s, byAccounts);
    }
    if (withCommittee) {
        QVariantMap byRole;
        byRole.insert(u"role"_s, u"examCommittee"_s);
        // The query narrows by role only. The school is matched here because a member may name it
        // in `schoolId` or in the `schoolIds` list.
        for (const QVariantMap &member : co_await NorvoDocumentStore::where(u"users"_s, byRole)) {
            if (RecordText::of(member, u"role"_s) == u"examCommittee"_s
                && (RecordText::of(member, u"schoolId"_s) == schoolId
                    || recipientsListHas(member.value(u"schoolIds"_s), schoolId)))
                recipients << member;
        }
    }
    // The founder test spans several fields with fallbacks, so it runs here over the whole users
    // collection. A founder already added above is added again.
    for (const QVariantMap &user : co_await NorvoDocumentStore::all(u"users"_s)) {
        if (isFounderOf(user, schoolId))
            recipients << user;
    }
    co_return recipients;
}

QStringList GradeChangeRecipients::ids(const QList<QVariantMap> &records)
{
    QStringList ids;
    for (const QVariantMap &record : records) {
        if (RecordText::isFalse(record, u"isActive"_s))
            continue;
        // A record with neither id cannot be addressed and is dropped.
        const QString id = RecordText::first(record, {u"_documentId"_s, u"uid"_s}).trimmed();
        if (!id.isEmpty() && !ids.contains(id))
            ids.append(id);
    }
    return ids;
}

QCoro::Task<> GradeChangeRecipients::tell(QStringList recipientIds, QString title, QString message, QVariantMap pushData,
                                          QString studentName)
{
    const QString eventId = pushData.value(u"eventId"_s).toString();
    for (const QString &id : std::as_const(recipientIds)) {
        // The try sits inside the loop so that one failure does not end the round. The notice is
        // stored before the push: if storing fails, that recipient gets no push either, and if the
        // push fails, the notice stays.
        try {
            const QVariantMap notice{
                {u"userUid"_s, id},
                {u"monitorUid"_s, id},
                {u"studentId"_s, pushData.value(u"studentId"_s)},
                {u"studentName"_s, studentName},
                {u"schoolId"_s, pushData.value(u"schoolId"_s)},
                {u"subjectName"_s, pushData.value(u"subjectName"_s)},
                {u"title"_s, title},
                {u"message"_s, message},
                {u"type"_s, u"gradeChange"_s},
                {u"eventId"_s, eventId + u'_' + id},
                {u"isRead"_s, false},
                {u"createdAt"_s, NorvoClock::isoNow()},
            };
            co_await NorvoDocumentStore::add(u"notifications"_s, notice);
            co_await NorvoPushSender::toUser(id, title, message, pushData);
        } catch (const std::exception &e) {
            qDebug().noquote() << "GradeChangeRecipients:" << u"the change notice to "_s + id + u" failed: "_s
                                      + NorvoWidgetKit::errorText(e);
        }
    }
}
