/*
 * Counts the student records of each school and shows the total above one card per school. The
 * constructor prepares the page body and starts load(), which awaits _loadCounts() and passes the
 * finished hash to showCounts() before the list is revealed. A school's document id ties its count
 * to its card, so both steps derive it the same way. Whether the load succeeds or fails, m_loaded
 * is set before loadFinished is emitted, so a listener already finds isLoaded() true.
 */
#include "investor/investor_students_stats_page.h"

#include "dovrane_theme.h"
#include "investor/investor_accounts_page.h"
#include "school/dovrane_structure_icons.h"
#include "services/norvo_firestore_compat.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_line_icons.h"
#include "widgets/dovrane_list_page.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QFrame *investorStatsCard(const QString &objectName, const QString &background, QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(objectName);
    // The leading dot limits the rule to plain QFrame objects. QLabel derives from QFrame, so
    // without the dot the labels inside a card would get the border and rounded corners too.
    card->setStyleSheet(u".QFrame { background: %1; border: 1px solid #E4EAF0; border-radius: 18px; }"_s.arg(background));
    return card;
}

} // namespace

InvestorStudentsStatsPage::InvestorStudentsStatsPage(QList<QVariantMap> schools, QWidget *parent)
    : QWidget(parent), m_schools(std::move(schools))
{
    setObjectName(u"investorStudentsStatsPage"_s);
    // The four member pointers are null until this call receives their addresses, so it has to
    // come before load(), which uses them.
    QWidget *body = DovraneListPage::liveBody(u"investorStudentsStats"_s, &m_loading, &m_message, &m_scroll, &m_list);
    DovraneListPage::frame(this, u"طلابي"_s, u"investorStudentsStats"_s, body);
    // A QCoro task starts running at once. With no schools nothing suspends, so loadFinished is
    // emitted before the constructor returns; code that connects later has to look at isLoaded().
    QCoro::connect(load(), this, [] {});
}

// Static, with the list taken by value: the coroutine owns its copy and touches no member, so it
// does not depend on the page still existing when a read resumes.
QCoro::Task<QHash<QString, int>> InvestorStudentsStatsPage::_loadCounts(QList<QVariantMap> schools)
{
    QHash<QString, int> counts;
    const CollectionReference students = NorvoFirestoreCompat::instance().collection(u"students"_s);
    // One school after another: the first refusal ends the load.
    for (const QVariantMap &school : schools) {
        const QString id = RecordText::documentId(school);
        auto read = students.where(u"schoolId"_s, id).get();
        const QuerySnapshot snapshot = co_await std::move(read);
        // A school without students gets an explicit 0. A repeated id overwrites its own entry, so
        // it enters the total once.
        counts.insert(id, int(snapshot.size()));
    }
    co_return counts;
}

QCoro::Task<> InvestorStudentsStatsPage::load()
{
    // The page can be deleted while the counts are awaited. The guard turns null then, and must be
    // tested after the await before any member is used, on the failure path as well.
    QPointer self(this);
    QHash<QString, int> counts;
    auto counting = _loadCounts(m_schools);
    try {
        counts = co_await std::move(counting);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        const QString error = NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "InvestorStudentsStatsPage:" << error;
        DovraneListPage::showMessage(m_loading, m_scroll, m_message, u"تعذر تحميل الإحصائيات: "_s + error);
        // Marks the load as ended, not as successful; the signal's argument carries the outcome.
        m_loaded = true;
        emit loadFinished(false);
        co_return;
    }
    if (!self)
        co_return;
    showCounts(counts);
    DovraneListPage::showList(m_loading, m_message, m_scroll);
    m_loaded = true;
    emit loadFinished(true);
}

// Appends to the layout without clearing it, so it suits a single call per page. Counts of 12 and
// 30 give a total card with 42, followed by the two school cards in the order of m_schools.
void InvestorStudentsStatsPage::showCounts(const QHash<QString, int> &counts)
{
    QWidget *host = m_list->parentWidget();
    int total = 0;
    for (int count : counts)
        total += count;

    QFrame *totalCard = investorStatsCard(u"investorStudentsStatsTotalCard"_s, u"white"_s, host);
    auto *totalRow = new QHBoxLayout(totalCard);
    totalRow->setContentsMargins(18, 16, 18, 16);
    totalRow->setSpacing(14);
    totalRow->addWidget(new DovraneIconBadge(DovraneLineIcons::icon(DovraneLineIcons::Glyph::Group),
                                             QColor(DovraneTheme::blue), 46, totalCard));
    totalRow->addWidget(NorvoWidgetKit::boldLabel(u"إجمالي الطلاب"_s, totalCard, 1.1), 1);
    QLabel *totalLabel = NorvoWidgetKit::boldLabel(QString::number(total), totalCard, 2.0);
    totalLabel->setObjectName(u"investorStudentsStatsTotal"_s);
    totalLabel->setStyleSheet(u"color: %1;"_s.arg(QColor(DovraneTheme::navy).name()));
    totalRow->addWidget(totalLabel);
    m_list->addWidget(totalCard);

    for (const QVariantMap &school : m_schools) {
        const QString id = RecordText::documentId(school);
        QFrame *card = investorStatsCard(u"investorStudentsStatsSchool_"_s + id, u"white"_s, host);
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(14, 12, 18, 12);
        row->setSpacing(12);
        row->addWidget(new DovraneIconBadge(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::School),
                                            QColor(DovraneTheme::blue), 40, card));
        QLabel *name = NorvoWidgetKit::boldLabel(InvestorAccountsPage::schoolName(school), card);
        name->setObjectName(u"investorStudentsStatsSchoolName"_s);
        name->setWordWrap(true);
        row->addWidget(name, 1);
        QLabel *count = NorvoWidgetKit::boldLabel(QString::number(counts.value(id, 0)), card, 1.6);
        count->setObjectName(u"investorStudentsStatsSchoolCount"_s);
        count->setStyleSheet(u"color: %1;"_s.arg(QColor(DovraneTheme::navy).name()));
        row->addWidget(count);
        m_list->addWidget(card);
    }
    // The stretch takes up spare height, which keeps the cards at the top when there are few.
    m_list->addStretch(1);
}
