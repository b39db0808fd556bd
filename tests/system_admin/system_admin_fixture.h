#pragma once

#include "local_backend/backend_probe.h"
#include "ui_fixture.h"

#include "app_settings.h"

// The system administrator (under the build's administrator user name, so his record holds the
// administrator's sign-in e-mail) and a school manager, both real accounts of the stand-in.
class SystemAdminTest : public UiTest
{
protected:
    static inline const QString kAdminPassword = QStringLiteral("admin-secret");
    static inline const QString kManagerPassword = QStringLiteral("manager-secret");

    void SetUp() override
    {
        UiTest::SetUp();
        adminUsername = AppSettings::adminUsername().trimmed().toLower();
        adminUid = seedAccount(adminUsername, kAdminPassword,
                               {{"role", "superAdmin"}, {"fullName", "أحمد المدير"}, {"name", "أحمد"},
                                {"schoolId", "s1"}, {"schoolName", "مدرسة الأمل"}, {"schoolIds", QJsonArray{"s1"}},
                                {"schoolNames", QJsonArray{"مدرسة الأمل"}}, {"mustChangePassword", true}});
        managerUid = seedAccount(u"manager.one"_s, kManagerPassword,
                                 {{"role", "manager"}, {"fullName", "مدير المدرسة"}, {"schoolId", "s1"},
                                  {"schoolIds", QJsonArray{"s1"}}});
    }

    void signInAsAdmin() { signInAs(adminUsername, kAdminPassword); }
    void signInAsManager() { signInAs(u"manager.one"_s, kManagerPassword); }

    // count documents of the collection, written past the client (ids prefix1..prefixN).
    static void seedMany(const QString &collection, int count, const QString &prefix = u"d"_s)
    {
        const QByteArray result = BackendProbe::sql(
            u"INSERT INTO public.norvo_documents (path, collection_path, document_id, data) "
            "SELECT '%1/%2' || i, '%1', '%2' || i, jsonb_build_object('n', i, 'schoolId', 's1') "
            "FROM generate_series(1, %3) i"_s.arg(collection, prefix).arg(count).toUtf8());
        ASSERT_FALSE(result.startsWith("<error")) << result.constData();
    }

    // Rows of a collection as stored, soft-deleted ones included.
    static qint64 rowsOf(const QString &collection)
    {
        return BackendProbe::count(u"public.norvo_documents WHERE collection_path = '%1'"_s.arg(collection).toUtf8());
    }

    QString adminUsername;
    QString adminUid;
    QString managerUid;
};
