// The lesson attendance screen against a running stand-in, for one section of N students (45 by
// default), driven offscreen as a teacher of the section's school:
//  - save: "حفظ" until the save (N merged row writes, each reading the stored row first) and the
//    day's reload have ended, beside the same N set writes with merge and the day query alone;
//  - day load: choosing a day until its rows are read and shown, beside the day query alone;
//  - all-days document: the export from the chooser until the preview holds the bytes, over a year
//    of the section's lesson rows (D days x N students, about 8,000), beside the query alone.
// Timings are p50 and p99 over the rounds.
//
//   NORVO_STANDIN_ENV=<dir>/env bench_section_attendance [--students N] [--days D] [--rounds R]
//
// Starts nothing: the env file is the one `tests/support/standin.sh start DIR SERVER` writes. Seeds
// a school, a teacher, its section, students and rows named after the run through the service key,
// and deletes them again at the end.
#include "backend/auth_client.h"
#include "backend/norvo_backend.h"
#include "pages/norvo_pdf_preview_page.h"
#include "services/norvo_document_store.h"
#include "teacher/lesson_attendance.h"
#include "teacher/section_attendance_page.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "widgets/dovrane_watermark_card.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QStandardPaths>
#include <QMouseEvent>

using namespace Qt::StringLiterals;

#include "../support/bench_kit.h"

