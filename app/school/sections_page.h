#pragma once

#include <QCoroTask>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class NorvoCollectionStream;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The sections of one grade row, live. Opened with a header row (grade mode) it lists the roster
// sections filed under it, adds, moves, renames and deletes them and opens their students; opened
// with a subject row (subject mode) it lists the school's roster sections of that grade name and
// opens each one's subject section, made on the first visit.
class SectionsPage : public QWidget
{
    Q_OBJECT
public:
    SectionsPage(QString gradeId, QString gradeName, QWidget *parent = nullptr);
    ~SectionsPage() override;

    bool isGradeLoaded() const { return m_gradeLoaded; }
    bool isSubjectMode() const { return m_subjectMode; }
    // The sections shown, in section order.
    const QList<QVariantMap> &listed() const { return m_listed; }

Q_SIGNALS:
    void gradeLoaded();
    // The list was drawn again from a new emission of the live sections.
    void listShown();
    // A row action ("open", "up", "down", "edit", "delete", "subject") has run to its end.
    void actionFinished(const QString &action);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> loadGradeData();
    void startWatch();
    void showSections(const QList<QVariantMap> &documents);
    void showError(const QString &message);
    void setBody(QWidget *body);
    QWidget *summaryCard();
    QWidget *sectionCard(const QVariantMap &section, int position);
    void updateTitle();
    void placeAddButton();
    void push(QWidget *page);

    void runAction(const QString &action, int position);
    void openAddSectionPage();
    void openEditSectionPage(const QString &name, const QString &id);
    QCoro::Task<> moveSection(QList<QVariantMap> listed, int position, int step);
    QCoro::Task<> deleteSection(QString id, QString name);
    QCoro::Task<> ensureManagerSubjectSection(QVariantMap section);

    QString cardSubject(const QVariantMap &section) const;

    const QString m_gradeId;
    const QString m_gradeName;
    QVariantMap m_gradeRow;
    QString m_subject;
    QString m_schoolName;
    bool m_gradeLoaded = false;
    bool m_subjectMode = false;
    bool m_busy = false;            // a move or a subject section lookup is running
    QSharedPointer<NorvoCollectionStream> m_stream;
    QList<QVariantMap> m_listed;

    QLabel *m_title = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPushButton *m_add = nullptr;
};
