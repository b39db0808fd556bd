// The committee's unlock requests against the stand-in, as a real committee: the live inbox of its
// pending requests (newest first, the card's lines, a decided one dropping out by itself), the
// review page's chips and lines, approval and rejection with the stored decision and the push to
// the teacher, a cancelled rejection, a refused decision, and the review opened from a push.
#include "plan_follow_up_fixture.h"

#include "follow_up/committee_info_line.h"
#include "follow_up/committee_monthly_edit_requests_page.h"
#include "local_backend/backend_probe.h"
#include "services/norvo_push_router.h"

#include <QPlainTextEdit>
#include <QSignalSpy>

namespace {

// The set-up shared by the inbox, review and write path tests: a real teacher account on top of
// the base fixture, which supplies the signed-in committee and the window. Requests are not seeded
// here, so each test adds its own before it opens a page.
class EditRequestsTest : public PlanFollowUpTest
{
protected:
    void SetUp() override
    {
        PlanFollowUpTest::SetUp();
        teacherUid = seedTeacherAccount(u"unlock.teacher"_s, u"باسل"_s, {unit(u"math"_s, u"رياضيات"_s)});
    }

    // A pending request of باسل's mathematics plan p1.
    void seedPending(const QString &id, QJsonObject more = {}) const
    {
        // The defaults describe a complete pending request from 2 March. A test names only what
        // differs, for example another status or another committeeUid.
        QJsonObject data{{"status", "pending"},           {"teacherId", teacherUid},        {"teacherName", "باسل"},
                         {"schoolName", "مدرسة النور"},   {"subjectName", "رياضيات"}, {"gradeName", "الخامس"},
                         {"sectionName", "ب"},            {"reason", "أخطأت في رقم الصفحة"},
                         {"planId", "p1"},                {"requestId", "monthly_request_1"},
                         {"createdAt", "2026-03-02T08:00:00.000Z"}};
        // insert replaces a value that is already there, so an entry in more wins over the
        // default. A null entry stays in the record as null and does not bring the default back.
        for (auto it = more.begin(); it != more.end(); ++it)
            data.insert(it.key(), it.value());
        seedEdit(id, data);
    }

    CommitteeMonthlyEditRequestsInboxPage *openInbox()
    {
        // The spy is attached before the page is pushed, so that a list shown during the push is
        // counted too. The signal is awaited for an empty inbox as well, which the test with
        // nothing pending relies on.
        auto *page = new CommitteeMonthlyEditRequestsInboxPage;
        QSignalSpy shown(page, &CommitteeMonthlyEditRequestsInboxPage::requestsShown);
        push(page);
        EXPECT_TRUE(waitUntil([&] { return shown.count() >= 1; }));
        return page;
    }

    CommitteeMonthlyEditRequestReviewPage *openReview(const QString &id)
    {
        // The page gets only the id and loads the request itself. The wait therefore ends when the
        // outcome is on screen, be it the request or the message that it does not exist.
        auto *page = new CommitteeMonthlyEditRequestReviewPage(id);
        QSignalSpy shown(page, &CommitteeMonthlyEditRequestReviewPage::shown);
        push(page);
        EXPECT_TRUE(waitUntil([&] { return shown.count() >= 1; }));
        return page;
    }

    static QString infoValue(QWidget *root, const QString &name)
    {
        const auto *line = root->findChild<_InfoLine *>(name);
        // An absent line gives a marker instead of an empty string, so it cannot be mistaken for a
        // line whose value is empty.
        return line ? line->value() : u"<missing>"_s;
    }

    static QJsonObject lastPush()
    {
        // Waits for the first push only; if one has already been recorded this returns at once
        // with the latest. The check for an empty list is repeated below because a failed EXPECT
        // does not stop the function.
        EXPECT_TRUE(waitUntil([] { return !StandIn::pushes().isEmpty(); }));
        return StandIn::pushes().isEmpty() ? QJsonObject()
                                           : StandIn::pushes().last().toObject().value(u"body"_s).toObject();
    }

