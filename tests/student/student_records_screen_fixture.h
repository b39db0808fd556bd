#pragma once
// A signed-in student with a navigator window to push its record screens onto.
#include "student_portal_fixture.h"
#include "ui/norvo_navigator.h"

#include <memory>

class StudentRecordsScreenTest : public StudentPortalTest
{
protected:
    void SetUp() override
    {
        StudentPortalTest::SetUp();
        window = std::make_unique<NorvoNavigator>();
        window->resize(720, 900);
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        window.reset();
        StudentPortalTest::TearDown();
    }

    template <typename T>
    T *show(T *page)
    {
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        return page;
    }

    // The page's centred message once it shows one.
    QString messageOf(const QWidget *page, const QString &name)
    {
        EXPECT_TRUE(waitUntil([&] { return !shownText(page, name).isEmpty(); }));
        return shownText(page, name);
    }

    std::unique_ptr<NorvoNavigator> window;
};
