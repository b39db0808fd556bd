#pragma once
// The group of schools the screen benchmarks share, seeded straight into the stand-in's database
// (libpq, a statement per collection, without the change feed's per-row triggers when the database
// lets it) at a scale: 1 is a real school's size, 0.1 a tenth (fewer students in every section;
// grades, sections, subjects, teachers and days stay).
//
// The main school: 12 grades x 5 sections x (50 x scale) students (3,000 at full size), 10 subjects
// a grade (grade rows with isGradeHeader false), 40 teachers of 15 assignments each (3 subjects of
// a grade in its 5 sections), a marks record per student and subject under its expected id, 120
// school days (Sunday to Thursday from 2024-01-07) of daily attendance rows, 3 payments per student
// (tuition_payments) with the student's paid and remaining totals to match. The other school: the
// same grades and subjects in 2 sections of (25 x scale, at least 1) students, its own 16 teachers (8 subjects each),
// the same marks, days and payments. Sign-in accounts (with their users profiles) of every role of
// the group: the system administrator, the founder, the accounts department, both schools'
// managers, teacher 0 of the main school, the exam committee, the supervisor, the reception desk,
// and the students 0 of both schools.
//
// Student s of section k of grade g: id <prefix>_<school>_st_g<g>_k<k>_<n> (n from 0), number n+1.
// Attendance of day d: absent when (i*31 + d*17) mod 140 < i mod 30 (i the student's place in its
// school), else excused when (i*13 + d*7) mod 101 < 2, else present; every alert level is reached.
// Mark kinds: base 40 + (i*7 + subject*11) mod 60, the averages rounded means of them.
//
// Include after bench_kit.h and bench_db.h; link PostgreSQL::PostgreSQL.

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <map>

namespace NorvoBench {

using namespace Qt::StringLiterals;

class SchoolDataset
{
public:
    struct School
    {
        QString id;
        QString name;
        int sections = 0; // per grade
        int perSection = 0; // students of a section
        int teachers = 0;
        int students() const { return 12 * sections * perSection; }
    };

    static inline const QStringList gradeNames{
        QStringLiteral("الأول الابتدائي"),  QStringLiteral("الثاني الابتدائي"), QStringLiteral("الثالث الابتدائي"),
        QStringLiteral("الرابع الابتدائي"), QStringLiteral("الخامس الابتدائي"), QStringLiteral("السادس الابتدائي"),
        QStringLiteral("الأول المتوسط"),    QStringLiteral("الثاني المتوسط"),   QStringLiteral("الثالث المتوسط"),
        QStringLiteral("الرابع الإعدادي"),  QStringLiteral("الخامس الإعدادي"),  QStringLiteral("السادس الإعدادي")};
    static inline const QStringList subjects{
        QStringLiteral("التربية الإسلامية"), QStringLiteral("اللغة العربية"), QStringLiteral("اللغة الإنكليزية"),
        QStringLiteral("الرياضيات"),         QStringLiteral("العلوم"),        QStringLiteral("الاجتماعيات"),
        QStringLiteral("الحاسوب"),           QStringLiteral("التربية الفنية"), QStringLiteral("التربية الرياضية"),
        QStringLiteral("اللغة الكردية")};
    static inline const QStringList sectionNames{QStringLiteral("أ"), QStringLiteral("ب"), QStringLiteral("ج"),
                                                 QStringLiteral("د"), QStringLiteral("هـ")};
    static constexpr int kDays = 120;
    static inline const QDate firstDay{2024, 1, 7};
    // The roles whose accounts the group has.
    static inline const QStringList roles{QStringLiteral("admin"),     QStringLiteral("founder"),
                                          QStringLiteral("accounts"),  QStringLiteral("manager"),
                                          QStringLiteral("otherManager"), QStringLiteral("teacher"),
                                          QStringLiteral("committee"), QStringLiteral("supervisor"),
                                          QStringLiteral("inquiry"),   QStringLiteral("student"),
                                          QStringLiteral("otherStudent")};

