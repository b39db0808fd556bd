/*
 * Makes the sign-in account first, since its id goes into the profile, contractor, driver and
 * assignment documents, then gathers those documents in one array and seeds them together. The
 * document ids, apart from the profile's, start with one prefix per run, and the clean-up selects
 * by that prefix. The returned value carries the ids and credentials to sign in and query with. It
 * has no destructor that cleans up, so the caller must keep it and call remove() itself, also
 * after a failed benchmark.
 */
#pragma once
// The school the contractor's benchmarks run over: N students in six grades and four sections, of
// whom the first L are linked to the contractor's ten drivers, and the contractor's sign-in account
// with its profile and record. Seeded through the service key; removed again by remove().
// Include after bench_kit.h and bench_db.h.

struct TransportBenchSchool
{
    QString prefix;
    QString school;
    QString contractorId;
    QString uid;
    QString email;
    QString password;
    // Tells remove() what belongs to this run; filled before the first write, so a half-finished
    // seed can be undone too.
    NorvoBench::Seeded seeded;

    static inline const QStringList grades{u"الأول"_s, u"الثاني"_s, u"الثالث"_s,
                                           u"الرابع"_s, u"الخامس"_s, u"السادس"_s};

    // Nothing is left behind when seeding fails.
    static std::optional<TransportBenchSchool> seed(const NorvoBench::Env &env, const QString &tag, int studentCount,
                                                    int linkCount)
    {
        using namespace NorvoBench;
        // Milliseconds since the epoch keep the ids and email of successive runs apart.
        const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
        TransportBenchSchool s;
        s.prefix = u"bench_"_s + tag + u'_' + run;
        s.school = s.prefix + u"_school"_s;
        s.contractorId = s.prefix + u"_contractor"_s;
        s.email = u"bench."_s + tag + u'.' + run + u"@dovrane.school"_s;
        s.password = u"bench-secret-1"_s;
        // A collection newly added to the setup below needs its prefix here too, or its documents
        // outlive the run. The users document is absent because its id is the account's uid, not
        // the prefix.
        s.seeded = Seeded{{startingWith(u"students/"_s + s.prefix), startingWith(u"transport_drivers/"_s + s.prefix),
                           startingWith(u"transport_assignments/"_s + s.prefix),
                           startingWith(u"transport_contractors/"_s + s.prefix), startingWith(u"schools/"_s + s.prefix)},
                          {s.email},
                          {},
                          {},
                          {}};

        const auto created = control(env, u"/users"_s, QJsonObject{{u"email"_s, s.email}, {u"password"_s, s.password}});
        if (!created)
            return std::nullopt;
        s.uid = created->toObject().value(u"id"_s).toString();
        QJsonArray setup{
            document(u"users"_s, s.uid,
                     {{u"role"_s, u"contractor"_s}, {u"fullName"_s, u"متعهد القياس"_s}, {u"uid"_s, s.uid},
                      {u"email"_s, s.email}, {u"contractorId"_s, s.contractorId}, {u"schoolId"_s, s.school},
                      {u"schoolIds"_s, QJsonArray{s.school}}, {u"isActive"_s, true}}),
            document(u"transport_contractors"_s, s.contractorId,
                     {{u"contractorId"_s, s.contractorId}, {u"uid"_s, s.uid}, {u"schoolId"_s, s.school},
                      {u"schoolIds"_s, QJsonArray{s.school}}, {u"fullName"_s, u"متعهد القياس"_s}}),
            document(u"schools"_s, s.school, {{u"name"_s, u"مدرسة القياس"_s}}),
        };
        // The count must match the i % 10 in the assignments, or links would name drivers that do
        // not exist.
        for (int d = 0; d < 10; ++d)
            setup << document(u"transport_drivers"_s, s.prefix + u"_driver_"_s + QString::number(d),
                              {{u"schoolId"_s, s.school}, {u"contractorId"_s, s.contractorId}, {u"contractorUid"_s, s.uid},
                               {u"fullName"_s, u"سائق "_s + QString::number(d)}});
        for (int i = 0; i < studentCount; ++i) {
            const QString id = s.prefix + u"_st_"_s + QString::number(i);
            // Student 7 gets grade index 1 and section 3. Both cycles are even, so a grade meets
            // just two of the four sections.
            const QString grade = grades.at(i % grades.size());
            setup << document(u"students"_s, id,
                              {{u"fullName"_s, u"طالب "_s + QString::number(i)}, {u"schoolId"_s, s.school},
                               {u"gradeId"_s, s.prefix + u"_grade_"_s + grade}, {u"gradeName"_s, grade},
                               {u"sectionId"_s, s.prefix + u"_sec_"_s + QString::number(i % 4)},
                               {u"sectionName"_s, QString(QChar(u'أ' + i % 4))}});
            // An assignment shares its student's id. Link 23 goes to driver 3; 1,000 links give
            // each driver 100.
            if (i < linkCount)
                setup << document(u"transport_assignments"_s, id,
                                  {{u"studentId"_s, id}, {u"schoolId"_s, s.school}, {u"transportEnabled"_s, true},
                                   {u"contractorId"_s, s.contractorId}, {u"contractorUid"_s, s.uid},
                                   {u"driverId"_s, s.prefix + u"_driver_"_s + QString::number(i % 10)},
                                   {u"driverName"_s, u"سائق "_s + QString::number(i % 10)}});
        }
        out() << "seeding " << setup.size() << " documents" << Qt::endl;
        // Qualified because plain seed would find this struct's own function.
        if (!NorvoBench::seed(env, setup)) {
            s.remove(env);
            return std::nullopt;
        }
        return s;
    }

    bool remove(const NorvoBench::Env &env) const
    {
        // The profile is deleted by uid, which the prefixes cannot match.
        return NorvoBench::removeSeeded(env, seeded) && NorvoBench::deleteSeeded(env, u"users"_s, uid);
    }
};
