/*
 * Shows how many students there are in total and in each school. The constructor builds the frame
 * and starts load(), which reads the schools, hands that snapshot to _loadStats() for the counts
 * and then builds a banner and one card per school from the two results. Counts travel in a hash
 * keyed by school id, with totalKey for the platform. The cards are built only after every count
 * has arrived, so the page shows either the full result or an error message. A load that outlasts
 * the page ends without touching it.
 */
#include "system_admin/students_stats_page.h"

#include "dovrane_theme.h"
#include "services/norvo_firestore_compat.h"
#include "system_admin/admin_list_body.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_line_icons.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString kStatsStudents = u"students"_s;

QFrame *statsCard(const QString &objectName, const QString &background, QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(objectName);
    // The leading dot limits the rule to plain QFrame objects; without it the labels inside the
    // card, which derive from QFrame, would get the border and background too.
    card->setStyleSheet(u".QFrame { background: %1; border: 1px solid #E4EAF0; border-radius: 18px; }"_s.arg(background));
    return card;
}

} // namespace

_StudentsStatsPage::_StudentsStatsPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"studentsStatsPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);
    // Hands back the widgets load() works on, so it has to run before load() is started below.
    QWidget *body = DovraneListPage::liveBody(u"studentsStats"_s, &m_loading, &m_message, &m_scroll, &m_list);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(DovranePageBar::create(this, u"الإحصائيات"_s, u"studentsStats"_s));
    layout->addWidget(new DovraneScreenBackground(body, 0.045, 0.78, this), 1);
    QCoro::connect(load(), this, [] {});
}

// Example: 120 students, 70 in school A and 40 in school B, give 120 under totalKey and 70 and 40
// under the two ids; the other 10 appear only in the total. A count that fails throws out of here
// and ends the whole load.
QCoro::Task<QHash<QString, int>> _StudentsStatsPage::_loadStats(QuerySnapshot schools)
{
    const NorvoFirestoreCompat &db = NorvoFirestoreCompat::instance();
    QHash<QString, int> stats;
    auto total = db.collection(kStatsStudents).count().get();
    const AggregateQuerySnapshot all = co_await std::move(total);
    stats.insert(totalKey, all.count);

    // Every school's count is asked at once, then each is awaited.
    std::vector<QCoro::Task<AggregateQuerySnapshot>> counts;
    QStringList ids;
    for (const QueryDocumentSnapshot &school : schools.documents()) {
        ids << school.id();
        counts.push_back(db.collection(kStatsStudents).where(u"schoolId"_s, school.id()).count().get());
    }
    // ids and counts were filled together, so index i names the same school in both, whichever
    // count finishes first.
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const AggregateQuerySnapshot counted = co_await std::move(counts[size_t(i)]);
        stats.insert(ids.at(i), counted.count);
    }
    co_return stats;
}

QCoro::Task<> _StudentsStatsPage::load()
{
    // The page may be deleted during a wait, so self is tested after each await in this method
    // before a member is used.
    QPointer self(this);
    QuerySnapshot schools;
    QHash<QString, int> stats;
    try {
        auto readSchools = NorvoFirestoreCompat::instance().collection(u"schools"_s).get();
        schools = co_await std::move(readSchools);
        if (!self)
            co_return;
        auto counting = _loadStats(schools);
        stats = co_await std::move(counting);
    } catch (const std::exception &e) {
        // A failed read can also arrive after the page has gone.
        if (!self)
            co_return;
        qDebug().noquote() << "StudentsStatsPage:" << NorvoWidgetKit::errorText(e);
        m_loading->hide();
        m_message->setText(u"تعذر تحميل الإحصائيات: "_s + NorvoWidgetKit::errorText(e));
        m_message->show();
        emit loadFinished(false);
        co_return;
    }
    if (!self)
        co_return;

    QWidget *host = m_list->parentWidget();
    QFrame *banner = statsCard(u"studentsStatsTotalCard"_s, u"#16A34A"_s, host);
    auto *bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(18, 16, 18, 16);
    bannerRow->setSpacing(14);
    bannerRow->addWidget(new DovraneIconBadge(DovraneLineIcons::icon(DovraneLineIcons::Glyph::Group, Qt::white),
                                              Qt::white, 46, banner));
    QLabel *bannerLabel = NorvoWidgetKit::boldLabel(u"إجمالي الطلاب"_s, banner, 1.1);
    bannerLabel->setStyleSheet(u"color: white;"_s);
    bannerRow->addWidget(bannerLabel, 1);
    QLabel *total = NorvoWidgetKit::boldLabel(QString::number(stats.value(totalKey, 0)), banner, 1.8);
    total->setObjectName(u"studentsStatsTotal"_s);
    total->setStyleSheet(u"color: white;"_s);
    bannerRow->addWidget(total);
    m_list->addWidget(banner);

    QLabel *heading = NorvoWidgetKit::boldLabel(u"الطلاب حسب المدرسة"_s, host, 1.15);
    heading->setObjectName(u"studentsStatsHeading"_s);
    m_list->addWidget(heading);

    // No return here: the loop below simply finds nothing, and the page is still shown and
    // reported as loaded.
    if (schools.isEmpty()) {
        m_list->addWidget(AdminListBody::emptyState(DovraneLineIcons::icon(DovraneLineIcons::Glyph::Analytics),
                                                        u"لا توجد بيانات"_s, u"أضف المدارس والطلاب أولاً"_s,
                                                        u"studentsStatsEmpty"_s, host),
                          1);
    }
    for (const QueryDocumentSnapshot &school : schools.documents()) {
        const QVariantMap data = school.data();
        QFrame *card = statsCard(u"studentsStatsSchool_"_s + school.id(), u"white"_s, host);
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(14, 12, 18, 12);
        row->setSpacing(12);
        row->addWidget(new DovraneIconBadge(style()->standardIcon(QStyle::SP_DirHomeIcon), QColor(DovraneTheme::blue), 40,
                                            card));
        const QString name = RecordText::of(data, u"name"_s).trimmed();
        QLabel *title = NorvoWidgetKit::boldLabel(name.isEmpty() ? u"مدرسة بدون اسم"_s : name, card);
        title->setObjectName(u"studentsStatsSchoolName"_s);
        row->addWidget(title, 1);
        // Looked up by id, so schools with equal names keep their own counts.
        QLabel *count = NorvoWidgetKit::boldLabel(QString::number(stats.value(school.id(), 0)), card, 1.6);
        count->setObjectName(u"studentsStatsSchoolCount"_s);
        count->setStyleSheet(u"color: %1;"_s.arg(QColor(DovraneTheme::navy).name()));
        row->addWidget(count);
        m_list->addWidget(card);
    }
    m_list->addStretch(1);
    m_loading->hide();
    m_scroll->show();
    // Emitted last, when the list is complete and no longer hidden.
    emit loadFinished(true);
}
