/*
 * Builds a supervisor's home screen: a header, a grid of tiles that open the supervision screens,
 * and a card for each school the account follows. The constructor takes the first scope from the
 * profile, builds the widgets, subscribes to the schools and starts syncScope, which replaces the
 * scope with the investor's list when that record names schools. A school list from the stream and
 * a settled scope both lead to refresh, which filters and sorts the schools into m_shown and
 * derives the tile actions, header text, cards and badge from it. The widgets must exist before
 * either path runs. The last tile pulses while the badge counts unseen grade changes.
 */
#include "supervision/monitor_home_page.h"

#include "plans/monitor_plans_page.h"

#include "committee/exam_committee_home_links.h"
#include "committee/exam_committee_motion.h"
#include "dovrane_theme.h"
#include "pages/account_switcher_sheet.h"
#include "school/dovrane_structure_icons.h"
#include "services/account_manager.h"
#include "services/auth_service.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "services/norvo_firestore_compat.h"
#include "services/user.h"
#include "supervision/monitor_attendance_page.h"
#include "supervision/monitor_audit_pages.h"
#include "supervision/monitor_preparation_lock_page.h"
#include "supervision/monitor_student_level_page.h"
#include "supervision/monitor_student_notification_page.h"
#include "supervision/monitor_teacher_attendance_summary_page.h"
#include "supervision/monitor_teacher_performance_page.h"
#include "timetables/teacher_submission_lock_icons.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_cap_tile.h"
#include "widgets/dovrane_home_bar.h"
#include "widgets/dovrane_home_states.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_line_icons.h"
#include "widgets/dovrane_role_header.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_tile_grid.h"
#include "widgets/dovrane_watermark_card.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kMonitorHomeNavy = 0xFF0C3152;
constexpr QRgb kMonitorHomeGrey = 0xFF667085;

// Replaces the alpha rather than multiplying it, so a colour that is already translucent ends up
// with exactly the given opacity.
QColor monitorHomeTint(QColor colour, qreal opacity)
{
    colour.setAlphaF(float(opacity));
    return colour;
}

// Mixes red, green, blue and alpha separately along a straight line: t = 0 gives from, t = 1 gives
// to. A channel going from 0 to 200 at t = 0.25 becomes 50.
QColor monitorHomeBlend(const QColor &from, const QColor &to, qreal t)
{
    const auto mix = [t](int a, int b) { return qRound(a + (b - a) * t); };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()),
                  mix(from.alpha(), to.alpha()));
}

// The value of the first key present and not null, as text; the fallback when there is none.
QString monitorHomeFirstText(const QVariantMap &profile, std::initializer_list<QString> keys, const QString &fallback)
{
    for (const QString &key : keys) {
        const QVariant value = profile.value(key);
        // An empty text still counts as present: it ends the search and neither a later key nor
        // the fallback is used. Callers that cannot show a blank must test for it themselves.
        if (value.isValid() && !value.isNull())
            return RecordText::of(value);
    }
    return fallback;
}

// An empty text stands for "nobody signed in"; the scope is then not written, and the grade
// changes page records no viewer.
QString monitorHomeSessionUid()
{
    const std::optional<User> user = AuthService::auth().currentUser();
    return user ? user->uid() : QString();
}

// The brand cap of the header with its swap mark.
QWidget *monitorHomeEmblem(std::function<void()> action)
{
    auto *cap = new DovraneCapTile(u"monitorHomeEmblem"_s, u"تبديل الحساب"_s, std::move(action));
    cap->showSwapMark();
    return cap;
}

QLabel *monitorHomeHeading(const QString &text, const QString &objectName, QWidget *parent)
{
    QLabel *heading = NorvoWidgetKit::boldLabel(text, parent, 1.15);
    heading->setObjectName(objectName);
    heading->setStyleSheet(u"color: %1;"_s.arg(QColor::fromRgb(kMonitorHomeNavy).name()));
    // The fixed vertical policy keeps the heading at its own height when the column has room to
    // spare.
    heading->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return heading;
}

} // namespace

// --- The tile

_MonitorActionCard::_MonitorActionCard(QIcon icon, QString title, QString subtitle, std::function<void()> action,
                                       bool attention, QColor accent, QWidget *parent)
    : DovraneHomeActionTile(std::move(icon), accent, std::move(title), std::move(subtitle), accent,
                            inset + growRoom, std::move(action), parent)
{
    setAttention(attention);
}

