// Every role's home, and each screen one tap away from it, at the window sizes the app meets: no
// button, tile, chip or label may be drawn without its whole text (clipped, cut by a parent, or elided
// without the full text in a tooltip), and no control may be drawn with neither text nor a tooltip.
#include "ui_fixture.h"

#include "backend/http_transport.h"
#include "norvo_admin_app.h"
#include "pages/auth_gate.h"
#include "services/norvo_collection_stream.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_ui.h"
#include "widgets/dovrane_busy_ring.h"
#include "layout_auditor.h"
#include "widget_input.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVariantAnimation>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Findings the screens' own rules ask for, matched on the screen and the widget's description.
struct LayoutAllowance
{
    QString screen;
    QString widget;
    QString reason;
};

const QList<LayoutAllowance> kLayoutAllowances{
};

bool layoutAllowed(const LayoutFinding &finding)
{
    for (const LayoutAllowance &allowance : kLayoutAllowances) {
        if (finding.screen.contains(allowance.screen) && finding.widget.contains(allowance.widget))
            return true;
    }
    return false;
}

// One school with a grade, a section, a subject and students, and an account of every role in it.
struct LayoutRoleAccount
{
    const char *user;
    QJsonObject record;
};

class LayoutCheckTest : public UiTest
{
protected:
    static constexpr auto kPassword = "first-day-1";

    void SetUp() override
    {
        UiTest::SetUp();
        NorvoUi::installQtTranslations();
        look = std::make_unique<AppLook>();
    }

    void TearDown() override
    {
        window.reset();
        look.reset();
        UiTest::TearDown();
    }

    void seedWorld()
    {
        const QJsonArray schoolIds{"sch1"};
        const QJsonArray schoolNames{u"مدرسة النور الأهلية"_s};
        StandIn::seedDocument(u"schools"_s, u"sch1"_s,
                              {{"name", u"مدرسة النور الأهلية"_s}, {"managerEmail", email(u"manager1"_s)},
                               {"investorId", "inv1"}, {"accountsPhone", "07701112222"}, {"transportEnabled", true}});
        StandIn::seedDocument(u"grades"_s, u"g1"_s,
                              {{"schoolId", "sch1"}, {"name", u"الأول المتوسط"_s}, {"gradeName", u"الأول المتوسط"_s},
                               {"subject", ""}, {"isGradeHeader", true}});
        StandIn::seedDocument(u"grades"_s, u"g1math"_s,
                              {{"schoolId", "sch1"}, {"name", u"الأول المتوسط"_s}, {"gradeName", u"الأول المتوسط"_s},
                               {"subject", u"الرياضيات"_s}, {"sortOrder", 1}});
        StandIn::seedDocument(u"sections"_s, u"sec1"_s,
                              {{"schoolId", "sch1"}, {"gradeId", "g1"}, {"name", u"أ"_s}, {"gradeName", u"الأول المتوسط"_s}});
        StandIn::seedDocument(u"sections"_s, u"sec1math"_s,
                              {{"schoolId", "sch1"}, {"gradeId", "g1math"}, {"name", u"أ"_s}, {"subject", u"الرياضيات"_s},
                               {"gradeName", u"الأول المتوسط"_s}});
        const char *students[][2] = {{"st1", "حسن كريم عباس"}, {"st2", "زينب محمد جاسم"}};
        for (const auto &student : students) {
            StandIn::seedDocument(u"students"_s, QString::fromLatin1(student[0]),
                                  {{"schoolId", "sch1"}, {"schoolName", schoolNames.first()}, {"gradeId", "g1"},
                                   {"gradeName", u"الأول المتوسط"_s}, {"sectionId", "sec1"}, {"sectionName", u"أ"_s},
                                   {"fullName", QString::fromUtf8(student[1])}, {"name", QString::fromUtf8(student[1])},
                                   {"registrationStatus", "approved"}, {"tuitionFee", 1500000}});
        }
        const QJsonObject assignment{{"schoolId", "sch1"}, {"schoolName", schoolNames.first()}, {"gradeId", "g1math"},
                                     {"gradeName", u"الأول المتوسط"_s}, {"subjectId", "g1math"},
                                     {"subjectName", u"الرياضيات"_s}, {"sectionId", "sec1math"}, {"sectionName", u"أ"_s}};
        const QJsonObject scope{{"schoolId", "sch1"}, {"schoolName", schoolNames.first()}, {"schoolIds", schoolIds},
                                {"schoolNames", schoolNames}, {"isActive", true}};
        const auto with = [&scope](QJsonObject record) {
            for (auto it = scope.begin(); it != scope.end(); ++it) {
                if (!record.contains(it.key()))
                    record.insert(it.key(), it.value());
            }
            return record;
        };
        const LayoutRoleAccount accounts[] = {
            {"admin", with({{"role", "superAdmin"}, {"fullName", u"مدير النظام"_s}})},
            {"founder1", with({{"role", "investor"}, {"isFounder", true}, {"fullName", u"المؤسس خالد"_s}})},
            {"accounts1", with({{"role", "investor"}, {"fullName", u"قسم الحسابات - كريم"_s}})},
            {"manager1", with({{"role", "manager"}, {"fullName", u"أحمد علي حسن"_s}})},
            {"teacher1", with({{"role", "teacher"}, {"fullName", u"مريم عبد الله"_s}, {"assignments", QJsonArray{assignment}}})},
            {"monitor1", with({{"role", "monitor"}, {"fullName", u"المشرف سامي"_s}, {"monitorInvestorId", "inv1"}})},
            {"inquiry1", with({{"role", "monitor"}, {"accountType", "inquiry"}, {"fullName", u"الاستعلامات - هدى"_s}})},
            {"committee1", with({{"role", "examCommittee"}, {"fullName", u"لجنة الامتحانات - فاطمة"_s}})},
            {"student1", with({{"role", "student"}, {"fullName", u"حسن كريم عباس"_s}, {"studentId", "st1"},
                               {"gradeId", "g1"}, {"gradeName", u"الأول المتوسط"_s}, {"sectionId", "sec1"},
                               {"sectionName", u"أ"_s}})},
            {"contractor1", with({{"role", "contractor"}, {"fullName", u"المتعهد جاسم"_s}, {"contractorId", "c1"}})},
            {"driver1", with({{"role", "driver"}, {"fullName", u"السائق علي"_s}, {"contractorId", "c1"}, {"driverId", "d1"}})},
        };
        for (const LayoutRoleAccount &account : accounts)
            seedAccount(QString::fromLatin1(account.user), QString::fromLatin1(kPassword), account.record);
    }

