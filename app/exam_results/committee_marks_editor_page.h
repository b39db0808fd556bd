#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>

// One mark kind of the students whom one teacher teaches one subject in one section, changed by
// the exam committee past the teacher's edit limit (one privileged write per changed student), or
// shown read-only to supervisors, managers and founders.
class CommitteeMarksEditorPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QStringList schoolIds READ schoolIds CONSTANT)
    Q_PROPERTY(bool readOnly READ readOnly CONSTANT)
public:
    CommitteeMarksEditorPage(QStringList schoolIds, bool readOnly, QWidget *parent = nullptr);
    ~CommitteeMarksEditorPage() override;

    const QStringList &schoolIds() const { return m_schoolIds; }
    bool readOnly() const { return m_readOnly; }

private:
    const QStringList m_schoolIds;
    const bool m_readOnly;
};
