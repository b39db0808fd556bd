#pragma once
// The student st1 of the transport fixture (school sch1, driver d-one) signed in, and its bus
// screen or home picker on a navigator offscreen. Trips run through the driver's procedures, the
// driver signed in for them and the student again after.
#include "student/pages/student_transport_page.h"
#include "transport/transport_student_fixture.h"
#include "transport/transport_tracking_service.h"
#include "transport/transport_trip_service.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui_fixture.h"

#include <QApplication>
#include <memory>

// The screen helpers of the UI fixture, for a fixture of another line.
struct StudentTransportUi : UiTest
{
    using UiTest::find;
    using UiTest::findShown;
    using UiTest::shownText;
    using UiTest::waitUntil;
};

class StudentTransportScreenTest : public TransportStudentFixture
{
protected:
    void SetUp() override
    {
        TransportStudentFixture::SetUp();
        look = std::make_unique<AppLook>();
        window = std::make_unique<NorvoNavigator>();
        window->resize(480, 900);
        window->push(new QWidget);
        window->show();
        signInAs(studentOne);
    }

    void TearDown() override
    {
        window.reset();
        for (QWidget *w : QApplication::topLevelWidgets())
            w->close();
        QCoreApplication::processEvents();
        TransportStudentFixture::TearDown();
        look.reset();
    }

    // The signed-in account's profile as the sign-in gate hands it on.
    static QVariantMap myProfile()
    {
        const auto mine = wait(AuthService::myProfile());
        EXPECT_TRUE(mine.has_value());
        return mine.value_or(QVariantMap{});
    }

    // The screen pushed for the profile, after its first load.
    StudentTransportPage *openScreen(const QVariantMap &profile)
    {
        auto *page = new StudentTransportPage(profile);
        window->push(page);
        EXPECT_TRUE(StudentTransportUi::waitUntil([page] { return !page->isLoading() && !page->isBusy(); }));
        return page;
    }

    // Waits for the next load that is not dropped to end (the timer's or one started here).
    static bool reloaded(StudentTransportPage *page)
    {
        if (!page->isBusy())
            QCoro::connect(page->_load(true), page, [] {});
        return StudentTransportUi::waitUntil([page] { return !page->isBusy(); });
    }

    // The driver's procedures, then the student signed in again.
    template <typename Steps>
    void asDriver(Steps steps)
    {
        signInAs(driver);
        steps();
        signInAs(studentOne);
    }

    void startOutboundSharing(double latitude, double longitude)
    {
        asDriver([&] {
            wait(TransportTripService::startOutbound(u"c-alpha"_s, kDriverId, kSchool));
            wait(TransportTrackingService::updateDriverLocation(u"c-alpha"_s, kDriverId, kSchool, u"to_school"_s, 5, 0,
                                                                latitude, longitude, 0));
        });
    }

    static QString barText(QWidget *page) { return NorvoSnackBar::currentText(page); }

    std::unique_ptr<AppLook> look;
    std::unique_ptr<NorvoNavigator> window;
};
