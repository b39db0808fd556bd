#pragma once

#include <QCoroTask>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

// The dialog in which the administrator ticks the schools of a staff account (founders, reception
// desks, supervisors): one check box per school, the selection kept in tick order.
class StaffSchoolChoiceDialog
{
public:
    struct School
    {
        QString id;
        QString label;
    };
    struct Options
    {
        QString title;
        QString objectName;
        QString note;                          // above the list when not empty
        bool showIds = false;                  // the id in small left-to-right text under the label
        bool boxFirst = false;                 // the box before the label (else after it)
        QIcon confirmIcon;
        std::function<QString(int)> confirmText; // of the number of ticked ids
    };

    // Ids of the initial selection that name no listed school stay in it (and count), since no
    // box shows them. Ticking appends, unticking removes. The chosen ids in selection order, or
    // nothing on "إلغاء" (the confirming button is dead while nothing is selected).
    static QCoro::Task<std::optional<QStringList>> choose(QWidget *context, Options options, QList<School> schools,
                                                          QStringList initial = {});

private:
    StaffSchoolChoiceDialog() = delete;
};
