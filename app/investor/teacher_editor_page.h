#pragma once

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class DovraneBusyRing;
class QComboBox;
class QLineEdit;
class QPushButton;

// Adds a payroll teacher by hand, or renames one and moves it to another of the department's
// schools. It closes itself after a save; other fields of the entry (its account link) stay.
class _TeacherEditorPage : public QWidget
{
    Q_OBJECT
public:
    // schools: {id, name} each; entryId and initial: the entry for an edit, empty for a new one.
    _TeacherEditorPage(QString investorKey, QList<QMap<QString, QString>> schools, QString entryId = {},
                       QVariantMap initial = {}, QWidget *parent = nullptr);

    bool isEdit() const { return !m_entryId.isEmpty(); }
    const QString &selectedSchoolId() const { return m_schoolId; }
    bool isSaving() const { return m_saving; }

    QCoro::Task<> _save();

private:
    void setSaving(bool saving);

    const QString m_investorKey;
    const QList<QMap<QString, QString>> m_schools;
    const QString m_entryId;
    QString m_schoolId;
    bool m_saving = false;

    QLineEdit *m_name = nullptr;
    QComboBox *m_school = nullptr;
    QPushButton *m_save = nullptr;
    DovraneBusyRing *m_busy = nullptr;
};
