/*
 * Shows which school and which accounts each branch is linked to, and starts the changes to those
 * links. reload() drives the page: it drops m_config, fetches it again and then shows either the
 * cards or an error with a retry button. The cards are built from m_config alone, so a saved
 * branch choice or a return from a binding page leads to another reload() instead of patched
 * widgets. The actions are coroutines that stop when m_config is empty and check a QPointer after
 * each wait, since the page may be destroyed meanwhile.
 */
#include "school/dovrane_structure_management_page.h"

#include "dovrane_theme.h"
#include "school/dovrane_role_binding_page.h"
#include "school/dovrane_structure_icons.h"
#include "school/dovrane_structure_parts.h"
#include "school/dovrane_unified_monitor_binding_page.h"
#include "school/dovrane_structure_service.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QComboBox>
#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Glyph = DovraneStructureIcons::Glyph;
using Parts = DovraneStructureParts;
using Service = DovraneStructureService;

struct RoleVisual
{
    QString key;
    QString title;
    Glyph glyph;
};

// The list is built on the first call and then reused. Its order is the order of the buttons in
// each branch card.
const QList<RoleVisual> &roleVisuals()
{
    static const QList<RoleVisual> list{
        {u"manager"_s, u"المدير"_s, Glyph::ManageAccounts},
        {u"accounts"_s, u"الحسابات"_s, Glyph::Wallet},
        {u"examCommittee"_s, u"اللجنة الامتحانية"_s, Glyph::FactCheck},
    };
    return list;
}

// A key that matches neither comparison gets the outlined school, so a new branch has an icon
// without a change here. The branch cards and the branch dialog both use this choice.
Glyph branchGlyph(const QString &branchKey)
{
    if (branchKey == u"primaryBoys"_s)
        return Glyph::ChildCare;
    if (branchKey == u"secondaryBoys"_s)
        return Glyph::School;
    return Glyph::SchoolOutlined;
}

// What the branch dialog ends with: the chosen school per branch, in branch order.
struct BranchChoice
{
    QString schoolId;
    // The text shown in the combo box, which is saved beside the id and later read back for the
    // branch card.
    QString schoolName;
};

} // namespace

// Builds the fixed frame once. The progress bar, the error panel and the scroll area share one
// layout, and the show functions make one of them visible at a time; only the contents of m_list
// are replaced later.
DovraneStructureManagementPage::DovraneStructureManagementPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"dovraneStructurePage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    auto *body = new QWidget;
    m_loading = Parts::progress(body, u"dovraneStructureLoading"_s);

    m_error = new QWidget(body);
    m_error->setObjectName(u"dovraneStructureError"_s);
    auto *errorIcon = Parts::iconLabel(DovraneStructureIcons::icon(Glyph::Error, QColor(0xC6, 0x28, 0x28)), 56, m_error);
    m_errorText = new QLabel(m_error);
    m_errorText->setObjectName(u"dovraneStructureErrorText"_s);
    // The message contains the text of an exception, which QLabel could otherwise take for rich
    // text if it looked like markup.
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setWordWrap(true);
    m_errorText->setAlignment(Qt::AlignCenter);
    auto *retry = new QPushButton(u"إعادة المحاولة"_s, m_error);
    retry->setObjectName(u"dovraneStructureRetry"_s);
    DovraneTheme::setVariant(retry, u"filled"_s);
    // The continuation is empty because reload() shows its own outcome; QCoro::connect only starts
    // it with this page as context.
    connect(retry, &QPushButton::clicked, this, [this] { QCoro::connect(reload(), this, [] {}); });
    auto *errorLayout = new QVBoxLayout(m_error);
    errorLayout->addStretch(1);
    errorLayout->addWidget(errorIcon, 0, Qt::AlignCenter);
    errorLayout->addWidget(m_errorText);
    errorLayout->addWidget(retry, 0, Qt::AlignCenter);
    errorLayout->addStretch(1);
    m_error->hide();

    // The helper also sets m_list, the layout inside the scroll area, which showStructure() fills
    // and showError() empties.
    m_scroll = DovraneScrollList::column(u"dovraneStructureList"_s, QMargins(16, 8, 16, 24), 12, &m_list, body);
    m_scroll->hide();

    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(m_loading, 0, Qt::AlignCenter);
    bodyLayout->addWidget(m_error, 1);
    bodyLayout->addWidget(m_scroll, 1);

    QToolButton *refresh = nullptr;
    QHBoxLayout *bar = Parts::titleBar(this, u"الدوفران"_s, u"dovraneStructure"_s, &refresh);
    m_configure = new QToolButton(this);
    m_configure->setObjectName(u"dovraneStructureConfigure"_s);
    m_configure->setIcon(DovraneStructureIcons::icon(Glyph::Link));
    m_configure->setIconSize(QSize(22, 22));
    m_configure->setAutoRaise(true);
    m_configure->setToolTip(u"ربط الفروع"_s);
    // Stays disabled until a configuration has arrived, because configureBranches() does nothing
    // without one.
    m_configure->setEnabled(false);
    bar->addWidget(m_configure);
    connect(m_configure, &QToolButton::clicked, this, [this] { QCoro::connect(configureBranches(), this, [] {}); });
    connect(refresh, &QToolButton::clicked, this, [this] { QCoro::connect(reload(), this, [] {}); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.9, this), 1);

    // Must stay last: reload() calls showLoading(), which uses the button, the panels and the
    // progress bar created above.
    QCoro::connect(reload(), this, [] {});
}

