/*
 * Checks how NoticeRecord reduces student documents to distinct recipients and builds event ids.
 * studentDoc makes in-memory snapshots from a document id and a field map, and the assertions
 * compare the keys, ids and account uids derived from them.
 */
#include "plans/notice_record.h"

#include "services/firestore/query_document_snapshot.h"
#include "services/norvo_firestore_compat.h"
#include "support/ui_fixture.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QueryDocumentSnapshot studentDoc(const QString &id, QVariantMap data)
{
    return QueryDocumentSnapshot(NorvoFirestoreCompat::instance().collection(u"students"_s).doc(id), std::move(data));
}

} // namespace

TEST(NoticeRecordKeys, OneRecipientPerAccountAndOnePerStudentWithoutOne)
{
    // The uid is trimmed before comparison: " u1 " and "u1" both give uid:u1, so s1 stays and the
    // later s2 is dropped. An empty or blank uid falls back to the document id, which makes the
    // second s3 a duplicate.
    const QList<QueryDocumentSnapshot> students{
        studentDoc(u"s1"_s, {{u"userUid"_s, u" u1 "_s}, {u"fullName"_s, u"الأول"_s}}),
        studentDoc(u"s2"_s, {{u"userUid"_s, u"u1"_s}, {u"fullName"_s, u"الثاني"_s}}),
        studentDoc(u"s3"_s, {{u"userUid"_s, u""_s}}),
        studentDoc(u"s4"_s, {}),
        studentDoc(u"s3"_s, {{u"userUid"_s, u"  "_s}}),
    };
    const QList<QueryDocumentSnapshot> kept = NoticeRecord::distinctRecipients(students);
    QStringList ids;
    for (const QueryDocumentSnapshot &s : kept)
        ids << s.id();
    EXPECT_EQ(ids, (QStringList{u"s1"_s, u"s3"_s, u"s4"_s}));
    EXPECT_EQ(NoticeRecord::userUids(students), QStringList{u"u1"_s});
    EXPECT_EQ(NoticeRecord::recipientKey(u"s9"_s, {{u"userUid"_s, u" x "_s}}), u"uid:x"_s);
    EXPECT_EQ(NoticeRecord::recipientKey(u"s9"_s, {}), u"student:s9"_s);
}

TEST(NoticeRecordKeys, EventIdsOfTwoSendsDiffer)
{
    const QString a = NoticeRecord::eventId(u"teacherNotice"_s);
    const QString b = NoticeRecord::eventId(u"teacherNotice"_s, u"st1"_s);
    EXPECT_TRUE(a.startsWith(u"teacherNotice_"_s));
    EXPECT_TRUE(b.endsWith(u"_st1"_s));
    // Section 1 is the text between the first two underscores. Comparing it alone keeps the extra
    // st1 suffix from making the ids differ by itself.
    EXPECT_NE(a.section(u'_', 1, 1), b.section(u'_', 1, 1));
}
