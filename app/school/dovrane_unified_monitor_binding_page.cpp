/*
 * Shows the account that follows all the branches together with the linked schools, and lets the
 * user write that link again. reload fetches the scope and the account into m_data, render
 * rebuilds the whole list from m_data and m_busy, and reapply binds the account through the
 * service and then reloads. The coroutines can outlive the page, so they check a QPointer after
 * waiting before they touch members. m_generation makes sure that an overtaken load changes
 * nothing.
 */
#include "school/dovrane_unified_monitor_binding_page.h"

#include "dovrane_theme.h"
#include "school/dovrane_structure_icons.h"
#include "school/dovrane_structure_parts.h"
#include "school/dovrane_structure_service.h"
#include "services/norvo_firestore_compat.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_watermark_card.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

using Glyph = DovraneStructureIcons::Glyph;
using Parts = DovraneStructureParts;

// Shown when the account has no usable name; reapply also stores it as the link's name in that
// case.
const QString fallbackName = u"متابعة الدوفران"_s;

// The linked flag is the same for all rows: it says that a monitor account is set, not something
// about the single school. The branch key in the object names keeps the rows apart.
QWidget *schoolRow(const QVariantMap &school, bool linked)
{
    const QString key = RecordText::of(school, u"branchKey"_s);
    auto *content = new QWidget;
    auto *title = new QLabel(RecordText::of(school, u"branchTitle"_s), content);
    title->setObjectName(u"dovraneUnifiedSchoolTitle-"_s + key);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto *name = new QLabel(RecordText::of(school, u"schoolName"_s), content);
    name->setObjectName(u"dovraneUnifiedSchoolName-"_s + key);
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(false);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(title);
    texts->addWidget(name);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    const QColor accent = linked ? QColor(Parts::green) : QColor(DovraneTheme::blue);
    auto *badge = new DovraneIconBadge(DovraneStructureIcons::icon(linked ? Glyph::Check : Glyph::School), accent, 40,
                                       content);
    badge->setObjectName(u"dovraneUnifiedSchoolIcon-"_s + key);
    badge->setProperty("linked", linked);
    row->addWidget(badge);
    row->addLayout(texts, 1);
    if (linked)
        row->addWidget(Parts::coloured(u"مرتبط"_s, accent, u"dovraneUnifiedSchoolLinked-"_s + key, content));
    auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), Qt::white,
                                          linked ? std::optional<QColor>(accent) : std::nullopt, 18);
    card->setObjectName(u"dovraneUnifiedSchool-"_s + key);
    card->setProperty("linked", linked);
    return card;
}

} // namespace

DovraneUnifiedMonitorBindingPage::DovraneUnifiedMonitorBindingPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"dovraneUnifiedMonitorPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    // Sets the three pointers that render works on, so it has to come before the first render.
    QWidget *body = Parts::loadingList(u"dovraneUnifiedMonitor"_s, &m_loading, &m_scroll, &m_list);

    QToolButton *refresh = nullptr;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(Parts::titleBar(this, u"المتابعة الموحدة"_s, u"dovraneUnifiedMonitor"_s, &refresh));
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.9, this), 1);
    // The empty callback is enough because reload renders and reports its own outcome.
    connect(refresh, &QToolButton::clicked, this, [this] { QCoro::connect(reload(), this, [] {}); });

    // There is no data yet, so this shows the progress bar while the first load runs.
    render();
    QCoro::connect(reload(), this, [] {});
}

DovraneUnifiedMonitorBindingPage::~DovraneUnifiedMonitorBindingPage() = default;

// An empty result means that no account is linked; the page bases its linked state on this.
QString DovraneUnifiedMonitorBindingPage::monitorId(const QVariantMap &link)
{
    return RecordText::of(link, u"uid"_s).trimmed();
}

