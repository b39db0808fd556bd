#pragma once

#include "services/norvo_doc.h"

#include <QCoroTask>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class NorvoCollectionStream;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// One student's behaviour notes in one subject, live and newest day first: the teacher adds a note
// (pushed to the student's device when the student has a login) and deletes any listed note.
class BehaviorPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString studentId READ studentId CONSTANT)
    Q_PROPERTY(QString studentName READ studentName CONSTANT)
    Q_PROPERTY(QString sectionId READ sectionId CONSTANT)
    Q_PROPERTY(QString subjectName READ subjectName CONSTANT)
    Q_PROPERTY(QString subjectId READ subjectId CONSTANT)
    // The openers' name for the fifth argument.
    Q_PROPERTY(QString extra READ subjectId CONSTANT)
public:
    BehaviorPage(QString studentId, QString studentName, QString sectionId, QString subjectName, QString subjectId,
                 QWidget *parent = nullptr);
    ~BehaviorPage() override;

    QString studentId() const { return m_studentId; }
    QString studentName() const { return m_studentName; }
    QString sectionId() const { return m_sectionId; }
    QString subjectName() const { return m_subjectName; }
    QString subjectId() const { return m_subjectId; }
    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    // The student's grade name, trimmed, "|" and the subject name, trimmed.
    QString subjectKey() const;
    // The notes on screen, in the order shown.
    const QList<NorvoDoc> &shownNotes() const { return m_notes; }

    // The notes of the key, newest `date` first.
    static QList<NorvoDoc> notesOf(QList<NorvoDoc> notes, const QString &subjectKey);

    QCoro::Task<> addBehaviorNote();
    QCoro::Task<> deleteBehaviorNote(QString noteId);

Q_SIGNALS:
    // The notes list was drawn again (a new list or the stream's error).
    void notesShown();
    // A save or a delete has ended, its message shown.
    void saveFinished();
    void deleteFinished();

private:
    QCoro::Task<> _loadStudentData();
    void listen();
    void showNotes(const QList<NorvoDoc> &docs);
    void showListText(const QString &text, const QString &name);
    void refresh();
    QWidget *_studentInfoCard() const;
    QWidget *noteCard(const NorvoDoc &note);

    const QString m_studentId;
    const QString m_studentName;
    const QString m_sectionId;
    const QString m_subjectName;
    const QString m_subjectId;
    QVariantMap m_student;
    bool m_loading = true;
    bool m_saving = false;
    QList<NorvoDoc> m_notes;
    QSharedPointer<NorvoCollectionStream> m_stream;

    QProgressBar *m_loadingBar = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_cardHost = nullptr;
    QPlainTextEdit *m_field = nullptr;
    QPushButton *m_save = nullptr;
    QProgressBar *m_savingBar = nullptr;
    QVBoxLayout *m_list = nullptr;
};