namespace {

using namespace NorvoBench;

// A left click in the middle of the widget, as the user gives it.
void benchAttendanceTap(QWidget *widget)
{
    const QPointF at = widget->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    const int count = qMax(1, intArg(args, u"--students"_s, 45));
    const int days = qMax(1, intArg(args, u"--days"_s, 180));
    const int rounds = qMax(2, intArg(args, u"--rounds"_s, 20));

    const auto env = readEnv(qEnvironmentVariable("NORVO_STANDIN_ENV"));
    if (!env) {
        out() << "NORVO_STANDIN_ENV must name the env file of a running stand-in" << Qt::endl;
        return 2;
    }

    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString prefix = u"bench_att_"_s + run;
    const QString school = prefix + u"_school"_s;
    const QString roster = prefix + u"_roster"_s;
    const QString subjectSection = prefix + u"_subject"_s;
    const QString subject = u"رياضيات"_s;
    const QString email = u"bench.attendance."_s + run + u"@dovrane.school"_s;
    const QString password = u"bench-secret-1"_s;

    const auto created = control(*env, u"/users"_s, QJsonObject{{u"email"_s, email}, {u"password"_s, password}});
    if (!created)
        return 1;
    const QString teacherId = created->toObject().value(u"id"_s).toString();
    QJsonArray setup{
        document(u"users"_s, teacherId, {{u"role"_s, u"teacher"_s}, {u"fullName"_s, u"مدرس القياس"_s},
                                         {u"email"_s, email}, {u"schoolIds"_s, QJsonArray{school}}}),
        document(u"schools"_s, school, {{u"name"_s, u"مدرسة القياس"_s}}),
        document(u"sections"_s, subjectSection, {{u"schoolId"_s, school}, {u"gradeName"_s, u"الأول"_s},
                                                 {u"name"_s, u"أ"_s}, {u"subject"_s, subject}}),
    };
    QList<NorvoDoc> students;
    for (int i = 0; i < count; ++i) {
        const QString id = prefix + u"_s"_s + QString::number(i);
        const QJsonObject data{{u"fullName"_s, u"طالب "_s + QString::number(i)}, {u"studentNumber"_s, i + 1},
                               {u"sectionId"_s, roster}, {u"schoolId"_s, school}, {u"gradeName"_s, u"الأول"_s},
                               {u"sectionName"_s, u"أ"_s}};
        setup << document(u"students"_s, id, data);
        students << NorvoDoc{id, data.toVariantMap()};
    }
    // A year of lesson days (D school days) for every student, dated from 2024-09-01 on.
    const LessonAttendance::Lesson lesson{subjectSection, roster, u"الأول - أ"_s, subject, QString(), {}};
    const QStringList words = LessonAttendance::statusChoices();
    for (int d = 0; d < days; ++d) {
        const QString day = QDate(2024, 9, 1).addDays(d * 2).toString(u"yyyy-MM-dd"_s);
        for (int i = 0; i < count; ++i) {
            const QVariantMap row = LessonAttendance::row(teacherId, lesson, day, students.at(i).id, students.at(i).data,
                                                          words.at((d + i) % 7 == 0 ? 1 : 0), (d + i) % 3 == 0,
                                                          u"2024-09-01T08:00:00.000Z"_s);
            setup << document(u"attendance"_s, LessonAttendance::recordId(teacherId, lesson, day, students.at(i).id),
                              QJsonObject::fromVariantMap(row));
        }
    }
    out() << "seeding " << setup.size() << " documents" << Qt::endl;
    if (!seed(*env, setup))
        return 1;

    NorvoBackendOptions options;
    options.persistSession = false;
    NorvoBackend::initialize(QUrl(env->url), env->anonKey, options);
    int status = 0;
    std::vector<double> saves, writes, loads, queries, documents, documentQueries;
    try {
        await(NorvoBackend::instance().auth().signInWithPassword(email, password));

        NorvoNavigator window;
        window.resize(1000, 900);
        window.push(new QWidget);
        NorvoAppNavigator::key() = &window;
        window.show();
        auto *page = new SectionAttendancePage(subjectSection, roster, u"الأول - أ"_s, subject, QString());
        window.push(page);
        if (!waitUntil([&] { return page->hasStudents() && !page->isDayLoading(); }) || page->students().size() != count)
            throw std::runtime_error("the screen did not list the section");

        const QVariantMap dayQuery = LessonAttendance::query(lesson, page->selectedDateText());
        const QVariantMap allQuery = LessonAttendance::query(lesson);
        const QString today = page->selectedDateText();
        for (int r = 0; r < rounds; ++r) {
            // Save: "حفظ" until the save and the reload after it have ended.
            bool ended = false;
            const auto connection = QObject::connect(page, &SectionAttendancePage::saveEnded, page, [&] { ended = true; });
            QElapsedTimer timer;
            timer.start();
            benchAttendanceTap(page->findChild<QPushButton *>(u"attendanceSave"_s));
            if (!waitUntil([&] { return ended; }))
                throw std::runtime_error("the save did not end");
            saves.push_back(timer.nsecsElapsed() / 1e6);
            QObject::disconnect(connection);
            if (!NorvoSnackBar::currentText(page).startsWith(u"تم حفظ"_s))
                throw std::runtime_error(NorvoSnackBar::currentText(page).toStdString());

            // The same writes and the reload's query, plainly.
            timer.restart();
            for (const NorvoDoc &student : std::as_const(students)) {
                const QVariantMap row = LessonAttendance::row(teacherId, lesson, today, student.id, student.data,
                                                              LessonAttendance::present, false, u"2024-09-01T08:00:00.000Z"_s);
                await(NorvoDocumentStore::set(LessonAttendance::collection,
                                              LessonAttendance::recordId(teacherId, lesson, today, student.id), row, true));
            }
            await(NorvoDocumentStore::docsWhere(LessonAttendance::collection, dayQuery));
            writes.push_back(timer.nsecsElapsed() / 1e6);

            // Day load: a stored day chosen in the picker until it is shown.
            const QDate day = QDate(2024, 9, 1).addDays((r % days) * 2);
            benchAttendanceTap(page->findChild<QPushButton *>(u"attendanceDate"_s));
            QDialog *dialog = nullptr;
            if (!waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"norvoDatePicker"_s)) != nullptr; }))
                throw std::runtime_error("no date picker");
            dialog->findChild<QCalendarWidget *>(u"norvoDatePickerCalendar"_s)->setSelectedDate(day);
            timer.restart();
            dialog->findChild<QPushButton *>(u"norvoDatePickerConfirm"_s)->click();
            const QString dayText = day.toString(u"yyyy-MM-dd"_s);
            if (!waitUntil([&] { return page->selectedDateText() == dayText && !page->isDayLoading(); }))
                throw std::runtime_error("the day did not load");
            loads.push_back(timer.nsecsElapsed() / 1e6);
            timer.restart();
            await(NorvoDocumentStore::docsWhere(LessonAttendance::collection, LessonAttendance::query(lesson, dayText)));
            queries.push_back(timer.nsecsElapsed() / 1e6);

            // The all-days document: from the chooser's tap to the preview's bytes.
            benchAttendanceTap(page->findChild<QPushButton *>(u"attendancePdf"_s));
            NorvoBottomSheet *sheet = nullptr;
            if (!waitUntil([&] { return (sheet = NorvoBottomSheet::current(page)) != nullptr; }))
                throw std::runtime_error("no chooser");
            timer.restart();
            benchAttendanceTap(sheet->findChild<DovraneWatermarkCard *>(u"attendancePdfAllDays"_s));
            NorvoPdfPreviewPage *preview = nullptr;
            if (!waitUntil([&] { return (preview = qobject_cast<NorvoPdfPreviewPage *>(window.top())) != nullptr; }))
                throw std::runtime_error("no preview: " + NorvoSnackBar::currentText(page).toStdString());
            documents.push_back(timer.nsecsElapsed() / 1e6);
            if (preview->bytes().isEmpty())
                throw std::runtime_error("an empty document");
            window.pop();
            if (!waitUntil([&] { return !page->isExporting() && !window.isAnimating(); }))
                throw std::runtime_error("the export did not end");
            timer.restart();
            const QList<NorvoDoc> rows = await(NorvoDocumentStore::docsWhere(LessonAttendance::collection, allQuery));
            documentQueries.push_back(timer.nsecsElapsed() / 1e6);
            if (r == 0)
                out() << "all-days query: " << rows.size() << " rows" << Qt::endl;

            // Back to today for the next save.
            benchAttendanceTap(page->findChild<QPushButton *>(u"attendanceDate"_s));
            if (!waitUntil([&] { return (dialog = NorvoDialogs::findOpen(u"norvoDatePicker"_s)) != nullptr; }))
                throw std::runtime_error("no date picker");
            dialog->findChild<QCalendarWidget *>(u"norvoDatePickerCalendar"_s)->setSelectedDate(QDate::fromString(today, u"yyyy-MM-dd"_s));
            dialog->findChild<QPushButton *>(u"norvoDatePickerConfirm"_s)->click();
            if (!waitUntil([&] { return page->selectedDateText() == today && !page->isDayLoading(); }))
                throw std::runtime_error("today did not load");
        }
        window.pop();
        NorvoAppNavigator::key() = nullptr;
    } catch (const std::exception &e) {
        out() << "failed: " << e.what() << Qt::endl;
        status = 1;
    }
    NorvoBackend::shutdown();

    bool cleaned = true;
    for (const QString &collection : {u"attendance"_s, u"students"_s, u"sections"_s, u"schools"_s})
        cleaned = deleteSeeded(*env, collection, collection == u"attendance"_s ? u"lesson_"_s + teacherId : prefix) && cleaned;
    cleaned = deleteSeeded(*env, u"users"_s, teacherId) && cleaned;
    if (status != 0)
        return status;

    out() << "lesson attendance, " << count << " students, " << days << " stored days, " << rounds << " rounds" << Qt::endl;
    timing(u"attendance save ("_s + QString::number(count) + u" rows + day reload)"_s, saves,
                          u"same set writes + day query"_s, writes);
    timing(u"attendance day load"_s, loads, u"day query"_s, queries);
    timing(u"attendance all-days document to bytes"_s, documents, u"all-days query"_s, documentQueries);
    return cleaned ? 0 : 1;
}
