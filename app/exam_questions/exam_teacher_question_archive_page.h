#pragma once

#include <QVariantMap>
#include <QWidget>

// The question archive's entry for the exam committee: the teachers of the committee's schools,
// each with the courses taught and how many archive records each holds; a search by name, a
// course's archive opened, and the upload of past questions.
class ExamTeacherQuestionArchivePage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap profile READ profile CONSTANT)
public:
    // The signed-in committee member's users profile.
    explicit ExamTeacherQuestionArchivePage(QVariantMap profile, QWidget *parent = nullptr);
    ~ExamTeacherQuestionArchivePage() override;

    QVariantMap profile() const { return m_profile; }

private:
    const QVariantMap m_profile;
};
