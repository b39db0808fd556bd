#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class DovraneLiveSelector;
class QWidget;

// The school and grade choosers that the group notices to students share, each a live list.
namespace DovraneNoticeSelectors {

// The schools whose ids are in the scope, by `name` in character code order; an entry shows the
// name, else `unnamedLabel`. Reports the id and the stored name.
DovraneLiveSelector *schools(QStringList scopeIds, QString chosenId, const QString &objectName,
                             QString unnamedLabel, std::function<void(QString id, QString name)> onChosen,
                             QWidget *parent);

// The distinct non-empty trimmed gradeName values of the school's students, in character code
// order (the sender picks by the stored name, not the academic order).
DovraneLiveSelector *grades(const QString &schoolId, QString chosenGrade, const QString &objectName,
                            std::function<void(QString grade)> onChosen, QWidget *parent);

} // namespace DovraneNoticeSelectors
