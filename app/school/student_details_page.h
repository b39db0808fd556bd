/*
 * Declares a page whose four identifying strings are set at construction and then only read, by
 * the getters and by the page's own cards.
 */
#pragma once

#include <QString>
#include <QWidget>

// A small menu for one student of a subject section: the student's attendance history and
// behaviour notes.
class StudentDetailsPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString studentId READ studentId CONSTANT)
    Q_PROPERTY(QString studentName READ studentName CONSTANT)
    Q_PROPERTY(QString sectionId READ sectionId CONSTANT)
    Q_PROPERTY(QString subjectName READ subjectName CONSTANT)
public:
    StudentDetailsPage(QString studentId, QString studentName, QString sectionId, QString subjectName,
                       QWidget *parent = nullptr);

    QString studentId() const { return m_studentId; }
    QString studentName() const { return m_studentName; }
    QString sectionId() const { return m_sectionId; }
    QString subjectName() const { return m_subjectName; }

private:
    // Takes ownership of the page, which must not be used by the caller afterwards.
    void push(QWidget *page);

    // These stay const because the properties above are declared CONSTANT and have no change
    // signal.
    const QString m_studentId;
    const QString m_studentName;
    const QString m_sectionId;
    const QString m_subjectName;
};
