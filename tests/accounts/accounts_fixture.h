#pragma once
// The accounts department at the stand-in: an accounts account (role investor) of two schools
// signed in, a navigator window to push the accounts screens onto, the records they read seeded
// past the client, and the documents handed to the preview caught (the bytes go to the print
// handler, there being no app navigator).
#include "accounts/school_accounts_page.h"
#include "accounts/student_account_card.h"
#include "local_backend/backend_probe.h"
#include "services/auth_service.h"
#include "services/norvo_firestore_compat.h"
#include "services/norvo_pdf_output.h"
#include "standin.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui_fixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

class AccountsTest : public UiTest
{
protected:
    static inline const QString kPassword = u"accounts-pass-1"_s;

    void SetUp() override
    {
        UiTest::SetUp();
        NorvoAppNavigator::key() = nullptr;
        printed.clear();
        NorvoPdfOutput::setPrintHandler([this](QByteArray bytes, QString name) -> QCoro::Task<bool> {
            printed.append({bytes, name});
            co_return true;
        });
        seedSchool(u"sch1"_s, u"مدرسة النور الأهلية"_s);
        seedSchool(u"sch2"_s, u"مدرسة الفرات"_s);
        investorUid = makeAccount(u"accounts1"_s, {{"role", "investor"}, {"fullName", "قسم الحسابات"},
                                                   {"schoolIds", QJsonArray{"sch1", "sch2"}}});
        signInAs(u"accounts1"_s);
        window = std::make_unique<NorvoNavigator>();
        window->resize(760, 1000);
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        disarmFailingWrites();
        window.reset();
        NorvoPdfOutput::setPrintHandler(nullptr);
        UiTest::TearDown();
    }

    // An auth user with a users profile of the given fields (uid, username, email added) stored
    // under its user id; its user id.
    QString makeAccount(const QString &username, QJsonObject profile)
    {
        const QString uid = account(email(username), kPassword);
        profile.insert(u"uid"_s, uid);
        profile.insert(u"username"_s, username);
        profile.insert(u"email"_s, email(username));
        if (!profile.contains(u"isActive"_s))
            profile.insert(u"isActive"_s, true);
        seedUser(uid, profile);
        return uid;
    }

    void signInAs(const QString &username)
    {
        if (!currentUid().isEmpty())
            wait(AuthService::signOut());
        wait(AuthService::auth().signInWithEmailAndPassword(email(username), kPassword));
    }

    static void seedSchool(const QString &id, const QString &name, QJsonObject fields = {})
    {
        fields.insert(u"name"_s, name);
        StandIn::seedDocument(u"schools"_s, id, fields);
    }

    // A student of the school (fullName "طالب <id>" unless given).
    static void seedStudent(const QString &id, const QString &schoolId, QJsonObject fields = {})
    {
        fields.insert(u"schoolId"_s, schoolId);
        if (!fields.contains(u"fullName"_s))
            fields.insert(u"fullName"_s, u"طالب "_s + id);
        StandIn::seedDocument(u"students"_s, id, fields);
    }

    // The school's payment settings (dovrane_payment_schedules/<school id>).
    static void seedSchedule(const QString &schoolId, const QJsonObject &fields)
    {
        StandIn::seedDocument(u"dovrane_payment_schedules"_s, schoolId, fields);
    }

    static void seedAccountant(const QString &id, const QString &investorKey, const QString &name, bool active = true)
    {
        StandIn::seedDocument(u"dovrane_accountants"_s, id,
                              {{"investorKey", investorKey}, {"name", name}, {"isActive", active}});
    }

    static void seedDocument(const QString &collection, const QString &id, const QJsonObject &data)
    {
        StandIn::seedDocument(collection, id, data);
    }

    // A student document as the screens hold it, read by the signed-in account.
    static QueryDocumentSnapshot studentDocument(const QString &id)
    {
        const auto snapshot = wait(NorvoFirestoreCompat::instance().collection(u"students"_s).doc(id).get());
        EXPECT_TRUE(snapshot.exists()) << id.toStdString();
        return QueryDocumentSnapshot(snapshot.reference(), snapshot.data().value_or(QVariantMap()));
    }

    template <typename T>
    T *show(T *page)
    {
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        return page;
    }

    // The school's accounts screen pushed on the window (read-only off, the signed-in key).
    SchoolAccountsPage *openAccounts(const QString &schoolId = u"sch1"_s, const QString &schoolName = u"مدرسة النور الأهلية"_s,
                                     bool readOnly = false, std::optional<QString> investorKey = std::nullopt)
    {
        return show(new SchoolAccountsPage(schoolName, schoolId, SchoolAccountsPage::kAmber, readOnly,
                                           investorKey.value_or(investorUid)));
    }

    // One student's card alone on a page of the window, built from the stored document.
    StudentAccountCard *openCard(const QString &studentId, bool readOnly = false,
                                 std::optional<QString> investorKey = std::nullopt)
    {
        auto *page = new QWidget;
        page->setObjectName(u"accountCardHost"_s);
        auto *column = new QVBoxLayout(page);
        auto *card = new StudentAccountCard(studentDocument(studentId), SchoolAccountsPage::kAmber, readOnly,
                                            investorKey.value_or(investorUid));
        column->addWidget(card);
        column->addStretch(1);
        show(page);
        return card;
    }

    // From now until disarmFailingWrites (or the test's end) the database refuses every write of
    // the collection: a write failing in the middle of one of the server's transactions.
    static void armFailingWrites(const QByteArray &collection)
    {
        const QByteArray armed = BackendProbe::sql(
            "CREATE OR REPLACE FUNCTION public.test_failing_write() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
            "IF NEW.collection_path = TG_ARGV[0] THEN RAISE EXCEPTION 'the disk is full'; END IF; RETURN NEW; END $$; "
            "DROP TRIGGER IF EXISTS zz_test_failing_write ON public.norvo_documents; "
            "CREATE TRIGGER zz_test_failing_write BEFORE INSERT OR UPDATE ON public.norvo_documents FOR EACH ROW "
            "EXECUTE FUNCTION public.test_failing_write('" + collection + "')");
        ASSERT_FALSE(armed.startsWith("<error")) << armed.toStdString();
    }
    static void disarmFailingWrites()
    {
        BackendProbe::sql("DROP TRIGGER IF EXISTS zz_test_failing_write ON public.norvo_documents");
    }

    // The text of the message bar once one shows (empty after a hang).
    QString barText()
    {
        waitUntil([&] { return !NorvoSnackBar::currentText(window.get()).isEmpty(); });
        return NorvoSnackBar::currentText(window.get());
    }

    QString investorUid;
    std::unique_ptr<NorvoNavigator> window;
    QList<QPair<QByteArray, QString>> printed;
};
