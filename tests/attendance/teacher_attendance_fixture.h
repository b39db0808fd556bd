#pragma once
// The teachers' attendance record against the stand-in: signed-in accounts of the roles that meet it,
// its procedure called over plain HTTP as another client would, the stored records read past the
// client, and what a live watch of a school last handed out.

#include "attendance/dovrane_teacher_attendance_service.h"
#include "support/ui_fixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QUrl>
#include <ostream>

// Texts in failure messages as text, not as bytes.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

class TeacherAttendanceTest : public UiTest
{
protected:
    static inline const QString kPassword = QStringLiteral("pass-attendance");
    static inline const QString kCollection = DovraneTeacherAttendanceService::kCollection;

    // A signed-in account; its user id.
    QString person(const QString &username, QJsonObject record)
    {
        return seedAccount(username, kPassword, std::move(record));
    }
    // A reception desk of the schools: a supervisor account carrying the reception mark.
    QString desk(const QString &username, const QJsonArray &schoolIds)
    {
        return person(username, {{"role", "monitor"}, {"accountType", "inquiry"}, {"schoolIds", schoolIds},
                                 {"fullName", "استعلامات"}});
    }
    void signIn(const QString &username) { signInAs(username, kPassword); }

    // The access token of a sign-in of its own, past the client under test.
    static QByteArray tokenOf(const QString &username)
    {
        return StandIn::signIn(email(username), kPassword).value(u"access_token"_s).toString().toUtf8();
    }

    // The procedure called as a client of its own with that token (none: anonymous).
    static StandIn::HttpResult callProcedure(const QByteArray &token, const QString &documentId, const QJsonObject &data,
                                             const QString &action = QStringLiteral("upsert"))
    {
        return StandIn::postJson(u"/rest/v1/rpc/"_s + DovraneTeacherAttendanceService::kProcedure,
                                 QJsonObject{{"p_document_id", documentId},
                                             {"p_data", data},
                                             {"p_merge", true},
                                             {"p_action", action}},
                                 token);
    }
    // The message of a refused call; empty (and a failure) when it went through.
    static QString refusalOf(const StandIn::HttpResult &result)
    {
        EXPECT_GE(result.status, 400) << result.body.toStdString();
        return result.object().value(u"message"_s).toString();
    }

public:
    // A full record of a teacher-day, as a desk's check-in leaves it.
    static QJsonObject record(const QString &schoolId, const QString &teacherId, const QString &dateKey = u"2024-05-01"_s)
    {
        return {{"schoolId", schoolId},
                {"teacherId", teacherId},
                {"teacherName", "أحمد"},
                {"dateKey", dateKey},
                {"status", "present"},
                {"checkInAt", "2024-05-01T05:00:00.000Z"},
                {"checkOutAt", ""},
                {"absentLessons", QJsonArray()},
                {"absentLessonCount", 0},
                {"updatedAt", "2024-05-01T05:00:00.000Z"},
                {"updatedBy", "someone"}};
    }

protected:
    static void seedRecord(const QString &id, const QJsonObject &data) { StandIn::seedDocument(kCollection, id, data); }

    // Every stored record, by id (service key: what the backend holds).
    static QMap<QString, QVariantMap> storedRecords()
    {
        StandIn::Request r;
        r.path = u"/rest/v1/norvo_documents?select=document_id,data&collection_path=eq."_s + kCollection;
        r.apiKey = StandIn::env().serviceKey;
        r.bearer = StandIn::env().serviceKey;
        const StandIn::HttpResult result = StandIn::http(r);
        EXPECT_EQ(result.status, 200) << result.body.toStdString();
        QMap<QString, QVariantMap> records;
        for (const QVariant &row : NorvoJson::parse(result.body).toList()) {
            const QVariantMap map = row.toMap();
            records.insert(map.value(u"document_id"_s).toString(), map.value(u"data"_s).toMap());
        }
        return records;
    }
};

// The lists a live watch of one school hands out, the last one kept.
class WatchedSchool
{
public:
    explicit WatchedSchool(const QString &schoolId) : watch(DovraneTeacherAttendanceService::watchSchool(schoolId))
    {
        QObject::connect(watch.data(), &DovraneTeacherAttendanceWatch::entries, watch.data(),
                         [this](const QList<DovraneTeacherAttendanceEntry> &entries) {
                             last = entries;
                             ++lists;
                         });
        QObject::connect(watch.data(), &DovraneTeacherAttendanceWatch::error, watch.data(),
                         [this](const QString &message) { error = message; });
    }

    // The ids of the last list's entries, sorted.
    QStringList ids() const
    {
        QStringList out;
        for (const DovraneTeacherAttendanceEntry &entry : last)
            out << entry.documentId;
        out.sort();
        return out;
    }
    const DovraneTeacherAttendanceEntry *entry(const QString &documentId) const
    {
        for (const DovraneTeacherAttendanceEntry &e : last) {
            if (e.documentId == documentId)
                return &e;
        }
        return nullptr;
    }

    QSharedPointer<DovraneTeacherAttendanceWatch> watch;
    QList<DovraneTeacherAttendanceEntry> last;
    int lists = 0;
    QString error;
};
