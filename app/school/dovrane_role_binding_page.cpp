/*
 * Shows which account is linked to one role of one branch, and lets the user link a candidate
 * account or remove the link. load gathers the link and the candidates into m_data, and render
 * rebuilds the list from m_data and m_busy. bind and unlink share one sequence: set busy, call the
 * service, report in a snack bar, clear busy and load again. m_generation lets only the latest
 * load fill the page, and a QPointer in each coroutine tells whether the page still exists after a
 * wait.
 */
#include "school/dovrane_role_binding_page.h"

#include "dovrane_theme.h"
#include "school/dovrane_structure_icons.h"
#include "school/dovrane_structure_parts.h"
#include "school/dovrane_structure_service.h"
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
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

using Glyph = DovraneStructureIcons::Glyph;
using Parts = DovraneStructureParts;

// The badge on a round avatar: the role's icon, or a green check for the linked account.
QLabel *avatar(const QIcon &icon, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // The radius of 21 in the style sheet is half of this size, which makes the square a circle;
    // change both together.
    label->setFixedSize(42, 42);
    label->setAlignment(Qt::AlignCenter);
    QColor fill = colour;
    fill.setAlphaF(0.14);
    // HexArgb keeps the alpha set above. The default colour name leaves it out and would give a
    // solid disc behind an icon of the same colour.
    label->setStyleSheet(u"background: %1; border-radius: 21px;"_s.arg(fill.name(QColor::HexArgb)));
    label->setPixmap(DovraneIconBadge::tintedPixmap(icon, QSizeF(22, 22), colour, label->devicePixelRatioF()));
    return label;
}

} // namespace

DovraneRoleBindingPage::DovraneRoleBindingPage(QString branchKey, QString branchTitle, QString roleKey,
                                               QString roleTitle, QIcon roleIcon, QString schoolId,
                                               QString schoolName, QWidget *parent)
    : QWidget(parent), m_branchKey(std::move(branchKey)), m_branchTitle(std::move(branchTitle)),
      m_roleKey(std::move(roleKey)), m_roleTitle(std::move(roleTitle)), m_roleIcon(std::move(roleIcon)),
      m_schoolId(std::move(schoolId)), m_schoolName(std::move(schoolName))
{
    setObjectName(u"dovraneRoleBindingPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    // Hands back the progress indicator, the scroll area and the list layout that render works on,
    // so it has to run before load is started.
    QWidget *body = Parts::loadingList(u"dovraneRoleBinding"_s, &m_loading, &m_scroll, &m_list);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(Parts::titleBar(this, m_roleTitle + u" - "_s + m_branchTitle, u"dovraneRoleBinding"_s));
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.9, this), 1);

    // Started last because a QCoro task runs at once up to its first suspension, and by then the
    // widgets must be in place.
    QCoro::connect(load(), this, [] {});
}

DovraneRoleBindingPage::~DovraneRoleBindingPage() = default;

// Reads the configuration first and the candidates second. Success and failure both end in render
// and the loaded signal; a load that was overtaken by a newer one returns without either.
QCoro::Task<> DovraneRoleBindingPage::load()
{
    QPointer self(this);
    // Suppose load 1 is waiting when load 2 starts: m_generation becomes 2, so load 1 finds 1 != 2
    // when it resumes and leaves m_data to the newer one.
    const int generation = ++m_generation;
    // These copies live in the coroutine's frame, so the arguments passed on stay valid even if
    // the page is destroyed during a wait.
    const QString branchKey = m_branchKey;
    const QString roleKey = m_roleKey;
    const QString schoolId = m_schoolId;
    const QString schoolName = m_schoolName;
    try {
        const QVariantMap config = co_await DovraneStructureService::loadConfig();
        if (!self)
            co_return;
        const QList<QueryDocumentSnapshot> candidates =
            co_await DovraneStructureService::loadRoleCandidates(roleKey, schoolId, schoolName);
        if (!self || generation != m_generation)
            co_return;
        Data data;
        data.link = DovraneStructureService::linkedRole(config, branchKey, roleKey);
        for (const QueryDocumentSnapshot &document : candidates) {
            QVariantMap candidate = document.data();
            // The id is not among the fields of data(), so it is put into the map for the code
            // that later receives the map alone.
            candidate.insert(u"_documentId"_s, document.id());
            data.candidates << candidate;
        }
        // The result is assembled locally and moved in as a whole, so a failure halfway never
        // leaves a link without its candidates.
        m_data = std::move(data);
    } catch (const std::exception &e) {
        if (!self || generation != m_generation)
            co_return;
        // The screen stays on its progress indicator; the user leaves with the back action.
        qDebug().noquote() << "DovraneRoleBindingPage:" << NorvoWidgetKit::errorText(e);
        // A failed reload also drops the data shown before it, so the old list does not remain as
        // if it were current.
        m_data.reset();
    }
    render();
    emit loaded();
}

