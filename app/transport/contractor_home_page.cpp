/*
 * Builds the contractor's home from one profile map: an app bar, a greeting header and four action
 * cards. The static helpers derive ids, names and the current school from that map, and the
 * header, the cards and the saved-login entries share them. Three cards go through the school
 * choice first and then open a page with the contractor id and the chosen school id; the search
 * card passes the whole list of schools instead. Saved logins and sign-out are handed to shared
 * transport helpers, which receive this role's texts and functions. A card's action ends with
 * actionFinished even when no page was opened.
 */
#include "transport/contractor_home_page.h"

#include "school/dovrane_structure_icons.h"
#include "transport/contractor_driver_tracking_page.h"
#include "transport/contractor_drivers_page.h"
#include "transport/contractor_students_page.h"
#include "transport/transport_account_kit.h"
#include "transport/transport_local_photo_avatar.h"
#include "transport/transport_saved_logins.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_navigator_push.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "dovrane_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb contractorHomeBlue = 0xFF155FA0;
constexpr QRgb contractorHomeTitleBlue = 0xFF102A43;
constexpr QRgb contractorHomeGrey = 0xFF718096;
constexpr QRgb contractorHomeGold = 0xFFC9A452;

// Shown when the profile carries no school name; schoolNameAt() builds its numbered fallback from
// the same word, so both read alike.
const QString kContractorHomeSchool = u"المدرسة"_s;

enum class ContractorHomeGlyph { Badge, Pin, Group, PersonSearch, Briefcase };

// The home's line icons, drawn in one colour on a 48 by 48 square.
QIcon contractorHomeIcon(ContractorHomeGlyph glyph, QColor colour)
{
    // The glyph is captured by value, so the drawing function does not depend on this call's
    // variables still being there when it runs.
    return TransportAccountKit::lineIcon(colour, 3.6, [glyph](QPainter &p) {
        switch (glyph) {
        case ContractorHomeGlyph::Badge:
            p.drawRoundedRect(QRectF(8, 10, 32, 28), 4, 4);
            p.drawEllipse(QPointF(18, 21), 4, 4);
            p.drawLine(QPointF(12, 32), QPointF(24, 32));
            p.drawLine(QPointF(28, 19), QPointF(35, 19));
            p.drawLine(QPointF(28, 26), QPointF(35, 26));
            break;
        // The braces are needed: without a scope of its own, the path's initialisation would be
        // jumped over by the later case labels, which C++ rejects.
        case ContractorHomeGlyph::Pin: {
            QPainterPath pin;
            // The outline starts at the tip (24, 43) and climbs the left side to (10, 19). The arc
            // then begins at 180 degrees, which is that same point, and its negative sweep runs
            // clockwise over the top to (38, 19), where the last curve returns to the tip.
            // Changing the arc's rectangle without the curves' end points would add a straight
            // joining line.
            pin.moveTo(24, 43);
            pin.cubicTo(13, 31, 10, 25, 10, 19);
            pin.arcTo(QRectF(10, 5, 28, 28), 180, -180);
            pin.cubicTo(38, 25, 35, 31, 24, 43);
            p.drawPath(pin);
            p.drawEllipse(QPointF(24, 19), 5, 5);
            break;
        }
        case ContractorHomeGlyph::Group:
            TransportAccountKit::drawPerson(p, QPointF(17, 16), 5.5, QRectF(6, 28, 22, 12));
            TransportAccountKit::drawPerson(p, QPointF(32, 18), 4.5, QRectF(25, 29, 17, 10));
            break;
        case ContractorHomeGlyph::PersonSearch:
            TransportAccountKit::drawPerson(p, QPointF(18, 15), 6, QRectF(6, 29, 24, 12));
            p.drawEllipse(QPointF(33, 31), 5.5, 5.5);
            p.drawLine(QPointF(37, 35), QPointF(42, 40));
            break;
        case ContractorHomeGlyph::Briefcase:
            p.drawRoundedRect(QRectF(7, 15, 34, 24), 4, 4);
            p.drawRoundedRect(QRectF(18, 9, 12, 6), 2, 2);
            p.drawLine(QPointF(7, 25), QPointF(41, 25));
            break;
        }
    });
}

