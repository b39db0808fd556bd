#pragma once
// The student's notice screens on a navigator of their own, signed in as the student.
#include "student_portal_fixture.h"
#include "wait_for.h"
#include "widget_input.h"

#include "ui/norvo_navigator.h"

#include <QApplication>
#include <QJsonObject>
#include <memory>

class StudentNoticeScreenTest : public StudentPortalTest
{
protected:
    void SetUp() override
    {
        StudentPortalTest::SetUp();
        window = std::make_unique<NorvoNavigator>();
        window->resize(720, 1200);
        window->show();
    }

    void TearDown() override
    {
        window.reset();
        StudentPortalTest::TearDown();
    }

    // The page over a first page, its transition done.
    template <typename Page>
    Page *showPage(Page *page)
    {
        window->push(new QWidget);
        window->push(page);
        EXPECT_TRUE(waitFor([&] { return !window->isAnimating(); }));
        return page;
    }

    // The page that the control's tap pushes, once it is in; nullptr when none came.
    QWidget *pageOpenedBy(const std::function<void()> &action)
    {
        const int before = window->depth();
        action();
        if (!waitUntil([&] { return window->depth() == before + 1 && !window->isAnimating(); }))
            return nullptr;
        return window->top();
    }

    // The signed-in profile of student stu1 of school sch1.
    QVariantMap signInStu1(const QString &username, QJsonObject extraProfile = {})
    {
        return signInStudent(username, u"stu1"_s, u"sch1"_s, std::move(extraProfile));
    }

    std::unique_ptr<NorvoNavigator> window;
};
