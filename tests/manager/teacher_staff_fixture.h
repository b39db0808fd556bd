#pragma once
// The teachers screen's actions against the stand-in, as a school's manager: a bare screen in a
// window, the manager of school s1 signed in, and helpers to drive the actions' dialogs.

#include "timetables/timetables_fixture.h"

#include "manager/manager_teacher_actions.h"
#include "manager/manager_teacher_records.h"
#include "ui/norvo_dialogs.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <optional>

inline const QString kStaffSchool = u"s1"_s;
inline const QString kStaffSchoolName = u"النور"_s;
inline const QString kStaffManager = u"staff_manager"_s;
inline const QString kStaffPassword = u"secret-pass-1"_s;

class TeacherStaffTest : public TimetablesUiTest
{
protected:
    void SetUp() override
    {
        TimetablesUiTest::SetUp();
        StandIn::seedDocument(u"schools"_s, kStaffSchool, {{u"name"_s, kStaffSchoolName}});
        managerUid = seedAccount(kStaffManager, kStaffPassword,
                                 {{u"role"_s, u"manager"_s}, {u"fullName"_s, u"المدير"_s},
                                  {u"schoolIds"_s, QJsonArray{kStaffSchool}}});
        signInAs(kStaffManager, kStaffPassword);
        window = std::make_unique<QWidget>();
        window->setObjectName(u"managerTeachersScreen"_s);
        window->resize(900, 900);
        window->show();
        screen = window.get();
    }

    // The school's teachers as the teachers screen lists them, from what the backend holds.
    static QList<TeacherViewData> listedTeachers()
    {
        QList<NorvoDoc> docs;
        const QMap<QString, QVariantMap> users = storedCollection(u"users"_s);
        for (auto it = users.cbegin(); it != users.cend(); ++it)
            docs.append({it.key(), it.value()});
        return ManagerTeacherRecords::buildUniqueTeachers(docs, kStaffSchool, kStaffSchoolName);
    }

    static TeacherViewData listed(const QString &documentId)
    {
        for (const TeacherViewData &teacher : listedTeachers()) {
            if (teacher.documentId == documentId)
                return teacher;
        }
        ADD_FAILURE() << "not listed: " << documentId.toStdString();
        return {};
    }

    // The dialog with that name once it shows.
    static QDialog *dialogNamed(const QString &objectName)
    {
        QDialog *dialog = nullptr;
        if (!waitUntil([&] { return (dialog = NorvoDialogs::findOpen(objectName)) != nullptr; }))
            ADD_FAILURE() << "no dialog " << objectName.toStdString();
        return dialog;
    }

    static void click(QWidget *root, const QString &buttonName)
    {
        auto *button = root ? root->findChild<QPushButton *>(buttonName) : nullptr;
        ASSERT_NE(button, nullptr) << buttonName.toStdString();
        ASSERT_TRUE(button->isEnabled()) << buttonName.toStdString();
        button->click();
    }

    static void type(QWidget *root, const QString &boxName, const QString &text)
    {
        auto *box = root->findChild<QLineEdit *>(boxName);
        ASSERT_NE(box, nullptr) << boxName.toStdString();
        box->setText(text);
    }

    // The one history record of the school; empty (and a failure) unless there is exactly one.
    static QPair<QString, QVariantMap> onlyHistoryRecord()
    {
        const QMap<QString, QVariantMap> records = storedCollection(u"teacher_transfer_history"_s);
        EXPECT_EQ(records.size(), 1);
        if (records.size() != 1)
            return {};
        return {records.firstKey(), records.first()};
    }

    // What a stored list field holds, as texts.
    static QStringList textsOf(const QVariantMap &record, const QString &key)
    {
        return record.value(key).toStringList();
    }

    QString managerUid;
    QPointer<QWidget> screen;
};