    QString teacherUid;
};

// Adds nothing to the fixture; it gives the inbox tests a suite name of their own.
class EditRequestsInbox : public EditRequestsTest {};

// Of seven requests four may appear. The approved one, the one addressed to another member and the
// one whose status has a leading space are left out, so the status has to match exactly.
TEST_F(EditRequestsInbox, ListsOnlyTheMembersPendingRequestsNewestFirst)
{
    seedPending(u"e_mid"_s);
    seedPending(u"e_new"_s, {{"createdAt", "2026-03-05T08:00:00.000Z"}});
    // A null time must not drop the request from the list; it only moves it behind the dated ones.
    seedPending(u"e_undated"_s, {{"createdAt", QJsonValue::Null}});
    // School and reason are only spaces and the teacher is null, so the card must use its fallback
    // texts and show the subject without a separator before it.
    seedPending(u"e_subject_only"_s, {{"schoolName", "  "}, {"reason", " "}, {"teacherName", QJsonValue::Null},
                                      {"createdAt", "2026-03-01T08:00:00.000Z"}});
    seedPending(u"e_approved"_s, {{"status", "approved"}});
    seedPending(u"e_spaced"_s, {{"status", " pending"}});
    seedPending(u"e_other"_s, {{"committeeUid", "another-committee"}});

    auto *page = openInbox();
    // By createdAt: 5 March, 2 March, 1 March, then the one without a time.
    EXPECT_EQ(page->shownIds(), (QStringList{u"e_new"_s, u"e_mid"_s, u"e_subject_only"_s, u"e_undated"_s}));
    QWidget *card = page->findChild<QWidget *>(u"committeeEditInboxRequest_e_mid"_s);
    ASSERT_TRUE(card);
    EXPECT_EQ(textOf(card, u"committeeEditInboxTeacher"_s), u"باسل"_s);
    EXPECT_EQ(textOf(card, u"committeeEditInboxSubtitle"_s), u"مدرسة النور • رياضيات"_s);
    EXPECT_EQ(textOf(card, u"committeeEditInboxReason"_s), u"سبب طلب فتح الخطة: أخطأت في رقم الصفحة"_s);
    card = page->findChild<QWidget *>(u"committeeEditInboxRequest_e_subject_only"_s);
    ASSERT_TRUE(card);
    EXPECT_EQ(textOf(card, u"committeeEditInboxTeacher"_s), u"مدرس"_s);
    EXPECT_EQ(textOf(card, u"committeeEditInboxSubtitle"_s), u"رياضيات"_s);
    EXPECT_EQ(textOf(card, u"committeeEditInboxReason"_s), u"سبب طلب فتح الخطة: غير مذكور"_s);
}

TEST_F(EditRequestsInbox, WithNothingPendingSaysSo)
{
    // A request exists but is already used, so the message has to come from the filter on the
    // status and not from an empty collection.
    seedPending(u"e_used"_s, {{"status", "used"}});
    auto *page = openInbox();
    EXPECT_TRUE(page->shownIds().isEmpty());
    EXPECT_EQ(shownText(page, u"committeeEditInboxMessage"_s), u"لا توجد طلبات فتح بانتظار المراجعة"_s);
}

TEST_F(EditRequestsInbox, AnApprovalFromTheReviewStoresTheDecisionPushesAndDropsTheCardLive)
{
    seedPending(u"e1"_s);
    seedPending(u"e2"_s, {{"teacherId", "t2"}, {"teacherName", "سامر"}});
    auto *inbox = openInbox();
    ASSERT_EQ(inbox->shownIds(), (QStringList{u"e1"_s, u"e2"_s}));
    tap(inbox->findChild<QWidget *>(u"committeeEditInboxRequest_e1"_s));
    // Waits for the animation as well as for the new page, since the approve button is tapped
    // next.
    ASSERT_TRUE(waitUntil([&] { return window->top() != inbox && !window->isAnimating(); }));
    auto *review = qobject_cast<CommitteeMonthlyEditRequestReviewPage *>(window->top());
    ASSERT_TRUE(review);
    EXPECT_EQ(review->editRequestId(), u"e1"_s);
    QPushButton *approve = nullptr;
    // The button is assigned inside the condition: it exists only once the review has loaded its
    // request, which may be later than the page's appearance.
    ASSERT_TRUE(waitUntil([&] { return (approve = review->findChild<QPushButton *>(u"committeeEditReviewApprove"_s)); }));

    QSignalSpy shown(inbox, &CommitteeMonthlyEditRequestsInboxPage::requestsShown);
    tap(approve);
    // Checked straight after the tap without a wait, so the page has to lock itself before the
    // write is answered. That lock is what makes the second tap harmless.
    EXPECT_TRUE(review->isBusy());
    EXPECT_FALSE(approve->isEnabled());
    tap(approve); // held while the first decision is recorded
    ASSERT_TRUE(waitUntil([&] { return window->top() == inbox; }));
    EXPECT_EQ(NorvoSnackBar::currentText(inbox), u"تمت الموافقة على فتح الخطة لمرة واحدة"_s);

    // The qualified name is needed because the local variable stored hides the inherited function
    // from its own initializer onwards.
    const QVariantMap stored = PlanFollowUpTest::stored(u"exam_monthly_plan_edit_requests"_s, u"e1"_s);
    EXPECT_EQ(stored.value(u"status"_s).toString(), u"approved"_s);
    EXPECT_EQ(stored.value(u"reviewNote"_s).toString(), QString());
    EXPECT_EQ(stored.value(u"reviewedBy"_s).toString(), committeeUid);
    EXPECT_FALSE(stored.value(u"reviewedAt"_s).toString().isEmpty());
    const QJsonObject push = lastPush();
    // Counted after lastPush has waited for the first one, so a second push from the repeated tap
    // would show here.
    EXPECT_EQ(StandIn::pushes().size(), 1) << "one decision, one push";
    EXPECT_EQ(push.value(u"message"_s).toString(), u"يمكنك الآن تعديل خطة رياضيات مرة واحدة."_s);
    EXPECT_EQ(push.value(u"data"_s).toObject(),
              (QJsonObject{{u"type"_s, u"monthlyPlanEditReview"_s}, {u"editRequestId"_s, u"e1"_s}, {u"approved"_s, true}}));

    // The test does not reload the inbox; the decided request has to leave the list through the
    // live subscription, while the other one stays.
    ASSERT_TRUE(waitUntil([&] { return inbox->shownIds() == QStringList{u"e2"_s}; }));
}

class EditRequestsReview : public EditRequestsTest {};

// One stored status and what the page should make of it. In chip, nullopt means no chip at all,
// whereas an empty string means a chip that is there but has no text.
struct ChipCase
{
    const char *name;
    QJsonValue status;
    std::optional<QString> chip;
};

// GoogleTest finds this through the type's namespace and prints the case name on a failure instead
// of the bytes of the struct.
void PrintTo(const ChipCase &c, std::ostream *os) { *os << c.name; }

class EditRequestsReviewChip : public EditRequestsTest, public ::testing::WithParamInterface<ChipCase> {};

TEST_P(EditRequestsReviewChip, ShowsTheDecidedStatusAndOffersButtonsOnlyWhilePending)
{
    // The empty grade and reason are the same in each case, so the dash in the class line and the
    // fallback for the reason are checked under every status.
    seedPending(u"e1"_s, {{"status", GetParam().status}, {"gradeName", ""}, {"reason", ""}});
    auto *page = openReview(u"e1"_s);
    const QLabel *chip = page->findChild<QLabel *>(u"committeeEditReviewChip"_s);
    EXPECT_EQ(chip != nullptr, GetParam().chip.has_value());
    if (chip && GetParam().chip)
        EXPECT_EQ(chip->text(), *GetParam().chip);
    // The buttons and the chip exclude each other: the buttons are there exactly when the case
    // expects no chip.
    EXPECT_EQ(page->findChild<QPushButton *>(u"committeeEditReviewApprove"_s) != nullptr, !GetParam().chip.has_value());
    EXPECT_EQ(page->findChild<QPushButton *>(u"committeeEditReviewReject"_s) != nullptr, !GetParam().chip.has_value());
    EXPECT_EQ(textOf(page, u"committeeEditReviewTeacher"_s), u"باسل"_s);
    EXPECT_EQ(infoValue(page, u"committeeEditReviewSchool"_s), u"مدرسة النور"_s);
    EXPECT_EQ(infoValue(page, u"committeeEditReviewSubject"_s), u"رياضيات"_s);
    EXPECT_EQ(infoValue(page, u"committeeEditReviewClass"_s), u"- / ب"_s);
    EXPECT_EQ(textOf(page, u"committeeEditReviewReason"_s), u"لم يذكر المدرس سبباً"_s);
}

// A status without a text of its own, such as "used", is shown as stored. A null status counts as
// not pending, so it gives an empty chip and no buttons.
INSTANTIATE_TEST_SUITE_P(Statuses, EditRequestsReviewChip,
                         ::testing::Values(ChipCase{"Pending", "pending", std::nullopt},
                                           ChipCase{"Approved", "approved", u"تمت الموافقة"_s},
                                           ChipCase{"Rejected", "rejected", u"مرفوض"_s},
                                           ChipCase{"Used", "used", u"used"_s},
                                           ChipCase{"None", QJsonValue::Null, QString()}));

TEST_F(EditRequestsReview, AMissingRequestSaysSo)
{
    auto *page = openReview(u"nothing_here"_s);
    EXPECT_EQ(shownText(page, u"committeeEditReviewMessage"_s), u"طلب فتح الخطة غير موجود"_s);
    EXPECT_FALSE(page->findChild<QPushButton *>(u"committeeEditReviewApprove"_s));
}

TEST_F(EditRequestsReview, ACancelledRejectionRecordsNothingAndAConfirmedOneCarriesItsNote)
{
    seedPending(u"e1"_s);
    auto *page = openReview(u"e1"_s);
    auto *reject = page->findChild<QPushButton *>(u"committeeEditReviewReject"_s);
    ASSERT_TRUE(reject);
    QSignalSpy finished(page, &CommitteeMonthlyEditRequestReviewPage::decisionFinished);
    tap(reject);
    QDialog *note = dialog(u"committeeEditRejectDialog"_s);
    ASSERT_TRUE(note);
    tap(note->findChild<QPushButton *>(u"committeeEditRejectCancel"_s));
    // decisionFinished is also sent when the dialog is cancelled, which gives the test a definite
    // moment at which to check that nothing was written.
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(stored(u"exam_monthly_plan_edit_requests"_s, u"e1"_s).value(u"status"_s).toString(), u"pending"_s);
    // The same button objects are used after the cancelled attempt, so the page has to enable them
    // again rather than build new ones.
    EXPECT_TRUE(reject->isEnabled());
    EXPECT_TRUE(page->findChild<QPushButton *>(u"committeeEditReviewApprove"_s)->isEnabled());
    EXPECT_TRUE(StandIn::pushes().isEmpty());

    tap(reject);
    // The dialog is looked up again because the first one was closed; the old pointer must not be
    // used for the second attempt.
    note = dialog(u"committeeEditRejectDialog"_s);
    ASSERT_TRUE(note);
    // The surrounding spaces and the line break must be trimmed before the note is stored and
    // before it is put into the push text.
    note->findChild<QPlainTextEdit *>(u"committeeEditRejectNote"_s)->setPlainText(u"  الخطة صحيحة \n"_s);
    tap(note->findChild<QPushButton *>(u"committeeEditRejectConfirm"_s));
    // From here on page may be gone, so the pointer is only compared and the bar is read from
    // whichever page is now on top.
    ASSERT_TRUE(waitUntil([&] { return window->top() != page; }));
    EXPECT_EQ(NorvoSnackBar::currentText(window->top()), u"تم رفض طلب فتح الخطة"_s);
    const QVariantMap stored = PlanFollowUpTest::stored(u"exam_monthly_plan_edit_requests"_s, u"e1"_s);
    EXPECT_EQ(stored.value(u"status"_s).toString(), u"rejected"_s);
    EXPECT_EQ(stored.value(u"reviewNote"_s).toString(), u"الخطة صحيحة"_s);
    const QJsonObject push = lastPush();
    EXPECT_EQ(push.value(u"message"_s).toString(), u"تم رفض طلب تعديل خطة رياضيات: الخطة صحيحة"_s);
    // The default is true, so a push without the approved field fails here instead of passing as a
    // rejection.
    EXPECT_EQ(push.value(u"data"_s).toObject().value(u"approved"_s).toBool(true), false);
}

TEST_F(EditRequestsReview, ARefusedDecisionKeepsThePageAsLoadedWithTheButtonsBack)
{
    // Readable through the school, addressed to another member: the service refuses it.
    seedPending(u"e1"_s, {{"committeeUid", "another-committee"}});
    auto *page = openReview(u"e1"_s);
    auto *approve = page->findChild<QPushButton *>(u"committeeEditReviewApprove"_s);
    ASSERT_TRUE(approve);
    QSignalSpy finished(page, &CommitteeMonthlyEditRequestReviewPage::decisionFinished);
    tap(approve);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(window->top(), page);
    EXPECT_TRUE(NorvoSnackBar::currentText(page).startsWith(u"تعذر معالجة الطلب: "_s))
        << NorvoSnackBar::currentText(page).toStdString();
    // The bar must carry more than its fixed beginning: the reason for the refusal has to follow
    // it.
    EXPECT_GT(NorvoSnackBar::currentText(page).size(), QString(u"تعذر معالجة الطلب: "_s).size());
    EXPECT_FALSE(page->isBusy());
    EXPECT_TRUE(approve->isEnabled());
    // The decision must leave no trace: the stored status is unchanged and, as the next line
    // checks, the teacher is not told anything.
    EXPECT_EQ(stored(u"exam_monthly_plan_edit_requests"_s, u"e1"_s).value(u"status"_s).toString(), u"pending"_s);
    EXPECT_TRUE(StandIn::pushes().isEmpty());
}

TEST_F(EditRequestsReview, APushOpensTheReviewAndTheApprovalClosesIt)
{
    seedPending(u"e1"_s);
    // The flag is shared with the callback by value, so it remains valid even if the test returns
    // early and the task finishes afterwards.
    auto done = std::make_shared<bool>(false);
    QCoro::connect(NorvoPushRouter::openNotificationFromPush(
                       {{u"type"_s, u"monthlyPlanEditRequest"_s}, {u"editRequestId"_s, u"e1"_s}}),
                   qApp, [done] { *done = true; });
    // Depth 2 is the base page with the review on top of it, opened by the router without passing
    // through the inbox.
    ASSERT_TRUE(waitUntil([&] { return window->depth() == 2 && !window->isAnimating(); }));
    auto *review = qobject_cast<CommitteeMonthlyEditRequestReviewPage *>(window->top());
    ASSERT_TRUE(review);
    QPushButton *approve = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (approve = review->findChild<QPushButton *>(u"committeeEditReviewApprove"_s)); }));
    EXPECT_EQ(textOf(review, u"committeeEditReviewTeacher"_s), u"باسل"_s);
    tap(approve);
    // The router's task ends only after the approval, so this wait also shows that it lasts as
    // long as the review is open. The depth is then back at 1.
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    EXPECT_EQ(window->depth(), 1);
    EXPECT_EQ(stored(u"exam_monthly_plan_edit_requests"_s, u"e1"_s).value(u"status"_s).toString(), u"approved"_s);
}

