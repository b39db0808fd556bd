/*
 * Runs the single load of a money summary page and switches its body from the progress bar to
 * either the board or an error message. A role's constructor calls start(), load() awaits that
 * role's fetch(), and the board asks opener() for each school's tap.
 */
#include "investor/financial_summary_page.h"

#include "investor/investor_financial_summary_page.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_list_page.h"

#include <QDebug>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

FinancialSummaryPage::FinancialSummaryPage(QList<QVariantMap> schools, const QString &name, QWidget *parent)
    : QWidget(parent), m_schools(std::move(schools)), m_name(name)
{
    setObjectName(name + u"Page"_s);
    QWidget *body = DovraneListPage::liveBody(name, &m_loading, &m_message, &m_scroll, &m_list);
    DovraneListPage::frame(this, u"الملخص المالي"_s, name, body);
}

void FinancialSummaryPage::start()
{
    // A QCoro task starts running at once, so fetch() is called before start() returns.
    QCoro::connect(load(), this, [] {});
}

QCoro::Task<> FinancialSummaryPage::load()
{
    // The page can be closed while the read is pending; after each resumption this pointer is
    // checked before a member is touched.
    QPointer self(this);
    Fetched fetched;
    auto loading = fetch(m_schools);
    try {
        fetched = co_await std::move(loading);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        const QString error = NorvoWidgetKit::errorText(e);
        qDebug().noquote() << metaObject()->className() + QByteArray(":") << error;
        DovraneListPage::showMessage(m_loading, m_scroll, m_message, u"تعذر تحميل الملخص: "_s + error);
        // A failed load also counts as loaded, and the flag is set before the signal so that
        // listeners see it.
        m_loaded = true;
        emit loadFinished(false);
        co_return;
    }
    if (!self)
        co_return;
    m_summary = fetched.summary;
    FinancialSummaryBoard::fill(m_list, m_summary, m_name, [this](const QVariantMap &school) { return opener(school); });
    DovraneListPage::showList(m_loading, m_message, m_scroll);
    m_loaded = true;
    // Figures that stand with a gap say so rather than pass for complete.
    if (!fetched.note.isEmpty())
        NorvoSnackBar::show(this, fetched.note);
    emit loadFinished(true);
}

void FinancialSummaryPage::open(QWidget *page)
{
    // The caller hands over ownership: a page that cannot be pushed is deleted here.
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(page);
    else
        delete page;
}