DovraneStructureManagementPage::~DovraneStructureManagementPage() = default;

// Starts a new load and makes any earlier one obsolete. Each call takes the next generation number
// and compares it after the wait. If loads 2 and 3 overlap, load 2 finds m_generation at 3 and
// ends without touching the screen or emitting loaded(), whichever answer comes first.
QCoro::Task<> DovraneStructureManagementPage::reload()
{
    QPointer self(this);
    const int generation = ++m_generation;
    // Cleared before the wait, so that actions started during the load find no configuration and
    // return.
    m_config.reset();
    showLoading();
    // The error is carried out of the catch block as text, so that success and failure pass the
    // same check for a destroyed page or a newer load.
    QString failure;
    QVariantMap config;
    try {
        config = co_await Service::loadConfig();
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    // The order matters: m_generation belongs to the page and may be read only once self has shown
    // that the page still exists.
    if (!self || generation != m_generation)
        co_return;
    if (failure.isEmpty()) {
        m_config = std::move(config);
        showStructure();
    } else {
        showError(failure);
    }
    emit loaded();
}

// Only hides the previous cards; they stay in m_list until showError() or showStructure() clears
// it.
void DovraneStructureManagementPage::showLoading()
{
    m_configure->setEnabled(false);
    m_error->hide();
    m_scroll->hide();
    m_loading->show();
}

void DovraneStructureManagementPage::showError(const QString &message)
{
    m_configure->setEnabled(false);
    m_loading->hide();
    m_scroll->hide();
    // Removes the cards of an earlier successful load, which no longer have a configuration behind
    // them.
    NorvoWidgetKit::clearLayout(m_list);
    m_errorText->setText(u"تعذر تحميل ربط الدوفران:\n"_s + message);
    m_error->show();
}

// Rebuilds all cards from scratch. m_config has to be set before the call, because the card
// builders read it and treat a missing one as an empty map, which would show everything as
// unlinked.
void DovraneStructureManagementPage::showStructure()
{
    m_configure->setEnabled(true);
    m_loading->hide();
    m_error->hide();
    NorvoWidgetKit::clearLayout(m_list);
    m_list->addWidget(heroCard());
    m_list->addWidget(unifiedMonitorCard());
    m_list->addWidget(Parts::heading(u"الفروع"_s));
    for (const Service::Branch &branch : Service::branches())
        m_list->addWidget(branchCard(branch.key, branch.title, DovraneStructureIcons::icon(branchGlyph(branch.key))));
    auto *note = new QLabel(u"هذا الحقل خاص بالدوفران فقط. بعد ربط الفروع الثلاثة، استيراد المدرسين بين هذه الفروع يقتصر عليها وحدها، بينما بقية المدارس تبقى على منطقها الحالي بدون تغيير."_s);
    note->setObjectName(u"dovraneStructureNote"_s);
    note->setWordWrap(true);
    note->setStyleSheet(u"color: #546E7A;"_s);
    m_list->addWidget(note);
    // Takes up the spare height, so that the cards stay together at the top when they don't fill
    // the screen.
    m_list->addStretch(1);
    m_scroll->show();
}

QWidget *DovraneStructureManagementPage::heroCard()
{
    auto *card = new QWidget;
    card->setObjectName(u"dovraneHeroCard"_s);
    card->setAttribute(Qt::WA_StyledBackground);
    // The gradient is tied to the card's object name so that child widgets don't inherit it, while
    // the second rule reaches the labels inside the card.
    card->setStyleSheet(u"#dovraneHeroCard { border-radius: 22px; background: qlineargradient(x1:0, y1:0, x2:1, y2:1,"
                        " stop:0 #0C3152, stop:1 #155FA0); } #dovraneHeroCard QLabel { color: white; }"_s);
    auto *title = NorvoWidgetKit::boldLabel(u"مدارس الدوفران الأهلية"_s, card, 1.25);
    auto *line = new QLabel(u"ربط الفروع والحسابات الخاصة بالدوفران بالمدارس الموجودة فعلياً في النظام."_s, card);
    line->setWordWrap(true);
    auto *button = new QPushButton(DovraneStructureIcons::icon(Glyph::Link), u"ربط الفروع"_s, card);
    button->setObjectName(u"dovraneHeroConfigure"_s);
    button->setStyleSheet(u"QPushButton { background: white; color: #0C3152; border: none; border-radius: 12px;"
                          " padding: 8px 18px; font-weight: bold; }"_s);
    connect(button, &QPushButton::clicked, this, [this] { QCoro::connect(configureBranches(), this, [] {}); });
    // An alpha of 60 out of 255 leaves the white school at about a quarter of full opacity, as a
    // faint watermark.
    auto *watermark = Parts::iconLabel(DovraneStructureIcons::icon(Glyph::School, QColor(255, 255, 255, 60)), 72, card);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    texts->addWidget(title);
    texts->addWidget(line);
    texts->addWidget(button, 0, Qt::AlignLeading);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(20, 18, 20, 18);
    row->addLayout(texts, 1);
    row->addWidget(watermark, 0, Qt::AlignTop);
    return card;
}

// Chooses its line in a fixed order: missing branch schools come first, then a missing account,
// then the account's name. With two of three branches linked it asks for the branches, even if an
// account name is stored.
QWidget *DovraneStructureManagementPage::unifiedMonitorCard()
{
    const QVariantMap config = m_config.value_or(QVariantMap());
    bool allLinked = true;
    for (const Service::Branch &branch : Service::branches())
        allLinked = allLinked && !Service::branchSchoolId(config, branch.key).isEmpty();
    const QString name = RecordText::of(Service::unifiedMonitor(config), u"name"_s).trimmed();
    const QString line = !allLinked    ? u"اربط الفروع الثلاثة أولاً"_s
                         : name.isEmpty() ? u"اضغط لربط حساب المتابعة مباشرة بالمدارس الثلاثة"_s
                                          : u"الحساب المرتبط: "_s + name;

    auto *content = new QWidget;
    auto *badge = new DovraneIconBadge(DovraneStructureIcons::icon(Glyph::Eye), QColor(DovraneTheme::blue), 46, content);
    auto *title = NorvoWidgetKit::boldLabel(u"المتابعة الموحدة"_s, content);
    auto *lineLabel = new QLabel(line, content);
    lineLabel->setObjectName(u"dovraneUnifiedMonitorLine"_s);
    // The line can contain a stored account name, which must appear literally and not be read as
    // markup.
    lineLabel->setTextFormat(Qt::PlainText);
    lineLabel->setWordWrap(true);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(title);
    texts->addWidget(lineLabel);
    const bool linked = !name.isEmpty();
    auto *mark = Parts::iconLabel(linked ? DovraneStructureIcons::icon(Glyph::Check, QColor(Parts::green))
                                         : DovraneStructureIcons::icon(Glyph::ChevronLeft, QColor(Parts::grey)),
                                  22, content);
    mark->setObjectName(u"dovraneUnifiedMonitorMark"_s);
    mark->setProperty("linked", linked);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(badge);
    row->addLayout(texts, 1);
    row->addWidget(mark);

    // Left empty while a branch has no school, so the card gets no action. This test only looks
    // for non-empty ids; openUnifiedMonitor() also requires them to differ.
    std::function<void()> onTap;
    if (allLinked)
        onTap = [this] { QCoro::connect(openUnifiedMonitor(), this, [] {}); };
    auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 20, onTap);
    card->setObjectName(u"dovraneUnifiedMonitorCard"_s);
    return card;
}

