// The small world of two schools itself: every role of both schools signs in and reads its own
// profile, so probes built on it start from real accounts.
#include "small_world.h"

#include <QUrl>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class SmallWorldTest : public StandInTest
{
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        world = SmallWorld::build();
    }

    SmallWorld world;
};

TEST_F(SmallWorldTest, EveryRoleOfBothSchoolsSignsInAndReadsItsOwnProfile)
{
    for (const SmallWorld::School school : {SmallWorld::School::A, SmallWorld::School::B}) {
        for (const SmallWorld::Role role : SmallWorld::roles()) {
            const SmallWorld::Account &a = world.account(role, school);
            const StandIn::HttpResult own = StandIn::get(
                u"/rest/v1/norvo_documents?select=data&path=eq."_s + QString::fromLatin1(QUrl::toPercentEncoding(u"users/"_s + a.uid)),
                a.token);
            ASSERT_EQ(own.status, 200) << SmallWorld::roleName(role).toStdString();
            ASSERT_EQ(own.array().size(), 1) << SmallWorld::roleName(role).toStdString();
            EXPECT_EQ(own.array().first()[u"data"_s][u"role"_s], a.profile.value(u"role"_s))
                << SmallWorld::roleName(role).toStdString();
        }
    }
    EXPECT_EQ(world.account(SmallWorld::Role::Admin, SmallWorld::School::B).uid,
              world.account(SmallWorld::Role::Admin, SmallWorld::School::A).uid);
}

} // namespace
