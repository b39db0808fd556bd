#pragma once
// The manager's teachers screen and the manager-school link against the stand-in: a navigator
// window around the screen under test, signed in as a real manager or administrator.

#include "ui_fixture.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"

#include <QJsonArray>
#include <QJsonObject>
#include <memory>

class TeachersScreenTest : public UiTest
{
protected:
    static inline const QString kPassword = u"secret-pass-1"_s;

    void TearDown() override
    {
        window.reset();
        UiTest::TearDown();
    }

    // A manager of the schools, signed in; its uid.
    QString signInAsManager(const QJsonArray &schoolIds = {"s1"}, const QJsonArray &schoolNames = {"النور"})
    {
        const QString uid = seedAccount(u"teachers_manager"_s, kPassword,
                                        {{"role", "manager"}, {"fullName", "مدير النور"}, {"schoolIds", schoolIds},
                                         {"schoolNames", schoolNames}});
        signInAs(u"teachers_manager"_s, kPassword);
        return uid;
    }

    void signInAsAdmin()
    {
        seedAccount(u"teachers_admin"_s, kPassword, {{"role", "superAdmin"}});
        signInAs(u"teachers_admin"_s, kPassword);
    }

    // A navigator window with an opener page under the screen (a closing screen returns to it).
    template <typename Page>
    Page *open(Page *page)
    {
        auto *navigator = new NorvoNavigator;
        window.reset(navigator);
        window->resize(900, 1200);
        navigator->push(new QWidget);
        navigator->push(page);
        window->show();
        return page;
    }

    NorvoNavigator *navigator() const { return static_cast<NorvoNavigator *>(window.get()); }

    bool waitForSnack(const QString &text)
    {
        const bool shown = waitUntil([&] { return NorvoSnackBar::currentText(window.get()) == text; });
        if (!shown)
            ADD_FAILURE() << "bar: " << NorvoSnackBar::currentText(window.get()).toStdString();
        return shown;
    }

    std::unique_ptr<QWidget> window;
};