    // The app's own frame in a window, its splash cut short, signed in as the user.
    void openAppAs(const char *user)
    {
        signInAs(QString::fromLatin1(user), QString::fromLatin1(kPassword));
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        app = new NorvoAdminApp(QString(), window.get());
        layout->addWidget(app);
        window->resize(1280, 720);
        window->show();
        if (auto *splash = app->findChild<QTimer *>(u"splashTimer"_s))
            splash->start(0);
        ASSERT_TRUE(waitUntil([&] {
            return !app->splashPhase() && onHome();
        })) << user;
    }

    NorvoNavigator *navigator() const { return app->navigator(); }

    // Waits until the shown screen has stopped loading: no request waits for its answer, no live list
    // waits for its first read, no busy ring or running bar shows and no page moves, for a few turns
    // of the event loop in a row.
    void settle()
    {
        int quietTurns = 0;
        waitUntil([&] {
            quietTurns = quiet() ? quietTurns + 1 : 0;
            return quietTurns >= 3;
        }, 8000);
        settleLayouts();
    }

    static void settleLayouts()
    {
        // Layouts run from posted requests, each pass may post the next.
        for (int pass = 0; pass < 6; ++pass) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
    }

    bool quiet() const
    {
        // A page's slide in or out changes nothing that is checked: it is run to its end at once.
        if (navigator()->isAnimating()) {
            for (auto *transition : navigator()->findChildren<QVariantAnimation *>(Qt::FindDirectChildrenOnly))
                transition->setCurrentTime(transition->duration());
            return false;
        }
        if (HttpTransport::requestsInFlight() > 0 || NorvoCollectionStream::firstListsPending() > 0)
            return false;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (!top->isVisible())
                continue;
            for (auto *ring : top->findChildren<DovraneBusyRing *>()) {
                if (ring->isVisible())
                    return false;
            }
            for (auto *bar : top->findChildren<QProgressBar *>()) {
                if (bar->isVisible() && bar->maximum() == 0)
                    return false;
            }
        }
        return true;
    }

    void inspect(const QWidget *root, const QString &screen)
    {
        LayoutAuditor inspector(screen);
        inspector.inspect(root);
        if (!visited.contains(screen) && qEnvironmentVariableIsSet("NORVO_LAYOUT_TRACE"))
            qDebug().noquote() << "layout check:" << screen;
        visited.insert(screen);
        for (const LayoutFinding &finding : inspector.findings()) {
            if (!layoutAllowed(finding) && !seen.contains(finding.screen + finding.widget + finding.problem)) {
                seen.insert(finding.screen + finding.widget + finding.problem);
                findings.append(finding);
            }
        }
        if (qEnvironmentVariableIsSet("NORVO_LAYOUT_SHOTS"))
            saveScreenshot(const_cast<QWidget *>(root->window()), u"layout_"_s + screen.simplified().replace(u' ', u'_'));
    }

    // The window at each size the app meets, the screen checked at each; the window keeps the last.
    void inspectAtSizes(const std::function<const QWidget *()> &root, const QString &screen)
    {
        for (const QSize size : kSizes) {
            window->resize(size);
            settleLayouts();
            if (const QWidget *shown = root())
                inspect(shown, screen + u" "_s + sizeName(size));
        }
    }

    static QString sizeName(QSize size) { return u"%1x%2"_s.arg(size.width()).arg(size.height()); }

    // The controls of the shown page a user can tap to go one step on.
    QList<QPointer<QWidget>> tapTargets(QWidget *page) const
    {
        QList<QPointer<QWidget>> targets;
        for (QWidget *w : page->findChildren<QWidget *>()) {
            if (!w->isVisibleTo(page) || !w->isEnabled())
                continue;
            if (qobject_cast<QPushButton *>(w) || qobject_cast<QToolButton *>(w) || LayoutAuditor::takesTaps(w))
                targets << w;
        }
        return targets;
    }

    QList<QWidget *> shownWindows() const
    {
        QList<QWidget *> shown;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && top != window.get() && !(top->windowType() == Qt::ToolTip))
                shown << top;
        }
        return shown;
    }

    static QString nameOf(const QWidget *w)
    {
        return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    }

    // Closes what the tap opened over the page, after checking it: dialogs, menus, sheets.
    void checkAndCloseOverlays(const QList<QWidget *> &before, const QString &from)
    {
        for (int round = 0; round < 5; ++round) {
            bool closed = false;
            for (QWidget *top : shownWindows()) {
                if (before.contains(top))
                    continue;
                inspectAtSizes([top] { return top; }, from + u" > "_s + nameOf(top));
                if (auto *dialog = qobject_cast<QDialog *>(top))
                    dialog->done(QDialog::Rejected);
                else
                    top->close();
                closed = true;
            }
            if (NorvoBottomSheet *sheet = NorvoBottomSheet::current(window.get())) {
                inspectAtSizes([this] { return NorvoBottomSheet::current(window.get()); }, from + u" > sheet"_s);
                sheet->close();
                closed = true;
            }
            if (!closed)
                return;
            QCoreApplication::processEvents();
        }
    }

    AuthGate *gate() const { return app->findChild<AuthGate *>(); }
    bool onHome() const { return gate() && gate()->screenKey().startsWith(u"home:"_s); }

    // Taps one control; what it opens (a screen, a dialog, a menu, a sheet) is checked and closed.
    void tapOnce(QWidget *target, const QString &from)
    {
        const int homeDepth = navigator()->depth();
        const QList<QWidget *> before = shownWindows();
        // A nested loop (a menu, a dialog's exec) is checked and closed from inside it.
        QTimer closer;
        closer.setInterval(50);
        QObject::connect(&closer, &QTimer::timeout, &closer, [&] {
            if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
                checkAndCloseOverlays(before, from);
        });
        closer.start();
        if (auto *button = qobject_cast<QAbstractButton *>(target))
            button->click();
        else
            tap(target);
        // It acts at once, or after what it asks of the backend; a tap that does neither has done.
        int quietTurns = 0;
        QElapsedTimer since;
        since.start();
        waitUntil([&] {
            if (navigator()->depth() != homeDepth || shownWindows() != before ||
                NorvoBottomSheet::current(window.get()) || !onHome())
                return true;
            quietTurns = quiet() ? quietTurns + 1 : 0;
            return quietTurns >= 3 && since.elapsed() >= 50;
        }, 5000);
        closer.stop();
        if (navigator()->depth() > homeDepth) {
            settle();
            inspectAtSizes([this] { return navigator()->top(); }, from + u" > "_s + nameOf(navigator()->top()));
        }
        checkAndCloseOverlays(before, from);
        while (navigator()->depth() > homeDepth) {
            navigator()->pop();
            waitUntil([&] { return quiet(); });
        }
        QCoreApplication::processEvents();
    }

    // Taps every control of the home once. A home may build itself anew when it is shown again, so
    // its controls are found again after every tap; one that signs out is followed by signing in.
    // The home and each screen are checked at every size; the taps are made at each size in turn,
    // for the controls that only one size shows.
    void walkHome(const char *user)
    {
        QSet<QString> tapped;
        const QString role = gate()->screenKey().mid(5);
        inspectAtSizes([this] { return gate()->screen(); }, role + u" home"_s);
        for (const QSize size : kSizes) {
            for (;;) {
                window->resize(size);
                settleLayouts();
                QWidget *target = nullptr;
                QString key;
                for (const QPointer<QWidget> &candidate : tapTargets(gate()->screen())) {
                    const auto *button = qobject_cast<QAbstractButton *>(candidate.data());
                    key = LayoutAuditor::describe(candidate) + (button ? button->text() : QString());
                    if (!tapped.contains(key)) {
                        target = candidate;
                        break;
                    }
                }
                if (!target)
                    break;
                tapped.insert(key);
                const QString from = role + u" "_s + nameOf(target);
                tapOnce(target, from);
                if (!onHome()) {
                    settle();
                    inspectAtSizes([this] { return gate()->screen(); }, from + u" > "_s + gate()->screenKey());
                    signInAs(QString::fromLatin1(user), QString::fromLatin1(kPassword));
                    ASSERT_TRUE(waitUntil([&] { return onHome(); })) << "no way back home after " << from.toStdString();
                }
                settle();
            }
        }
    }

    void checkRole(const char *user)
    {
        seedWorld();
        openAppAs(user);
        if (HasFatalFailure())
            return;
        settle();
        walkHome(user);
        if (HasFatalFailure())
            return;
        // A walk that reached nothing beyond the home at its two sizes has checked nothing.
        RecordProperty("screens", int(visited.size()));
        EXPECT_GT(visited.size(), kSizes.size()) << "no screen opened from the home";
        QStringList lines;
        for (const LayoutFinding &finding : findings)
            lines << finding.screen + u": "_s + finding.widget + u": "_s + finding.problem;
        EXPECT_TRUE(findings.isEmpty()) << findings.size() << " findings:\n" << lines.join(u'\n').toStdString();
    }

    static inline const QList<QSize> kSizes{QSize(1280, 720), QSize(1400, 900)};

    std::unique_ptr<AppLook> look;
    std::unique_ptr<QWidget> window;
    NorvoAdminApp *app = nullptr;
    QList<LayoutFinding> findings;
    QSet<QString> seen;
    QSet<QString> visited;   // screen and size
};

