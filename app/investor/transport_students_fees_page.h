#pragma once

#include <QList>
#include <QPair>
#include <QSharedPointer>
#include <QString>
#include <QWidget>

class ProCard;
class QLabel;
class QProgressBar;
class QScrollArea;
class QuerySnapshot;
class QuerySnapshotStream;
class QVBoxLayout;

// One school's transport students counted by grade, live: a card per grade in academic order, each
// opening that grade's students with their fees.
class TransportStudentsFeesPage : public QWidget
{
    Q_OBJECT
public:
    TransportStudentsFeesPage(QString schoolId, QString schoolName, QWidget *parent = nullptr);
    ~TransportStudentsFeesPage() override;

    const QString &schoolId() const { return m_schoolId; }
    const QString &schoolName() const { return m_schoolName; }
    // True once the subscription has answered (a list or an error).
    bool isLoaded() const { return m_loaded; }
    // The grades shown with their transport students' counts, in order.
    const QList<QPair<QString, int>> &grades() const { return m_grades; }
    QList<ProCard *> cards() const { return m_cards; }

Q_SIGNALS:
    // A list or an error of the subscription has been shown.
    void studentsShown();

private:
    void showLinks(const QuerySnapshot &snapshot);
    void showError(const QString &message);
    void showMessage(const QString &text);
    void open(QWidget *page);

    const QString m_schoolId;
    const QString m_schoolName;
    bool m_loaded = false;
    QList<QPair<QString, int>> m_grades;
    QList<ProCard *> m_cards;
    QSharedPointer<QuerySnapshotStream> m_stream;

    QProgressBar *m_progress = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};