// Past the client: the write path itself keeps decisions with the member they belong to.
class EditRequestsServer : public EditRequestsTest
{
protected:
    // Calls the write function directly with the committee's own token. The page and the client
    // service are bypassed, so a refusal here is the backend's.
    StandIn::HttpResult writeAsCommittee(const QString &collection, const QString &id, const QJsonObject &data) const
    {
        return StandIn::postJson(u"/rest/v1/rpc/norvo_exam_committee_write"_s,
                                 QJsonObject{{u"p_collection"_s, collection}, {u"p_document_id"_s, id},
                                             {u"p_data"_s, data}, {u"p_merge"_s, true}},
                                 BackendProbe::userToken(committeeUid, 600));
    }
};

TEST_F(EditRequestsServer, AColleaguesUnlockRequestUnderOwnMonthlyRequestCannotBeReviewed)
{
    // The monthly request belongs to the signed-in committee and seedPending refers to it by this
    // id. Only the unlock request itself belongs to the colleague, so owning the parent must not
    // be enough.
    seedRequest(u"monthly_request_1"_s, {"t1"});
    seedPending(u"e1"_s, {{"committeeUid", "colleague"}});
    // The data names the caller as committeeUid. The write must be judged by the owner already
    // stored, otherwise a caller could take over a request simply by claiming it.
    const StandIn::HttpResult r = writeAsCommittee(
        u"exam_monthly_plan_edit_requests"_s, u"e1"_s,
        {{"status", "approved"}, {"reviewedBy", committeeUid}, {"reviewNote", ""}, {"committeeUid", committeeUid}});
    EXPECT_GE(r.status, 400) << r.body.toStdString();
    EXPECT_EQ(r.object().value(u"message"_s).toString(), u"لا يمكن تعديل طلب تابع للجنة أخرى"_s);
    const QVariantMap stored = PlanFollowUpTest::stored(u"exam_monthly_plan_edit_requests"_s, u"e1"_s);
    EXPECT_EQ(stored.value(u"status"_s).toString(), u"pending"_s);
    EXPECT_EQ(stored.value(u"committeeUid"_s).toString(), u"colleague"_s);

    // Its own request under the same monthly request goes through.
    seedPending(u"e2"_s);
    // The first argument is the decision, and false rejects. This call goes through the client
    // service and shows that the refusal above does not block the member's own requests.
    wait(ExamCommitteeService::reviewMonthlyPlanEditRequest(false, u"e2"_s, u""_s));
    EXPECT_EQ(PlanFollowUpTest::stored(u"exam_monthly_plan_edit_requests"_s, u"e2"_s).value(u"status"_s).toString(),
              u"rejected"_s);
}

