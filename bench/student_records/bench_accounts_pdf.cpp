// Builds the students' credentials PDF for 3,000 students (two schools, a few grades each, every
// student with an account and a QR code) and prints pages per second and the peak resident memory
// (getrusage), for the build alone (the bytes in memory) and for build and save (the bytes written
// to a file), beside the same document whose rows carry no QR code.
// Usage: bench_accounts_pdf [--rounds N] [--students N] [--out copy.pdf]
#include "pdf/pdf_reader.h"
#include "student/utils/student_qr_credentials.h"
#include "student_records/student_accounts_pdf.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

#include "support/bench_kit.h"

namespace {

// Arabic names, so each row carries joined right-to-left text that has to be shaped; the student's
// number is appended to them, which keeps full names distinct although the six repeat.
const QStringList kAccountsBenchNames = {u"محمد علي حسين"_s, u"زينب عبد الله كاظم"_s, u"علاء صلاح مهدي"_s,
                                         u"فاطمة حسن جاسم"_s, u"مصطفى كريم عباس"_s, u"نور الهدى سلمان"_s};
const QStringList kAccountsBenchGrades = {u"الأول المتوسط"_s, u"الثاني المتوسط"_s, u"الثالث المتوسط"_s,
                                          u"الرابع العلمي"_s, u"الخامس الابتدائي"_s};

// The kernel keeps this figure as a high-water mark for the whole process, so it never falls: a
// reading covers everything run before it, the input lists and the warm-up included.
double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// Even indexes go to one school and odd ones to the other, and the grade advances once per pair,
// so both schools go through all five grades. With withPasswords false the rows differ only in an
// empty platformPassword.
QList<QVariantMap> accountsBenchStudents(int count, bool withPasswords)
{
    QList<QVariantMap> students;
    students.reserve(count);
    for (int i = 0; i < count; ++i) {
        const bool second = i % 2 == 1;
        // For i = 3 this gives sch2, the second grade, username hfkjd2 and password 100000 + 23757
        // = 123757. Usernames count from 1 in each school and are told apart by the prefix; the
        // modulo keeps passwords at six digits.
        students.append({{u"schoolId"_s, second ? u"sch2"_s : u"sch1"_s},
                         {u"schoolName"_s, second ? u"مدرسة الفرات"_s : u"مدرسة النور الأهلية"_s},
                         {u"gradeName"_s, kAccountsBenchGrades.at((i / 2) % kAccountsBenchGrades.size())},
                         {u"fullName"_s, kAccountsBenchNames.at(i % kAccountsBenchNames.size()) + u' '
                                             + QString::number(i + 1)},
                         {u"userUid"_s, u"uid-%1"_s.arg(i)},
                         {u"username"_s, (second ? u"hfkjd"_s : u"ypjjk"_s) + QString::number(i / 2 + 1)},
                         {u"platformPassword"_s, withPasswords ? QString::number(100000 + (i * 7919) % 900000)
                                                               : QString()}});
    }
    return students;
}

struct AccountsBenchRun
{
    std::vector<double> ms;
    int pages = 0;
    QByteArray last;
};

// Needs at least one round, since the page count is read from the last PDF. An empty saveTo leaves
// the file out of the timing.
AccountsBenchRun accountsBenchRounds(const QList<QVariantMap> &students, int rounds, const QString &saveTo)
{
    AccountsBenchRun run;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        // Grouping the students is inside the timed span, together with the build.
        const QByteArray pdf = StudentAccountsPdf::build(StudentAccountsPdf::groups(students, {}));
        if (!saveTo.isEmpty()) {
            // The file closes at the end of this block, before the clock is read, so flushing it
            // counts too. WriteOnly truncates, so every round writes the whole file again.
            QFile file(saveTo);
            if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
                throw std::runtime_error("the PDF could not be saved");
        }
        run.ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        run.last = pdf;
    }
    // Parsed once, after the timed rounds, so reading the PDF back costs the figures nothing.
    run.pages = NorvoPdfReader(run.last).pageCount();
    return run;
}

// Uses the median round: 100 pages in 250 ms give 400 pages per second. A zero median yields 0
// instead of a division by zero.
double pagesPerSecond(const AccountsBenchRun &run)
{
    const double ms = NorvoBench::median(run.ms);
    return ms > 0 ? run.pages * 1000.0 / ms : 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin while being constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rounds = qMax(1, NorvoBench::intArg(args, u"--rounds"_s, 5));
    const int count = qMax(1, NorvoBench::intArg(args, u"--students"_s, 3000));
    const qsizetype outAt = args.indexOf(u"--out"_s);
    // A trailing --out without a value counts as absent, and no copy is kept.
    const QString copy = outAt >= 0 && outAt + 1 < args.size() ? args.at(outAt + 1) : QString();

    try {
        const QList<QVariantMap> students = accountsBenchStudents(count, true);
        const QList<QVariantMap> withoutCodes = accountsBenchStudents(count, false);
        // Deletes itself and the saved PDF on leaving the try block, also after an exception.
        QTemporaryDir dir;
        const QString saved = dir.filePath(u"accounts.pdf"_s);

        // Warm-up: fonts and shaping caches.
        accountsBenchRounds(students, 1, {});

        const AccountsBenchRun build = accountsBenchRounds(students, rounds, {});
        // Read before the anchor and the saving rounds, because their memory would otherwise raise
        // the build's peak for good.
        const double buildPeak = peakMegabytes();
        const AccountsBenchRun anchor = accountsBenchRounds(withoutCodes, rounds, {});
        const AccountsBenchRun save = accountsBenchRounds(students, rounds, saved);
        // Never below buildPeak, as it spans all the earlier runs as well.
        const double savePeak = peakMegabytes();

        NorvoBench::out() << "students " << count << ", groups "
                          << StudentAccountsPdf::groups(students, {}).size() << ", pages " << build.pages
                          << ", bytes " << build.last.size() << ", rounds " << rounds << Qt::endl;
        NorvoBench::timing(u"credentials PDF build"_s, build.ms, u"same rows without QR codes"_s, anchor.ms);
        NorvoBench::result(u"credentials PDF build pages per second"_s, pagesPerSecond(build), u"pages/s"_s,
                           u"same rows without QR codes"_s, pagesPerSecond(anchor));
        NorvoBench::result(u"credentials PDF build peak memory"_s, buildPeak, u"MB"_s);
        NorvoBench::timing(u"credentials PDF build+save"_s, save.ms);
        NorvoBench::result(u"credentials PDF build+save pages per second"_s, pagesPerSecond(save), u"pages/s"_s);
        NorvoBench::result(u"credentials PDF build+save peak memory"_s, savePeak, u"MB"_s);
        // Written from the bytes of the last saving round, outside every timing.
        if (!copy.isEmpty()) {
            QFile file(copy);
            if (file.open(QIODevice::WriteOnly))
                file.write(save.last);
        }
    } catch (const std::exception &error) {
        // A failed save in any round ends here, before any result is printed.
        NorvoBench::out() << "bench_accounts_pdf: " << error.what() << Qt::endl;
        return 1;
    }
    return 0;
}
