#pragma once

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QProgressBar;
class QScrollArea;
class QuerySnapshot;
class QuerySnapshotStream;
class QVBoxLayout;

// One grade's transport students of a school, live, by section and name, each with its transport
// fee; a tap on a student opens the fee dialog.
class TransportGradeStudentsFeesPage : public QWidget
{
    Q_OBJECT
public:
    // One student card as shown.
    struct Row
    {
        QString id;        // the transport link's document id (the student's id)
        QString section;   // the section as grouped ("بدون شعبة" without one)
        int number = 0;    // within the section, from 1
        QString name;
        QString fee;       // "أجور النقل: " and the fee text
        bool hasFee = false;
    };

    TransportGradeStudentsFeesPage(QString schoolId, QString gradeName, QWidget *parent = nullptr);
    ~TransportGradeStudentsFeesPage() override;

    const QString &schoolId() const { return m_schoolId; }
    const QString &gradeName() const { return m_gradeName; }
    bool isLoaded() const { return m_loaded; }
    const QList<Row> &rows() const { return m_rows; }
    // The section headings shown, in order.
    const QStringList &headings() const { return m_headings; }

    // The card of a student, by the link's document id ("transportGradeFeesStudent_" + id).
    QWidget *card(const QString &id) const;

Q_SIGNALS:
    void studentsShown();

private:
    void showLinks(const QuerySnapshot &snapshot);
    void showError(const QString &message);
    void showMessage(const QString &text);
    QWidget *sectionHeading(const QString &section);

    const QString m_schoolId;
    const QString m_gradeName;
    bool m_loaded = false;
    QList<Row> m_rows;
    QStringList m_headings;
    QSharedPointer<QuerySnapshotStream> m_stream;

    QProgressBar *m_progress = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};