// Treats the branch as linked when a school name is stored, and this one flag decides the status
// text, the accent colour, the link mark and whether the role buttons are enabled. The school id
// is tested separately, in openBranchRole().
QWidget *DovraneStructureManagementPage::branchCard(const QString &branchKey, const QString &branchTitle,
                                                    const QIcon &icon)
{
    const QVariantMap config = m_config.value_or(QVariantMap());
    const QString schoolName = Service::branchSchoolName(config, branchKey);
    const bool linked = !schoolName.isEmpty();
    const QColor accent = linked ? QColor(Parts::green) : QColor(Parts::orange);

    auto *content = new QWidget;
    auto *badge = new DovraneIconBadge(icon, QColor(DovraneTheme::blue), 46, content);
    auto *title = NorvoWidgetKit::boldLabel(branchTitle, content);
    auto *status = Parts::coloured(linked ? u"مربوط بـ "_s + schoolName : u"غير مربوط بمدرسة بعد"_s, accent,
                                   u"dovraneBranchStatus-"_s + branchKey, content);
    status->setWordWrap(true);
    status->setProperty("linked", linked);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(title);
    texts->addWidget(status);
    auto *linkMark = Parts::iconLabel(DovraneStructureIcons::icon(linked ? Glyph::Link : Glyph::LinkOff, accent), 24, content);
    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(badge);
    top->addLayout(texts, 1);
    top->addWidget(linkMark);

    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addLayout(top);
    for (const RoleVisual &role : roleVisuals())
        column->addWidget(roleLinkButton(branchKey, role.key, role.title, DovraneStructureIcons::icon(role.glyph), linked));

    auto *card = new DovraneWatermarkCard(content, QMargins(14, 14, 14, 14), Qt::white, std::nullopt, 22);
    card->setObjectName(u"dovraneBranch-"_s + branchKey);
    return card;
}

