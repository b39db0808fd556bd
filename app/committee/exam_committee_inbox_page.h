#pragma once

#include "committee/exam_committee_chat_thread_page.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class QIcon;
class QLabel;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;

// What the two chat inboxes (the committee's of its teachers, the teacher's of its committees)
// share: the page bar over the animated background, a live list that shows its progress bar until
// the rows are read (and keeps it where the read fails), then the rows or a message where there are
// none; a row opens the chat thread it names.
class ExamCommitteeInboxPage : public QWidget
{
    Q_OBJECT
public:
    const QList<QVariantMap> &rows() const { return m_rows; }
    bool isLoaded() const { return m_loaded; }

Q_SIGNALS:
    void loaded();

protected:
    struct Texts
    {
        QString objectName;
        QString title;
        // Prefix of the list's own objectNames (…Loading, …Message).
        QString key;
        QString emptyText;
    };
    ExamCommitteeInboxPage(QVariantMap profile, Texts texts, QWidget *parent);

    const QVariantMap &profile() const { return m_profile; }
    // Starts the read; the subclass calls it at the end of its constructor, once it is whole.
    void startLoad();
    // A card that opens the row's thread when tapped.
    QWidget *threadCard(const QIcon &icon, const QString &title, const QString &subtitle, const QVariantMap &row,
                        const QString &objectName);

private:
    // The rows, in the order they are shown; throws where the read fails.
    virtual QCoro::Task<QList<QVariantMap>> readRows() = 0;
    // Adds the rows' widgets (threadCard for each) to the list.
    virtual void addRows(QVBoxLayout *list) = 0;
    virtual ExamCommitteeChatThreadPage::Thread threadOf(const QVariantMap &row) const = 0;

    QCoro::Task<> load();
    void showRows();

    const QVariantMap m_profile;
    const QString m_emptyText;
    QList<QVariantMap> m_rows;
    bool m_loaded = false;
    QProgressBar *m_loading = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};
