/*
 * Counts a school's transport students per grade from the live link stream and shows one card for
 * each grade found. Every snapshot replaces the counts, the cards and the list layout together,
 * and an error or an empty count clears them in favour of a message. A tap builds the grade's
 * student page and pushes it on the navigator around this page; that page opens its own stream and
 * receives only the school id and the grade text.
 */
#include "investor/transport_students_fees_page.h"

#include "investor/transport_fee_kit.h"
#include "investor/transport_grade_students_fees_page.h"
#include "services/firestore/collection_reference.h"
#include "services/firestore/query_snapshot_stream.h"
#include "services/norvo_firestore_compat.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_widget_kit.h"
#include "utils/grade_order.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/pro_card.h"

#include <QDebug>
#include <QHash>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

TransportStudentsFeesPage::TransportStudentsFeesPage(QString schoolId, QString schoolName, QWidget *parent)
    : QWidget(parent), m_schoolId(std::move(schoolId)), m_schoolName(std::move(schoolName))
{
    setObjectName(u"transportStudentsFeesPage"_s);
    DovraneListPage::frame(this, u"أجور النقل - "_s + m_schoolName, u"transportStudentsFees"_s,
                           DovraneListPage::liveBody(u"transportStudentsFees"_s, &m_progress, &m_message, &m_scroll,
                                                     &m_list));
    m_list->setAlignment(Qt::AlignTop);
    m_stream = TransportFeeKit::schoolLinks(m_schoolId);
    connect(m_stream.data(), &QuerySnapshotStream::snapshot, this, &TransportStudentsFeesPage::showLinks);
    connect(m_stream.data(), &QuerySnapshotStream::error, this, &TransportStudentsFeesPage::showError);
}

TransportStudentsFeesPage::~TransportStudentsFeesPage() = default;

void TransportStudentsFeesPage::showError(const QString &message)
{
    qDebug().noquote() << "TransportStudentsFeesPage:" << message;
    showMessage(u"تعذر تحميل طلاب النقل: "_s + message);
}

void TransportStudentsFeesPage::showMessage(const QString &text)
{
    // Loaded means answered, not successful, so errors and empty schools set it too. The card
    // pointers are dropped before their widgets are cleared from the layout, which keeps cards()
    // from handing out stale ones.
    m_loaded = true;
    m_grades.clear();
    m_cards.clear();
    NorvoWidgetKit::clearLayout(m_list);
    DovraneListPage::showMessage(m_progress, m_scroll, m_message, text);
    Q_EMIT studentsShown();
}

void TransportStudentsFeesPage::showLinks(const QuerySnapshot &snapshot)
{
    QHash<QString, int> counts;
    for (const QueryDocumentSnapshot &document : snapshot.documents()) {
        const QVariantMap link = document.data();
        // A grade not yet in the hash starts at 0. Two enabled links of grade A and a disabled one
        // of grade B give A = 2 and no entry for B, so B gets no card.
        if (TransportFeeKit::isTransportStudent(link))
            ++counts[TransportFeeKit::_gradeOf(link)];
    }
    if (counts.isEmpty()) {
        showMessage(u"لا يوجد طلاب مشتركين بالنقل في هذه المدرسة."_s);
        return;
    }
    // The keys of a QHash come in arbitrary order, so the cards need this sort to appear in
    // academic order.
    QStringList names = counts.keys();
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return compareAcademicGrades(a, b) < 0; });

    m_loaded = true;
    m_grades.clear();
    m_cards.clear();
    NorvoWidgetKit::clearLayout(m_list);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString grade = names.at(i);
        const int count = counts.value(grade);
        m_grades.append({grade, count});
        const QString school = m_schoolId;
        auto *card = new ProCard(TransportFeeKit::gradeIcon(), grade, QString::number(count) + u" طالب مشترك بالنقل"_s,
                                 [this, school, grade] { open(new TransportGradeStudentsFeesPage(school, grade)); });
        // The name carries the card's position, not its grade, so a grade can get another number
        // after the next snapshot.
        card->setObjectName(u"transportStudentsFeesGrade_"_s + QString::number(i));
        m_list->addWidget(card);
        m_cards.append(card);
    }
    DovraneListPage::showList(m_progress, m_message, m_scroll);
    Q_EMIT studentsShown();
}

// The page arrives without a parent, so this method settles who owns it: the navigator takes it,
// or it is deleted here, since otherwise nothing would free it.
void TransportStudentsFeesPage::open(QWidget *page)
{
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(page);
    else
        delete page;
}
