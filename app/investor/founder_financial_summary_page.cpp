/*
 * Works out the founder's tuition summary from the student records. fetch() awaits _loadSummary(),
 * which reads the students and passes them with the schools to summaryOf(); there
 * _belongsToSchool() decides whose student each one is and the tuition rules give the amounts. The
 * base page then shows the result and calls opener() for the school cards.
 */
#include "investor/founder_financial_summary_page.h"

#include "accounts/school_accounts_page.h"
#include "investor/investor_financial_summary_page.h"
#include "services/norvo_document_store.h"
#include "tuition/dovrane_tuition_utils.h"
#include "utils/accounting_profile.h"
#include "utils/record_text.h"
#include "utils/school_name_match.h"

#include <functional>

using namespace Qt::StringLiterals;

FounderFinancialSummaryPage::FounderFinancialSummaryPage(QList<QVariantMap> schools, QWidget *parent)
    : FinancialSummaryPage(std::move(schools), u"founderFinancialSummary"_s, parent)
{
    start();
}

double FounderFinancialSummaryPage::_amount(const QVariant &value)
{
    return AccountingProfile::amount(value);
}

QString FounderFinancialSummaryPage::_money(const QVariant &value)
{
    return AccountingProfile::money(_amount(value), QString());
}

bool FounderFinancialSummaryPage::_sameSchoolName(const QString &a, const QString &b)
{
    return SchoolNameMatch::same(a, b);
}

QString FounderFinancialSummaryPage::_canonicalSchoolName(const QString &name)
{
    return SchoolNameMatch::canonical(name);
}

QString FounderFinancialSummaryPage::shownName(const QVariantMap &school)
{
    // Only an absent or null value moves on to the next key; an empty text in name does not give
    // way to schoolName.
    for (const QString &key : {u"name"_s, u"schoolName"_s}) {
        const QVariant value = school.value(key);
        if (value.isValid() && !value.isNull())
            return RecordText::of(value);
    }
    return u"مدرسة"_s;
}

bool FounderFinancialSummaryPage::_belongsToSchool(const QVariantMap &student, const QString &schoolId,
                                                   const QString &schoolName)
{
    // Tests run from the strongest link to the weakest and stop at the first match, so a student
    // whose id fits belongs to the school even if the school names differ.
    if (SchoolNameMatch::idMatches(student, schoolId))
        return true;
    const QVariant school = student.value(u"school"_s);
    if (school.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = school.toMap();
        // The name key wins by being present, even when its value is null; schoolName is read only
        // when the map has no name key.
        const QVariant name = map.contains(u"name"_s) ? map.value(u"name"_s) : map.value(u"schoolName"_s);
        if (_sameSchoolName(RecordText::of(name), schoolName))
            return true;
    }
    for (const QString &field : {u"schoolName"_s, u"school_name"_s, u"currentSchoolName"_s})
        if (_sameSchoolName(RecordText::of(student, field), schoolName))
            return true;
    return false;
}

QVariantMap FounderFinancialSummaryPage::summaryOf(const QList<QVariantMap> &schools, const QList<QVariantMap> &students)
{
    return FinancialSummaryBoard::summarise(
        schools, students, [](const QVariantMap &school) { return shownName(school); },
        [](const QVariantMap &student, const QVariantMap &, const QString &id,
           const QString &name) -> std::optional<FinancialSummaryBoard::Share> {
            // Without a value the student is no part of this school; with one, its net fee, paid
            // and remaining amounts and its settled state go into the school's share.
            if (!_belongsToSchool(student, id, name))
                return std::nullopt;
            // The fee rules, as the school's accounts show the same students.
            const DovraneTuitionUtils::Figures f = DovraneTuitionUtils::figures(student);
            return FinancialSummaryBoard::Share{f.netFee, f.paid, f.remaining, f.settled()};
        });
}

QCoro::Task<QVariantMap> FounderFinancialSummaryPage::_loadSummary(QList<QVariantMap> schools)
{
    auto reading = NorvoDocumentStore::all(u"students"_s);
    const QList<QVariantMap> students = co_await std::move(reading);
    co_return summaryOf(schools, students);
}

QCoro::Task<FinancialSummaryPage::Fetched> FounderFinancialSummaryPage::fetch(QList<QVariantMap> schools)
{
    auto loading = _loadSummary(std::move(schools));
    QVariantMap summary = co_await std::move(loading);
    // The note stays empty, so this page shows no snack bar after loading.
    co_return Fetched{std::move(summary), QString()};
}

std::function<void()> FounderFinancialSummaryPage::opener(const QVariantMap &school)
{
    const QString id = school.value(u"id"_s).toString();
    const QString name = school.value(u"name"_s).toString();
    // A school without an id has no folder to open.
    if (id.trimmed().isEmpty())
        return {};
    // The id and name are copied into the action, and a new accounts page is built on each tap
    // rather than when the board is filled.
    return [this, id, name] { open(new SchoolAccountsPage(name, id, SchoolAccountsPage::kAmber, true, QString())); };
}
