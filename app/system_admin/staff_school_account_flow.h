#pragma once

#include "system_admin/staff_school_choice_dialog.h"

#include <QCoroTask>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

class QWidget;

// The creation of a staff account that sees a set of schools (founders, reception desks) and the
// editing of those schools, one flow for the screens that differ only in texts and fields: the
// account dialog, its checks, the school choice, the user-name check, the school names, the sign-in
// account, then the users document under the new id. Nothing is undone when a later step fails.
class StaffSchoolAccountFlow
{
public:
    struct School
    {
        QString id;
        QString name; // as the screen names its schools
    };

    // What a screen gives the flow.
    struct Screen
    {
        QWidget *page = nullptr;
        // The account dialog (fields staffName, staffUsername, staffPassword; staffConfirm, staffCancel).
        QString dialogTitle;
        QString dialogObjectName;
        QString nameLabel;
        QIcon nameIcon;
        QString nextText;
        QIcon nextIcon;
        QString missingMessage; // for an empty name or user name
        // The school choice with the ids ticked at the start; nothing when cancelled or the screen
        // has gone.
        std::function<QCoro::Task<std::optional<QStringList>>(QStringList)> pickSchools;
        // The schools in the screen's list order.
        std::function<QCoro::Task<QList<School>>()> loadSchools;
        // The screen's busy flag, set while a write runs.
        std::function<bool()> isBusy;
        std::function<void(bool)> setBusy;
        // The bars.
        std::function<QString(int)> createdText; // of the number of chosen schools
        QString createFailurePrefix;
        QString schoolsUpdatedText;
        QString schoolsFailurePrefix;
    };

    enum class Outcome {
        Stopped, // cancelled, refused input (its bar shown) or the screen has gone: nothing written
        Done,
        Failed,  // its bar shown
    };

    // A new account: the typed name, user name and e-mail, the choice's school fields, active,
    // no password change asked, createdAt and updatedAt, and the role's own fields.
    static QCoro::Task<Outcome> create(Screen screen, QVariantMap roleFields);
    // The school fields chosen anew for the users document, with extraFields and updatedAt.
    static QCoro::Task<Outcome> editSchools(Screen screen, QString documentId, QStringList initial,
                                            QVariantMap extraFields = {});

    // schoolId and schoolName of the only chosen school (empty texts unless exactly one is chosen;
    // an empty name when its id names no listed school), schoolIds in the chosen order and
    // schoolNames of the chosen schools in list order.
    static QVariantMap schoolFields(const QStringList &chosen, const QList<School> &schools);

    // Every school (its id under "_documentId"), in the order of sortKey.
    static QCoro::Task<QList<QVariantMap>> schoolRecords(QString (*sortKey)(const QVariantMap &));
    // The same schools as the screen names them.
    static QCoro::Task<QList<School>> namedSchools(QString (*sortKey)(const QVariantMap &),
                                                   QString (*name)(const QVariantMap &));
    // The choice dialog over the loaded schools with the ids ticked at the start; nothing when
    // cancelled or the page has gone.
    static QCoro::Task<std::optional<QStringList>> chooseSchools(QWidget *page, StaffSchoolChoiceDialog::Options options,
                                                                 QCoro::Task<QList<School>> schools,
                                                                 QStringList initial);

private:
    StaffSchoolAccountFlow() = delete;
};