void DovraneRoleBindingPage::setBusy(bool busy)
{
    m_busy = busy;
    // The buttons read m_busy only when they are created, so the list is rebuilt to enable or
    // disable them.
    render();
}

void DovraneRoleBindingPage::render()
{
    // The code below dereferences m_data, so this return has to come before it.
    if (!Parts::restartList(m_data.has_value(), m_loading, m_scroll, m_list))
        return;

    // Header: the role's icon, its title and the branch's school.
    auto *header = new QWidget;
    auto *badge = new DovraneIconBadge(m_roleIcon, QColor(DovraneTheme::blue), 54, header);
    auto *title = new QLabel(m_roleTitle, header);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    title->setFont(bold);
    auto *school = new QLabel(m_schoolName, header);
    school->setObjectName(u"dovraneRoleBindingSchool"_s);
    school->setTextFormat(Qt::PlainText);
    auto *texts = new QVBoxLayout;
    texts->addWidget(title);
    texts->addWidget(school);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(12);
    headerRow->addWidget(badge);
    headerRow->addLayout(texts, 1);
    auto *headerCard = new DovraneWatermarkCard(header);
    headerCard->setObjectName(u"dovraneRoleBindingHeader"_s);
    m_list->addWidget(headerCard);

    // The name decides whether the linked box appears, the uid which candidate is marked. An
    // account that is linked but not among the candidates therefore shows in the box only.
    const QString linkedName = RecordText::of(m_data->link, u"name"_s).trimmed();
    const QString linkedUid = RecordText::of(m_data->link, u"uid"_s).trimmed();
    if (!linkedName.isEmpty()) {
        QLabel *text = nullptr;
        QWidget *box = Parts::tintedBox(u"dovraneRoleBindingLinked"_s, DovraneStructureIcons::icon(Glyph::Check),
                                        QColor(Parts::green), u"الحساب المرتبط حالياً: "_s + linkedName, &text);
        auto *unlinkButton = new QPushButton(u"إلغاء الربط"_s, box);
        unlinkButton->setObjectName(u"dovraneRoleBindingUnlink"_s);
        DovraneTheme::setVariant(unlinkButton, u"text"_s);
        unlinkButton->setEnabled(!m_busy);
        connect(unlinkButton, &QPushButton::clicked, this, [this] { QCoro::connect(unlink(), this, [] {}); });
        // The cast is unchecked: it relies on tintedBox giving the box a QHBoxLayout.
        static_cast<QHBoxLayout *>(box->layout())->addWidget(unlinkButton);
        m_list->addWidget(box);
    }

    m_list->addWidget(Parts::heading(u"الحسابات المتاحة"_s));
    if (m_data->candidates.isEmpty()) {
        m_list->addWidget(Parts::tintedBox(
            u"dovraneRoleBindingEmpty"_s, DovraneStructureIcons::icon(Glyph::Info, QColor(Parts::grey)),
            QColor(Parts::grey),
            u"لا يوجد حساب مناسب مرتبط بهذه المدرسة حالياً. أنشئ الحساب من إدارة النظام المعتادة ثم ارجع إلى هنا لربطه بالدوفران."_s));
    } else {
        for (const QVariantMap &candidate : m_data->candidates)
            m_list->addWidget(candidateCard(candidate, linkedUid));
    }
    m_list->addStretch(1);
}

