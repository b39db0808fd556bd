/*
 * Lists the followed schools as cards and opens the content control screen of the one tapped. The
 * constructor builds the page and subscribes to the schools collection. Each snapshot passes
 * through _schoolsOf, which keeps the schools whose ids the page was given, and showSchools
 * rebuilds the cards from the result. A snapshot or an error hides the progress bar, leaves either
 * the message or the scroll area visible, and ends with refreshed.
 */
#include "supervision/monitor_preparation_lock_page.h"

#include "dovrane_theme.h"
#include "services/norvo_firestore_compat.h"
#include "timetables/manager_teacher_submission_control_page.h"
#include "ui/norvo_navigator.h"
#include "student/utils/student_visuals.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/pro_card.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QSet>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

MonitorPreparationLockPage::MonitorPreparationLockPage(QStringList schoolIds, QWidget *parent)
    : QWidget(parent), m_schoolIds(std::move(schoolIds))
{
    setObjectName(u"monitorPreparationLockPage"_s);
    // liveBody fills the four widget pointers that both stream slots use without a null check, so
    // it has to run before the stream is connected.
    QWidget *body = DovraneListPage::liveBody(u"preparationLock"_s, &m_progress, &m_message, &m_scroll, &m_list);
    DovraneListPage::frame(this, u"قفل التحضير"_s, u"monitorPreparationLockPage"_s, body);

    m_stream = NorvoFirestoreCompat::instance().collection(u"schools"_s).snapshots();
    connect(m_stream.data(), &QuerySnapshotStream::snapshot, this, &MonitorPreparationLockPage::showSchools);
    connect(m_stream.data(), &QuerySnapshotStream::error, this, &MonitorPreparationLockPage::showError);
}

// Releasing our copy of the stream ends the subscription.
MonitorPreparationLockPage::~MonitorPreparationLockPage() = default;

QList<MonitorPreparationLockPage::LockSchool>
MonitorPreparationLockPage::_schoolsOf(const QList<std::pair<QString, QVariantMap>> &documents,
                                       const QStringList &schoolIds)
{
    // Duplicate ids collapse in the set, and the order of schoolIds has no effect on the result.
    const QSet<QString> wanted(schoolIds.cbegin(), schoolIds.cend());
    QList<LockSchool> schools;
    for (const auto &[id, data] : documents) {
        if (wanted.contains(id))
            schools.append({id, RecordText::of(data, u"name"_s)});
    }
    // An empty name sorts first, and schools of equal name keep their snapshot order. The names
    // "b", "" and "B" come out as "", "B", "b", because B is code unit 66 and b is 98.
    std::stable_sort(schools.begin(), schools.end(),
                     [](const LockSchool &a, const LockSchool &b) { return a.name < b.name; });
    return schools;
}

void MonitorPreparationLockPage::showSchools(const QuerySnapshot &snapshot)
{
    QList<std::pair<QString, QVariantMap>> documents;
    documents.reserve(snapshot.size());
    for (const QueryDocumentSnapshot &document : snapshot.documents())
        documents.append({document.id(), document.data()});
    m_schools = _schoolsOf(documents, m_schoolIds);

    // The cards are rebuilt from nothing on each snapshot, so the previous intro, cards and
    // closing stretch must go first or they would pile up.
    NorvoWidgetKit::clearLayout(m_list);
    m_progress->hide();
    if (m_schools.isEmpty()) {
        m_scroll->hide();
        m_message->setText(u"لا توجد مدارس ضمن نطاق المتابعة"_s);
        m_message->show();
        // This early return emits the signal too, so a listener hears of an empty result as well.
        Q_EMIT refreshed();
        return;
    }
    QWidget *host = m_list->parentWidget();
    auto *intro = new QWidget;
    auto *introRow = new QHBoxLayout(intro);
    introRow->setContentsMargins(0, 0, 0, 0);
    introRow->setSpacing(12);
    introRow->addWidget(new DovraneIconBadge(StudentVisuals::icon(StudentVisualIcon::QuizSheet, QColor(0x15, 0x5F, 0xA0)),
                                             QColor(0x15, 0x5F, 0xA0), 44, intro));
    introRow->addWidget(
        NorvoWidgetKit::label(u"اختر المدرسة لفتح نفس نظام قفل إرسال التحضير والكوز الموجود عند المدير."_s,
                              u"preparationLockIntroText"_s, intro),
        1);
    auto *introCard = new DovraneWatermarkCard(intro, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 18);
    introCard->setObjectName(u"preparationLockIntro"_s);
    m_list->addWidget(introCard);

    const QIcon schoolMark = StudentVisuals::icon(StudentVisualIcon::Institution, QColor(DovraneTheme::navy));
    for (const LockSchool &school : std::as_const(m_schools)) {
        // The tap handler captures its own copy of the id, because the next snapshot replaces
        // m_schools and a reference into it would dangle.
        const QString id = school.id;
        auto *card = new ProCard(schoolMark, school.name.isEmpty() ? u"مدرسة"_s : school.name,
                                 u"قفل أو فتح التحضير والكوز ومراجعة طلبات المدرسين"_s,
                                 [this, id] { openSchool(id); }, host);
        card->setObjectName(u"preparationLockSchool_"_s + id);
        m_list->addWidget(card);
    }
    // Takes up the spare height, so that a short list stays at the top.
    m_list->addStretch(1);
    m_message->hide();
    m_scroll->show();
    Q_EMIT refreshed();
}

void MonitorPreparationLockPage::showError(const QString &message)
{
    qDebug().noquote() << "MonitorPreparationLockPage:" << message;
    NorvoWidgetKit::clearLayout(m_list);
    m_progress->hide();
    m_scroll->hide();
    m_message->setText(u"تعذر تحميل المدارس: "_s + message);
    m_message->show();
    Q_EMIT refreshed();
}

// Outside a navigator a tap does nothing. The control page is created only once a navigator is
// found to receive it.
void MonitorPreparationLockPage::openSchool(const QString &schoolId)
{
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(new ManagerTeacherSubmissionControlPage(schoolId));
}
