#pragma once

#include "investor/investor_teacher_subjects.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>
#include <QWidget>

// "مدرسين مدرستي": one card per teacher and school of the given schools, opening onto the
// subjects the teacher teaches there and their grades. Read-only; loads when built. A failed load
// shows its error with a retry.
class InvestorTeachersPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QStringList schoolIds READ schoolIds CONSTANT)
public:
    explicit InvestorTeachersPage(QStringList schoolIds, QWidget *parent = nullptr);

    const QStringList &schoolIds() const { return m_schoolIds; }
    bool isLoading() const { return m_loading; }
    const QList<InvestorTeacherSubject> &rows() const { return m_rows; }

Q_SIGNALS:
    // A load ended, shown or failed (tests wait for it).
    void loadFinished(bool ok);

private:
    QCoro::Task<> load();
    void showRows();

    const QStringList m_schoolIds;
    bool m_loading = false;
    QList<InvestorTeacherSubject> m_rows;
    InvestorTeacherStats::StatsBody m_body;
};