// Prefers the name stored in the link, then the account's fullName, then its name. The first value
// present wins even if blank, so the result can be empty and callers put fallbackName in its
// place.
QString DovraneUnifiedMonitorBindingPage::displayName(const QVariantMap &link, const QVariantMap &account)
{
    for (const auto &[source, key] : {std::pair{&link, u"name"_s}, std::pair{&account, u"fullName"_s},
                                      std::pair{&account, u"name"_s}}) {
        const QVariant value = source->value(key);
        if (value.isValid() && !value.isNull())
            return RecordText::of(value).trimmed();
    }
    return {};
}

QCoro::Task<> DovraneUnifiedMonitorBindingPage::reload()
{
    QPointer self(this);
    // Each load takes a new number. If a refresh starts load 3 while load 2 is waiting, load 2
    // finds 2 != 3 on its return and leaves without touching the screen. Rows already shown stay
    // until the newer load ends.
    const int generation = ++m_generation;
    try {
        const QVariantMap scope = co_await DovraneStructureService::dovraneUnifiedMonitorScope();
        if (!self)
            co_return;
        Data data;
        data.monitor = DovraneStructureService::mapOf(scope.value(u"monitor"_s));
        for (const QVariant &entry : RecordText::list(scope, u"schools"_s)) {
            if (entry.typeId() == QMetaType::QVariantMap)
                data.schools << entry.toMap();
        }
        const QString uid = monitorId(data.monitor);
        // An empty id would give a users path without a document, so the account is fetched just
        // for a linked monitor.
        if (!uid.isEmpty()) {
            const DocumentSnapshot account =
                co_await NorvoFirestoreCompat::instance().collection(u"users"_s).doc(uid).get();
            if (!self)
                co_return;
            // A missing users document gives an empty map; the page then relies on the name in the
            // link.
            data.account = account.data().value_or(QVariantMap());
        }
        if (generation != m_generation)
            co_return;
        m_data = std::move(data);
    } catch (const std::exception &e) {
        // The same test as on success, so an overtaken load that fails can't clear newer data.
        if (!self || generation != m_generation)
            co_return;
        // The screen stays on its progress indicator; the user leaves with the back action.
        qDebug().noquote() << "DovraneUnifiedMonitorBindingPage:" << NorvoWidgetKit::errorText(e);
        m_data.reset();
    }
    render();
    // Sent after a failed load too, but not by one that was overtaken or whose page is gone.
    emit loaded();
}