// One suite per role: each runs in a process of its own, on a stand-in of its own.
#define NORVO_LAYOUT_CHECK(Suite, user)                                                                              \
    class Suite : public LayoutCheckTest {};                                                                          \
    TEST_F(Suite, EveryControlOfTheHomeAndItsScreensShowsItsWholeText) { checkRole(user); }

NORVO_LAYOUT_CHECK(AdminLayoutCheck, "admin")
NORVO_LAYOUT_CHECK(FounderLayoutCheck, "founder1")
NORVO_LAYOUT_CHECK(AccountsLayoutCheck, "accounts1")
NORVO_LAYOUT_CHECK(ManagerLayoutCheck, "manager1")
NORVO_LAYOUT_CHECK(TeacherLayoutCheck, "teacher1")
NORVO_LAYOUT_CHECK(MonitorLayoutCheck, "monitor1")
NORVO_LAYOUT_CHECK(InquiryLayoutCheck, "inquiry1")
NORVO_LAYOUT_CHECK(CommitteeLayoutCheck, "committee1")
NORVO_LAYOUT_CHECK(StudentLayoutCheck, "student1")
NORVO_LAYOUT_CHECK(ContractorLayoutCheck, "contractor1")
NORVO_LAYOUT_CHECK(DriverLayoutCheck, "driver1")

} // namespace