_MonitorActionCard::~_MonitorActionCard() = default;

// A repeated value returns early, so a new count that leaves the tile in the same state does not
// restart the pulse.
void _MonitorActionCard::setAttention(bool attention)
{
    if (attention == m_attention)
        return;
    m_attention = attention;
    if (!attention) {
        // Back to the start: the tile's own colour and size.
        delete m_pulse;
        // The pointer is cleared because isPulsing tests it and a later setAttention(true) creates
        // a new motion only when it is null.
        m_pulse = nullptr;
        m_pulseValue = 0;
        update();
        return;
    }
    if (!m_pulse) {
        // Runs while the tile is shown, forwards and backwards without end.
        m_pulse = new ExamCommitteeMotion(this, pulseMs, ExamCommitteeMotion::Kind::ForthAndBack,
                                          QEasingCurve::InOutCubic);
        // The motion supplies just a position; it is kept in m_pulseValue, and the repaint turns
        // it into a colour through shownAccent.
        connect(m_pulse, &ExamCommitteeMotion::tick, this, [this](qreal t) {
            m_pulseValue = t;
            update();
        });
    }
}

// This can be false while attention is on, since the motion runs just while the tile is shown.
bool _MonitorActionCard::isPulsing() const
{
    return m_pulse && m_pulse->isRunning();
}

QColor _MonitorActionCard::shownAccent() const
{
    // A missing action is tested first, so a disabled tile stays grey even if it has attention;
    // the pulse colours come next and the tile's own accent last.
    if (!hasAction())
        return QColor::fromRgb(disabledGrey);
    if (m_attention)
        return monitorHomeBlend(QColor::fromRgb(pulseFrom), QColor::fromRgb(pulseTo), m_pulseValue);
    return accent();
}

void _MonitorActionCard::paintEvent(QPaintEvent *)
{
    const QColor shown = shownAccent();
    const bool enabled = hasAction();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    applyEntrance(painter);
    // The card is drawn growRoom inside the widget so that scaling it up does not clip it at the
    // edge. The extra half pixel centres a one-pixel outline on whole pixels, which keeps it
    // sharp.
    const QRectF card = QRectF(rect()).adjusted(growRoom + 0.5, growRoom + 0.5, -growRoom - 0.5, -growRoom - 0.5);
    const qreal grow = scale();
    if (!qFuzzyCompare(grow, 1.0)) {
        // Scaling works from the origin, so the card's centre is moved there and back; without
        // this the card would grow towards the bottom right.
        painter.translate(card.center());
        painter.scale(grow, grow);
        painter.translate(-card.center());
    }

    QPainterPath path;
    path.addRoundedRect(card, cornerRadius, cornerRadius);
    painter.fillPath(path, enabled ? QColor(Qt::white) : QColor(0xF3, 0xF4, 0xF6));
    // The outline's opacity is 0.35 for a disabled tile, 0.55 for an enabled one with attention
    // and 0.22 otherwise. Its width depends on attention alone.
    painter.setPen(QPen(monitorHomeTint(shown, enabled ? (m_attention ? 0.55 : 0.22) : 0.35), m_attention ? 1.6 : 1));
    painter.drawPath(path);

    const QRectF content = card.adjusted(inset, inset, -inset, -inset);
    const QRectF circle = paintBadge(painter, content, monitorHomeTint(shown, 0.13), shown);
    // The text colours are set during painting because the accent changes with every step of the
    // pulse; they have to be in place before paintTexts runs.
    titleText().setColour(shown);
    subtitleText().setColour(enabled ? QColor::fromRgb(kMonitorHomeGrey) : QColor::fromRgb(disabledGrey));
    paintTexts(painter, content, circle.bottom() + 6);
}

// --- The home

