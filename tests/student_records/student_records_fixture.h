#pragma once
// A school manager at the stand-in: a manager account of two schools signed in, a navigator window
// to push the screens onto, the records they read seeded past the client, the links handed to other
// applications and the documents handed to the preview caught (the bytes go to the print handler,
// there being no app navigator).
#include "services/auth_service.h"
#include "services/norvo_firestore_compat.h"
#include "services/norvo_pdf_output.h"
#include "standin.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_ui.h"
#include "ui_fixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>
#include <memory>

class StudentRecordsTest : public UiTest
{
protected:
    static inline const QString kPassword = u"manager-pass-1"_s;
    static inline const QString kSchool1 = u"مدرسة النور الأهلية"_s;
    static inline const QString kSchool2 = u"مدرسة الفرات"_s;

    void SetUp() override
    {
        UiTest::SetUp();
        NorvoAppNavigator::key() = nullptr;
        printed.clear();
        openedUrls.clear();
        openUrlAnswer = true;
        NorvoPdfOutput::setPrintHandler([this](QByteArray bytes, QString name) -> QCoro::Task<bool> {
            printed.append({bytes, name});
            co_return true;
        });
        NorvoUi::setOpenUrlHandler([this](const QUrl &url) {
            openedUrls.append(url);
            return openUrlAnswer;
        });
        seedSchool(u"sch1"_s, kSchool1);
        seedSchool(u"sch2"_s, kSchool2);
        managerUid = makeAccount(u"manager1"_s, {{"role", "manager"}, {"fullName", "مدير المدرسة"},
                                                 {"schoolIds", QJsonArray{"sch1", "sch2"}}});
        signInAs(u"manager1"_s);
        window = std::make_unique<NorvoNavigator>();
        window->resize(760, 1000);
        window->push(new QWidget);
        window->show();
    }

    void TearDown() override
    {
        window.reset();
        NorvoUi::setOpenUrlHandler(nullptr);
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

    // A grade's header row.
    static void seedGrade(const QString &id, const QString &schoolId, const QString &name, QJsonObject fields = {})
    {
        fields.insert(u"schoolId"_s, schoolId);
        fields.insert(u"name"_s, name);
        if (!fields.contains(u"isGradeHeader"_s) && !fields.contains(u"subject"_s))
            fields.insert(u"isGradeHeader"_s, true);
        StandIn::seedDocument(u"grades"_s, id, fields);
    }

    static void seedSection(const QString &id, const QString &schoolId, const QString &gradeName, const QString &name,
                            QJsonObject fields = {})
    {
        fields.insert(u"schoolId"_s, schoolId);
        fields.insert(u"gradeName"_s, gradeName);
        fields.insert(u"name"_s, name);
        StandIn::seedDocument(u"sections"_s, id, fields);
    }

    // A student of the school (fullName "طالب <id>" unless given).
    static void seedStudent(const QString &id, const QString &schoolId, QJsonObject fields = {})
    {
        fields.insert(u"schoolId"_s, schoolId);
        if (!fields.contains(u"fullName"_s))
            fields.insert(u"fullName"_s, u"طالب "_s + id);
        StandIn::seedDocument(u"students"_s, id, fields);
    }

    static void seedDocument(const QString &collection, const QString &id, const QJsonObject &data)
    {
        StandIn::seedDocument(collection, id, data);
    }

    // A document as the screens hold it, read by the signed-in account.
    static QueryDocumentSnapshot documentOf(const QString &collection, const QString &id)
    {
        const auto snapshot = wait(NorvoFirestoreCompat::instance().collection(collection).doc(id).get());
        EXPECT_TRUE(snapshot.exists()) << collection.toStdString() << "/" << id.toStdString();
        return QueryDocumentSnapshot(snapshot.reference(), snapshot.data().value_or(QVariantMap()));
    }
    static QueryDocumentSnapshot studentDocument(const QString &id) { return documentOf(u"students"_s, id); }

    template <typename T>
    T *show(T *page)
    {
        window->push(page);
        EXPECT_TRUE(waitUntil([&] { return !window->isAnimating(); }));
        return page;
    }

    // The text of the message bar once one shows (empty after a hang).
    QString barText()
    {
        waitUntil([&] { return !NorvoSnackBar::currentText(window.get()).isEmpty(); });
        return NorvoSnackBar::currentText(window.get());
    }

    QString managerUid;
    std::unique_ptr<NorvoNavigator> window;
    QList<QPair<QByteArray, QString>> printed;
    QList<QUrl> openedUrls;
    bool openUrlAnswer = true;
};