QWidget *DovraneRoleBindingPage::candidateCard(const QVariantMap &candidate, const QString &linkedUid)
{
    const QString id = RecordText::documentId(candidate);
    // The test for an empty uid keeps a candidate with an empty id from counting as linked when
    // there is no link.
    const bool linked = !linkedUid.isEmpty() && id == linkedUid;
    auto *content = new QWidget;
    auto *name = new QLabel(DovraneStructureService::accountName(candidate), content);
    name->setObjectName(u"dovraneCandidateName-"_s + id);
    name->setTextFormat(Qt::PlainText);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    // At most two lines; the whole list is in the tooltip.
    const QString scope = DovraneStructureService::accountScopeLabel(candidate);
    auto *scopeLabel = new QLabel(scope, content);
    scopeLabel->setObjectName(u"dovraneCandidateScope-"_s + id);
    scopeLabel->setTextFormat(Qt::PlainText);
    scopeLabel->setWordWrap(true);
    scopeLabel->setToolTip(scope);
    // With a line spacing of 18 pixels this allows 38, which is two lines and a little room.
    scopeLabel->setMaximumHeight(QFontMetrics(scopeLabel->font()).lineSpacing() * 2 + 2);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(name);
    texts->addWidget(scopeLabel);

    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    if (linked) {
        row->addWidget(avatar(DovraneStructureIcons::icon(Glyph::Check), QColor(Parts::green), content));
        row->addLayout(texts, 1);
        auto *mark = Parts::coloured(u"مرتبط"_s, QColor(Parts::green), u"dovraneCandidateLinked-"_s + id, content);
        row->addWidget(mark);
    } else {
        row->addWidget(avatar(m_roleIcon, QColor(DovraneTheme::blue), content));
        row->addLayout(texts, 1);
        auto *bindButton = new QPushButton(DovraneStructureIcons::icon(Glyph::Link, Qt::white), u"ربط"_s, content);
        bindButton->setObjectName(u"dovraneCandidateBind-"_s + id);
        bindButton->setEnabled(!m_busy);
        bindButton->setStyleSheet(u"QPushButton { background: #155FA0; color: white; border: none; border-radius: 10px;"
                                  " padding: 8px 18px; font-weight: bold; }"
                                  "QPushButton:disabled { background: #9AA7B4; }"_s);
        // The candidate is captured by value, because a reload replaces the list in m_data that
        // the reference points into.
        connect(bindButton, &QPushButton::clicked, this,
                [this, candidate] { QCoro::connect(bind(candidate), this, [] {}); });
        row->addWidget(bindButton);
    }
    auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), Qt::white,
                                          linked ? std::optional<QColor>(QColor(Parts::green)) : std::nullopt, 20);
    card->setObjectName(u"dovraneCandidate-"_s + id);
    card->setProperty("linked", linked);
    return card;
}

// The candidate is a parameter by value, so the coroutine owns its copy while setBusy rebuilds the
// list and its buttons.
QCoro::Task<> DovraneRoleBindingPage::bind(QVariantMap candidate)
{
    // Shared with unlink, so the page runs one change at a time.
    if (m_busy)
        co_return;
    QPointer self(this);
    setBusy(true);
    try {
        co_await DovraneStructureService::bindBranchRole(m_branchKey, DovraneStructureService::accountName(candidate),
                                                         m_roleKey, RecordText::documentId(candidate));
        if (self)
            NorvoSnackBar::show(this, u"تم ربط "_s + m_roleTitle + u" بـ "_s + m_branchTitle);
    } catch (const std::exception &e) {
        if (self)
            NorvoSnackBar::show(this, u"تعذر ربط الحساب: "_s + NorvoWidgetKit::errorText(e));
    }
    if (!self)
        co_return;
    // Runs after success and failure alike. It redraws the old data with enabled buttons, and the
    // load that follows brings in the link as it is now stored.
    setBusy(false);
    co_await load();
}

// Follows the same steps as bind, but needs only the branch and role keys, since a role's link is
// removed whichever account holds it.
QCoro::Task<> DovraneRoleBindingPage::unlink()
{
    if (m_busy)
        co_return;
    QPointer self(this);
    setBusy(true);
    try {
        co_await DovraneStructureService::unlinkBranchRole(m_branchKey, m_roleKey);
        if (self)
            NorvoSnackBar::show(this, u"تم إلغاء الربط"_s);
    } catch (const std::exception &e) {
        if (self)
            NorvoSnackBar::show(this, u"تعذر إلغاء الربط: "_s + NorvoWidgetKit::errorText(e));
    }
    // The page may have been closed during the call, and both steps below use its members.
    if (!self)
        co_return;
    setBusy(false);
    co_await load();
}
