#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>

class QWidget;

// The committee's choice of one of its schools ({id, name} maps, as schoolOptionsForProfile gives
// them) in a dialog of rows and a "إلغاء"; the shared dialogs ignore the close box, so that is the
// way out without a choice.
class ExamCommitteeSchoolPicker
{
public:
    // The chosen school, or an empty map when cancelled. namePrefix names the parts for tests:
    // namePrefix + "Dialog", + "_" + the school id for a row, + "Name", + "Cancel".
    static QCoro::Task<QVariantMap> choose(QWidget *context, QList<QVariantMap> schools, QString namePrefix);

private:
    ExamCommitteeSchoolPicker() = delete;
};
