#pragma once

#include "plans/notice_record.h"
#include "services/firestore/document_reference.h"
#include "services/firestore/query_document_snapshot.h"

#include <QCoroTask>
#include <QDate>
#include <QDialog>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QRgb>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class NorvoSnackBar;
class QLabel;
class QPushButton;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;
class QuerySnapshotStream;

namespace LessonPlanEntryParts {
class _AddEntryForm;
}

// How the screen is opened: by the teacher with nothing set, or by the school manager posting in
// a teacher's name with the school, grade, section and subject fixed.
struct LessonPlanPageArguments
{
    bool isManagerProxy = false;
    // Honoured only together with isManagerProxy.
    bool openAddOnStart = false;
    QString teacherId;
    QString teacherName;
    QString schoolId;
    QString schoolName;
    QString gradeName;
    QString sectionId;
    QString sectionName;
    QString subjectId;
    QString subjectName;
};

// "اليومي والكوز": a teacher's daily entries (preparations with their pages, quizzes with their
// date) to the students of one section, published at once with notices to the students, or held
// for the manager's approval when the school has closed direct publishing; the lesson photos sent
// from the same screen; marking an entry done, undoing it and deleting it. In the manager's proxy
// mode the manager posts in a teacher's name, always published.
class LessonPlanPage : public QWidget
{
    Q_OBJECT
public:
    explicit LessonPlanPage(LessonPlanPageArguments arguments = {}, QWidget *parent = nullptr);
    ~LessonPlanPage() override;

    const LessonPlanPageArguments &arguments() const { return m_arguments; }

    // ---- entries (the add dialog, saving, notices, done and delete) ----
    static inline const QString kCollection = QStringLiteral("lesson_plans");

    // "section:", id, ":", name; the key's section id.
    static QString destinationKeyOf(const QString &sectionId, const QString &sectionName);
    static QString sectionIdOfKey(const QString &destinationKey);
    // dd/MM/yyyy.
    static QString _formatExamDate(const QDate &date);
    // The day at local midnight as ISO-8601 text with milliseconds and no zone.
    static QString examDateText(const QDate &date);

    // The state (tests read it).
    const QString &teacherName() const { return m_teacherName; }
    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    const QString &schoolId() const { return m_schoolId; }
    const QString &schoolName() const { return m_schoolName; }
    const QString &gradeName() const { return m_gradeName; }
    const QString &subjectId() const { return m_subjectId; }
    const QString &destinationKey() const { return m_destinationKey; }
    const QString &sectionName() const { return m_sectionName; }
    const QString &entryType() const { return m_entryType; }
    const std::optional<QDate> &examDate() const { return m_examDate; }
    const QString &detailsText() const { return m_details; }
    const QString &subjectNameText() const { return m_subjectName; }
    const QString &fromPageText() const { return m_fromPage; }
    const QString &toPageText() const { return m_toPage; }
    const QString &reasonText() const { return m_reason; }
    bool isExam() const { return m_entryType == u"exam"; }
    bool isQuiz() const { return m_entryType == u"quiz"; }
    bool needsAssessmentDate() const { return isExam() || isQuiz(); }
    QDialog *addDialog() const { return m_addDialog; }
    // The toast's text while one shows, else empty.
    QString toastText() const;

    // Trimmed teacher id in proxy mode, else the signed-in user's id.
    QString _effectiveTeacherUid() const;

    void _showAddDialog();
    QCoro::Task<> _addLessonPlan();
    // Never for an exam or in proxy mode; otherwise when the school is closed or has no record.
    // A failed read throws.
    QCoro::Task<bool> _submissionRequiresApproval(QString schoolId);
    // Started after a published save; never fails towards its caller.
    static QCoro::Task<> _sendLessonPlanNotification(QString destinationKey, QString sectionName, QString entryType,
                                                     std::optional<QDate> examDate, QString gradeName, QString details,
                                                     QString schoolId, QString schoolName, QString subjectName,
                                                     QString teacherId, QString teacherName);
    // The fields an entry's and a photo's notices share: a teacher's send to one section, in the
    // records and in the push.
    static NoticeRecord::Send _sectionNotice(QString schoolId, QString schoolName, QString gradeName,
                                             QString sectionId, QString sectionName, QString subjectName,
                                             QString teacherId, QString teacherName);
    QCoro::Task<> _deletePlan(DocumentReference reference);
    QCoro::Task<> _toggleCompleted(DocumentReference reference, bool isCompleted);
    // The toast over the screen (and over an open dialog), 3 seconds.
    void _show(const QString &message);