// The list field's items (a list value only) as trimmed text without blanks, with the single
// field's text put in front when it is new.
QStringList contractorHomeList(const QVariantMap &profile, const QString &listKey, const QString &singleKey)
{
    // The order matters because the current school is the first item. With the list B, C and the
    // single value A the result is A, B, C and A is current; with the single value C nothing is
    // added, the list stays B, C and B is current.
    QStringList items = RecordText::texts(profile, listKey);
    const QString single = RecordText::of(profile, singleKey).trimmed();
    if (!single.isEmpty() && !items.contains(single))
        items.prepend(single);
    return items;
}

// Turns a stored login into the entry the shared saved-logins helpers work with. The values are
// matched to the fields by position, so this line has to follow the order in which Login declares
// them; the last one marks the signed-in account.
TransportSavedLogins::Login contractorHomeLogin(const ContractorSavedAccount &login, const QVariantMap &profile)
{
    return {login.username, login.password, login.contractorName, login.schoolName,
            ContractorHomePage::isCurrentLogin(login, profile)};
}

// Reads the stored logins anew on each call and marks them against the given profile. The profile
// is taken by value because the coroutine still needs it after waiting for the stored list, when
// the caller's own copy may be gone.
QCoro::Task<QList<TransportSavedLogins::Login>> contractorHomeLogins(QVariantMap profile)
{
    QList<TransportSavedLogins::Login> logins;
    for (const ContractorSavedAccount &login : co_await ContractorSavedAccountsService::load())
        logins.append(contractorHomeLogin(login, profile));
    co_return logins;
}

// Kept as a plain function with just a parent argument so that the role description can hold its
// address.
QWidget *contractorHomeLoginPicture(QWidget *parent)
{
    return NorvoWidgetKit::iconLabel(contractorHomeIcon(ContractorHomeGlyph::Briefcase, QColor::fromRgb(contractorHomeBlue)),
                                     28, parent);
}

// Describes the contractor role to the shared helpers: keys, texts, then the functions that list,
// save, remove and picture a login. The values are matched by position, and several neighbours are
// plain strings, so swapping two of them would still compile. The functions are free or static
// ones, so a role holds no pointer to the home.
TransportSavedLogins::Role contractorHomeLoginRole()
{
    return {u"contractor"_s,
            u"contractorHome"_s,
            u"إضافة حساب متعهد آخر"_s,
            u"إضافة حساب متعهد"_s,
            u"هذا الحساب ليس حساب متعهد"_s,
            &contractorHomeLogins,
            &ContractorSavedAccountsService::saveContractorLogin,
            &ContractorSavedAccountsService::remove,
            &contractorHomeLoginPicture};
}

} // namespace

// --- Header and action cards

ContractorHomeHeader::ContractorHomeHeader(QString contractorName, QString schoolLine, QWidget *parent)
    : DovraneRoleHeader(std::move(contractorName), u"حساب متعهد النقل"_s, std::move(schoolLine),
                        TransportLocalPhotoAvatar::busIcon(), TransportAccountKit::brandCap(u"contractorHomeCap"_s),
                        parent)
{
    setObjectName(u"contractorHomeHeader"_s);
}

