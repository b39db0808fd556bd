#pragma once
// The school the attendance benchmarks run over: S students in six grades and four sections with D
// days of daily rows from 2024-01-01 (S x D rows), and the sign-in account of its manager or
// supervisor with its profile. Student i is absent on day k when (i*31 + k*17) mod 140 < i mod 30
// (up to a fifth of the days, so that every alert level is reached), else excused when
// (i*13 + k*7) mod 101 < 2, else present. The account and the school go through the service key,
// the students and rows through libpq in one statement (without the change feed's per-row
// triggers when the database lets it); remove() takes everything away again.
// Include after bench_kit.h and bench_db.h.

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

struct AttendanceBenchSchool
{
    // What differs between the programs' schools.
    struct Layout
    {
        QString tag; // names the run: ids bench_<tag>_<run>..., e-mail bench.<tag>.<run>@dovrane.school
        QString role;
        QString fullName;
        QStringList grades; // six names, student i in grades[i % 6]
        bool studentRecords = true; // the students' own records beside their rows
        bool studentNumbers = false; // those records carry studentNumber i
        bool leanRows = false; // rows without gradeId, sectionId and updatedAt
    };

    QString prefix;
    QString school;
    QString uid;
    QString email;
    QString password;
    int days = 0;
    NorvoBench::Seeded seeded;
    QString rowsPattern;

    static inline const QStringList primaryGrades{u"الأول الابتدائي"_s, u"الثاني الابتدائي"_s,
                                                  u"الثالث الابتدائي"_s, u"الرابع الابتدائي"_s,
                                                  u"الخامس الابتدائي"_s, u"السادس الابتدائي"_s};
    static inline const QDate firstDay{2024, 1, 1};

    QString lastDay() const { return firstDay.addDays(days - 1).toString(u"yyyy-MM-dd"_s); }

    // Nothing is left behind when seeding fails. db stays in replica mode where it could be set.
    static std::optional<AttendanceBenchSchool> seed(const NorvoBench::Env &env, NorvoBench::Database &db,
                                                     const Layout &layout, int studentCount, int days)
    {
        using namespace NorvoBench;
        const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
        AttendanceBenchSchool s;
        s.prefix = u"bench_"_s + layout.tag + u'_' + run;
        s.school = s.prefix + u"_school"_s;
        s.email = u"bench."_s + layout.tag + u'.' + run + u"@dovrane.school"_s;
        s.password = u"bench-secret-1"_s;
        s.days = days;
        s.seeded = Seeded{{startingWith(u"schools/"_s + s.prefix), startingWith(u"students/"_s + s.prefix)},
                          {s.email},
                          {},
                          {},
                          {}};
        s.rowsPattern = startingWith(u"attendance/daily_"_s + s.school + u'_');

        const auto created = control(env, u"/users"_s, QJsonObject{{u"email"_s, s.email}, {u"password"_s, s.password}});
        if (!created)
            return std::nullopt;
        s.uid = created->toObject().value(u"id"_s).toString();
        const QJsonObject profile{{u"uid"_s, s.uid},
                                  {u"role"_s, layout.role},
                                  {u"fullName"_s, layout.fullName},
                                  {u"email"_s, s.email},
                                  {u"schoolIds"_s, QJsonArray{s.school}},
                                  {u"isActive"_s, true}};
        // The change feed's triggers would queue one change per seeded row: left out where allowed.
        const bool quiet = db.exec("SET session_replication_role = replica");

        out() << "seeding ";
        if (layout.studentRecords)
            out() << studentCount << " students and ";
        out() << qint64(studentCount) * days << " daily rows" << (quiet ? " (change feed off)" : "") << Qt::endl;
        QElapsedTimer seeding;
        seeding.start();
        const QByteArray grades = QJsonDocument(QJsonArray::fromStringList(layout.grades)).toJson(QJsonDocument::Compact);
        const auto flag = [](bool on) { return on ? QByteArrayLiteral("true") : QByteArrayLiteral("false"); };
        const bool seededOk =
            NorvoBench::seed(env, QJsonArray{document(u"users"_s, s.uid, profile),
                                             document(u"schools"_s, s.school, {{u"name"_s, u"مدرسة القياس"_s}})})
            && db.exec(
                "WITH s AS (SELECT i, $1 || '_s' || i AS id, 'طالب ' || i AS name, ($3::jsonb ->> (i % 6)) AS grade, "
                "                  'شعبة ' || (i % 4 + 1) AS section FROM generate_series(0, $4::int - 1) i) "
                "INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
                "SELECT 'students/' || id, 'students', id, jsonb_build_object('fullName', name, 'schoolId', $2::text, "
                "       'schoolName', 'مدرسة القياس', 'gradeName', grade, 'sectionId', $1 || '_sec' || (i % 4), "
                "       'sectionName', section) "
                "       || CASE WHEN $8::boolean THEN jsonb_build_object('studentNumber', i) ELSE '{}'::jsonb END "
                "FROM s WHERE $7::boolean "
                "UNION ALL "
                "SELECT 'attendance/' || rid, 'attendance', rid, jsonb_build_object('studentId', id, 'studentName', name, "
                "       'schoolId', $2::text, 'schoolName', 'مدرسة القياس', 'gradeName', grade, "
                "       'sectionName', section, 'date', day, "
                "       'status', CASE WHEN (i * 31 + k * 17) % 140 < i % 30 THEN 'غائب' "
                "                      WHEN (i * 13 + k * 7) % 101 < 2 THEN 'مجاز' ELSE 'حاضر' END, "
                "       'attendanceType', 'dailyGeneral', 'source', 'manager') "
                "       || CASE WHEN $9::boolean THEN '{}'::jsonb ELSE jsonb_build_object('gradeId', '', "
                "              'sectionId', $1 || '_sec' || (i % 4), "
                "              'updatedAt', to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')) END "
                "FROM s, generate_series(0, $5::int - 1) k, "
                "     LATERAL (SELECT to_char($6::date + k, 'YYYY-MM-DD') AS day) d, "
                "     LATERAL (SELECT 'daily_' || $2::text || '_' || id || '_' || d.day AS rid) r",
                {s.prefix.toUtf8(), s.school.toUtf8(), grades, QByteArray::number(studentCount),
                 QByteArray::number(days), firstDay.toString(Qt::ISODate).toUtf8(), flag(layout.studentRecords),
                 flag(layout.studentNumbers), flag(layout.leanRows)})
            && db.exec("ANALYZE public.norvo_documents");
        if (!seededOk) {
            s.remove(env, db);
            return std::nullopt;
        }
        out() << "seeded in " << seeding.elapsed() << " ms" << Qt::endl;
        return s;
    }

    bool remove(const NorvoBench::Env &env, NorvoBench::Database &db) const
    {
        bool ok = db.exec("DELETE FROM public.norvo_documents WHERE path LIKE $1", {rowsPattern.toUtf8()});
        ok = NorvoBench::removeSeeded(env, seeded) && ok;
        return NorvoBench::deleteSeeded(env, u"users"_s, uid) && ok;
    }
};
