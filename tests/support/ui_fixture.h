#pragma once

#include "dovrane_theme.h"
#include "session_fixture.h"
#include "ui/norvo_ui.h"
#include "ui/norvo_wheel_guard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QWidget>
#include <functional>

// The look the app gives itself at start (the theme, right to left) while it lives; the
// application's earlier look comes back after.
class AppLook
{
public:
    AppLook()
        : m_font(QApplication::font()), m_palette(QApplication::palette()),
          m_direction(QApplication::layoutDirection())
    {
        DovraneTheme::apply(*qApp);
        QApplication::setLayoutDirection(Qt::RightToLeft);
    }
    ~AppLook()
    {
        qApp->setStyleSheet(QString());
        QApplication::setPalette(m_palette);
        QApplication::setFont(m_font);
        QApplication::setLayoutDirection(m_direction);
    }
    AppLook(const AppLook &) = delete;
    AppLook &operator=(const AppLook &) = delete;

private:
    QFont m_font;
    QPalette m_palette;
    Qt::LayoutDirection m_direction;
};

// Screens against the stand-in: the session fixture plus waiting on the event loop for a state and
// finding controls by object name.
class UiTest : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // As the app's start-up does: the wheel scrolls pages, not the values passed over.
        NorvoWheelGuard::install();
        closeRequests = 0;
        openedUrls.clear();
        NorvoUi::setCloseApplicationHandler([this] { ++closeRequests; });
        NorvoUi::setOpenUrlHandler([this](const QUrl &url) {
            openedUrls << url.toString();
            return true;
        });
    }

    void TearDown() override
    {
        NorvoUi::setCloseApplicationHandler(nullptr);
        NorvoUi::setOpenUrlHandler(nullptr);
        for (QWidget *w : QApplication::topLevelWidgets())
            w->close();
        QCoreApplication::processEvents();
        SessionTest::TearDown();
    }

    // Runs the event loop until the condition holds; false after the time limit (a hang).
    static bool waitUntil(const std::function<bool()> &condition, int hangMs = 20000)
    {
        QDeadlineTimer deadline(hangMs);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // Outside an event loop deleteLater would wait for one: flush it here.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return true;
    }

    template <typename T = QWidget>
    static T *find(const QWidget *root, const QString &name)
    {
        return root->findChild<T *>(name);
    }

    // The first widget of that name that is not hidden. A widget added to a shown parent is shown by a
    // queued call, before anything is painted: it counts as shown unless it, or a widget above it, was
    // hidden on purpose. A screen that rebuilds hides its old widgets and deletes them once the event
    // loop is back, so a hidden one of the same name is skipped.
    template <typename T = QWidget>
    static T *findShown(const QWidget *root, const QString &name)
    {
        for (T *widget : root->findChildren<T *>(name)) {
            bool hidden = false;
            for (const QWidget *w = widget; w && w != root->window() && !hidden; w = w->parentWidget())
                hidden = w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
            if (!hidden)
                return widget;
        }
        return nullptr;
    }

    // The visible text of a label, or an empty text when it is missing or hidden.
    static QString shownText(const QWidget *root, const QString &name)
    {
        const QLabel *label = findShown<QLabel>(root, name);
        return label ? label->text() : QString();
    }

    // A users record and a backend account under the same id, for the user name; its id.
    QString seedAccount(const QString &username, const QString &password, QJsonObject record)
    {
        const QString uid = account(email(username), password);
        record.insert(u"email"_s, email(username));
        record.insert(u"username"_s, username);
        seedUser(uid, record);
        return uid;
    }

    void signInAs(const QString &username, const QString &password)
    {
        wait(AuthService::auth().signInWithEmailAndPassword(email(username), password));
    }

    static void saveScreenshot(QWidget *widget, const QString &name)
    {
        const QString dir = QStringLiteral(NORVO_TEST_OUTPUT_DIR) + u"/screenshots"_s;
        QDir().mkpath(dir);
        widget->grab().save(dir + u'/' + name + u".png"_s);
    }

    int closeRequests = 0;
    QStringList openedUrls;
};