TEST_F(EditRequestsServer, APlanIsResolvedOnlyByTheMemberWhoOwnsItsRequest)
{
    const QJsonObject math = unit(u"math"_s, u"رياضيات"_s);
    StandIn::seedDocument(u"exam_monthly_plan_requests"_s, u"monthly_request_colleague"_s,
                          {{"committeeUid", "colleague"}, {"teacherIds", QJsonArray{"t1"}},
                           {"schoolIds", QJsonArray{"s1"}}, {"schoolId", "s1"}});
    seedPlan(u"p_colleague"_s, u"monthly_request_colleague"_s, u"t1"_s, math, 1, 10);
    // No request is seeded under the id this plan refers to. An owner cannot be established then,
    // and the write must fail with its own message instead of being let through.
    seedPlan(u"p_orphan"_s, u"monthly_request_gone"_s, u"t1"_s, math, 1, 10);
    EXPECT_EQ(backendErrorOf(ExamCommitteeService::resolveMonthlyPlan(u"p_colleague"_s, u"skipped"_s, {}, u""_s)),
              u"لا يمكن تعديل طلب تابع للجنة أخرى"_s);
    EXPECT_EQ(backendErrorOf(ExamCommitteeService::resolveMonthlyPlan(u"p_orphan"_s, u"skipped"_s, {}, u""_s)),
              u"طلب الخطة الشهرية غير موجود"_s);
    // The absent field shows that neither refused call left a partial resolution on its plan.
    EXPECT_FALSE(PlanFollowUpTest::stored(u"teacher_monthly_plans"_s, u"p_colleague"_s).contains(u"resolutionType"_s));
    EXPECT_FALSE(PlanFollowUpTest::stored(u"teacher_monthly_plans"_s, u"p_orphan"_s).contains(u"resolutionType"_s));
}

} // namespace
