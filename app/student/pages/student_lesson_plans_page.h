#pragma once

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class LessonPhotoDownloads;
class NorvoCollectionStream;
class QScrollArea;
class QVBoxLayout;

// "اليومي والكوز": what the teachers sent to the student's class, live and newest first: daily
// preparations, quizzes and exam notices (lesson_plans) and lesson photos (lesson_media). Both
// collections are watched whole and matched to the profile here. A plan card opens its details
// sheet, a photo card the photo viewer, from which the photo is saved.
class StudentLessonPlansPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap profile READ profile CONSTANT)
public:
    explicit StudentLessonPlansPage(QVariantMap profile, QWidget *parent = nullptr);
    ~StudentLessonPlansPage() override;

    QVariantMap profile() const { return m_profile; }
    // The items of the list, in their order, each with "_timelineKind" "plan" or "media" (the
    // latest lists of both collections).
    const QList<QVariantMap> &timeline() const { return m_timeline; }
    // How many of them have a card on screen so far (cards are made as the list scrolls).
    int builtCount() const { return m_built; }
    LessonPhotoDownloads *downloads() const { return m_downloads; }

    // Whether a lesson entry or photo record is the student's to see: published, of the student's
    // school (by id, else by name) and grade, and sent directly, to the whole grade or to the
    // student's section (by id, else by name).
    static bool _matchesStudent(const QVariantMap &item, const QVariantMap &profile);
    // The visible photos then the visible entries, newest first by createdAt; undated ones last.
    static QList<QVariantMap> _timeline(const QList<QVariantMap> &media, const QList<QVariantMap> &plans,
                                        const QVariantMap &profile);

    static QString _typeLabel(const QVariantMap &entry);
    static bool _isExamOrQuiz(const QVariantMap &entry);
    static bool _isPreparation(const QVariantMap &entry);
    // examDateText, else examDate as dd/MM/yyyy in local time, else empty.
    static QString _examDateText(const QVariantMap &entry);
    // "من صفحة 3 إلى صفحة 9" and its halves, for preparations; else empty.
    static QString _pagesText(const QVariantMap &entry);
    // "y/M/d - h:mm ص" in local time, 12-hour; empty when the value reads as no time.
    static QString _createdText(const QVariant &createdAt);
    // The entry goes to the whole grade (direct, or without a section name).
    static bool _goesToWholeGrade(const QVariantMap &entry);

Q_SIGNALS:
    // The body was drawn again: the progress indicator, a message card or the list.
    void bodyShown();

private:
    void arrived();
    void showLoading();
    void showMessage(const QString &name, bool error, const QString &title, const QString &text);
    void showTimeline();
    void buildMore();
    QWidget *planCard(const QVariantMap &entry);
    QWidget *mediaStrip(const QVariantMap &record);
    void openDetails(const QVariantMap &entry);

    const QVariantMap m_profile;
    QSharedPointer<NorvoCollectionStream> m_mediaStream;
    QSharedPointer<NorvoCollectionStream> m_planStream;
    std::optional<QList<QVariantMap>> m_media;
    std::optional<QList<QVariantMap>> m_plans;
    QString m_mediaError;
    QString m_planError;
    QList<QVariantMap> m_timeline;
    int m_built = 0;
    bool m_listShown = false;
    LessonPhotoDownloads *m_downloads = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};