// Base classes are initialised before members, so the content lambda reads title and subtitle
// while they are still whole; only afterwards do m_title and m_subtitle move them away. Moving
// either string inside the base's arguments would leave the accessors empty.
ContractorHomeAction::ContractorHomeAction(QIcon icon, QString title, QString subtitle, std::function<void()> onTap,
                                           QWidget *parent)
    : DovraneWatermarkCard(
          [&] {
              // The row is made without a parent because the card it belongs to does not exist yet
              // at this point; it is handed over as the card's content.
              auto *row = new QWidget;
              row->setAttribute(Qt::WA_TranslucentBackground);
              auto *layout = new QHBoxLayout(row);
              layout->setContentsMargins(16, 12, 16, 12);
              layout->setSpacing(14);
              layout->addWidget(new DovraneIconBadge(icon, QColor::fromRgb(contractorHomeBlue), 46, row));
              auto *texts = new QVBoxLayout;
              texts->setSpacing(3);
              QLabel *titleLabel = NorvoWidgetKit::label(title, u"contractorHomeActionTitle"_s, row);
              titleLabel->setFont(NorvoWidgetKit::sized(titleLabel->font(), 16, QFont::Black));
              titleLabel->setStyleSheet(u"color: %1;"_s.arg(QColor::fromRgb(contractorHomeTitleBlue).name()));
              QLabel *subtitleLabel = NorvoWidgetKit::label(subtitle, u"contractorHomeActionSubtitle"_s, row);
              subtitleLabel->setStyleSheet(u"color: %1;"_s.arg(QColor::fromRgb(contractorHomeGrey).name()));
              texts->addWidget(titleLabel);
              texts->addWidget(subtitleLabel);
              // The stretch gives the texts the spare width, which keeps the badge and the chevron
              // at the two ends of the card.
              layout->addLayout(texts, 1);
              layout->addWidget(NorvoWidgetKit::iconLabel(
                  DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::ChevronLeft, QColor::fromRgb(contractorHomeGold)),
                  20, row));
              return row;
          }(),
          QMargins(0, 0, 0, 0), Qt::white, std::nullopt, 22, std::move(onTap), 0.035, 112, parent),
      m_title(std::move(title)), m_subtitle(std::move(subtitle))
{
    setCursor(Qt::PointingHandCursor);
}

// --- The home

ContractorHomePage::ContractorHomePage(QVariantMap profile, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile))
{
    setObjectName(u"contractorHomePage"_s);
    setAutoFillBackground(true);
    // Child widgets inherit this direction, and Qt mirrors their box layouts: what is added first
    // stands at the right. That is why the cards end with a chevron pointing left.
    setLayoutDirection(Qt::RightToLeft);

    // App bar: the title centred between the two actions.
    auto *switchAccount = new QToolButton(this);
    switchAccount->setObjectName(u"contractorHomeSwitchAccount"_s);
    switchAccount->setIcon(TransportAccountKit::icon(TransportAccountKit::Glyph::SwitchAccount, QColor(DovraneTheme::navy)));
    switchAccount->setIconSize(QSize(24, 24));
    switchAccount->setToolTip(u"تبديل المدرسة / الحساب"_s);
    switchAccount->setAutoRaise(true);
    // The task starts running as soon as the coroutine is called; run() only keeps it connected to
    // this page and reports its end.
    connect(switchAccount, &QToolButton::clicked, this, [this] { run(_showSavedAccountsDialog()); });
    auto *signOut = new QToolButton(this);
    signOut->setObjectName(u"contractorHomeSignOut"_s);
    signOut->setIcon(TransportAccountKit::icon(TransportAccountKit::Glyph::Logout, QColor(DovraneTheme::navy)));
    signOut->setIconSize(QSize(24, 24));
    signOut->setToolTip(u"تسجيل الخروج"_s);
    signOut->setAutoRaise(true);
    // The profile is copied into the coroutine, which therefore does not read m_profile later,
    // when the home may already be deleted.
    connect(signOut, &QToolButton::clicked, this, [this] { run(_confirmSignOut(this, m_profile)); });
    auto *title = NorvoWidgetKit::boldLabel(u"إدارة النقل - المتعهد"_s, this, 1.15);
    title->setObjectName(u"contractorHomeTitle"_s);
    title->setAlignment(Qt::AlignCenter);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 0, 16, 0);
    bar->addSpacing(switchAccount->sizeHint().width() + signOut->sizeHint().width()); // keeps the title centred
    bar->addWidget(title, 1);
    bar->addWidget(switchAccount);
    bar->addWidget(signOut);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(6);
    layout->addLayout(bar);
    // The body is built once from m_profile, which is const, so a changed profile needs a new home
    // page rather than a refresh of this one.
    layout->addWidget(new DovraneScreenBackground(buildBody(), 0.045, 0.78, this), 1);
}

ContractorHomePage::~ContractorHomePage() = default;

QString ContractorHomePage::contractorIdOf(const QVariantMap &profile)
{
    return RecordText::of(profile, u"contractorId"_s);
}

