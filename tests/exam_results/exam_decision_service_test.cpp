// The committee's pass decision through the real client, signed in as the committee: the settings
// record, apply to all and remove from all over a school's students, the preview's counts, one
// student's grants and save, and the notice with its push.
#include "exam_results/exam_decision_service.h"
#include "exam_results/exam_grade_values.h"
#include "exam_results_fixture.h"

namespace {

using Service = ExamDecisionService;

class ExamDecisionServiceTest : public ExamResultsTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up before the sign-in. Tests that need another account call
        // signInAs again themselves, and that account then stays for the rest of the test.
        ExamResultsTest::SetUp();
        signInAs(u"results.committee"_s);
    }

    // The values of a stored marks record (its marks map).
    static QVariantMap valuesOf(const QString &markId)
    {
        // A missing record or a record without a marks map gives an empty map here, not an error.
        // A test that checks for an absent field should therefore also check a present one, or a
        // wrong id would pass.
        return storedCollection(u"marks"_s).value(markId).toMap().value(u"marks"_s).toMap();
    }

    // The mark kinds a decision must never touch, with the final.
    static QJsonObject marksWithFinal(const QJsonValue &final)
    {
        // The six values all differ, so a kind that was overwritten or swapped with another shows
        // up when records are compared.
        QJsonObject marks{{"f1Month1", 40}, {"f1Month2", 41}, {"midYear", 42},
                          {"f2Month1", 43}, {"f2Month2", 44}, {"finalExam", 45}};
        // Undefined leaves the final out of the record altogether, which is how a subject without
        // a final is seeded. A JSON null would still be inserted as a key.
        if (!final.isUndefined())
            marks.insert(u"finalAverage"_s, final);
        return marks;
    }

    // The student's sign-in profile, which the push may reach.
    static void seedStudentAccount(const QString &uid, const QString &studentId)
    {
        // The uid serves both as the document key and as a field. The school is fixed to s1, so
        // this helper only suits students seeded there.
        seedUser(uid, {{"uid", uid}, {"role", "student"}, {"schoolId", "s1"}, {"studentId", studentId}});
    }

    static QList<QVariantMap> noticesOf(const QString &studentId)
    {
        // Notices are stored under their event id, so a student's notices have to be found by the
        // studentId field. They come back in the order of those ids, because QVariantMap iterates
        // by key.
        QList<QVariantMap> found;
        const QVariantMap all = storedCollection(u"notifications"_s);
        for (const QVariant &notice : all)
            if (notice.toMap().value(u"studentId"_s) == studentId)
                found.append(notice.toMap());
        return found;
    }

    // The empty optional tells a record that was never written from one that exists with other
    // values. The failed apply test depends on that difference.
    static std::optional<QVariantMap> storedSettings()
    {
        const QVariantMap all = storedCollection(u"exam_committee_messages"_s);
        // The id comes from the service itself, so its format is pinned in one place only, the
        // settings id test. School and year are fixed to the pair the tests here use.
        const QString id = Service::settingsId(u"s1"_s, u"2025-2026"_s);
        if (!all.contains(id))
            return std::nullopt;
        return all.value(id).toMap();
    }
};

// A record built in memory, as the store returns it.
QVariantMap memoryRecord(const QString &id, const QString &subject, const QVariantMap &values)
{
    // The id sits beside the fields and the values in a nested map. Tests that read records from
    // the store have to add _documentId themselves to get this shape.
    return {{u"_documentId"_s, id}, {u"subjectName"_s, subject}, {u"marks"_s, values}};
}

TEST(ExamDecisionServiceValues, SettingsIdKeepsSafeYearCharactersAndReplacesTheRest)
{
    // The school id keeps its space; only the year is cleaned. Different years can therefore share
    // an id: "2025/2026", "2025 2026" and "2025_2026" all end in 2025_2026. The Arabic case has
    // three letters, so three underscores follow the separator, four in a row. The emoji takes two
    // UTF-16 units but must still give one underscore.
    const struct
    {
        QString year;
        QString id;
    } cases[] = {
        {u"2025-2026"_s, u"decision_settings_s 1_2025-2026"_s},
        {u"2025_2026"_s, u"decision_settings_s 1_2025_2026"_s},
        {u"2025/2026"_s, u"decision_settings_s 1_2025_2026"_s},
        {u"2025 2026"_s, u"decision_settings_s 1_2025_2026"_s},
        {u"سنة2025"_s, u"decision_settings_s 1____2025"_s},
        {u"😀"_s, u"decision_settings_s 1__"_s}, // one character, one "_"
    };
    for (const auto &c : cases)
        EXPECT_EQ(Service::settingsId(u"s 1"_s, c.year), c.id) << c.year.toStdString();
}