MonitorHomePage::MonitorHomePage(QVariantMap profile, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile)), m_investorKey(investorKeyOf(m_profile)),
      m_scope(RecordText::texts(m_profile, u"schoolIds"_s))
{
    // The initialisers of m_investorKey and m_scope read m_profile, as the parameter has already
    // been moved from; m_profile must therefore be declared before them in the class.
    setObjectName(u"monitorHomePage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    // App bar: the title centred between the two actions.
    const DovraneHomeBar::Bar bar =
        DovraneHomeBar::create(this, u"لوحة المتابعة"_s, u"monitorHome"_s, u"تبديل الحساب"_s, u"تسجيل الخروج"_s);
    connect(bar.switchAccount, &QToolButton::clicked, this, [this] { _showAccountSwitcher(); });
    DovraneHomeBar::signOutOnTap(this, bar.signOut);
    DovraneHomeBar::layOut(this, bar.row, buildBody(), 0.035, 0.86);

    // The subscription starts after buildBody because its answers use m_states, m_header and the
    // school cards.
    watchSchools();
    // The coroutine runs at once up to its first real wait. Without an investor key there is none,
    // so refresh and scopeSettled happen inside this constructor; the body must be complete by
    // now, and a caller that connects later has missed the signal.
    QCoro::connect(syncScope(), this, [] {});
}

MonitorHomePage::~MonitorHomePage() = default;

QString MonitorHomePage::displayNameOf(const QVariantMap &profile)
{
    return monitorHomeFirstText(profile, {u"fullName"_s, u"name"_s}, u"المتابعة"_s);
}

QString MonitorHomePage::investorNameOf(const QVariantMap &profile)
{
    return monitorHomeFirstText(profile, {u"monitorInvestorName"_s}, u"المستثمر"_s);
}

// investorNameOf already gives a fallback when the name is missing or null, so the school names
// are used just when the stored name is blank, such as " ". With no schools shown either, the
// general word for the investor is used.
QString MonitorHomePage::followedNameOf(const QVariantMap &profile, const QStringList &shownSchoolNames)
{
    const QString investor = investorNameOf(profile);
    if (!investor.trimmed().isEmpty())
        return investor;
    return shownSchoolNames.isEmpty() ? u"المستثمر"_s : shownSchoolNames.join(u"، "_s);
}

// Reads m_shown, so it must be called again after that list changes, as refresh does; while the
// page is being built the list is still empty.
QString MonitorHomePage::headerDescription() const
{
    QStringList names;
    for (const QVariantMap &school : m_shown) {
        const QString name = RecordText::of(school, u"name"_s);
        names << (name.isEmpty() ? u"مدرسة"_s : name);
    }
    return u"متابعة: "_s + followedNameOf(m_profile, names) + u" • قراءة ومتابعة فقط"_s;
}

QString MonitorHomePage::investorKeyOf(const QVariantMap &profile)
{
    const QString key = RecordText::of(profile, u"monitorInvestorId"_s).trimmed();
    // Both ids are trimmed, so a key of spaces counts as missing and the parent investor's id is
    // tried. An empty result means there is no investor to follow, and the scope stays that of the
    // profile.
    return key.isEmpty() ? RecordText::of(profile, u"parentInvestorId"_s).trimmed() : key;
}

// The lists are taken by value so that sorting leaves the caller's order alone. Order is ignored
// but duplicates count: [A, B] equals [B, A], while [A, A, B] differs from [A, B, B].
bool MonitorHomePage::sameSchoolIds(QStringList a, QStringList b)
{
    if (a.size() != b.size())
        return false;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

std::optional<QVariantMap> MonitorHomePage::scopeMergeFor(const QVariantMap &profile, const QVariantMap &investor)
{
    const QStringList mine = RecordText::texts(profile, u"schoolIds"_s);
    const QStringList theirs = RecordText::texts(investor, u"schoolIds"_s);
    const QStringList names = RecordText::texts(investor, u"schoolNames"_s);
    // An investor without schools gives no merge, so an empty or missing list cannot wipe the
    // account's own scope. Equal sets give none either, which spares a write at each start.
    if (theirs.isEmpty() || sameSchoolIds(mine, theirs))
        return std::nullopt;
    // Keys left out keep their stored values: an older single school stays beside a longer list.
    QVariantMap merge{{u"schoolIds"_s, theirs}, {u"updatedAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())}};
    if (!names.isEmpty())
        merge.insert(u"schoolNames"_s, names);
    // The single-school keys are written just for a list of one. With mine [A] and theirs [A, B],
    // schoolIds becomes [A, B] and schoolId is absent from the merge; with theirs [B], schoolId
    // becomes B.
    if (theirs.size() == 1)
        merge.insert(u"schoolId"_s, theirs.first());
    if (names.size() == 1)
        merge.insert(u"schoolName"_s, names.first());
    return merge;
}

// Scope ids without a matching school record simply drop out of the result, so it can be shorter
// than the scope, or empty.
QList<QVariantMap> MonitorHomePage::shownSchoolsOf(const QList<QVariantMap> &schools, const QStringList &scope)
{
    QList<QVariantMap> shown;
    for (const QVariantMap &school : schools) {
        if (scope.contains(RecordText::documentId(school)))
            shown.append(school);
    }
    // Names are compared by character code, not by the rules of a language. The stable sort keeps
    // schools of the same name in the order they arrived.
    std::stable_sort(shown.begin(), shown.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return RecordText::of(a, u"name"_s) < RecordText::of(b, u"name"_s);
    });
    return shown;
}

QStringList MonitorHomePage::shownSchoolIds() const
{
    QStringList ids;
    for (const QVariantMap &school : m_shown)
        ids.append(RecordText::documentId(school));
    return ids;
}

MonitorGradeChangesBadge *MonitorHomePage::gradeChangesBadge() const
{
    return m_badge.data();
}

QCoro::Task<std::optional<DocumentSnapshot>> MonitorHomePage::_loadInvestorAndSyncScope()
{
    // The members are copied before the first wait, and after it the coroutine uses just locals:
    // the page may be destroyed while a request is pending.
    const QString investorKey = m_investorKey;
    const QVariantMap profile = m_profile;
    if (investorKey.isEmpty())
        co_return std::nullopt;
    CollectionReference users = NorvoFirestoreCompat::instance().collection(u"users"_s);
    // A failed read is not caught here; it passes to syncScope, which then keeps the profile's
    // scope.
    const DocumentSnapshot investor = co_await users.doc(investorKey).get();
    const QString uid = monitorHomeSessionUid();
    // Without a signed-in user there is no record to write to, but the investor is still returned
    // so that its schools can be shown.
    if (uid.isEmpty())
        co_return investor;
    if (const std::optional<QVariantMap> merge = scopeMergeFor(profile, investor.data().value_or(QVariantMap()))) {
        try {
            // The merge option leaves the other fields of the user's record as they are; a plain
            // set would replace the record.
            co_await users.doc(uid).set(*merge, SetOptions{true});
        } catch (const std::exception &e) {
            // The scope still follows the investor; the stored list catches up at a later start.
            qDebug().noquote() << "MonitorHomePage: scope not written:" << NorvoWidgetKit::errorText(e);
        }
    }
    co_return investor;
}

QCoro::Task<> MonitorHomePage::syncScope()
{
    // Guards the page across the wait below: once it is destroyed the pointer is null, and the
    // members must not be touched.
    QPointer self(this);
    std::optional<DocumentSnapshot> investor;
    try {
        investor = co_await _loadInvestorAndSyncScope();
    } catch (const std::exception &e) {
        qDebug().noquote() << "MonitorHomePage: investor not read:" << NorvoWidgetKit::errorText(e);
    }
    if (!self)
        co_return;
    // Settled means the attempt has ended, not that it succeeded: the flag is also set after a
    // failed read or without an investor key.
    m_scopeSettled = true;
    if (investor) {
        const QStringList theirs = RecordText::texts(investor->data().value_or(QVariantMap()), u"schoolIds"_s);
        // An investor record without schools leaves the profile's scope in force.
        if (!theirs.isEmpty())
            m_scope = theirs;
        // A new subscription, as every build of the scope makes: the schools the write opened to
        // this account come with it.
        watchSchools();
    }
    // Applies the new scope to the schools already held, without waiting for the new subscription
    // to answer.
    refresh();
    emit scopeSettled();
}

// Called from the constructor and again once the investor has been read, so it must cope with an
// earlier stream.
void MonitorHomePage::watchSchools()
{
    // The list shown stays until the new subscription's first list replaces it.
    if (m_stream)
        m_stream->disconnect(this);
    m_streamAnswered = false;
    m_stream = NorvoDocumentStore::streamCollection(u"schools"_s);
    connect(m_stream.data(), &NorvoCollectionStream::documents, this,
            [this](const QList<QVariantMap> &documents) { applySchools(documents); });
    connect(m_stream.data(), &NorvoCollectionStream::error, this,
            [this](const QString &message) { applyError(message); });
}

QWidget *MonitorHomePage::buildBody()
{
    m_states = new DovraneHomeStates(u"monitorHome"_s, buildContent());
    return m_states;
}

QWidget *MonitorHomePage::buildContent()
{
    // The column stands in the middle of a wide window, no wider than maxContentWidth.
    QVBoxLayout *column = nullptr;
    // The call also hands back the column inside the scroll area, whose parent widget then serves
    // as the parent of the headings and cards.
    QScrollArea *scroll = DovraneHomeStates::scrolledColumn(u"monitorHome"_s, maxContentWidth,
                                                            QMargins(margin, margin, margin, 24), {}, 14, &column);
    QWidget *host = column->parentWidget();

    m_header = new DovraneRoleHeader(displayName(), u"حساب المتابعة"_s, headerDescription(), QIcon(),
                                     monitorHomeEmblem([this] { _showAccountSwitcher(); }));
    m_header->setObjectName(u"monitorHomeHeader"_s);
    column->addWidget(m_header);

    column->addWidget(monitorHomeHeading(u"المتابعة والإحصائيات"_s, u"monitorHomeTilesHeading"_s, host));
    // The grid has two columns whatever width it is asked about.
    m_grid = new DovraneTileGrid(u"monitorHomeGrid"_s,
                                 {.columnsFor = [](int) { return 2; }, .spacing = tileSpacing, .aspect = tileAspect});
    addTiles();
    column->addWidget(m_grid);

    column->addWidget(monitorHomeHeading(u"المدارس ضمن نطاق المتابعة"_s, u"monitorHomeSchoolsHeading"_s, host));
    auto *cards = new QWidget(host);
    cards->setObjectName(u"monitorHomeSchools"_s);
    cards->setAttribute(Qt::WA_TranslucentBackground);
    m_schoolCards = new QVBoxLayout(cards);
    m_schoolCards->setContentsMargins(0, 0, 0, 0);
    m_schoolCards->setSpacing(10);
    column->addWidget(cards);

    QLabel *note = NorvoWidgetKit::label(
        u"لوحة المتابعة للعرض والمتابعة فقط. سجل الحضور والغياب يُقرأ مباشرة من السجل الذي تحفظه إدارة المدرسة."_s,
        u"monitorHomeNote"_s, nullptr);
    note->setStyleSheet(u"color: %1;"_s.arg(QColor::fromRgb(kMonitorHomeGrey).name()));
    auto *noteCard = new DovraneWatermarkCard(note, QMargins(16, 14, 16, 14), QColor(0xF8, 0xFA, 0xFC));
    noteCard->setObjectName(u"monitorHomeNoteCard"_s);
    column->addWidget(noteCard);
    // The stretch takes up spare height, so that the sections stay together at the top of a tall
    // window.
    column->addStretch(1);
    return scroll;
}

void MonitorHomePage::addTiles()
{
    using Glyph = DovraneStructureIcons::Glyph;
    using LineGlyph = DovraneLineIcons::Glyph;
    const auto glyph = [](Glyph g) { return DovraneStructureIcons::icon(g); };
    const auto line = [](LineGlyph g) { return DovraneLineIcons::icon(g); };
    // The order of the calls below matters: refresh pairs the tiles with its pages by position,
    // and watchGradeChanges takes the last tile as the one for grade changes. A new tile needs a
    // page at the same index and must go before the last one.
    const auto add = [this](const QString &key, const QIcon &icon, QRgb accent, const QString &title,
                            const QString &subtitle) {
        // The empty action makes the tile start disabled and grey; refresh gives it one once there
        // are schools to show.
        auto *tile = new _MonitorActionCard(icon, title, subtitle, {}, false, QColor::fromRgb(accent));
        tile->setObjectName(u"monitorHomeTile_"_s + key);
        m_grid->addTile(tile);
        m_tiles.append(tile);
    };
    add(u"teacherPerformance"_s, glyph(Glyph::ManageAccounts), 0xFF2563EB, u"أداء المدرسين"_s,
        u"معلومات المدرسين ونسب النجاح"_s);
    add(u"subjectsActivity"_s, line(LineGlyph::Book), 0xFF16A085, u"نشاط المواد"_s,
        u"تحضير وامتحانات ودرجات"_s);
    add(u"attendance"_s, glyph(Glyph::Check), 0xFF16A34A, u"الحضور والغياب"_s, u"سجل الإدارة حسب التاريخ والصفوف"_s);
    add(u"studentResults"_s, glyph(Glyph::School), 0xFF4F46E5, u"نتائج الطلاب"_s,
        u"بطاقات النتائج والقرار - مشاهدة وطباعة فقط"_s);
    add(u"plans"_s, line(LineGlyph::Calendar), 0xFFD97706, u"الخطة"_s,
        u"اليومية والشهرية والسنوية - عرض وطباعة"_s);
    add(u"studentNotice"_s, line(LineGlyph::Chat), 0xFFDC2626, u"إرسال إشعار للطلاب"_s,
        u"صف أو شعبة أو طالب محدد"_s);
    add(u"studentLevel"_s, line(LineGlyph::Analytics), 0xFF0F766E, u"مستوى الطالب"_s, u"المستوى وآخر ظهور الطالب"_s);
    add(u"teacherAttendance"_s, glyph(Glyph::FactCheck), 0xFF0284C7, u"حضور المدرسين"_s,
        u"حاضر وغائب ومجموع الأيام المسجلة"_s);
    add(u"preparationLock"_s, TeacherSubmissionLockIcons::closed(), 0xFF475569, u"قفل التحضير"_s,
        u"فتح وقفل إرسال التحضير والكوز"_s);
    add(u"gradeChanges"_s, line(LineGlyph::Note), _MonitorActionCard::pulseFrom, u"سجل الدرجات"_s,
        u"عرض سجل تغييرات الدرجات فقط"_s);
}

void MonitorHomePage::applySchools(const QList<QVariantMap> &documents)
{
    m_schools = documents;
    m_streamAnswered = true;
    // The state must be set before refresh, which enables the tiles only in State::Schools.
    m_state = State::Schools;
    m_states->showContent();
    refresh();
    emit schoolsApplied();
}

// The last schools and the tile actions are kept, as refresh is not called; the next list that
// arrives brings the content back. schoolsApplied is emitted here too, so it reports an answer of
// either kind.
void MonitorHomePage::applyError(const QString &message)
{
    qDebug().noquote() << "MonitorHomePage:" << message;
    m_streamAnswered = true;
    m_state = State::Error;
    m_states->showError(message);
    emit schoolsApplied();
}

// Recomputes what depends on the schools or the scope, and can be called again at will. m_shown
// has to be updated first, since the ids, the header, the cards and the badge are read from it.
void MonitorHomePage::refresh()
{
    m_shown = shownSchoolsOf(m_schools, m_scope);
    const QStringList ids = shownSchoolIds();
    const bool enabled = m_state == State::Schools && !ids.isEmpty();
    // Every tile opens its screen with the ids shown when it is tapped.
    const auto opener = [this, enabled](std::function<QWidget *(QStringList)> page) -> std::function<void()> {
        // An empty function leaves the tile without an action, which shownAccent and paintEvent
        // show as disabled.
        if (!enabled)
            return {};
        // The page is built at the tap, not here, so refreshing creates no screens and the ids are
        // those shown at that moment.
        return [this, page = std::move(page)] { open(page(shownSchoolIds())); };
    };
    using Links = ExamCommitteeHomeLinks;
    const QString name = displayName();
    // These stand in the order in which addTiles adds its tiles: index 0 is teacher performance,
    // index 9 the grade changes.
    const QList<std::function<QWidget *(QStringList)>> pages{
        [](QStringList ids) { return new MonitorTeacherPerformancePage(std::move(ids)); },
        [](QStringList ids) { return Links::investorSubjectsActivityPage(std::move(ids)); },
        [](QStringList ids) { return new MonitorAttendancePage(std::move(ids)); },
        [](QStringList ids) {
            return Links::studentGradesPage({{u"schoolIds"_s, ids}}, true, u"نتائج الطلاب"_s);
        },
        [](QStringList ids) { return new MonitorPlansPage(std::move(ids)); },
        [name](QStringList ids) { return new MonitorStudentNotificationPage(std::move(ids), name); },
        [](QStringList ids) { return new MonitorStudentLevelPage(std::move(ids)); },
        [](QStringList ids) { return new MonitorTeacherAttendanceSummaryPage(std::move(ids)); },
        [](QStringList ids) { return new MonitorPreparationLockPage(std::move(ids)); },
        [](QStringList ids) { return new MonitorGradeChangesPage(std::move(ids), monitorHomeSessionUid(), false); },
    };
    // Stops at the shorter list, so a tile without a page keeps its empty action instead of
    // reading past the end.
    for (qsizetype i = 0; i < m_tiles.size() && i < pages.size(); ++i)
        m_tiles.at(i)->setAction(opener(pages.at(i)));
    m_header->setDescription(headerDescription());
    showSchoolCards();
    watchGradeChanges();
}

void MonitorHomePage::watchGradeChanges()
{
    // The badge counts the shown schools: a new one whenever they change.
    const QStringList ids = shownSchoolIds();
    // The flag tells the first call from a later one: with no schools both lists are empty and
    // would compare equal, and the badge would not be created. The comparison respects order, so a
    // renamed school that sorts elsewhere also brings a new badge.
    if (m_badgeWatched && ids == m_badgeSchoolIds)
        return;
    m_badgeWatched = true;
    m_badgeSchoolIds = ids;
    // Deleting the old badge ends its connection to the tile, so two badges cannot set the same
    // attention in turn.
    delete m_badge;
    auto *badge = new MonitorGradeChangesBadge(ids, monitorHomeSessionUid(), this);
    m_badge = badge;
    _MonitorActionCard *tile = m_tiles.last();
    connect(badge, &MonitorGradeChangesBadge::countChanged, tile, [tile](int count) { tile->setAttention(count > 0); });
    // Sets the tile from the new badge straight away; a pulse left over from the old schools stops
    // here if the new count is still 0, and later counts arrive through the signal.
    tile->setAttention(badge->count() > 0);
}

void MonitorHomePage::showSchoolCards()
{
    // Direct children are enough, because deleting a card deletes what is inside it.
    for (QWidget *old : m_schoolCards->parentWidget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        // deleteLater takes effect back in the event loop; hiding the card now keeps the layout
        // from giving it room beside the new ones in the meantime.
        old->hide();
        old->deleteLater();
    }
    const auto card = [this](const QString &objectName, const QString &name, const QString &subtitle, bool eye) {
        auto *row = new QWidget;
        row->setAttribute(Qt::WA_TranslucentBackground);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(14);
        layout->addWidget(new DovraneIconBadge(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::School),
                                               QColor::fromRgb(DovraneTheme::blue), 44, row));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        QLabel *title = NorvoWidgetKit::boldLabel(name, row, 1.05);
        title->setObjectName(u"monitorHomeSchoolName"_s);
        title->setWordWrap(true);
        texts->addWidget(title);
        if (!subtitle.isEmpty()) {
            QLabel *line = NorvoWidgetKit::label(subtitle, u"monitorHomeSchoolSubtitle"_s, row);
            line->setStyleSheet(u"color: %1;"_s.arg(QColor::fromRgb(kMonitorHomeGrey).name()));
            texts->addWidget(line);
        }
        layout->addLayout(texts, 1);
        if (eye) {
            auto *mark = new QLabel(row);
            mark->setObjectName(u"monitorHomeSchoolEye"_s);
            mark->setPixmap(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Eye, QColor(0x94, 0xA3, 0xB8))
                                .pixmap(22, 22));
            layout->addWidget(mark);
        }
        // No tap action: the cards only show the scope.
        auto *box = new DovraneWatermarkCard(row, QMargins(16, 12, 16, 12), Qt::white, std::nullopt, 20);
        box->setObjectName(objectName);
        m_schoolCards->addWidget(box);
    };
    // An empty scope, or one that matches no school, gets a single card that says so, without a
    // subtitle or the eye mark.
    if (m_shown.isEmpty()) {
        card(u"monitorHomeNoSchools"_s, u"لا توجد مدارس متاحة ضمن هذا الحساب"_s, QString(), false);
        return;
    }
    for (const QVariantMap &school : m_shown) {
        const QString name = RecordText::of(school, u"name"_s);
        // The record's id goes into the object name, so two schools of the same name can still be
        // told apart. A blank name gets the same substitute as in the header.
        card(u"monitorHomeSchool_"_s + RecordText::documentId(school), name.isEmpty() ? u"مدرسة"_s : name,
             u"ضمن نطاق المتابعة - عرض فقط"_s, true);
    }
}

// Takes charge of a page that has just been created. Without a navigator around this widget
// nothing would own it, so it is deleted rather than leaked; callers must not use the pointer
// afterwards.
void MonitorHomePage::open(QWidget *page)
{
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(page);
    else
        delete page;
}

void MonitorHomePage::_showAccountSwitcher()
{
    // Every role: a supervisor may keep accounts of any kind on the device.
    AccountSwitcherSheet::showSheet(this, std::nullopt);
}