QString ContractorHomePage::contractorNameOf(const QVariantMap &profile)
{
    // A contractor with neither field still gets a header that reads naturally, since the last
    // argument is the text used when both keys give nothing.
    return RecordText::first(profile, {u"fullName"_s, u"name"_s}, u"المتعهد"_s);
}

QStringList ContractorHomePage::schoolIdsOf(const QVariantMap &profile)
{
    return contractorHomeList(profile, u"schoolIds"_s, u"schoolId"_s);
}

QStringList ContractorHomePage::schoolNamesOf(const QVariantMap &profile)
{
    return contractorHomeList(profile, u"schoolNames"_s, u"schoolName"_s);
}

QString ContractorHomePage::schoolNameAt(const QStringList &names, qsizetype index)
{
    // Names and ids are separate lists, so there may be fewer names than schools. With one name
    // and two ids, index 0 gives that name and index 1 gives the general word followed by 2. The
    // lower bound also keeps a negative index away from at().
    if (index >= 0 && index < names.size())
        return names.at(index);
    return kContractorHomeSchool + u' ' + QString::number(index + 1);
}

QString ContractorHomePage::currentSchoolIdOf(const QVariantMap &profile)
{
    const QStringList ids = schoolIdsOf(profile);
    // The empty case is tested first because first() may not be called on an empty list.
    return ids.isEmpty() ? QString() : ids.first();
}

QString ContractorHomePage::currentSchoolNameOf(const QVariantMap &profile)
{
    const QStringList names = schoolNamesOf(profile);
    return names.isEmpty() ? kContractorHomeSchool : names.first();
}

QString ContractorHomePage::schoolLineOf(const QVariantMap &profile)
{
    const QStringList names = schoolNamesOf(profile);
    // Two names A and B become "A • B". Without names the joined text would be empty, so the call
    // falls through to the general word for a school.
    return names.isEmpty() ? currentSchoolNameOf(profile) : names.join(u" • "_s);
}

bool ContractorHomePage::isCurrentLogin(const ContractorSavedAccount &login, const QVariantMap &profile)
{
    // Both ids have to match. Comparing the contractor id alone would mark one contractor's logins
    // at two different schools as current at the same time.
    return login.schoolId == currentSchoolIdOf(profile) && login.contractorId == contractorIdOf(profile);
}

QWidget *ContractorHomePage::contractorDriversPage(QString contractorId, QString schoolId)
{
    // Made without a parent: open() passes the new page on to the navigator. This function and the
    // two after it share one signature, so openForChosenSchool() can take any of them.
    return new ContractorDriversPage(std::move(contractorId), std::move(schoolId));
}

QWidget *ContractorHomePage::contractorDriverTrackingPage(QString contractorId, QString schoolId)
{
    return new ContractorDriverTrackingPage(std::move(contractorId), std::move(schoolId));
}

QWidget *ContractorHomePage::contractorStudentsPage(QString contractorId, QString schoolId)
{
    return new ContractorStudentsPage(std::move(contractorId), std::move(schoolId));
}

QWidget *ContractorHomePage::contractorStudentSearchPage(QString contractorId, QStringList schoolIds,
                                                         QStringList schoolNames)
{
    // Takes the lists instead of one school, so it does not fit openForChosenSchool() and is
    // called from _openStudentSearch().
    return new ContractorStudentSearchPage(std::move(contractorId), std::move(schoolIds), std::move(schoolNames));
}