TEST(ExamDecisionServiceValues, NoticeTextsFollowWhetherAnythingStaysFailing)
{
    // The first list holds the raised subjects, the second those still failing. An empty second
    // list selects the pass wording, and subject names are joined with the Arabic comma.
    const auto all = Service::noticeTexts({u"العلوم"_s, u"الرياضيات"_s}, {});
    EXPECT_EQ(all.title, u"ناجح بقرار"_s);
    EXPECT_EQ(all.message, u"تم تطبيق درجات القرار على مواد: العلوم، الرياضيات وأصبحت النتيجة ناجح بقرار."_s);
    const auto some = Service::noticeTexts({u"العلوم"_s}, {u"الرياضيات"_s, u"التاريخ"_s});
    EXPECT_EQ(some.title, u"تحديث النتيجة بقرار اللجنة"_s);
    EXPECT_EQ(some.message, u"تم رفع مواد: العلوم بالقرار، وبقيت مكملاً في: الرياضيات، التاريخ بسبب عدم كفاية رصيد "
                            u"القرار."_s);
}

TEST(ExamDecisionServiceValues, PreviewCountsStudentsByTheirOriginalFinals)
{
    // Builds one record per map, each with its own id and subject name, numbered by position.
    const auto finals = [](const QString &student, QList<QVariant> values) {
        QList<QVariantMap> records;
        for (int i = 0; i < values.size(); ++i)
            records.append(memoryRecord(student + QString::number(i), u"م"_s + QString::number(i),
                                        values[i].toMap()));
        return records;
    };
    // Takes a QVariant so that a final can be given as a number or as text.
    const auto f = [](const QVariant &v) { return QVariantMap{{u"finalAverage"_s, v}}; };
    // A raised subject still counts from its original final.
    const QVariantMap decided{{u"finalAverage"_s, 50}, {u"decisionApplied"_s, true},
                              {u"decisionOriginalFinalAverage"_s, 45}, {u"decisionFinalAverage"_s, 50}};
    // Every case runs with 10 points and at most 2 failing subjects. For 45 and 48 the needs are 5
    // and 2, which fit. For 45 and 38 they are 5 and 12, so only the first is raised and the
    // student remains supplementary. A lone 38 needs 12 and gets nothing, so there is no
    // beneficiary. 49.5 rounds to 50 and already passes, while the text 49.4 rounds to 49 and
    // needs 1 point.
    const struct
    {
        const char *name;
        QList<QVariant> records;
        Service::PreviewCounts counts; // beneficiaries, pass, remain, failedByCount, raised
    } cases[] = {
        {"both fit", {f(45), f(48), f(70)}, {1, 1, 0, 0, 2}},
        {"the second exceeds what is left", {f(45), f(38)}, {1, 0, 1, 0, 1}},
        {"three failing", {f(45), f(48), f(49)}, {0, 0, 0, 1, 0}},
        {"one need above the points", {f(38)}, {0, 0, 1, 0, 0}},
        {"half marks at the pass line", {f(49.5), f(u"49.4"_s)}, {1, 1, 0, 0, 1}},
        {"no final", {QVariantMap{{u"midYear"_s, 20}}}, {0, 0, 0, 0, 0}},
        {"decided before", {decided, f(48)}, {1, 1, 0, 0, 2}},
        {"nothing failing", {f(50), f(90)}, {0, 0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        Service::SchoolMarks marks;
        // The student's _documentId must equal the key used in marksByStudent below, since that is
        // what ties the marks to the student.
        marks.students = {{{u"_documentId"_s, u"st"_s}}};
        marks.marksByStudent.insert(u"st"_s, finals(u"st"_s, c.records));
        const auto counts = Service::previewCounts(marks, 10, 2);
        // On failure the five counts are printed without separators, in the same order as in the
        // table.
        EXPECT_EQ(counts, c.counts) << c.name << ": " << counts.beneficiaries << counts.passByDecision
                                    << counts.remainSupplementary << counts.failedBySubjectCount
                                    << counts.raisedSubjects;
    }
    // A school with no students gives all zeros.
    EXPECT_EQ(Service::previewCounts({}, 10, 2), Service::PreviewCounts{});
}

TEST(ExamDecisionServiceValues, StudentEntriesAreTheFailingSubjectsByOriginalFinal)
{
    // Record a is measured from its original 42 and not from its raised 50, so it needs 8. Record
    // b passes and c has no final, so neither gives an entry. The text " 46.6 " in d is read
    // despite its spaces and rounded to 47, which leaves a need of 3.
    const QList<QVariantMap> records{
        memoryRecord(u"a"_s, u"العلوم"_s,
                     {{u"finalAverage"_s, 50}, {u"decisionApplied"_s, true}, {u"decisionOriginalFinalAverage"_s, 42}}),
        memoryRecord(u"b"_s, u"الرياضيات"_s, {{u"finalAverage"_s, 75}}),
        memoryRecord(u"c"_s, u"التاريخ"_s, {{u"midYear"_s, 10}}),
        memoryRecord(u"d"_s, u"الفيزياء"_s, {{u"finalAverage"_s, u" 46.6 "_s}}),
    };
    // Here the applied flag sits beside the marks map instead of inside it, and must still be
    // recognised. No original final is stored, so the final of 30 is taken as the original and the
    // need is 20.
    QVariantMap topLevel = memoryRecord(u"e"_s, u"الكيمياء"_s, {{u"finalAverage"_s, 30}});
    topLevel.insert(u"decisionApplied"_s, true);
    const auto entries = Service::studentEntries(records + QList<QVariantMap>{topLevel});
    // Stops the test on a wrong count, because the loop below indexes three entries.
    ASSERT_EQ(entries.size(), 3);
    const struct
    {
        QString id, subject;
        int original, need;
        bool applied;
    } expected[] = {{u"a"_s, u"العلوم"_s, 42, 8, true},
                    {u"d"_s, u"الفيزياء"_s, 47, 3, false},
                    {u"e"_s, u"الكيمياء"_s, 30, 20, true}};
    // Entries are expected in the order of the records they came from, so position alone pairs
    // them with the table.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i].recordId, expected[i].id);
        EXPECT_EQ(entries[i].subjectName, expected[i].subject);
        EXPECT_EQ(entries[i].originalFinal, expected[i].original);
        EXPECT_EQ(entries[i].need, expected[i].need);
        EXPECT_EQ(entries[i].applied, expected[i].applied) << i;
    }
}

TEST(ExamDecisionServiceValues, GrantsWalkTheSelectionInOrderWithinTheBudget)
{
    // Needs: a 3, b 8, c 5.
    const QList<Service::StudentEntry> entries{{u"a"_s, u"أ"_s, 47, 3, false},
                                               {u"b"_s, u"ب"_s, 42, 8, false},
                                               {u"c"_s, u"ج"_s, 45, 5, false}};
    using Grants = QHash<QString, int>;
    // With 10 points, b takes 8 and leaves 2, so neither c (5) nor a (3) fits. Starting with c
    // leaves 5: b is skipped, yet a still gets its 3. A selected subject that is not covered stays
    // in the result with 0, while an id without an entry is left out.
    const struct
    {
        const char *name;
        QStringList selection;
        Grants grants;
    } cases[] = {
        {"42 then 45: 45 uncovered", {u"b"_s, u"c"_s}, {{u"b"_s, 8}, {u"c"_s, 0}}},
        {"45 moved up", {u"c"_s, u"b"_s}, {{u"c"_s, 5}, {u"b"_s, 0}}},
        {"an uncovered one does not stop a smaller later one", {u"b"_s, u"c"_s, u"a"_s},
         {{u"b"_s, 8}, {u"c"_s, 0}, {u"a"_s, 0}}},
        {"smaller later one covered", {u"c"_s, u"b"_s, u"a"_s}, {{u"c"_s, 5}, {u"b"_s, 0}, {u"a"_s, 3}}},
        {"empty", {}, {}},
        {"unknown ids give nothing", {u"x"_s, u"a"_s}, {{u"a"_s, 3}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Service::grants(entries, c.selection, 10), c.grants) << c.name;
}

TEST_F(ExamDecisionServiceTest, SettingsAreWrittenMergedAndLoadedAsStored)
{
    wait(Service::writeSettings(u"s1"_s, u"مدرسة النور"_s, u"2025-2026"_s,
                                {{u"decisionPoints"_s, 12}, {u"decisionMaxSubjects"_s, 3}, {u"decisionEnabled"_s, true}}));
    // Names only the points, so 12 becomes 7 while the maximum of 3 and the enabled flag from the
    // first write must survive.
    wait(Service::writeSettings(u"s1"_s, u"مدرسة النور"_s, u"2025-2026"_s, {{u"decisionPoints"_s, 7}}));
    const auto stored = storedSettings();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value(u"type"_s), u"examDecisionSettings"_s);
    EXPECT_EQ(stored->value(u"schoolIds"_s).toList(), QVariantList{u"s1"_s});
    EXPECT_EQ(stored->value(u"schoolNames"_s).toList(), QVariantList{u"مدرسة النور"_s});
    // Sender, recipient and committee are all the signed-in account: the settings record is shaped
    // like a message that the committee sends to itself.
    EXPECT_EQ(stored->value(u"senderUid"_s), committee);
    EXPECT_EQ(stored->value(u"recipientUid"_s), committee);
    EXPECT_EQ(stored->value(u"committeeUid"_s), committee);
    EXPECT_EQ(stored->value(u"senderRole"_s), u"examCommittee"_s);
    EXPECT_EQ(stored->value(u"isRead"_s), true);
    // The two times are expected to match even after the second write, so createdAt does not mark
    // when the settings were first saved.
    EXPECT_EQ(stored->value(u"createdAt"_s), stored->value(u"updatedAt"_s));
    EXPECT_EQ(stored->value(u"decisionMaxSubjects"_s).toInt(), 3) << "a merge keeps what it does not name";

    const auto loaded = wait(Service::loadSettings(u"s1"_s, u"2025-2026"_s));
    EXPECT_EQ(loaded.points, 7);
    EXPECT_EQ(loaded.maxSubjects, 3);
    EXPECT_TRUE(loaded.enabled);

    // The supervisor's and the manager's read-only pages read the same record.
    for (const QString &viewer : {u"results.monitor"_s, u"results.manager"_s}) {
        // Replaces the committee's session, so everything that needs the committee account is
        // checked before this loop.
        signInAs(viewer);
        EXPECT_TRUE(wait(Service::loadSettings(u"s1"_s, u"2025-2026"_s)).enabled) << viewer.toStdString();
    }
}

TEST_F(ExamDecisionServiceTest, LoadingReadsOnlyPositiveWholeNumbersAndTheBooleanTrue)
{
    // Points count only when they are a number, or text holding one, that is above zero after
    // reading; 12.5 becomes 13. Enabled counts only as the JSON boolean true, so the text "true"
    // and the number 1 both leave the decision off.
    const struct
    {
        const char *name;
        QJsonValue points, enabled;
        std::optional<int> loadedPoints;
        bool loadedEnabled;
    } cases[] = {
        {"a decimal text rounds", u"12.5"_s, true, 13, true},
        {"zero is ignored", 0, false, std::nullopt, false},
        {"a negative is ignored", -4, QJsonValue(), std::nullopt, false},
        {"the text true is off", 9, u"true"_s, 9, false},
        {"one is off", u"x"_s, 1, std::nullopt, false},
    };
    for (const auto &c : cases) {
        QJsonObject data{{"type", "examDecisionSettings"}, {"schoolId", "s1"}, {"decisionPoints", c.points}};
        // A null in the table means that the field is left out of the record, which covers
        // settings that never had the flag.
        if (!c.enabled.isNull())
            data.insert(u"decisionEnabled"_s, c.enabled);
        // Seeds the record directly and not through writeSettings, so that odd value types reach
        // the loader exactly as listed.
        StandIn::seedDocument(u"exam_committee_messages"_s, Service::settingsId(u"s1"_s, u"2025-2026"_s), data);
        const auto loaded = wait(Service::loadSettings(u"s1"_s, u"2025-2026"_s));
        EXPECT_EQ(loaded.points, c.loadedPoints) << c.name;
        EXPECT_EQ(loaded.maxSubjects, std::nullopt) << c.name;
        EXPECT_EQ(loaded.enabled, c.loadedEnabled) << c.name;
    }
    // No record exists for this year, and that reads as unset numbers and a disabled decision, not
    // as an error.
    const auto missing = wait(Service::loadSettings(u"s1"_s, u"2024-2025"_s));
    EXPECT_FALSE(missing.points || missing.maxSubjects || missing.enabled);
}

TEST_F(ExamDecisionServiceTest, ApplyToAllRaisesWhatEachStudentsBudgetCovers)
{
    // Applied with 10 points and at most 2 failing subjects per student. "toomany" has three
    // failing subjects, so nothing is raised even though some would fit. In "halves" 49.5 already
    // counts as 50 and only 49.4 is raised, by 1 point. In "nofinal" the subject without a final
    // is not counted as failing, so raising 44 by 6 is enough for the pass title.
    const struct
    {
        QString student;
        QList<QPair<QString, QJsonValue>> finals; // subject, final (undefined: none)
        QStringList raised;                      // subjects raised, as record ids "<student>-<subject>"
        QString noticeTitle;                     // empty: no notice
    } cases[] = {
        {u"both"_s, {{u"علوم"_s, 45}, {u"رياضيات"_s, 48}}, {u"علوم"_s, u"رياضيات"_s}, u"ناجح بقرار"_s},
        {u"exceeds"_s, {{u"علوم"_s, 45}, {u"رياضيات"_s, 38}}, {u"علوم"_s}, u"تحديث النتيجة بقرار اللجنة"_s},
        {u"toomany"_s, {{u"علوم"_s, 45}, {u"رياضيات"_s, 48}, {u"تاريخ"_s, 49}}, {}, {}},
        {u"halves"_s, {{u"علوم"_s, 49.5}, {u"رياضيات"_s, 49.4}}, {u"رياضيات"_s}, u"ناجح بقرار"_s},
        {u"nofinal"_s, {{u"علوم"_s, QJsonValue(QJsonValue::Undefined)}, {u"رياضيات"_s, 44}}, {u"رياضيات"_s},
         u"ناجح بقرار"_s},
    };
    for (const auto &c : cases) {
        seedStudent(c.student, u"طالب "_s + c.student);
        for (int i = 0; i < c.finals.size(); ++i)
            // Marks of every year count: the second record is of another year.
            seedMarks(c.student + u'-' + c.finals[i].first, c.student, c.finals[i].first,
                      marksWithFinal(c.finals[i].second),
                      {{"academicYear", i == 1 ? "2019-2020" : "2025-2026"}});
    }
    // Decided before: left alone and not counted against the maximum; the budget starts full.
    seedStudent(u"earlier"_s, u"طالب سابق"_s);
    // This student has three subjects that originally failed. The one decided earlier is not
    // counted, so 41 and 47 make two and stay within the maximum.
    QJsonObject decided = marksWithFinal(50);
    decided.insert(u"decisionApplied"_s, true);
    decided.insert(u"decisionOriginalFinalAverage"_s, 42);
    decided.insert(u"decisionFinalAverage"_s, 50);
    decided.insert(u"decisionPointsApplied"_s, 8);
    seedMarks(u"earlier-علوم"_s, u"earlier"_s, u"علوم"_s, decided);
    seedMarks(u"earlier-رياضيات"_s, u"earlier"_s, u"رياضيات"_s, marksWithFinal(41));
    seedMarks(u"earlier-تاريخ"_s, u"earlier"_s, u"تاريخ"_s, marksWithFinal(47));
    // Untouched: another school's student and a deleted one.
    seedStudent(u"away"_s, u"طالب بعيد"_s, {}, u"s2"_s);
    seedMarks(u"away-علوم"_s, u"away"_s, u"علوم"_s, marksWithFinal(45));
    seedStudent(u"gone"_s, u"طالب محذوف"_s, {{"isDeleted", true}});
    seedMarks(u"gone-علوم"_s, u"gone"_s, u"علوم"_s, marksWithFinal(45));
    // Taken after all seeding and before the apply, so that each untouched record can be compared
    // with its earlier state as a whole.
    const QVariantMap before = storedCollection(u"marks"_s);

    QList<int> progress;
    const auto outcome = wait(Service::applyToAll(u"s1"_s, u"مدرسة النور"_s, u"2025-2026"_s, 10, 2,
                                                  [&progress](int done, int) { progress.append(done); }));
    // Five students benefit: both, exceeds, halves, nofinal and earlier. Their raised subjects add
    // up to 2 + 1 + 1 + 1 + 1 = 6.
    EXPECT_EQ(outcome.students, 5);
    EXPECT_EQ(outcome.subjects, 6);
    // Progress is reported once per raised subject and not per student, so it runs to 6 for five
    // students.
    EXPECT_EQ(progress, (QList<int>{1, 2, 3, 4, 5, 6}));

    const QVariantMap after = storedCollection(u"marks"_s);
    for (const auto &c : cases) {
        for (const auto &[subject, final] : c.finals) {
            const QString id = c.student + u'-' + subject;
            const QVariantMap values = after.value(id).toMap().value(u"marks"_s).toMap();
            // Subjects that were not raised must keep their whole record, including the fields
            // outside the marks map.
            if (!c.raised.contains(subject)) {
                EXPECT_EQ(after.value(id), before.value(id)) << id.toStdString();
                continue;
            }
            EXPECT_EQ(values.value(u"decisionApplied"_s), true) << id.toStdString();
            // The original final is stored rounded and the points are counted from that: 49.4 is
            // stored as 49 and costs 1 point, not 0.6.
            EXPECT_EQ(values.value(u"decisionOriginalFinalAverage"_s).toInt(), qRound(final.toDouble()));
            EXPECT_EQ(values.value(u"decisionFinalAverage"_s).toInt(), 50);
            EXPECT_EQ(values.value(u"decisionPointsApplied"_s).toInt(), 50 - qRound(final.toDouble()));
            EXPECT_EQ(values.value(u"finalAverage"_s).toInt(), 50);
            EXPECT_EQ(values.value(u"level"_s), u"مقبول"_s);
            for (const char *kind : {"f1Month1", "f1Month2", "midYear", "f2Month1", "f2Month2", "finalExam"})
                EXPECT_EQ(values.value(QString::fromLatin1(kind)),
                          before.value(id).toMap().value(u"marks"_s).toMap().value(QString::fromLatin1(kind)));
        }
        const auto notices = noticesOf(c.student);
        // One notice covers all of a student's raised subjects, and a student with none raised
        // gets no notice. This must stop the test on a mismatch, because the first notice is read
        // next.
        ASSERT_EQ(notices.size(), c.noticeTitle.isEmpty() ? 0 : 1) << c.student.toStdString();
        if (!notices.isEmpty())
            EXPECT_EQ(notices[0].value(u"title"_s), c.noticeTitle);
    }
    EXPECT_EQ(noticesOf(u"exceeds"_s)[0].value(u"message"_s),
              Service::noticeTexts({u"علوم"_s}, {u"رياضيات"_s}).message);

    // The earlier decision stays; with the full budget of 10, 47 (need 3) is raised first and 41
    // (need 9) no longer fits the 7 left.
    EXPECT_EQ(after.value(u"earlier-علوم"_s), before.value(u"earlier-علوم"_s));
    EXPECT_EQ(after.value(u"earlier-رياضيات"_s), before.value(u"earlier-رياضيات"_s));
    // 50 - 47 = 3 points.
    EXPECT_EQ(valuesOf(u"earlier-تاريخ"_s).value(u"decisionPointsApplied"_s).toInt(), 3);
    for (const QString &id : {u"away-علوم"_s, u"gone-علوم"_s})
        EXPECT_EQ(after.value(id), before.value(id)) << id.toStdString();
    EXPECT_TRUE(noticesOf(u"away"_s).isEmpty());
    EXPECT_TRUE(noticesOf(u"gone"_s).isEmpty());

    // The apply also saves the settings it ran with, switches the decision on and records the same
    // totals that it returned.
    const auto settings = storedSettings();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->value(u"decisionEnabled"_s), true);
    EXPECT_EQ(settings->value(u"distributionMode"_s), u"nearest_to_pass_first"_s);
    EXPECT_EQ(settings->value(u"lastAppliedStudents"_s).toInt(), 5);
    EXPECT_EQ(settings->value(u"lastAppliedSubjects"_s).toInt(), 6);
    EXPECT_EQ(settings->value(u"passMark"_s).toInt(), 50);
    // The ending Z marks the time as UTC.
    EXPECT_TRUE(settings->value(u"lastAppliedAt"_s).toString().endsWith(u'Z'));
}

TEST_F(ExamDecisionServiceTest, RemovalRestoresFinalAndLevelAndTheApplyLeavesThePreviewAlone)
{
    seedStudent(u"st"_s, u"سارة"_s);
    // 49.4 rounds to 49 and needs 1 point, and the text "46" below needs 4. Together they use 5 of
    // the 10 points, so both subjects are raised.
    seedMarks(u"m1"_s, u"st"_s, u"علوم"_s, marksWithFinal(49.4));
    seedMarks(u"m2"_s, u"st"_s, u"رياضيات"_s, marksWithFinal(u"46"_s));
    QJsonObject passing = marksWithFinal(77);
    passing.insert(u"level"_s, u"جيد"_s);
    seedMarks(u"m3"_s, u"st"_s, u"تاريخ"_s, passing);
    const QVariantMap before = storedCollection(u"marks"_s);

    const auto preview = wait(Service::decisionPreview(u"s1"_s, 10, 2));
    EXPECT_EQ(preview, (Service::PreviewCounts{1, 1, 0, 0, 2}));
    wait(Service::applyToAll(u"s1"_s, u"مدرسة النور"_s, u"2025-2026"_s, 10, 2));
    // The preview works from the original finals, so it gives the same counts after the apply as
    // before it.
    EXPECT_EQ(wait(Service::decisionPreview(u"s1"_s, 10, 2)), preview);

    // The result counts the restored subjects, m1 and m2. The passing m3 was never raised.
    EXPECT_EQ(wait(Service::removeFromAll(u"s1"_s, u"مدرسة النور"_s, u"2025-2026"_s, 10, 2)), 2);
    const QVariantMap m1 = valuesOf(u"m1"_s);
    // decisionOriginalFinalAverage holds only the rounded 49, so a restore from that field would
    // lose the fraction.
    EXPECT_DOUBLE_EQ(m1.value(u"finalAverage"_s).toDouble(), 49.4) << "the stored final, not its rounding";
    EXPECT_EQ(m1.value(u"level"_s), u"راسب"_s);
    // The flag stays in the record as false, whereas the three decision values checked below are
    // removed entirely.
    EXPECT_EQ(m1.value(u"decisionApplied"_s), false);
    for (const char *field : {"decisionOriginalFinalAverage", "decisionFinalAverage", "decisionPointsApplied"})
        EXPECT_FALSE(m1.contains(QString::fromLatin1(field))) << field;
    // The final was stored as text and has to come back as text.
    EXPECT_EQ(valuesOf(u"m2"_s).value(u"finalAverage"_s), u"46"_s);
    // The seeded record had no level, so removal sets one that fits the restored final and does
    // not merely undo the apply.
    EXPECT_EQ(valuesOf(u"m2"_s).value(u"level"_s), u"راسب"_s);
    EXPECT_EQ(storedCollection(u"marks"_s).value(u"m3"_s), before.value(u"m3"_s));
    EXPECT_EQ(storedSettings()->value(u"decisionEnabled"_s), false);
    // With no decisions left there is nothing to restore, so a repeated removal reports 0.
    EXPECT_EQ(wait(Service::removeFromAll(u"s1"_s, u"مدرسة النور"_s, u"2025-2026"_s, 10, 2)), 0);
}

TEST_F(ExamDecisionServiceTest, AFailedApplyStopsKeepsWhatItWroteAndLeavesTheSettings)
{
    for (const QString &student : {u"one"_s, u"two"_s}) {
        seedStudent(student, student);
        seedMarks(student + u"-m"_s, student, u"علوم"_s, marksWithFinal(45));
    }
    // The second decision call fails at the backend.
    const auto failAfterFirst = [](int done, int) {
        // The progress callback runs after the first subject is written, which makes it the place
        // to arm a single 500 reply for the next write call.
        if (done == 1)
            StandIn::failNext(u"/rest/v1/rpc/norvo_exam_decision_write"_s, 1, 500, "POST");
    };
    EXPECT_THROW(wait(Service::applyToAll(u"s1"_s, u"مدرسة النور"_s, u"2025-2026"_s, 10, 2, failAfterFirst)),
                 std::exception);
    // The two students are summed because the test does not depend on which of them is handled
    // first.
    const int decided = int(ExamGradeValues::decisionApplied(valuesOf(u"one-m"_s)))
                        + int(ExamGradeValues::decisionApplied(valuesOf(u"two-m"_s)));
    EXPECT_EQ(decided, 1);
    // The settings are saved only once the subjects have gone through, so a stopped apply must not
    // show the decision as enabled.
    EXPECT_FALSE(storedSettings());
}

TEST_F(ExamDecisionServiceTest, OneStudentsSaveRemovesThenAppliesTheSelectionInOrder)
{
    // The budget the backend holds the student's decisions to: 10 points, three subjects.
    StandIn::seedDocument(u"exam_committee_messages"_s, Service::settingsId(u"s1"_s, u"2025-2026"_s),
                          {{"type", "examDecisionSettings"}, {"schoolId", "s1"}, {"decisionPoints", 10},
                           {"decisionMaxSubjects", 3}, {"decisionEnabled", true}});
    seedStudentAccount(u"user-st"_s, u"st"_s);
    seedStudent(u"st"_s, u"سارة"_s, {{"userUid", " user-st "}});
    seedMarks(u"m47"_s, u"st"_s, u"علوم"_s, marksWithFinal(47));
    seedMarks(u"m42"_s, u"st"_s, u"رياضيات"_s, marksWithFinal(42));
    seedMarks(u"m45"_s, u"st"_s, u"تاريخ"_s, marksWithFinal(45));
    // This snapshot of the student record is passed to every save. The marks are read afresh
    // instead, because each save changes them.
    const QVariantMap student = storedCollection(u"students"_s).value(u"st"_s).toMap();
    // Rebuilds the entries from the store before each save, so they carry the decisions of the
    // previous one. The fixed id order puts m45 at index 2, which is used further down.
    const auto entriesNow = [] {
        QList<QVariantMap> records;
        const QVariantMap all = storedCollection(u"marks"_s);
        for (const QString &id : {u"m47"_s, u"m42"_s, u"m45"_s}) {
            QVariantMap record = all.value(id).toMap();
            record.insert(u"_documentId"_s, id);
            records.append(record);
        }
        return Service::studentEntries(records);
    };
    const auto save = [&](const QStringList &selection) {
        return wait(Service::saveStudentDecision(entriesNow(), selection, 10, u"s1"_s, u"مدرسة النور"_s,
                                                 u"2025-2026"_s, u"st"_s, student));
    };

    auto outcome = save({u"m42"_s, u"m45"_s});
    // 42 takes 8 of the 10 points and leaves 2, so 45, which needs 5, gets nothing. The subjects
    // not raised list that one first and then 47, which was never selected.
    EXPECT_EQ(outcome.raised, QStringList{u"رياضيات"_s});
    EXPECT_EQ(outcome.notRaised, (QStringList{u"تاريخ"_s, u"علوم"_s}));
    EXPECT_EQ(outcome.remaining, 2);
    EXPECT_TRUE(ExamGradeValues::decisionApplied(valuesOf(u"m42"_s)));
    EXPECT_FALSE(ExamGradeValues::decisionApplied(valuesOf(u"m45"_s)));

    // Moved: 45 first now gets its 5; 42 (8) no longer fits; 47 (3) selected after it fits.
    outcome = save({u"m45"_s, u"m42"_s, u"m47"_s});
    // The decision on 42 is taken back before the new grants are written. Had its 8 points still
    // counted, only 2 would be left and nothing here would fit. Now 5 + 3 are used and 2 remain.
    EXPECT_EQ(outcome.raised, (QStringList{u"تاريخ"_s, u"علوم"_s}));
    EXPECT_EQ(outcome.notRaised, QStringList{u"رياضيات"_s});
    EXPECT_EQ(outcome.remaining, 2);
    const QVariantMap m42 = valuesOf(u"m42"_s);
    // Subject 42 was raised by the first save and is now back at its own final.
    EXPECT_EQ(m42.value(u"decisionApplied"_s), false);
    EXPECT_EQ(m42.value(u"finalAverage"_s).toInt(), 42);
    EXPECT_EQ(valuesOf(u"m45"_s).value(u"decisionPointsApplied"_s).toInt(), 5);
    // A subject raised earlier shows its original final and starts selected.
    const auto entries = entriesNow();
    EXPECT_EQ(entries[2].originalFinal, 45);
    EXPECT_TRUE(entries[2].applied);
    // One notice for each of the two saves that raised something.
    EXPECT_EQ(noticesOf(u"st"_s).size(), 2);

    outcome = save({});
    EXPECT_TRUE(outcome.raised.isEmpty());
    // Saving with nothing selected clears the student's decisions and frees the whole budget.
    EXPECT_EQ(outcome.remaining, 10);
    for (const QString &id : {u"m47"_s, u"m42"_s, u"m45"_s})
        EXPECT_FALSE(ExamGradeValues::decisionApplied(valuesOf(id))) << id.toStdString();
    EXPECT_EQ(noticesOf(u"st"_s).size(), 2) << "an empty selection sends no notice";
}

TEST_F(ExamDecisionServiceTest, TheNoticeRecordAndItsPushOnlyWithAUserUid)
{
    // Only this student has a sign-in account. The spaces around the uid in the student record
    // must be trimmed for the two to match.
    seedStudentAccount(u"user-1"_s, u"withUser"_s);
    seedStudent(u"withUser"_s, u"سارة"_s, {{"userUid", " user-1 "}, {"schoolName", QJsonValue::Null}});
    // The null fullName makes the notice fall back to the name field.
    seedStudent(u"noUser"_s, QString(), {{"name", "علي"}, {"fullName", QJsonValue::Null}});
    const QVariantMap students = storedCollection(u"students"_s);

    wait(Service::notifyStudent({u"علوم"_s, u"رياضيات"_s}, {}, students.value(u"withUser"_s).toMap(), u"withUser"_s,
                                u"مدرسة الصفحة"_s, u"2025-2026"_s));
    auto notices = noticesOf(u"withUser"_s);
    ASSERT_EQ(notices.size(), 1);
    QVariantMap notice = notices[0];
    const QString eventId = notice.value(u"eventId"_s).toString();
    EXPECT_TRUE(eventId.startsWith(u"exam_decision_"_s) && eventId.endsWith(u"_withUser"_s)) << eventId.toStdString();
    // The event id is also the id of the stored document.
    EXPECT_TRUE(storedCollection(u"notifications"_s).contains(eventId));
    EXPECT_TRUE(notice.value(u"createdAt"_s).toString().endsWith(u'Z'));
    // The whole record is compared, so a missing or an extra field fails the test. The time varies
    // and is therefore taken from the notice itself, which still requires createdAt and updatedAt
    // to be equal. The school name is the one passed in, because the student's own is null.
    const QVariantMap expected{{u"studentId"_s, u"withUser"_s},
                               {u"userUid"_s, u"user-1"_s},
                               {u"studentName"_s, u"سارة"_s},
                               {u"schoolId"_s, u"s1"_s},
                               {u"schoolName"_s, u"مدرسة الصفحة"_s},
                               {u"gradeName"_s, u"الرابع"_s},
                               {u"sectionId"_s, u"c1"_s},
                               {u"sectionName"_s, u"أ"_s},
                               {u"academicYear"_s, u"2025-2026"_s},
                               {u"title"_s, u"ناجح بقرار"_s},
                               {u"message"_s, Service::noticeTexts({u"علوم"_s, u"رياضيات"_s}, {}).message},
                               {u"type"_s, u"examDecision"_s},
                               {u"eventId"_s, eventId},
                               {u"targetType"_s, u"oneStudent"_s},
                               {u"senderUid"_s, committee},
                               {u"senderRole"_s, u"examCommittee"_s},
                               {u"isRead"_s, false},
                               {u"createdAt"_s, notice.value(u"createdAt"_s)},
                               {u"updatedAt"_s, notice.value(u"createdAt"_s)},
                               {u"committeeUid"_s, committee}};
    EXPECT_EQ(notice, expected);

    // The push may arrive after notifyStudent has finished, so the test waits for it before
    // reading the first entry.
    ASSERT_TRUE(waitFor([] { return StandIn::pushes().size() == 1; }));
    const QJsonObject body = StandIn::pushes()[0].toObject().value(u"body"_s).toObject();
    EXPECT_EQ(body.value(u"external_id"_s).toString(), u"user-1"_s);
    EXPECT_EQ(body.value(u"title"_s).toString(), u"ناجح بقرار"_s);
    EXPECT_EQ(body.value(u"data"_s).toObject(),
              (QJsonObject{{"type", "examDecision"}, {"eventId", eventId}, {"studentId", "withUser"},
                           {"academicYear", "2025-2026"}, {"senderRole", "examCommittee"}}));

    // Without a userUid the notice is still stored; only the push is left out.
    wait(Service::notifyStudent({u"علوم"_s}, {u"تاريخ"_s}, students.value(u"noUser"_s).toMap(), u"noUser"_s,
                                u"مدرسة الصفحة"_s, u"2025-2026"_s));
    notices = noticesOf(u"noUser"_s);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].value(u"userUid"_s), QString());
    EXPECT_EQ(notices[0].value(u"studentName"_s), u"علي"_s);
    // The student record's own school name takes precedence over the one passed in.
    EXPECT_EQ(notices[0].value(u"schoolName"_s), u"مدرسة النور"_s);
    EXPECT_EQ(notices[0].value(u"title"_s), u"تحديث النتيجة بقرار اللجنة"_s);
    EXPECT_EQ(StandIn::pushes().size(), 1) << "no push without a userUid";

    // A subject still failing is not enough for a notice; at least one must have been raised.
    wait(Service::notifyStudent({}, {u"تاريخ"_s}, students.value(u"noUser"_s).toMap(), u"noUser"_s, {}, {}));
    EXPECT_EQ(noticesOf(u"noUser"_s).size(), 1) << "nothing raised, nothing sent";

    // A refused record and a refused push stay inside the notice.
    QVariantMap forged = students.value(u"noUser"_s).toMap();
    // The uid names an account that does not exist, so the backend refuses the record. The refusal
    // must not throw, because the decision itself is already saved by the time a notice goes out.
    forged.insert(u"userUid"_s, u"no-such-account"_s);
    EXPECT_NO_THROW(wait(Service::notifyStudent({u"علوم"_s}, {}, forged, u"noUser"_s, {}, u"2025-2026"_s)));
    EXPECT_EQ(noticesOf(u"noUser"_s).size(), 1);
    EXPECT_EQ(StandIn::pushes().size(), 1);
}

} // namespace