    double scale = 1;
    QString prefix; // bench_ds_<run>: the start of every id the dataset writes but the attendance rows
    //                 ("daily_<school>_<student>_<day>", as the register writes them)
    School main;
    School other;
    std::map<QString, Account> accounts; // by role name (see roles)
    QStringList days; // the school days, yyyy-MM-dd

    const Account &account(const QString &role) const { return accounts.at(role); }
    QString gradeId(const School &school, int grade) const { return school.id + u"_g"_s + QString::number(grade); }
    QString sectionId(const School &school, int grade, int section) const
    {
        return school.id + u"_sec_g"_s + QString::number(grade) + u"_k"_s + QString::number(section);
    }
    QString studentId(const School &school, int grade, int section, int n) const
    {
        return school.id + u"_st_g"_s + QString::number(grade) + u"_k"_s + QString::number(section) + u'_' + QString::number(n);
    }
    // The subject-row id of a grade's subject (a grades document).
    QString subjectId(const School &school, int grade, int subject) const
    {
        return school.id + u"_g"_s + QString::number(grade) + u"_sub"_s + QString::number(subject);
    }
    // The id of teacher t's users document (teacher 0 of the main school: its account's uid).
    QString teacherId(const School &school, int t) const
    {
        if (&school == &main && t == 0)
            return account(QStringLiteral("teacher")).uid;
        return school.id + u"_t"_s + QString::number(t);
    }
    // The 120 subjects of the grades shared out in order: teacher t teaches pairs t*n .. t*n+n-1
    // (n = 120 / teachers rounded up; pair p is subject p mod 10 of grade p / 10), each in every
    // section of its grade.
    static int pairsPerTeacher(const School &school) { return (120 + school.teachers - 1) / school.teachers; }
    QJsonArray assignments(const School &school, int t) const
    {
        QJsonArray out;
        const int n = pairsPerTeacher(school);
        for (int p = t * n; p < qMin(120, (t + 1) * n); ++p) {
            const int g = p / 10;
            for (int k = 0; k < school.sections; ++k)
                out.append(QJsonObject{{u"schoolId"_s, school.id},
                                       {u"schoolName"_s, school.name},
                                       {u"gradeId"_s, gradeId(school, g)},
                                       {u"gradeName"_s, gradeNames.at(g)},
                                       {u"sectionId"_s, sectionId(school, g, k)},
                                       {u"sectionName"_s, sectionNames.at(k)},
                                       {u"subject"_s, subjects.at(p % 10)}});
        }
        return out;
    }

    // The dataset at this scale, seeded under a prefix of its own; nothing left behind on failure.
    // db stays in replica mode where it could be set.
    static std::optional<SchoolDataset> seed(const Env &env, Database &db, double scale)
    {
        SchoolDataset d;
        d.scale = scale;
        const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
        d.prefix = u"bench_ds_"_s + run;
        d.main = {d.prefix + u"_a"_s, u"مدرسة القياس الكبرى"_s, 5, qMax(1, int(std::lround(50 * scale))), 40};
        d.other = {d.prefix + u"_b"_s, u"مدرسة القياس الصغرى"_s, 2, qMax(1, int(std::lround(25 * scale))), 16};
        for (QDate day = firstDay; d.days.size() < kDays; day = day.addDays(1))
            if (day.dayOfWeek() != Qt::Friday && day.dayOfWeek() != Qt::Saturday)
                d.days << day.toString(u"yyyy-MM-dd"_s);

        for (const QString &role : roles) {
            const auto made = makeAccount(env, u"bench."_s + role.toLower() + u'.' + run + u"@dovrane.school"_s);
            if (!made) {
                d.remove(env, db);
                return std::nullopt;
            }
            d.accounts.emplace(role, *made);
        }
        const bool quiet = db.exec("SET session_replication_role = replica");
        out() << "seeding the dataset at scale " << scale << ": " << d.main.students() << " + " << d.other.students()
              << " students" << (quiet ? " (change feed off)" : "") << Qt::endl;
        QElapsedTimer timer;
        timer.start();
        const bool ok = d.seedProfiles(db) && d.seedSchool(db, d.main) && d.seedSchool(db, d.other)
                        // The containment index's pending entries merged, so that the floors
                        // read it as a settled database would.
                        && db.exec("SELECT gin_clean_pending_list('public.norvo_documents_data_contains_idx'::regclass)")
                        && db.exec("ANALYZE public.norvo_documents");
        if (!ok) {
            d.remove(env, db);
            return std::nullopt;
        }
        out() << "seeded in " << timer.elapsed() << " ms" << Qt::endl;
        return d;
    }