QWidget *ContractorHomePage::buildBody()
{
    auto *host = new QWidget;
    host->setObjectName(u"contractorHomeBody"_s);
    host->setAttribute(Qt::WA_TranslucentBackground);
    auto *centre = new QHBoxLayout(host);
    centre->setContentsMargins(16, 16, 16, 16);
    auto *columnHost = new QWidget(host);
    columnHost->setAttribute(Qt::WA_TranslucentBackground);
    // The column grows with the window up to 900 pixels; beyond that the extra width stays empty
    // instead of stretching the cards.
    columnHost->setMaximumWidth(900);
    auto *column = new QVBoxLayout(columnHost);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    centre->addWidget(columnHost, 1);

    column->addWidget(new ContractorHomeHeader(contractorNameOf(m_profile), schoolLineOf(m_profile), columnHost));
    column->addSpacing(6);

    // Adds one card below the previous ones, so the order of the calls is the order on screen. The
    // object name is set here because the card's constructor does not take one.
    const auto add = [this, column, columnHost](const QString &objectName, ContractorHomeGlyph glyph, const QString &title,
                                                const QString &subtitle, std::function<void()> onTap) {
        auto *action = new ContractorHomeAction(contractorHomeIcon(glyph, QColor::fromRgb(contractorHomeBlue)), title,
                                                subtitle, std::move(onTap), columnHost);
        action->setObjectName(objectName);
        column->addWidget(action);
    };
    add(u"contractorHomeDrivers"_s, ContractorHomeGlyph::Badge, u"السائقون"_s,
        u"إضافة السائقين وإدارة بياناتهم وحساباتهم."_s, [this] { openForChosenSchool(&contractorDriversPage); });
    add(u"contractorHomeTracking"_s, ContractorHomeGlyph::Pin, u"متابعة السائق على الخريطة"_s,
        u"مشاهدة موقع السائق أثناء مشاركة الموقع في الرحلة."_s,
        [this] { openForChosenSchool(&contractorDriverTrackingPage); });
    add(u"contractorHomeStudents"_s, ContractorHomeGlyph::Group, u"طلاب المدرسة"_s,
        u"الصفوف ثم الطلاب وربط الطالب بالسائق."_s, [this] { openForChosenSchool(&contractorStudentsPage); });
    add(u"contractorHomeStudentSearch"_s, ContractorHomeGlyph::PersonSearch, u"بحث عن طالب"_s,
        u"البحث في جميع المدارس المرتبطة ومعرفة السائق المسؤول."_s, [this] { _openStudentSearch(); });
    // Takes up the spare height at the bottom, so that the cards keep their natural height in a
    // tall window.
    column->addStretch(1);

    return DovraneScrollList::around(host);
}

void ContractorHomePage::open(QWidget *page)
{
    DovraneNavigatorPush::open(this, page);
}

void ContractorHomePage::run(QCoro::Task<> &&task)
{
    // The page is the context of the connection: if it is deleted before the task ends, the lambda
    // is not run and no signal is sent from a dead object.
    QCoro::connect(std::move(task), this, [this] { emit actionFinished(); });
}

void ContractorHomePage::openForChosenSchool(std::function<QWidget *(QString, QString)> page)
{
    // The page is created only once a school has been chosen, so a dismissed sheet costs nothing.
    // The signal follows in either case, which lets a waiting caller go on after a dismissal too.
    QCoro::connect(_chooseSchoolForTransport(), this,
                   [this, page = std::move(page)](const std::optional<SchoolChoice> &choice) {
                       if (choice)
                           open(page(contractorIdOf(m_profile), choice->id));
                       emit actionFinished();
                   });
}

void ContractorHomePage::_openStudentSearch()
{
    const QStringList ids = schoolIdsOf(m_profile);
    // Without a school there is nothing to search, so no page is opened, yet the signal is still
    // sent. It comes before this call returns, so a listener must be connected beforehand.
    if (!ids.isEmpty())
        open(contractorStudentSearchPage(contractorIdOf(m_profile), ids, schoolNamesOf(m_profile)));
    emit actionFinished();
}