    // ---- the list's cards: what a card shows of an entry ----
    static constexpr QRgb kDoneColour = 0xFF22A06B;
    static constexpr QRgb kExamColour = 0xFFE67E22;
    static constexpr QRgb kQuizColour = 0xFF8E44AD;
    static constexpr QRgb kPreparationColour = 0xFF155FA0;
    static constexpr QRgb kRejectedColour = 0xFFF44336;
    struct CardValues
    {
        bool done = false;
        // entryType, "preparation" when missing.
        QString entryType;
        // approvalStatus trimmed, empty when missing.
        QString status;
        bool mayBeMarkedDone = false;
        QRgb accent = kPreparationColour;
        QString typeLabel;
        QString subject;
        // Empty: no pill.
        QString statusText;
        QRgb statusColour = 0;
        // The chips' texts in order; blank ones are not shown.
        QStringList chips;
        QString note;
        QString buttonText;
        bool buttonEnabled = false;
    };
    static CardValues cardValuesOf(const QVariantMap &entry);
    // When a list item happened: createdAt as a time, else its text parsed, else the epoch.
    static QDateTime listDateOf(const QVariantMap &record);

    // ---- lesson photos ----
    static inline const QString kMediaCollection = QStringLiteral("lesson_media");
    void _showLessonMediaDialog();
    // Never fails towards its caller.
    static QCoro::Task<> _sendLessonMediaNotification(QString description, QString destinationKey, QString sectionName,
                                                      QString gradeName, QString schoolId, QString schoolName,
                                                      QString subject, QString teacherId, QString teacherName);
    QCoro::Task<> _deleteLessonMedia(QueryDocumentSnapshot record);
    QDialog *mediaDialog() const { return m_mediaDialog; }

    // The choices the add and photo dialogs share; they outlive both dialogs.
    void chooseSchool(const QString &schoolId, const QString &schoolName);
    void chooseGrade(const QString &gradeName);
    // The add dialog keeps the subject; the photo dialog clears it.
    void chooseSection(const QString &destinationKey, const QString &label, bool keepSubject);
    void chooseSubject(const QString &subjectId, const QString &subjectName);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

Q_SIGNALS:
    // The list body was rebuilt from the live entries and photos.
    void listChanged();
    // A save or a photo send ended (whatever its outcome).
    void saveFinished();
    void mediaSendFinished();
    // The notices of a published entry or photo ended (tests wait for them).
    void noticesFinished();

private:
    friend class LessonPlanEntryParts::_AddEntryForm;

    // entries: lesson_plan_page.cpp
    void buildUi();
    void placeAddButton();
    void setEntryType(const QString &entryType);
    // The save itself; _addLessonPlan guards it and ends it.
    QCoro::Task<> _saveLessonPlan();
    LessonPlanEntryParts::_AddEntryForm *addForm() const;
    QCoro::Task<> _loadTeacherProfile();
    void setSaving(bool saving);
    void setLoading(bool loading);

    // list and cards: lesson_plan_page_list.cpp
    void startList();
    void rebuildList();

    // photos: lesson_plan_page_media.cpp
    QCoro::Task<> _sendLessonMedia();

    // Who sends and where, taken as a save or a photo starts: the writes go on if the screen
    // closes meanwhile.
    struct _SendOrigin
    {
        QString teacherId;
        QString teacherName;
        QString schoolId;
        QString schoolName;
        QString gradeName;
        QString destinationKey;
        QString sectionName;
        // ownerId, teacherId, teacherName, the school, the grade and the section of a record.
        QVariantMap fields() const;
    };
    _SendOrigin _sendOrigin() const;

    const LessonPlanPageArguments m_arguments;
    QString m_teacherName = QStringLiteral("مدرس");
    bool m_loading = true;
    bool m_saving = false;

    QString m_schoolId;
    QString m_schoolName;
    QString m_gradeName;
    QString m_subjectId;
    QString m_destinationKey;
    QString m_sectionName;
    QString m_entryType = QStringLiteral("preparation");
    std::optional<QDate> m_examDate;
    // The five text fields; their widgets live in the add dialog while it is open.
    QString m_details;
    QString m_subjectName;
    QString m_fromPage;
    QString m_toPage;
    QString m_reason;

    QPointer<QDialog> m_addDialog;
    QPointer<QDialog> m_mediaDialog;
    QPointer<NorvoSnackBar> m_toast;
    QString m_toastText;
    bool m_shownOnce = false;

    // The live lists; released with the screen.
    QSharedPointer<QuerySnapshotStream> m_entriesStream;
    QSharedPointer<QuerySnapshotStream> m_mediaStream;
    std::optional<QList<QueryDocumentSnapshot>> m_entries; // none before the first list
    std::optional<QList<QueryDocumentSnapshot>> m_media;
    QString m_listError;

    QPushButton *m_addButton = nullptr;
    QToolButton *m_cameraButton = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QWidget *m_listBody = nullptr;
};
