#pragma once

#include "widgets/dovrane_live_selector.h"

#include <QString>
#include <QStringList>
#include <functional>

// The school chooser that the group notices to students share: the schools whose ids are in the
// scope, live, by `name` in character code order; an entry shows the name, else `unnamedLabel`.
// Reports the id and the stored name.
class DovraneNoticeSchoolSelector : public DovraneLiveSelector
{
public:
    DovraneNoticeSchoolSelector(QStringList scopeIds, QString chosenId, const QString &objectName,
                                QString unnamedLabel, std::function<void(QString id, QString name)> onChosen,
                                QWidget *parent = nullptr);
};

// The grade chooser that the group notices to students share: the distinct non-empty trimmed
// gradeName values of the school's students, live, in character code order (the sender picks by
// the stored name, not the academic order).
class DovraneNoticeGradeSelector : public DovraneLiveSelector
{
public:
    DovraneNoticeGradeSelector(const QString &schoolId, QString chosenGrade, const QString &objectName,
                               std::function<void(QString grade)> onChosen, QWidget *parent = nullptr);
};
