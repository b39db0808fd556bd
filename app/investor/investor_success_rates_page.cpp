/*
 * Works out, for each teacher-subject row, what share of the marks in each period reached 50, and
 * lists the rows as expandable cards. Building the page starts load(), which awaits _load(), keeps
 * the result in m_data and passes on to showRows(). The counting in periodRates() is left to the
 * callback given to each card. The retry button runs load() again, and m_loading keeps two loads
 * from overlapping.
 */
#include "investor/investor_success_rates_page.h"

#include "school/dovrane_structure_icons.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_expandable_card.h"
#include "widgets/dovrane_list_page.h"

#include <QDebug>
#include <QHash>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>
#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

struct InvestorMarkPeriod
{
    QString key;
    QString label;
};

// periodRates() looks each key up in a record's marks map, so a key has to match the stored field
// name exactly or its period counts nothing. The order here is the order of the lines in a card.
const QList<InvestorMarkPeriod> &investorMarkPeriods()
{
    static const QList<InvestorMarkPeriod> periods{
        {u"f1Month1"_s, u"الفصل الأول - الشهر الأول"_s},   {u"f1Month2"_s, u"الفصل الأول - الشهر الثاني"_s},
        {u"midYear"_s, u"نصف السنة"_s},                    {u"f2Month1"_s, u"الفصل الثاني - الشهر الأول"_s},
        {u"f2Month2"_s, u"الفصل الثاني - الشهر الثاني"_s}, {u"finalExam"_s, u"الامتحان النهائي"_s},
    };
    return periods;
}

// The mark as a number when its text is not blank and reads as a finite decimal number.
std::optional<double> investorMarkValue(const QVariant &value)
{
    const QString text = RecordText::of(value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

} // namespace

QString InvestorPeriodRate::shown() const
{
    if (total == 0)
        return u"-"_s;
    // The cast to double avoids integer division: 2 passed of 3 gives 66.67 and shows "67%".
    return QString::number(qint64(std::round(double(passed) / double(total) * 100.0))) + u'%';
}

InvestorSuccessRatesPage::InvestorSuccessRatesPage(QStringList schoolIds, QWidget *parent)
    : QWidget(parent), m_schoolIds(std::move(schoolIds))
{
    setObjectName(u"investorSuccessRatesPage"_s);
    m_body = InvestorTeacherStats::statsBody(u"investorSuccessRates"_s);
    DovraneListPage::frame(this, u"نسبة النجاح"_s, u"investorSuccessRates"_s, m_body.body);
    connect(m_body.retry, &QPushButton::clicked, this, [this] {
        if (!m_loading)
            QCoro::connect(load(), this, [] {});
    });
    QCoro::connect(load(), this, [] {});
}

QCoro::Task<InvestorSuccessRatesData> InvestorSuccessRatesPage::_load(QStringList schoolIds)
{
    // The rows first, then the marks.
    InvestorSuccessRatesData data;
    auto rows = InvestorTeacherStats::_loadInvestorTeacherSubjects(std::move(schoolIds));
    data.rows = co_await std::move(rows);
    // Asked for only once the rows have arrived, so a failed read of the rows throws before the
    // marks are requested.
    auto marks = NorvoDocumentStore::all(u"marks"_s);
    data.marks = co_await std::move(marks);
    co_return data;
}

QList<InvestorPeriodRate> InvestorSuccessRatesPage::periodRates(const InvestorTeacherSubject &row,
                                                                const QList<QVariantMap> &marks)
{
    // A set, so that two entries naming the same section do not count its marks twice.
    QSet<QString> sections;
    for (const QVariant &element : row.assignments) {
        const QString section = RecordText::of(element.toMap(), u"sectionId"_s);
        if (!section.isEmpty())
            sections.insert(section);
    }
    QList<InvestorPeriodRate> rates;
    for (const InvestorMarkPeriod &period : investorMarkPeriods())
        rates.append(InvestorPeriodRate{period.key, period.label, 0, 0});
    // With no section there is nothing to match, and the six periods go back with zero counts,
    // which shown() turns into "-".
    if (sections.isEmpty())
        return rates;
    for (const QVariantMap &record : marks) {
        if (!sections.contains(RecordText::of(record, u"sectionId"_s)))
            continue;
        const QVariant values = record.value(u"marks"_s);
        if (!NorvoDocumentValues::isMap(values))
            continue;
        const QVariantMap map = values.toMap();
        for (InvestorPeriodRate &rate : rates) {
            const auto found = map.constFind(rate.key);
            if (found == map.cend())
                continue;
            const std::optional<double> mark = investorMarkValue(*found);
            if (!mark)
                continue;
            ++rate.total;
            // Exactly 50 passes. Three records holding "50", "49.5" and a blank under one period
            // give total 2 and passed 1.
            if (*mark >= 50)
                ++rate.passed;
        }
    }
    return rates;
}

QCoro::Task<> InvestorSuccessRatesPage::load()
{
    // The page may be destroyed while the read is awaited, so no member may be touched after the
    // wait until this pointer has been checked.
    QPointer self(this);
    m_loading = true;
    m_body.showLoading();
    QString failure;
    InvestorSuccessRatesData data;
    auto loading = _load(m_schoolIds);
    try {
        data = co_await std::move(loading);
    } catch (const std::exception &e) {
        // Only the text is kept here; the widgets wait for the check below, as the page may
        // already be gone.
        failure = NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "InvestorSuccessRatesPage:" << failure;
    }
    if (!self)
        co_return;
    m_loading = false;
    if (!failure.isEmpty()) {
        m_body.showMessage(u"تعذر تحميل نسب النجاح: "_s + failure, true);
        emit loadFinished(false);
        co_return;
    }
    m_data = std::move(data);
    showRows();
    emit loadFinished(true);
}

void InvestorSuccessRatesPage::showRows()
{
    NorvoWidgetKit::clearLayout(m_body.list);
    if (m_data.rows.isEmpty()) {
        m_body.showMessage(u"لا توجد بيانات مدرسين"_s, false);
        return;
    }
    QWidget *host = m_body.list->parentWidget();
    for (qsizetype i = 0; i < m_data.rows.size(); ++i) {
        const InvestorTeacherSubject &row = m_data.rows.at(i);
        // Counted when the card first opens: the marks of many schools are long to go through.
        auto fill = [row, marks = m_data.marks](QWidget *details, QVBoxLayout *column) {
            // The callback holds its own row and marks, so it does not depend on m_data staying as
            // it is. The copies are cheap because Qt's containers share their data until one is
            // changed.
            for (const InvestorPeriodRate &rate : periodRates(row, marks))
                column->addWidget(DovraneExpandableCard::detailLine(
                    QIcon(), rate.label, rate.shown(), u"investorSuccessRatesPeriod_"_s + rate.key, details));
        };
        m_body.list->addWidget(new DovraneExpandableCard(
            u"investorSuccessRatesCard_"_s + QString::number(i),
            DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Verified),
            row.teacherName + u" - "_s + row.subject, row.schoolName, fill, host));
    }
    m_body.list->addStretch(1);
    m_body.showList();
}