// Builds the row as a button with its own layout of labels rather than button text, which allows
// two lines and two icons. The labels ignore the mouse, so a click on them reaches the button. A
// role counts as linked when its stored name is not blank after trimming.
QWidget *DovraneStructureManagementPage::roleLinkButton(const QString &branchKey, const QString &roleKey,
                                                        const QString &roleTitle, const QIcon &roleIcon, bool enabled)
{
    const QVariantMap config = m_config.value_or(QVariantMap());
    const QString name = RecordText::of(Service::linkedRole(config, branchKey, roleKey), u"name"_s).trimmed();
    const bool linked = !name.isEmpty();
    // Keeps object names unique across the cards, for example "primaryBoys-manager", since each
    // role key occurs once per branch.
    const QString suffix = branchKey + u'-' + roleKey;

    auto *button = new QPushButton;
    button->setObjectName(u"dovraneRole-"_s + suffix);
    button->setEnabled(enabled);
    button->setProperty("linked", linked);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(u"QPushButton { background: #F7FAFD; border: 1px solid %1; border-radius: 14px; text-align: right; }"
                          "QPushButton:disabled { background: #F1F3F5; border-color: #E0E4E8; }"_s
                              .arg(linked ? QColor(Parts::green).name() : u"#DDE5EE"_s));
    auto *icon = Parts::iconLabel(roleIcon, 24, button);
    auto *title = NorvoWidgetKit::boldLabel(roleTitle, button);
    auto *sub = Parts::coloured(linked ? name : u"اضغط لربط الحساب"_s, linked ? QColor(Parts::green) : QColor(Parts::grey),
                                u"dovraneRoleName-"_s + suffix, button);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(title);
    texts->addWidget(sub);
    auto *mark = Parts::iconLabel(linked ? DovraneStructureIcons::icon(Glyph::Check, QColor(Parts::green))
                                         : DovraneStructureIcons::icon(Glyph::ChevronLeft, QColor(Parts::grey)),
                                  18, button);
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    row->addWidget(icon);
    row->addLayout(texts, 1);
    row->addWidget(mark);
    // The labels sit in the button's layout: the button is as tall as they need.
    for (QLabel *label : {icon, title, sub, mark})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // QPushButton computes its size hint from its own text and icon, both empty here, and ignores
    // the layout, so without this the labels would be squeezed.
    button->setMinimumHeight(row->sizeHint().height());
    // Captures copies, because the parameters are references that may be gone by the time of the
    // click.
    connect(button, &QPushButton::clicked, this, [this, branchKey, roleKey, roleTitle, roleIcon] {
        QCoro::connect(openBranchRole(branchKey, roleKey, roleTitle, roleIcon), this, [] {});
    });
    return button;
}

