// The exam committee's home on the offscreen platform: process CPU time per wall-clock second
// while every animation of the home runs (the background's blobs, the hero's entrance, sheen and
// pulse, the tiles' pulses and glows), beside the same home standing still (its controllers
// paused). Figures are p50 and p99 over one-second rounds, in CPU milliseconds per second.
//
//   bench_committee_home [--rounds R] [--width W] [--height H]
//
// Needs no stand-in: nobody is signed in, so the unlock banner stays hidden and nothing is read.
#include "committee/exam_committee_home_page.h"
#include "committee/exam_committee_motion.h"
#include "dovrane_theme.h"
#include "ui/norvo_navigator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QEventLoop>
#include <QStandardPaths>
#include <QVariantAnimation>

#include <ctime>

using namespace Qt::StringLiterals;

#include "../support/bench_kit.h"

namespace {

using namespace NorvoBench;

double committeeHomeBenchCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// Runs the event loop for about a second; the process's CPU milliseconds per wall second.
double committeeHomeBenchRound()
{
    QEventLoop loop;
    QTimer::singleShot(1000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    QElapsedTimer wall;
    const double cpuStart = committeeHomeBenchCpuMs();
    wall.start();
    loop.exec(); // sleeps between events, as the app does
    const double cpu = committeeHomeBenchCpuMs() - cpuStart;
    return cpu * 1000.0 / double(wall.nsecsElapsed() / 1e6);
}

std::vector<double> committeeHomeBenchRounds(int rounds)
{
    std::vector<double> values;
    for (int i = 0; i < rounds; ++i)
        values.push_back(committeeHomeBenchRound());
    return values;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    DovraneTheme::apply(app);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    const QStringList args = app.arguments();
    const int rounds = qMax(1, intArg(args, u"--rounds"_s, 20));
    const int width = intArg(args, u"--width"_s, 1280);
    const int height = intArg(args, u"--height"_s, 720);

    NorvoNavigator window;
    window.resize(width, height);
    window.show();
    auto *home = new ExamCommitteeHomePage({{u"fullName"_s, u"لجنة المتابعة"_s},
                                            {u"schoolIds"_s, QStringList{u"s1"_s, u"s2"_s, u"s3"_s}},
                                            {u"investorNames"_s, QStringList{u"شركة الأمل"_s}}});
    window.push(home);
    // Past the page's transition and the entrances, so that only the repeating motions run.
    waitUntil([&] { return !window.isAnimating(); }, 10000);
    QElapsedTimer settle;
    settle.start();
    waitUntil([&] { return settle.elapsed() > 1500; }, 10000);
    const int running = ExamCommitteeMotion::runningCount();

    // Held weakly: the entrances' controllers go once they have run.
    QList<QPointer<QVariantAnimation>> controllers;
    for (QVariantAnimation *controller : home->findChildren<QVariantAnimation *>())
        controllers.append(controller);
    // The widget whose motion a controller drives.
    const auto ownerOf = [](const QVariantAnimation *controller) -> QString {
        QObject *motion = controller->parent();
        QObject *owner = motion ? motion->parent() : nullptr;
        return owner ? QString::fromLatin1(owner->metaObject()->className()) : QString();
    };
    // Runs only the controllers of the owners named (all when empty).
    const auto runOnly = [&](const QStringList &owners) {
        for (const QPointer<QVariantAnimation> &controller : controllers) {
            if (!controller)
                continue;
            const bool wanted = owners.isEmpty() || owners.contains(ownerOf(controller));
            if (wanted && controller->state() == QAbstractAnimation::Paused)
                controller->resume();
            else if (!wanted && controller->state() == QAbstractAnimation::Running)
                controller->pause();
        }
    };

    const std::vector<double> moving = committeeHomeBenchRounds(rounds);
    runOnly({u"-"_s});
    const std::vector<double> still = committeeHomeBenchRounds(rounds);
    // Each kind of motion alone, to see where the time goes.
    struct Part
    {
        QString figure;
        QStringList owners;
    };
    const QList<Part> parts{{u"background blobs alone"_s, {u"ExamCommitteeAnimatedBackground"_s}},
                            {u"hero card alone"_s, {u"ExamCommitteeHeroCard"_s}},
                            {u"tiles alone"_s, {u"_CommitteeAction"_s}}};
    QList<std::vector<double>> alone;
    for (const Part &part : parts) {
        runOnly(part.owners);
        alone.append(committeeHomeBenchRounds(std::max(3, rounds / 4)));
    }

    out() << "controllers running: " << running << ", window " << width << " x " << height << ", rounds "
          << rounds << Qt::endl;
    timing(u"committee home CPU, every animation running"_s, moving, u"the same home standing still"_s, still,
           u"ms CPU/s"_s);
    for (qsizetype i = 0; i < parts.size(); ++i)
        result(u"committee home CPU, "_s + parts.at(i).figure + u" p50"_s, percentile(alone.at(i), 0.5), u"ms CPU/s"_s,
               u"the same home standing still p50"_s, percentile(still, 0.5));
    return 0;
}