QCoro::Task<std::optional<ContractorHomePage::SchoolChoice>> ContractorHomePage::_chooseSchoolForTransport()
{
    // Local copies of both lists stay in the coroutine while the sheet is open, so the index that
    // comes back refers to the same lists the rows were built from.
    const QStringList ids = schoolIdsOf(m_profile);
    const QStringList names = schoolNamesOf(m_profile);
    if (ids.isEmpty())
        co_return std::nullopt;
    // A single school needs no question: the result is ready without a sheet, and the card's page
    // opens directly.
    if (ids.size() == 1)
        co_return SchoolChoice{ids.first(), names.isEmpty() ? kContractorHomeSchool : names.first()};

    auto *sheet = new QWidget;
    sheet->setObjectName(u"contractorHomeSchoolSheet"_s);
    sheet->setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(18, 10, 18, 18);
    column->setSpacing(0);
    column->addWidget(TransportAccountKit::sheetHandle(sheet), 0, Qt::AlignHCenter);
    column->addSpacing(10);
    const QIcon schoolIcon = DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::School,
                                                         QColor::fromRgb(contractorHomeBlue));
    const QIcon chevron = DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::ChevronLeft, QColor(0x94, 0xA3, 0xB8));
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i > 0) {
            auto *divider = new QWidget(sheet);
            divider->setFixedHeight(1);
            divider->setStyleSheet(u"background: #E4EAF0;"_s);
            column->addWidget(divider);
        }
        const QString name = schoolNameAt(names, i);
        auto *content = new QWidget;
        content->setAttribute(Qt::WA_TranslucentBackground);
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(NorvoWidgetKit::iconLabel(schoolIcon, 24, content));
        row->addWidget(NorvoWidgetKit::label(name, u"contractorHomeSchoolRowName"_s, content), 1);
        row->addWidget(NorvoWidgetKit::iconLabel(chevron, 18, content));
        // The row's position is the sheet's result. The enclosing bottom sheet is looked up at the
        // tap, not here, because the content is put into it only by the show() call further down.
        auto *card = new DovraneWatermarkCard(content, QMargins(8, 14, 8, 14), Qt::white, QColor(Qt::white), 12, [i, sheet] {
            if (NorvoBottomSheet *bottom = NorvoBottomSheet::of(sheet))
                bottom->close(int(i));
        });
        card->setObjectName(u"contractorHomeSchoolRow_"_s + QString::number(i));
        card->setProperty("schoolId", ids.at(i));
        card->setProperty("schoolName", name);
        column->addWidget(card);
    }

    // The home can be deleted while the sheet is waited for; the guarded pointer turns null then,
    // and the coroutine leaves without a choice.
    QPointer<ContractorHomePage> self(this);
    const QVariant picked = co_await NorvoBottomSheet::show(this, sheet);
    if (!self)
        co_return std::nullopt;
    // A sheet closed without a tap gives no usable number. The range test then protects at(): with
    // three schools, 0 to 2 are accepted.
    bool ok = false;
    const int index = picked.toInt(&ok);
    if (!picked.isValid() || !ok || index < 0 || index >= ids.size())
        co_return std::nullopt;
    co_return SchoolChoice{ids.at(index), schoolNameAt(names, index)};
}

QCoro::Task<> ContractorHomePage::_showSavedAccountsDialog()
{
    // The role is a local of the coroutine, so it lives until the awaited sheet has ended.
    const TransportSavedLogins::Role role = contractorHomeLoginRole();
    co_await TransportSavedLogins::showSheet(this, m_profile, role);
}

QCoro::Task<> ContractorHomePage::_switchSavedAccount(ContractorSavedAccount login)
{
    // The current mark is worked out again from this home's profile, not taken from the caller.
    const TransportSavedLogins::Login shown = contractorHomeLogin(login, m_profile);
    co_await TransportSavedLogins::switchTo(this, shown);
}

QCoro::Task<> ContractorHomePage::_removeSavedAccount(ContractorSavedAccount login)
{
    const TransportSavedLogins::Login shown = contractorHomeLogin(login, m_profile);
    const TransportSavedLogins::Role role = contractorHomeLoginRole();
    co_await TransportSavedLogins::forget(this, shown, role);
}

QCoro::Task<> ContractorHomePage::_addContractorAccount()
{
    const TransportSavedLogins::Role role = contractorHomeLoginRole();
    co_await TransportSavedLogins::add(this, role);
}

QCoro::Task<> ContractorHomePage::_confirmSignOut(QWidget *context, QVariantMap profile)
{
    // No member is used here, and the function is static, so the flow does not depend on the home
    // staying alive.
    co_await TransportAccountKit::confirmSignOut(context, std::move(profile), u"contractor"_s,
                                                 &ContractorSavedAccountsService::remove);
}