void DovraneUnifiedMonitorBindingPage::render()
{
    // Everything below reads m_data without a further check, so this return must stay first.
    if (!Parts::restartList(m_data.has_value(), m_loading, m_scroll, m_list))
        return;

    const QString uid = monitorId(m_data->monitor);
    const QString name = displayName(m_data->monitor, m_data->account);
    // Must agree with the number of branches in the service, which refuses the binding with fewer
    // schools.
    const bool complete = m_data->schools.size() == 3;

    auto *header = new QWidget;
    auto *badge = new DovraneIconBadge(DovraneStructureIcons::icon(Glyph::Eye), QColor(DovraneTheme::blue), 54, header);
    auto *title = new QLabel(u"حساب المتابعة الموحدة"_s, header);
    title->setFont(NorvoWidgetKit::bold(title->font(), 1.15));
    auto *line = new QLabel(
        u"الحساب يُدار من حقل «حسابات المتابعة» في مدير النظام، وهنا نعرض ربطه المباشر بفروع الدوفران فقط."_s, header);
    line->setWordWrap(true);
    auto *texts = new QVBoxLayout;
    texts->addWidget(title);
    texts->addWidget(line);
    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(badge, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    QWidget *status = nullptr;
    if (!uid.isEmpty()) {
        status = Parts::tintedBox(u"dovraneUnifiedMonitorStatus"_s, DovraneStructureIcons::icon(Glyph::Verified, QColor(Parts::green)),
                                  QColor(Parts::green),
                                  u"الحساب المرتبط: "_s + (name.isEmpty() ? fallbackName : name));
    } else {
        status = Parts::tintedBox(
            u"dovraneUnifiedMonitorStatus"_s, DovraneStructureIcons::icon(Glyph::Info, QColor(Parts::amber)),
            QColor(Parts::amber),
            u"لم يتم تعيين حساب متابعة للدوفران بعد. اذهب إلى مدير النظام > حسابات المتابعة واضغط «ربط بفروع الدوفران الثلاثة»."_s);
    }
    // Exposes the state as a property, so it can be read without comparing the displayed text.
    status->setProperty("linked", !uid.isEmpty());
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(12);
    headerLayout->addLayout(top);
    headerLayout->addWidget(status);
    auto *headerCard = new DovraneWatermarkCard(header);
    headerCard->setObjectName(u"dovraneUnifiedMonitorHeader"_s);
    m_list->addWidget(headerCard);

    m_list->addWidget(Parts::heading(u"المدارس المرتبطة بالمتابعة"_s));
    // The rows appear when all three schools are linked; with two linked, just the notice is
    // shown.
    if (complete) {
        for (const QVariantMap &school : m_data->schools)
            m_list->addWidget(schoolRow(school, !uid.isEmpty()));
    } else {
        m_list->addWidget(Parts::tintedBox(
            u"dovraneUnifiedMonitorIncomplete"_s, DovraneStructureIcons::icon(Glyph::Info, QColor(Parts::amber)),
            QColor(Parts::amber),
            u"ربط فروع الدوفران الثلاثة غير مكتمل. ارجع إلى شاشة الدوفران واربط المدارس الثلاثة أولاً."_s));
    }

    // The button needs both an account and three schools, as bindUnifiedMonitor would refuse
    // otherwise. While a binding runs the progress bar takes its place, so it can't be clicked
    // twice.
    if (!uid.isEmpty() && complete) {
        if (m_busy) {
            m_list->addWidget(Parts::progress(nullptr, u"dovraneUnifiedMonitorBusy"_s), 0, Qt::AlignCenter);
        } else {
            auto *button = new QPushButton(DovraneStructureIcons::icon(Glyph::Link, Qt::white),
                                           u"تثبيت الربط على المدارس الثلاثة"_s);
            button->setObjectName(u"dovraneUnifiedMonitorReapply"_s);
            DovraneTheme::setVariant(button, u"filled"_s);
            connect(button, &QPushButton::clicked, this, [this] { QCoro::connect(reapply(), this, [] {}); });
            m_list->addWidget(button);
        }
    }
    m_list->addStretch(1);
}

QCoro::Task<> DovraneUnifiedMonitorBindingPage::reapply()
{
    if (m_busy || !m_data)
        co_return;
    // Copied before waiting, because a reload may replace or clear m_data in the meantime.
    const QString uid = monitorId(m_data->monitor);
    const QString name = displayName(m_data->monitor, m_data->account);
    if (uid.isEmpty()) {
        NorvoSnackBar::show(this, u"حدد حساب متابعة الدوفران من مدير النظام > حسابات المتابعة أولاً"_s);
        co_return;
    }
    QPointer self(this);
    m_busy = true;
    // Swaps the button for the progress bar before the request starts.
    render();
    bool done = false;
    try {
        // The schools come from the structure the service loads afresh, not from the rows on
        // screen, which may be older.
        co_await DovraneStructureService::bindUnifiedMonitor(name.isEmpty() ? fallbackName : name, uid);
        done = true;
    } catch (const std::exception &e) {
        if (self)
            NorvoSnackBar::show(this, u"تعذر تثبيت ربط المدارس: "_s + NorvoWidgetKit::errorText(e));
    }
    if (!self)
        co_return;
    // Has to be cleared before render, or the progress bar would stay in place of the button.
    m_busy = false;
    render();
    if (done) {
        NorvoSnackBar::show(this, u"تم تثبيت الربط المباشر على المدارس الثلاثة"_s);
        // Fetches the new link and account. After a failure the earlier data stays on screen and
        // the button is back for another try.
        co_await reload();
    }
}