    bool remove(const Env &env, Database &db) const
    {
        bool ok = db.exec("DELETE FROM public.norvo_documents WHERE document_id LIKE $1 OR document_id LIKE $2",
                          {startingWith(prefix).toUtf8(), startingWith(u"daily_"_s + prefix).toUtf8()});
        Seeded seeded;
        for (const auto &[role, account] : accounts) {
            seeded.emails << account.email;
            seeded.pathPatterns << exactly(u"users/"_s + account.uid);
        }
        return removeSeeded(env, seeded) && ok;
    }

    // Rows of one collection of the dataset, for a benchmark's sanity checks.
    qint64 count(Database &db, const QString &collection) const
    {
        QList<QStringList> rows;
        db.exec("SELECT count(*) FROM public.norvo_documents WHERE collection_path = $1 "
                "AND (document_id LIKE $2 OR document_id LIKE $3)",
                {collection.toUtf8(), startingWith(prefix).toUtf8(), startingWith(u"daily_"_s + prefix).toUtf8()}, &rows);
        return rows.value(0).value(0).toLongLong();
    }

private:
    static QByteArray json(const QJsonValue &value)
    {
        return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                               : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    }

    bool insertDocument(Database &db, const QString &collection, const QString &id, const QJsonObject &data) const
    {
        return db.exec("INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
                       "VALUES ($1::text || '/' || $2::text, $1::text, $2::text, $3::jsonb)",
                       {collection.toUtf8(), id.toUtf8(), json(data)});
    }

    bool seedProfiles(Database &db) const
    {
        const QJsonArray both{main.id, other.id};
        const QJsonArray names{main.name, other.name};
        const auto profile = [&](const QString &role, QJsonObject data) {
            const Account &a = account(role);
            data.insert(u"uid"_s, a.uid);
            data.insert(u"email"_s, a.email);
            data.insert(u"username"_s, a.email.section(u'@', 0, 0));
            data.insert(u"isActive"_s, true);
            data.insert(u"mustChangePassword"_s, false);
            return insertDocument(db, u"users"_s, a.uid, data);
        };
        const auto ofSchool = [](const School &s, QJsonObject data) {
            data.insert(u"schoolId"_s, s.id);
            data.insert(u"schoolName"_s, s.name);
            data.insert(u"schoolIds"_s, QJsonArray{s.id});
            data.insert(u"schoolNames"_s, QJsonArray{s.name});
            return data;
        };
        const auto student = [&](const School &s) {
            return ofSchool(s, {{u"role"_s, u"student"_s},
                                {u"fullName"_s, u"طالب 1"_s},
                                {u"studentId"_s, studentId(s, 0, 0, 0)},
                                {u"gradeId"_s, gradeId(s, 0)},
                                {u"gradeName"_s, gradeNames.at(0)},
                                {u"sectionId"_s, sectionId(s, 0, 0)},
                                {u"sectionName"_s, sectionNames.at(0)}});
        };
        return profile(u"admin"_s, {{u"role"_s, u"superAdmin"_s}, {u"fullName"_s, u"مدير النظام"_s}})
               && profile(u"founder"_s, {{u"role"_s, u"investor"_s}, {u"isFounder"_s, true},
                                         {u"fullName"_s, u"المؤسس"_s}, {u"schoolIds"_s, both},
                                         {u"schoolNames"_s, names}})
               && profile(u"accounts"_s, {{u"role"_s, u"investor"_s}, {u"fullName"_s, u"قسم الحسابات"_s},
                                          {u"schoolIds"_s, both}, {u"schoolNames"_s, names}})
               && profile(u"manager"_s, ofSchool(main, {{u"role"_s, u"manager"_s}, {u"fullName"_s, u"مدير المدرسة"_s}}))
               && profile(u"otherManager"_s,
                          ofSchool(other, {{u"role"_s, u"manager"_s}, {u"fullName"_s, u"مدير المدرسة الصغرى"_s}}))
               && profile(u"teacher"_s, ofSchool(main, {{u"role"_s, u"teacher"_s}, {u"fullName"_s, u"مدرس 1"_s},
                                                        {u"assignments"_s, assignments(main, 0)}}))
               && profile(u"committee"_s, {{u"role"_s, u"examCommittee"_s}, {u"fullName"_s, u"اللجنة الامتحانية"_s},
                                           {u"schoolIds"_s, both}, {u"schoolNames"_s, names}})
               && profile(u"supervisor"_s, {{u"role"_s, u"monitor"_s}, {u"fullName"_s, u"المشرف"_s},
                                            {u"schoolIds"_s, both}, {u"schoolNames"_s, names}})
               && profile(u"inquiry"_s, {{u"role"_s, u"monitor"_s}, {u"accountType"_s, u"inquiry"_s},
                                         {u"appRole"_s, u"inquiry"_s}, {u"fullName"_s, u"الاستعلامات"_s},
                                         {u"schoolIds"_s, both}, {u"schoolNames"_s, names}})
               && profile(u"student"_s, student(main)) && profile(u"otherStudent"_s, student(other));
    }

