// What a signed-in student may read and change of the notices: its own, by student id or user id,
// and of those only the read mark.
#include "services/norvo_document_store.h"
#include "student_portal_fixture.h"

#include <gtest/gtest.h>

namespace {

class StudentOwnRecordsTest : public StudentPortalTest
{
};

TEST_F(StudentOwnRecordsTest, ReadsOnlyTheNoticesAddressedToItsRecordOrItsUser)
{
    const QVariantMap profile = signInStudent(u"st_own"_s, u"stu1"_s, u"sch1"_s);
    const QString uid = profile.value(u"uid"_s).toString();
    // The stored id has spaces around it and still counts as the student's own, so access compares
    // trimmed ids.
    StandIn::seedDocument(u"notifications"_s, u"n-own"_s, {{u"studentId"_s, u" stu1 "_s}, {u"title"_s, u"لي"_s}});
    StandIn::seedDocument(u"notifications"_s, u"n-user"_s, {{u"studentId"_s, u""_s}, {u"userUid"_s, uid}});
    StandIn::seedDocument(u"notifications"_s, u"n-other"_s, {{u"studentId"_s, u"stu2"_s}});
    // A blank address without a user belongs to nobody. It must not match a student merely because
    // it names no other.
    StandIn::seedDocument(u"notifications"_s, u"n-blank"_s, {{u"studentId"_s, u""_s}});

    QStringList ids;
    // Reads the whole collection without a filter, so what is missing from the result was held
    // back by the access rules, not by the query.
    for (const QVariantMap &n : wait(NorvoDocumentStore::all(u"notifications"_s)))
        ids << n.value(u"_documentId"_s).toString();
    // The order of delivery is not the subject here, so the ids are sorted before they are
    // compared.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{u"n-own"_s, u"n-user"_s}));
}

TEST_F(StudentOwnRecordsTest, MaySetTheReadMarkOfItsNoticeAndNothingElse)
{
    signInStudent(u"st_mark"_s, u"stu1"_s, u"sch1"_s);
    StandIn::seedDocument(u"notifications"_s, u"n1"_s, {{u"studentId"_s, u"stu1"_s}, {u"title"_s, u"أ"_s}});
    StandIn::seedDocument(u"notifications"_s, u"n2"_s, {{u"studentId"_s, u"stu2"_s}, {u"title"_s, u"ب"_s}});

    wait(NorvoDocumentStore::set(u"notifications"_s, u"n1"_s,
                                 {{u"isRead"_s, true}, {u"readAt"_s, u"2026-12-16T10:00:00Z"_s}}));
    EXPECT_EQ(stored(u"notifications"_s, u"n1"_s).value(u"isRead"_s), QVariant(true));

    // Ownership alone is not enough: the title of the student's own notice is refused. The next
    // call is the reverse case, an allowed field on another student's notice.
    EXPECT_FALSE(backendErrorOf(NorvoDocumentStore::set(u"notifications"_s, u"n1"_s, {{u"title"_s, u"غير"_s}})).isEmpty());
    EXPECT_FALSE(backendErrorOf(NorvoDocumentStore::set(u"notifications"_s, u"n2"_s, {{u"isRead"_s, true}})).isEmpty());
    // The stored documents are checked as well, since an error alone would not show that nothing
    // was written.
    EXPECT_EQ(stored(u"notifications"_s, u"n1"_s).value(u"title"_s).toString(), u"أ"_s);
    EXPECT_FALSE(stored(u"notifications"_s, u"n2"_s).contains(u"isRead"_s));
}

} // namespace