// Opens the binding page for one role and waits until it is closed. The parameters are taken by
// value because the coroutine goes on after its caller's arguments have gone.
QCoro::Task<> DovraneStructureManagementPage::openBranchRole(QString branchKey, QString roleKey, QString roleTitle,
                                                             QIcon roleIcon)
{
    if (!m_config)
        co_return;
    QPointer self(this);
    const QString branchTitle = Service::branchTitle(branchKey);
    // Everything the new page needs is read before the wait, as a later reload() resets m_config.
    const QString schoolId = Service::branchSchoolId(*m_config, branchKey);
    const QString schoolName = Service::branchSchoolName(*m_config, branchKey);
    if (schoolId.isEmpty()) {
        NorvoSnackBar::show(this, u"اربط "_s + branchTitle + u" بمدرستها أولاً"_s);
        co_return;
    }
    NorvoNavigator *navigator = NorvoNavigator::of(this);
    if (!navigator)
        co_return;
    // The result is not used: the links are loaded again after every return, whether or not
    // something was changed.
    co_await navigator->pushForResult(
        new DovraneRoleBindingPage(branchKey, branchTitle, roleKey, roleTitle, roleIcon, schoolId, schoolName));
    if (self)
        co_await reload();
}

// Opens the page for the account that follows all branches, but only when three different schools
// are linked, and reloads afterwards as openBranchRole() does.
QCoro::Task<> DovraneStructureManagementPage::openUnifiedMonitor()
{
    if (!m_config)
        co_return;
    QPointer self(this);
    // A set merges equal ids, so branches linked to schools A, A and B give a size of 2 and are
    // turned away below.
    QSet<QString> ids;
    for (const Service::Branch &branch : Service::branches()) {
        const QString id = Service::branchSchoolId(*m_config, branch.key);
        if (!id.isEmpty())
            ids.insert(id);
    }
    // This number has to match the length of Service::branches(); with a fourth linked branch the
    // test would no longer pass.
    if (ids.size() != 3) {
        NorvoSnackBar::show(this, u"اربط الفروع الثلاثة أولاً"_s);
        co_return;
    }
    NorvoNavigator *navigator = NorvoNavigator::of(this);
    if (!navigator)
        co_return;
    co_await navigator->pushForResult(new DovraneUnifiedMonitorBindingPage);
    if (self)
        co_await reload();
}