    // One school: its record, grades, subjects, sections, teachers, students, marks, attendance and
    // payments, a statement each.
    bool seedSchool(Database &db, const School &s) const
    {
        const QByteArray id = s.id.toUtf8(), name = s.name.toUtf8();
        const QByteArray grades = json(QJsonArray::fromStringList(gradeNames));
        const QByteArray subjectList = json(QJsonArray::fromStringList(subjects));
        const QByteArray sections = json(QJsonArray::fromStringList(sectionNames));
        const QByteArray sectionCount = QByteArray::number(s.sections), per = QByteArray::number(s.perSection);
        const QString studentUid = &s == &main ? account(u"student"_s).uid : account(u"otherStudent"_s).uid;
        if (!insertDocument(db, u"schools"_s, s.id,
                            {{u"name"_s, s.name}, {u"schoolName"_s, s.name}, {u"isActive"_s, true},
                             {u"managerUid"_s, account(&s == &main ? u"manager"_s : u"otherManager"_s).uid}}))
            return false;
        // Grade headers and the grades' subject rows.
        if (!db.exec("INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
                     "SELECT 'grades/' || gid, 'grades', gid, jsonb_build_object('name', $3::jsonb ->> g, "
                     "  'subject', CASE WHEN sub < 0 THEN '' ELSE $4::jsonb ->> sub END, 'sortOrder', g * 100 + sub + 1, "
                     "  'isGradeHeader', sub < 0, 'schoolId', $1::text, 'schoolName', $2::text, 'teacherId', '', "
                     "  'teacherName', '') "
                     "FROM generate_series(0, 11) g, generate_series(-1, 9) sub, "
                     "     LATERAL (SELECT CASE WHEN sub < 0 THEN $1 || '_g' || g ELSE $1 || '_g' || g || '_sub' || sub END AS gid) x",
                     {id, name, grades, subjectList}))
            return false;
        if (!db.exec("INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
                     "SELECT 'sections/' || sid, 'sections', sid, jsonb_build_object('name', $3::jsonb ->> k, "
                     "  'isNoSection', false, 'gradeId', $1 || '_g' || g, 'gradeName', $4::jsonb ->> g, "
                     "  'schoolId', $1::text, 'schoolName', $2::text, 'sortOrder', k, 'subject', '') "
                     "FROM generate_series(0, 11) g, generate_series(0, $5::int - 1) k, "
                     "     LATERAL (SELECT $1 || '_sec_g' || g || '_k' || k AS sid) x",
                     {id, name, sections, grades, sectionCount}))
            return false;
        // Teachers: their profiles with their assignments (teacher 0 of the main school is the account's).
        for (int t = 0; t < s.teachers; ++t) {
            if (&s == &main && t == 0)
                continue;
            const QJsonObject teacher{{u"uid"_s, teacherId(s, t)},
                                      {u"role"_s, u"teacher"_s},
                                      {u"fullName"_s, u"مدرس "_s + QString::number(t + 1)},
                                      {u"username"_s, s.id + u"_teacher"_s + QString::number(t)},
                                      {u"isActive"_s, true},
                                      {u"schoolId"_s, s.id},
                                      {u"schoolName"_s, s.name},
                                      {u"schoolIds"_s, QJsonArray{s.id}},
                                      {u"assignments"_s, assignments(s, t)}};
            if (!insertDocument(db, u"users"_s, teacherId(s, t), teacher))
                return false;
        }
        // Students, i their place in the school (grade-major); the fee and what the payments paid.
        const char *studentsSql =
            "INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
            "SELECT 'students/' || st.id, 'students', st.id, jsonb_build_object('fullName', st.full_name, "
            "  'studentNumber', n + 1, 'schoolId', $1::text, 'schoolName', $2::text, 'gradeId', $1 || '_g' || g, "
            "  'gradeName', $3::jsonb ->> g, 'sectionId', $1 || '_sec_g' || g || '_k' || k, "
            "  'sectionName', $4::jsonb ->> k, 'registrationStatus', 'active', 'isDeleted', false, "
            "  'gender', CASE WHEN i % 2 = 0 THEN 'ذكر' ELSE 'أنثى' END, "
            "  'guardianPhone', '0770' || lpad(i::text, 7, '0'), 'academicYear', '2023-2024', "
            "  'tuitionFee', 1500000, 'tuitionPaid', 3 * (250000 + (i % 4) * 50000), "
            "  'tuitionRemaining', 1500000 - 3 * (250000 + (i % 4) * 50000)) "
            "  || CASE WHEN i = 0 THEN jsonb_build_object('userUid', $7::text, 'username', 'student.' || $1) "
            "          ELSE '{}'::jsonb END "
            "FROM generate_series(0, 11) g, generate_series(0, $5::int - 1) k, generate_series(0, $6::int - 1) n, "
            "     LATERAL (SELECT (g * $5::int + k) * $6::int + n AS i) p, "
            "     LATERAL (SELECT $1 || '_st_g' || g || '_k' || k || '_' || n AS id, "
            "                     'طالب ' || (p.i + 1) || ' ' || ($4::jsonb ->> k) || ' علي حسين' AS full_name) st";
        if (!db.exec(studentsSql, {id, name, grades, sections, sectionCount, per, studentUid.toUtf8()}))
            return false;
        // Marks: one record per student and subject, under the id the entry screens use.
        const char *marksSql =
            "INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
            "SELECT 'marks/' || mid, 'marks', mid, jsonb_build_object('studentId', sid, 'studentName', 'طالب ' || (i + 1), "
            "  'sectionId', sec, 'subjectSectionId', sec, 'subjectName', subject, 'gradeName', $2::jsonb ->> g, "
            "  'sectionName', $3::jsonb ->> k, 'academicYear', '2023-2024', 'updatedAt', '2024-05-01T09:00:00.000Z', "
            "  'marks', jsonb_build_object('f1Month1', b, 'f1Month2', b - 2, 'midYear', b - 1, 'f2Month1', b + 1, "
            "    'f2Month2', b, 'finalExam', b - 3, 'firstSemesterAverage', round((b + b - 2 + b - 1) / 3.0), "
            "    'secondSemesterAverage', round((b + 1 + b) / 2.0), "
            "    'annualPursuit', round((round((b + b - 2 + b - 1) / 3.0) + round((b + 1 + b) / 2.0)) / 2.0), "
            "    'finalAverage', round((round((round((b + b - 2 + b - 1) / 3.0) + round((b + 1 + b) / 2.0)) / 2.0) + b - 3) / 2.0))) "
            "FROM generate_series(0, 11) g, generate_series(0, $4::int - 1) k, generate_series(0, $5::int - 1) n, "
            "     generate_series(0, 9) sub, "
            "     LATERAL (SELECT (g * $4::int + k) * $5::int + n AS i, $6::jsonb ->> sub AS subject, "
            "                     $1 || '_sec_g' || g || '_k' || k AS sec, $1 || '_st_g' || g || '_k' || k || '_' || n AS sid) p, "
            "     LATERAL (SELECT 40 + (p.i * 7 + sub * 11) % 60 AS b, p.sec || '_' || p.subject || '_' || p.sid AS mid) q";
        if (!db.exec(marksSql, {id, grades, sections, sectionCount, per, subjectList}))
            return false;
        // Daily attendance: every student on every school day.
        const char *attendanceSql =
            "INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
            "SELECT 'attendance/' || rid, 'attendance', rid, jsonb_build_object('studentId', sid, "
            "  'studentName', 'طالب ' || (i + 1) || ' ' || ($4::jsonb ->> k) || ' علي حسين', 'schoolId', $1::text, "
            "  'schoolName', $2::text, 'gradeId', $1 || '_g' || g, 'gradeName', $3::jsonb ->> g, "
            "  'sectionId', $1 || '_sec_g' || g || '_k' || k, 'sectionName', $4::jsonb ->> k, 'date', day, "
            "  'status', CASE WHEN (i * 31 + dn * 17) % 140 < i % 30 THEN 'غائب' "
            "                 WHEN (i * 13 + dn * 7) % 101 < 2 THEN 'مجاز' ELSE 'حاضر' END, "
            "  'attendanceType', 'dailyGeneral', 'source', 'manager', 'updatedAt', day || 'T08:00:00.000Z') "
            "FROM generate_series(0, 11) g, generate_series(0, $5::int - 1) k, generate_series(0, $6::int - 1) n, "
            "     unnest($7::text[]) WITH ORDINALITY AS dd(day, ord), "
            "     LATERAL (SELECT (g * $5::int + k) * $6::int + n AS i, dd.ord - 1 AS dn, "
            "                     $1 || '_st_g' || g || '_k' || k || '_' || n AS sid) p, "
            "     LATERAL (SELECT 'daily_' || $1 || '_' || p.sid || '_' || dd.day AS rid) r";
        const QByteArray dayArray = '{' + days.join(u',').toUtf8() + '}';
        if (!db.exec(attendanceSql, {id, name, grades, sections, sectionCount, per, dayArray}))
            return false;
        // Payments: three per student, a month apart, by the accounts department.
        const char *paymentsSql =
            "INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
            "SELECT 'tuition_payments/' || pid, 'tuition_payments', pid, jsonb_build_object('studentId', sid, "
            "  'studentName', 'طالب ' || (i + 1) || ' ' || ($3::jsonb ->> k) || ' علي حسين', 'schoolId', $1::text, "
            "  'schoolName', $2::text, 'receiptNumber', lpad(((i * 3 + m) % 100000)::text, 5, '0'), "
            "  'amount', 250000 + (i % 4) * 50000, 'cashAmount', 250000 + (i % 4) * 50000, 'cardAmount', 0, "
            "  'paymentMethod', 'cash', 'paymentDate', to_char(date '2023-10-01' + m * 30 + i % 20, 'YYYY-MM-DD') || 'T12:00:00.000Z', "
            "  'createdAt', to_char(date '2023-10-01' + m * 30 + i % 20, 'YYYY-MM-DD') || 'T12:00:00.000Z', "
            "  'accountantId', $6::text, 'accountantName', 'قسم الحسابات') "
            "FROM generate_series(0, 11) g, generate_series(0, $4::int - 1) k, generate_series(0, $5::int - 1) n, "
            "     generate_series(0, 2) m, "
            "     LATERAL (SELECT (g * $4::int + k) * $5::int + n AS i, $1 || '_st_g' || g || '_k' || k || '_' || n AS sid) p, "
            "     LATERAL (SELECT $1 || '_pay_' || p.i || '_' || m AS pid) q";
        return db.exec(paymentsSql, {id, name, sections, sectionCount, per, account(u"accounts"_s).uid.toUtf8()});
    }
};

} // namespace NorvoBench
