#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <optional>
#include <utility>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QueryDocumentSnapshot;
class _NoticeGradeSelector;
class _NoticeSchoolSelector;
class _NoticeSectionSelector;
class _NoticeStudentSelector;

// A school manager's written notice to one chosen student or to every student of the platform,
// stored per recipient and pushed.
class ManagerStudentNoticePage : public QWidget
{
    Q_OBJECT
public:
    enum class _NoticeTarget
    {
        oneStudent,
        allStudents
    };

    static inline const QString kAllGradeKey = QStringLiteral("__ALL_GRADE__");
    static inline const QString kNoSectionKey = QStringLiteral("__NO_SECTION__");
    // Recipients written per batch of a notice to all students.
    static constexpr int kBatchSize = 450;

    ManagerStudentNoticePage(QStringList schoolIds, QString senderName, QWidget *parent = nullptr);
    ~ManagerStudentNoticePage() override;

    // The section key of a student's section and its label.
    static std::pair<QString, QString> _sectionEntryOf(const QVariantMap &student);
    // The section choice's entries (key, label) for the students of a grade: every student of the
    // grade first, then the sections and "no section" by label.
    static QList<std::pair<QString, QString>> _sectionEntries(const QList<QVariantMap> &students);
    static bool _matchesSelectedSection(const QVariantMap &student, const QString &sectionKey);
    // Who a notice to all students reaches: one document per sign-in account (by trimmed userUid),
    // or per student document without one, first seen first.
    static QList<QueryDocumentSnapshot> _recipientsOf(const QList<QueryDocumentSnapshot> &students);

    // Ignores an empty choice; the first value chosen becomes the target.
    void _changeTarget(const QList<_NoticeTarget> &chosen);

    _NoticeTarget target() const { return m_target; }
    bool isSending() const { return m_sending; }
    const QString &chosenSchoolId() const { return m_schoolId; }
    const QString &chosenSchoolName() const { return m_schoolName; }
    const QString &chosenGrade() const { return m_grade; }
    const QString &chosenSectionKey() const { return m_sectionKey; }
    const QString &chosenStudentId() const { return m_studentId; }

private:
    void buildUi();
    void showTarget();
    void rebuildSelectors();
    void chooseSchool(const QString &id, const QString &name);
    void chooseGrade(const QString &grade);
    void clearSectionAndStudent();
    void chooseSection(const QString &key);
    void chooseStudent(const std::optional<QueryDocumentSnapshot> &student);
    void setSending(bool sending);
    void say(const QString &text);

    QCoro::Task<> _send();
    QCoro::Task<> _sendToOneStudent(QString text, QString title);
    QCoro::Task<> _sendToAllStudents(QString text, QString title);
    QCoro::Task<bool> _confirmSendToAll();

    const QStringList m_schoolIds;
    const QString m_senderName;
    _NoticeTarget m_target = _NoticeTarget::oneStudent;
    QString m_schoolId;
    QString m_schoolName;
    QString m_grade;
    QString m_sectionKey;
    QString m_studentId;
    QVariantMap m_studentData;
    bool m_sending = false;

    QButtonGroup *m_targetSwitch = nullptr;
    QWidget *m_allInfo = nullptr;
    QWidget *m_selectorsHost = nullptr;
    QVBoxLayout *m_selectorsColumn = nullptr;
    _NoticeSchoolSelector *m_schoolSelector = nullptr;
    _NoticeGradeSelector *m_gradeSelector = nullptr;
    _NoticeSectionSelector *m_sectionSelector = nullptr;
    _NoticeStudentSelector *m_studentSelector = nullptr;
    QLineEdit *m_title = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QPushButton *m_sendButton = nullptr;
    QProgressBar *m_sendProgress = nullptr;
};
