#pragma once

#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class NorvoCollectionStream;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The list of schools a user reaches from: a teacher's assignment schools (or the schools the
// account created), every school for the super administrator, who also adds, edits and deletes
// them here. Tapping a school opens its grades.
class SchoolsPage : public QWidget
{
    Q_OBJECT
public:
    explicit SchoolsPage(QVariantMap profile, QWidget *parent = nullptr);
    ~SchoolsPage() override;

    // The shown subset of an emitted list, in display order.
    QList<QVariantMap> filterSchools(const QList<QVariantMap> &schools) const;
    // A logo decoded from Base64 text; none when empty or not an image.
    static std::optional<QImage> schoolLogo(const QString &base64);

    QString role() const;
    bool isSuperAdmin() const;
    bool isTeacher() const;
    QString teacherId() const;
    QString displayName() const;
    QList<QVariantMap> assignments() const;
    QSet<QString> assignmentSchoolIds() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QSharedPointer<NorvoCollectionStream> schoolsStream() const;
    void showSchools(const QList<QVariantMap> &schools);
    void showError(const QString &message);
    void clearList();
    QWidget *schoolCard(const QVariantMap &school);
    QWidget *teacherHeaderCard(int schoolCount);
    void openAddSchoolPage();
    void openEditSchoolPage(const QVariantMap &school, const QString &id);
    QCoro::Task<> confirmDeleteSchool(QVariantMap school, QString shownName);
    void placeAddButton();

    const QVariantMap m_profile;
    QSharedPointer<NorvoCollectionStream> m_stream;
    QProgressBar *m_loading = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_listHost = nullptr;
    QVBoxLayout *m_list = nullptr;
    QPushButton *m_add = nullptr;
};