// Lets the user choose a school for every branch and saves all choices in one call. It waits three
// times before the final reload: for the schools, for the dialog and for the save.
QCoro::Task<> DovraneStructureManagementPage::configureBranches()
{
    if (!m_config)
        co_return;
    QPointer self(this);
    // A copy, because a refresh during the wait for the schools resets m_config while the dialog
    // still needs the stored ids for its preselection.
    const QVariantMap config = *m_config;

    QList<QueryDocumentSnapshot> schools;
    try {
        schools = co_await Service::loadSchools();
    } catch (const std::exception &e) {
        // No dialog without the schools to choose from; the bar says why.
        qDebug().noquote() << "DovraneStructureManagementPage: schools not loaded:" << NorvoWidgetKit::errorText(e);
        if (self)
            NorvoSnackBar::show(this, NorvoWidgetKit::errorText(e));
        co_return;
    }
    if (!self)
        co_return;
    if (schools.isEmpty()) {
        NorvoSnackBar::show(this, u"لا توجد مدارس حالية يمكن ربط فروع الدوفران بها"_s);
        co_return;
    }

    QDialog *dialog = NorvoDialogs::create(this, u"ربط فروع الدوفران"_s, u"dovraneBranchesDialog"_s);
    // Relies on NorvoDialogs::create() giving the dialog a QVBoxLayout; the static cast does not
    // check it.
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    auto *note = new QLabel(u"اختر المدرسة الموجودة فعلياً في النظام لكل فرع. لن يتم إنشاء مدرسة جديدة ولن تتغير بيانات المدارس القديمة."_s,
                            dialog);
    note->setObjectName(u"dovraneBranchesNote"_s);
    note->setWordWrap(true);
    layout->addWidget(note);

    // Filled in the order of Service::branches(). The position in this list is the only thing that
    // ties a choice to its branch when the entries are built.
    QList<QComboBox *> combos;
    for (const Service::Branch &branch : Service::branches()) {
        auto *label = new QLabel(branch.title, dialog);
        auto *labelRow = new QHBoxLayout;
        labelRow->addWidget(Parts::iconLabel(DovraneStructureIcons::icon(branchGlyph(branch.key)), 20, dialog));
        labelRow->addWidget(label, 1);
        layout->addLayout(labelRow);

        auto *combo = new QComboBox(dialog);
        combo->setObjectName(u"dovraneBranchChoice-"_s + branch.key);
        // One line per school, cut with an ellipsis when narrow.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // With this size policy the width follows the given 24 characters and not the longest
        // school name.
        combo->setMinimumContentsLength(24);
        for (const QueryDocumentSnapshot &school : schools)
            combo->addItem(Service::schoolDisplayName(school.data()), school.id());
        // The stored school when it still exists, else no choice.
        combo->setCurrentIndex(combo->findData(Service::branchSchoolId(config, branch.key)));
        layout->addWidget(combo);
        combos << combo;
    }

    // Shared by the save handler, which fills it, and this coroutine, which reads it after the
    // dialog has closed, so it doesn't depend on the dialog's lifetime.
    auto chosen = std::make_shared<QList<BranchChoice>>();
    auto *cancel = new QPushButton(u"إلغاء"_s, dialog);
    cancel->setObjectName(u"dovraneBranchesCancel"_s);
    DovraneTheme::setVariant(cancel, u"text"_s);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto *save = new QPushButton(DovraneStructureIcons::icon(Glyph::Link, Qt::white), u"حفظ الربط"_s, dialog);
    save->setObjectName(u"dovraneBranchesSave"_s);
    save->setDefault(true);
    DovraneTheme::setVariant(save, u"filled"_s);
    // Accepts the dialog only with a complete set of different schools. With three branches, two
    // choices fail the first size test and leave the dialog open; choices A, B, A give three
    // entries but two distinct ids and bring up the message. chosen is written only after both
    // tests.
    connect(save, &QPushButton::clicked, dialog, [dialog, combos, chosen] {
        QList<BranchChoice> choices;
        QSet<QString> distinct;
        for (QComboBox *combo : combos) {
            // Index -1 means that nothing is selected, which is also the initial state when the
            // stored school was not found in the list.
            const QString id = combo->currentIndex() < 0 ? QString() : combo->currentData().toString().trimmed();
            if (id.isEmpty())
                continue;
            choices << BranchChoice{id, combo->currentText()};
            distinct.insert(id);
        }
        if (choices.size() < combos.size())
            return;
        if (distinct.size() < choices.size()) {
            NorvoSnackBar::show(dialog, u"كل فرع يجب أن يرتبط بمدرسة مختلفة"_s);
            return;
        }
        *chosen = choices;
        dialog->accept();
    });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    layout->addLayout(buttons);

    const int answer = co_await NorvoDialogs::run(dialog);
    // The size test guards the at(i) lookups below, which need exactly one choice per branch.
    // After a cancel the list is still empty.
    if (!self || answer != QDialog::Accepted || chosen->size() != Service::branches().size())
        co_return;

    QVariantMap entries;
    for (qsizetype i = 0; i < chosen->size(); ++i) {
        // Choice i belongs to branch i, because the combo boxes were created in branch order and a
        // skipped one would have kept the dialog open.
        entries.insert(Service::branches().at(i).key,
                       QVariantMap{{u"schoolId"_s, chosen->at(i).schoolId}, {u"schoolName"_s, chosen->at(i).schoolName}});
    }
    QString failure;
    try {
        co_await Service::saveBranchSchools(std::move(entries));
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    // The save has already ended here, so if the page has gone only the message and the reload are
    // dropped.
    if (!self)
        co_return;
    // After a failure the page is not reloaded, and the cards keep showing the links from the last
    // load.
    if (!failure.isEmpty()) {
        NorvoSnackBar::show(this, u"تعذر حفظ ربط الفروع: "_s + failure);
        co_return;
    }
    NorvoSnackBar::show(this, u"تم ربط فروع الدوفران بالمدارس الحالية"_s);
    co_await reload();
}
