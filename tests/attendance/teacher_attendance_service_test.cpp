// The reception's teacher attendance record: the service's writes through the procedure, as the real
// reception account, and what the procedure refuses.
#include "attendance/dovrane_teacher_attendance_service.h"
#include "support/ui_fixture.h"

using namespace Qt::StringLiterals;

namespace {

class TeacherAttendanceService : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        seedAccount(u"desk1"_s, u"pass-desk1"_s,
                    {{"role", "monitor"}, {"accountType", "inquiry"}, {"schoolIds", QJsonArray{"sch 1"}},
                     {"fullName", "استعلامات"}});
    }

    const QDate day{2024, 5, 1};
};

TEST_F(TeacherAttendanceService, ACheckInIsStoredUnderTheIdOfSchoolTeacherAndDay)
{
    signInAs(u"desk1"_s, u"pass-desk1"_s);
    wait(DovraneTeacherAttendanceService::checkIn(day, u"sch 1"_s, u"t/9"_s, u"أحمد"_s));
    const QVariantMap doc = stored(DovraneTeacherAttendanceService::kCollection, u"sch_1_t_9_2024-05-01"_s);
    EXPECT_EQ(doc.value(u"schoolId"_s), u"sch 1"_s);
    EXPECT_EQ(doc.value(u"teacherId"_s), u"t/9"_s);
    EXPECT_EQ(doc.value(u"status"_s), u"present"_s);
    EXPECT_EQ(doc.value(u"updatedBy"_s), currentUid());
    EXPECT_FALSE(doc.value(u"checkInAt"_s).toString().isEmpty());
}

} // namespace
