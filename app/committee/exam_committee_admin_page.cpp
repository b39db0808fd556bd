/*
 * Shows the users documents whose role is examCommittee as a live list of cards, and changes them
 * from there. The query's stream feeds showCommittees, which sorts the documents and reuses one
 * card per id. A card only asks: its switches and button call back into the page, whose coroutines
 * write to the store, and the stream's next result moves the switches. Adding a committee and
 * editing its scope both read the investors, await a dialog and then write. A coroutine that
 * touches the page after an await checks a QPointer first.
 */
#include "committee/exam_committee_admin_page.h"

#include "committee/exam_committee_service.h"
#include "dovrane_theme.h"
#include "services/firestore/field_value.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"

#include <QCheckBox>
#include <QDebug>
#include <QDialog>
#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The live query reads this collection and toggleActive writes to it, so both must use the same
// name for a change to come back to the cards.
const QString kCommitteeAdminUsers = u"users"_s;

// The colours of the teacher-portal strip in one state.
struct CommitteeAdminStripLook
{
    QColor background;
    QColor border;
    QColor icon;
    QColor title;
};

// Green tones for on, red tones for off. The values follow the member order of the struct:
// background, border, icon, title.
CommitteeAdminStripLook committeeAdminStripLook(bool on)
{
    if (on)
        return {QColor(0xEA, 0xF8, 0xEF), QColor(0x8F, 0xD3, 0xA5), QColor(0x15, 0x80, 0x3D), QColor(0x16, 0x65, 0x34)};
    return {QColor(0xFF, 0xEC, 0xEB), QColor(0xFF, 0xAA, 0xA3), QColor(0xC6, 0x28, 0x28), QColor(0x99, 0x1B, 0x1B)};
}

// Mixes each channel in a straight line: t 0 gives from, t 1 gives to. Between the two backgrounds
// red runs from 255 to 234, so t 0.5 gives about 244. Alpha is not mixed; the result is opaque.
QColor committeeAdminMix(const QColor &from, const QColor &to, qreal t)
{
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t, from.greenF() + (to.greenF() - from.greenF()) * t,
                            from.blueF() + (to.blueF() - from.blueF()) * t);
}

// The committee's name as its card shows it.
QString committeeAdminName(const QVariantMap &committee)
{
    return RecordText::first(committee, {u"fullName"_s, u"name"_s}, u"اللجنة الامتحانية"_s);
}

// The text the list is sorted by: fullName, else name, else the empty text (not trimmed).
QString committeeAdminSortName(const QVariantMap &committee)
{
    // The first key that is present and not null decides, even when its text is empty: a stored
    // empty fullName sorts as empty text and name is not looked at.
    for (const QString &key : {u"fullName"_s, u"name"_s}) {
        const QVariant value = committee.value(key);
        if (value.isValid() && !value.isNull())
            return RecordText::of(value);
    }
    return {};
}

// An open or crossed-out eye, scaled about its centre.
class CommitteeAdminEyeIcon : public QWidget
{
public:
    explicit CommitteeAdminEyeIcon(QWidget *parent) : QWidget(parent) { setFixedSize(28, 28); }

    // Shape and colour come in together, but the scale is left alone, so the strip can recolour
    // the eye while it is still growing.
    void setLook(bool open, const QColor &colour)
    {
        m_open = open;
        m_colour = colour;
        update();
    }
    void setScale(qreal scale)
    {
        m_scale = scale;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The origin moves to the middle before the scaling, so the eye grows from its centre.
        // With the two calls swapped, the offset would be scaled as well and the eye would drift
        // in from the corner.
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(m_scale, m_scale);
        QPen pen(m_colour, 2.0);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        QPainterPath eye;
        eye.moveTo(-10, 0);
        // A quadratic curve reaches only halfway to its control point, so the lids peak at y -4.5
        // and 4.5, not at 9. The pupil of radius 3 therefore fits between them.
        eye.quadTo(0, -9, 10, 0);
        eye.quadTo(0, 9, -10, 0);
        p.drawPath(eye);
        p.setBrush(m_colour);
        p.drawEllipse(QPointF(0, 0), 3, 3);
        // The slash is drawn last so that it lies over the pupil.
        if (!m_open)
            p.drawLine(QPointF(-9, -9), QPointF(9, 9));
    }

private:
    bool m_open = true;
    QColor m_colour;
    qreal m_scale = 1.0;
};

// The strip that tells whether the committee shows to its teachers, with its switch. A change of
// state blends the colours and brings the new icon in with a growing scale.
class CommitteeAdminPortalStrip : public QWidget
{
public:
    explicit CommitteeAdminPortalStrip(QWidget *parent) : QWidget(parent)
    {
        setObjectName(u"committeePortalStrip"_s);
        m_icon = new CommitteeAdminEyeIcon(this);
        m_title = NorvoWidgetKit::boldLabel(QString(), this);
        m_title->setObjectName(u"committeePortalTitle"_s);
        m_title->setWordWrap(true);
        m_text = NorvoWidgetKit::label(QString(), u"committeePortalText"_s, this);
        m_switch = new QCheckBox(this);
        m_switch->setObjectName(u"committeePortalSwitch"_s);
        m_switch->setCursor(Qt::PointingHandCursor);

        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(m_title);
        texts->addWidget(m_text);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(10);
        row->addWidget(m_icon, 0, Qt::AlignTop);
        row->addLayout(texts, 1);
        row->addWidget(m_switch, 0, Qt::AlignVCenter);

        // Both animations run from 0 to 1. This one gives the share of the new colours in blend,
        // the other the scale of the icon, which is full size after 300 ms while the colours still
        // settle until 420 ms.
        m_colours = new QVariantAnimation(this);
        m_colours->setDuration(420);
        m_colours->setEasingCurve(QEasingCurve::OutCubic);
        m_colours->setStartValue(0.0);
        m_colours->setEndValue(1.0);
        connect(m_colours, &QVariantAnimation::valueChanged, this, [this](const QVariant &t) { blend(t.toReal()); });
        m_iconScale = new QVariantAnimation(this);
        m_iconScale->setDuration(300);
        m_iconScale->setStartValue(0.0);
        m_iconScale->setEndValue(1.0);
        connect(m_iconScale, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &scale) { m_icon->setScale(scale.toReal()); });
    }

    QCheckBox *portalSwitch() const { return m_switch; }

    // Shows the state; a change after the first one animates.
    void setState(bool on)
    {
        // Every live result calls this, also when only another field of the committee changed; an
        // unchanged state must not restart the animation. m_known is needed because m_on starts as
        // true: without it a first setState(true) would return before any text was set.
        if (m_known && on == m_on)
            return;
        const bool animate = m_known;
        // The blend starts from the colours on screen, not from those of the old state. A switch
        // back in the middle of an animation therefore continues from the mixed colour without a
        // jump. On the first call start and target are equal.
        m_from = m_known ? m_shown : committeeAdminStripLook(on);
        m_on = on;
        m_known = true;
        setProperty("portalOn", on);
        m_title->setText(on ? u"اللجنة مفعلة عند المدرسين"_s : u"اللجنة متوقفة عند المدرسين"_s);
        // The check box has no text of its own, so its tool tip repeats the title; the title must
        // be set first.
        m_switch->setToolTip(m_title->text());
        m_text->setText(on ? u"البطاقة والرسائل والخطط متاحة للمدرسين."_s
                           : u"يبقى حساب اللجنة فعالاً، لكن المدرس يرى أن اللجنة غير مفعلة."_s);
        m_icon->setLook(on, committeeAdminStripLook(on).icon);
        // A strip that is not on screen goes straight to its final look. A running animation
        // ignores start, so stop comes first to make it begin again at 0.
        if (animate && isVisible()) {
            m_colours->stop();
            m_colours->start();
            m_iconScale->stop();
            m_iconScale->start();
        } else {
            blend(1.0);
            m_icon->setScale(1.0);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The rectangle is drawn in by 0.6, half the width of the 1.2 pen, so that the outer half
        // of the border is not cut off at the widget's edge.
        p.setPen(QPen(m_shown.border, 1.2));
        p.setBrush(m_shown.background);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), 14, 14);
    }

private:
    void blend(qreal t)
    {
        // The target is looked up from m_on at each step, so setState must store the new state
        // before the first blend. At t 1 m_shown equals the target exactly.
        const CommitteeAdminStripLook to = committeeAdminStripLook(m_on);
        m_shown = {committeeAdminMix(m_from.background, to.background, t), committeeAdminMix(m_from.border, to.border, t),
                   committeeAdminMix(m_from.icon, to.icon, t), committeeAdminMix(m_from.title, to.title, t)};
        setProperty("stripBackground", m_shown.background);
        // The title is a label of its own and takes its colour through a style sheet, while
        // background and border are painted here, which is why update is needed too.
        m_title->setStyleSheet(u"color: %1;"_s.arg(m_shown.title.name()));
        m_icon->setLook(m_on, m_shown.icon);
        update();
    }

    CommitteeAdminEyeIcon *m_icon = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_text = nullptr;
    QCheckBox *m_switch = nullptr;
    QVariantAnimation *m_colours = nullptr;
    QVariantAnimation *m_iconScale = nullptr;
    // The colours at the start of the current blend; fixed until the next change of state.
    CommitteeAdminStripLook m_from;
    // The colours painted now, possibly halfway through a blend. The next change of state starts
    // from them.
    CommitteeAdminStripLook m_shown;
    bool m_on = true;
    // False until the first setState, which applies its look without animation.
    bool m_known = false;
};

// The round avatar of a committee: a checklist mark, green while the account is active.
class CommitteeAdminAvatar : public QWidget
{
public:
    explicit CommitteeAdminAvatar(QWidget *parent) : QWidget(parent) { setFixedSize(46, 46); }
    void setActive(bool active)
    {
        m_active = active;
        setProperty("accountActive", active);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colour = m_active ? QColor(0x16, 0xA3, 0x4A) : QColor(0x9C, 0xA3, 0xAF);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(rect());
        // The pixmap is made for the screen's pixel ratio, so the mark stays sharp on dense
        // displays while its size remains 24 by 24 in widget units. In the 46 wide circle that
        // leaves 11 on each side.
        const QPixmap mark = DovraneIconBadge::tintedPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                                            QSizeF(24, 24), Qt::white, devicePixelRatioF());
        p.drawPixmap(QPointF((width() - 24) / 2.0, (height() - 24) / 2.0), mark);
    }

private:
    bool m_active = true;
};

// One committee's card. It keeps its widgets across live changes so that the strip can animate.
class CommitteeAdminCard : public QFrame
{
public:
    // What a card asks of the page. All three must be set, since the card calls them without a
    // check. toggleActive and editScope get the committee as last shown; togglePortal gets the
    // state that was asked for.
    struct Actions
    {
        std::function<void(QString, QVariantMap)> toggleActive;
        std::function<void(QString, bool)> togglePortal;
        std::function<void(QString, QVariantMap)> editScope;
    };

    CommitteeAdminCard(QString id, Actions actions, QWidget *parent)
        : QFrame(parent), m_id(std::move(id)), m_actions(std::move(actions))
    {
        setObjectName(u"examCommitteeCard_"_s + m_id);
        // The card alone: its labels are frames too, of their own class.
        setStyleSheet(u".QFrame { background: white; border: 1px solid #E4EAF0; border-radius: 20px; }"_s);
        m_avatar = new CommitteeAdminAvatar(this);
        m_name = NorvoWidgetKit::boldLabel(QString(), this, 1.1);
        m_name->setObjectName(u"committeeName"_s);
        m_username = NorvoWidgetKit::label(QString(), u"committeeUsername"_s, this);
        m_activeSwitch = new QCheckBox(this);
        m_activeSwitch->setObjectName(u"committeeActiveSwitch"_s);
        m_activeSwitch->setCursor(Qt::PointingHandCursor);
        m_activeSwitch->setToolTip(u"تفعيل حساب اللجنة"_s);
        m_investors = NorvoWidgetKit::label(QString(), u"committeeInvestors"_s, this);
        m_schools = NorvoWidgetKit::label(QString(), u"committeeSchools"_s, this);
        m_strip = new CommitteeAdminPortalStrip(this);
        auto *edit = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogContentsView), u"تعديل الربط"_s, this);
        edit->setObjectName(u"committeeEditScope"_s);
        DovraneTheme::setVariant(edit, u"text"_s);

        auto *names = new QVBoxLayout;
        names->setSpacing(2);
        names->addWidget(m_name);
        names->addWidget(m_username);
        auto *top = new QHBoxLayout;
        top->setSpacing(12);
        top->addWidget(m_avatar);
        top->addLayout(names, 1);
        top->addWidget(m_activeSwitch);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(16, 14, 16, 12);
        column->setSpacing(8);
        column->addLayout(top);
        column->addWidget(m_investors);
        column->addWidget(m_schools);
        column->addWidget(m_strip);
        column->addWidget(edit, 0, Qt::AlignLeft | Qt::AlignAbsolute);

        // The switches show the stored state: a tap asks for the change and the live list moves them.
        connect(m_activeSwitch, &QCheckBox::clicked, this, [this] {
            // The box has already flipped itself when clicked arrives, so it is put back first. If
            // the write fails, no new result comes and the switch still shows what is stored.
            showSwitches();
            m_actions.toggleActive(m_id, m_data);
        });
        // checked is the state the user asked for, held as a copy, so it survives the reset of the
        // box on the next line.
        connect(m_strip->portalSwitch(), &QCheckBox::clicked, this, [this](bool checked) {
            showSwitches();
            m_actions.togglePortal(m_id, checked);
        });
        connect(edit, &QPushButton::clicked, this, [this] { m_actions.editScope(m_id, m_data); });
    }

    // Runs for a new card and again at every live result. The data is stored first because
    // showSwitches and the later clicks read it from m_data.
    void setCommittee(const QVariantMap &committee)
    {
        m_data = committee;
        // Both flags count as on unless false is stored, so a document without the field shows as
        // active.
        const bool active = !RecordText::isFalse(committee, u"isActive"_s);
        m_avatar->setActive(active);
        m_name->setText(committeeAdminName(committee));
        m_username->setText(u"اسم المستخدم: "_s + RecordText::of(committee, u"username"_s));
        const QStringList investors = ExamCommitteeService::stringList(committee.value(u"investorNames"_s));
        m_investors->setText(investors.isEmpty() ? u"المستثمرون: غير محدد"_s
                                                 : u"المستثمرون: "_s + investors.join(u"، "_s));
        const QStringList schools = ExamCommitteeService::stringList(committee.value(u"schoolNames"_s));
        m_schools->setText(schools.isEmpty() ? u"المدارس: غير محددة"_s : u"المدارس: "_s + schools.join(u"، "_s));
        m_strip->setState(!RecordText::isFalse(committee, u"teacherPortalEnabled"_s));
        // While the account is off the portal switch keeps showing its stored value but cannot be
        // clicked.
        m_strip->portalSwitch()->setEnabled(active);
        showSwitches();
    }

private:
    // Puts both boxes back to the values in m_data. Signals are blocked meanwhile, so this move is
    // not reported as a change made by the user.
    void showSwitches()
    {
        const QSignalBlocker a(m_activeSwitch);
        m_activeSwitch->setChecked(!RecordText::isFalse(m_data, u"isActive"_s));
        const QSignalBlocker b(m_strip->portalSwitch());
        m_strip->portalSwitch()->setChecked(!RecordText::isFalse(m_data, u"teacherPortalEnabled"_s));
    }

    const QString m_id;
    const Actions m_actions;
    // The committee's fields from the latest live result; the clicks act on these and not on what
    // the boxes show.
    QVariantMap m_data;
    CommitteeAdminAvatar *m_avatar = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_username = nullptr;
    QCheckBox *m_activeSwitch = nullptr;
    QLabel *m_investors = nullptr;
    QLabel *m_schools = nullptr;
    CommitteeAdminPortalStrip *m_strip = nullptr;
};

// The investors as tick boxes; the ticked ids in the order they were ticked.
class CommitteeAdminInvestorList : public QWidget
{
public:
    // The selection starts with all the ids in ticked, also those that have no box in this list.
    // Such an id stays selected, because only its own box could remove it.
    CommitteeAdminInvestorList(const QList<QueryDocumentSnapshot> &investors, const QStringList &ticked,
                               QWidget *parent)
        : QWidget(parent), m_selection(ticked)
    {
        setObjectName(u"committeeInvestorList"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (qsizetype i = 0; i < investors.size(); ++i) {
            const QString id = investors.at(i).id();
            if (i > 0) {
                auto *line = new QFrame(this);
                line->setFrameShape(QFrame::HLine);
                line->setStyleSheet(u"color: #E4EAF0;"_s);
                column->addWidget(line);
            }
            auto *box = new QCheckBox(ExamCommitteeAdminPage::investorLabel(investors.at(i).data()), this);
            box->setObjectName(u"committeeInvestor_"_s + id);
            // Set before the connection below. Otherwise each initial tick would run the handler,
            // which moves its id to the end and so loses the stored order.
            box->setChecked(m_selection.contains(id));
            box->setMinimumHeight(40);
            connect(box, &QCheckBox::toggled, this, [this, id](bool on) {
                // Removing first keeps an id from standing in the list twice. With a and b ticked,
                // unticking a and ticking it again gives b, a.
                m_selection.removeAll(id);
                if (on)
                    m_selection.append(id);
            });
            column->addWidget(box);
        }
        column->addStretch(1);
    }

    const QStringList &selection() const { return m_selection; }

private:
    QStringList m_selection;
};

// Only cancel is connected here. The confirm button is left to the caller, since editScope accepts
// at once while addCommittee checks its form first. The returned row has no parent until the
// caller adds it to a layout.
QHBoxLayout *committeeAdminDialogButtons(QDialog *dialog, QPushButton *cancel, QPushButton *confirm)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(confirm);
    DovraneTheme::setVariant(cancel, u"text"_s);
    DovraneTheme::setVariant(confirm, u"filled"_s);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return row;
}

// Every investor account, for the committee's scope; a failed reading is only logged and no
// dialog opens.
QCoro::Task<std::optional<QList<QueryDocumentSnapshot>>> committeeAdminInvestors()
{
    auto loading = ExamCommitteeService::loadAllInvestors();
    try {
        QList<QueryDocumentSnapshot> investors = co_await std::move(loading);
        co_return investors;
    } catch (const std::exception &e) {
        qDebug().noquote() << "ExamCommitteeAdminPage:" << NorvoWidgetKit::errorText(e);
    }
    // None means that the read failed, whereas an empty list means that there are no investors;
    // addCommittee shows a message only for the latter.
    co_return std::nullopt;
}

} // namespace

ExamCommitteeAdminPage::ExamCommitteeAdminPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"examCommitteeAdminPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    // liveBody fills the four members through their addresses, so m_list can be used only after
    // this call.
    QWidget *body = DovraneListPage::liveBody(u"examCommitteeAdmin"_s, &m_loading, &m_message, &m_scroll, &m_list);
    m_list->setContentsMargins(16, 8, 16, 96); // room under the last card for the floating button
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(DovranePageBar::create(this, u"اللجان الامتحانية"_s, u"examCommitteeAdmin"_s));
    layout->addWidget(new DovraneScreenBackground(body, 0.045, 0.78, this), 1);

    // The button belongs to no layout, so that it can float over the list; placeAddButton
    // positions it at each resize. It must exist before the first resize event, as it is used
    // there without a check.
    m_add = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogNewFolder), u"إضافة لجنة"_s, this);
    m_add->setObjectName(u"examCommitteeAdminAdd"_s);
    m_add->setMinimumWidth(220);
    DovraneTheme::setVariant(m_add, u"filled"_s);
    connect(m_add, &QPushButton::clicked, this, [this] { QCoro::connect(addCommittee(), this, [] {}); });

    // While the query has no result, the progress indicator stays (an error included).
    m_stream = NorvoDocumentStore::streamDocs(kCommitteeAdminUsers, {{u"role"_s, u"examCommittee"_s}});
    // Only a result with documents data reaches showCommittees. An error is logged and leaves the
    // cards already drawn as they are.
    connect(m_stream.data(), &NorvoCollectionStream::docs, this,
            [this](const QList<NorvoDoc> &docs) { showCommittees(docs); });
    connect(m_stream.data(), &NorvoCollectionStream::error, this,
            [](const QString &message) { qDebug().noquote() << "ExamCommitteeAdminPage:" << message; });
}

// Releasing our copy of the stream ends the subscription.
ExamCommitteeAdminPage::~ExamCommitteeAdminPage() = default;

QString ExamCommitteeAdminPage::investorLabel(const QVariantMap &investor)
{
    QString name = RecordText::of(investor, u"fullName"_s).trimmed();
    if (name.isEmpty())
        name = RecordText::of(investor, u"name"_s).trimmed();
    if (name.isEmpty())
        name = u"مستثمر"_s;
    // Only a stored boolean true makes a sub-investor. A text "true", a number 1 or a missing
    // field gives the main kind.
    const QVariant sub = investor.value(u"isInvestorAdministration"_s);
    const QString kind = sub.typeId() == QMetaType::Bool && sub.toBool() ? u"مستثمر فرعي"_s : u"مستثمر رئيسي"_s;
    // The list of names comes first, then the single schoolName, then a fixed text, so the third
    // part of the label is never left blank.
    QString schools = ExamCommitteeService::stringList(investor.value(u"schoolNames"_s)).join(u"، "_s);
    if (schools.isEmpty())
        schools = RecordText::of(investor, u"schoolName"_s).trimmed();
    if (schools.isEmpty())
        schools = u"بدون مدرسة محددة"_s;
    return name + u" • "_s + kind + u" • "_s + schools;
}

void ExamCommitteeAdminPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeAddButton();
}

void ExamCommitteeAdminPage::placeAddButton()
{
    // adjustSize gives the natural size, which the next lines widen but never narrow. A page 800
    // wide gives min(360, 760) = 360 at x 220; a page 300 wide gives 260, leaving 20 on each side.
    m_add->adjustSize();
    const int width = std::max(m_add->width(), std::min(360, this->width() - 40));
    m_add->resize(width, m_add->height());
    m_add->move((this->width() - width) / 2, height() - m_add->height() - 20);
    // The button overlaps the list, its sibling, and must stay on top of it to be seen and
    // clicked.
    m_add->raise();
}

// addCommittee holds this from the accepted dialog until the account call ends, so the button
// cannot start another account during that time.
void ExamCommitteeAdminPage::setBusy(bool busy)
{
    m_busy = busy;
    m_add->setEnabled(!busy);
}

void ExamCommitteeAdminPage::showCommittees(const QList<NorvoDoc> &committees)
{
    QList<NorvoDoc> sorted = committees;
    // Committees with equal sort names keep the order of the query's result, so cards do not swap
    // places for that reason alone.
    std::stable_sort(sorted.begin(), sorted.end(), [](const NorvoDoc &a, const NorvoDoc &b) {
        return committeeAdminSortName(a.data) < committeeAdminSortName(b.data);
    });
    m_loading->hide();
    if (sorted.isEmpty()) {
        m_scroll->hide();
        m_message->setText(u"لا توجد حسابات لجنة امتحانية بعد"_s);
        m_message->show();
    } else {
        m_message->hide();
        m_scroll->show();
    }

    const QPointer<ExamCommitteeAdminPage> self(this);
    // A card keeps these callbacks for its whole life, through many results, so they capture the
    // page alone and nothing of this result. Each one starts a coroutine of the page and returns
    // without waiting for it.
    const CommitteeAdminCard::Actions actions{
        [self](QString id, QVariantMap committee) {
            if (self)
                QCoro::connect(self->toggleActive(std::move(id), std::move(committee)), self.data(), [] {});
        },
        [self](QString id, bool enabled) {
            if (self)
                QCoro::connect(self->toggleTeacherPortal(std::move(id), enabled), self.data(), [] {});
        },
        [self](QString id, QVariantMap committee) {
            if (self)
                QCoro::connect(self->editScope(std::move(id), std::move(committee)), self.data(), [] {});
        },
    };

    // Cards of committees still listed stay (and animate their changes); the rest go.
    QHash<QString, QWidget *> kept;
    for (const NorvoDoc &doc : std::as_const(sorted)) {
        // take removes the entry, so after the loop m_cards holds only the committees that left
        // the list. The cast relies on the map holding nothing but CommitteeAdminCard objects, the
        // only kind put into it here.
        auto *card = static_cast<CommitteeAdminCard *>(m_cards.take(doc.id));
        if (!card)
            card = new CommitteeAdminCard(doc.id, actions, m_list->parentWidget());
        card->setCommittee(doc.data);
        kept.insert(doc.id, card);
    }
    for (QWidget *gone : std::as_const(m_cards)) {
        // deleteLater waits for the event loop, so the card is hidden now to keep it from showing
        // until then.
        gone->hide();
        gone->deleteLater();
    }
    m_cards = kept;
    while (m_list->count() > 0)
        m_list->takeAt(0); // the items only: the cards stay and are put back in order
    for (const NorvoDoc &doc : std::as_const(sorted))
        m_list->addWidget(m_cards.value(doc.id));
    m_list->addStretch(1);
}

// Writes the opposite of the state the card had: a stored false becomes true, a true or missing
// value becomes false. Nothing of the page is used after the await, so no QPointer is needed. The
// arguments are taken by value because they must outlive the call that started the coroutine.
QCoro::Task<> ExamCommitteeAdminPage::toggleActive(QString committeeId, QVariantMap committee)
{
    // Only a stored false switches it back on; missing counts as on.
    QVariantMap fields{
        {u"isActive"_s, RecordText::isFalse(committee, u"isActive"_s)},
        {u"updatedAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())},
    };
    try {
        co_await NorvoDocumentStore::set(kCommitteeAdminUsers, committeeId, std::move(fields), true);
    } catch (const std::exception &e) {
        // No message: the card follows the live list, so the switch stays where it was.
        qDebug().noquote() << "ExamCommitteeAdminPage:" << NorvoWidgetKit::errorText(e);
    }
}

QCoro::Task<> ExamCommitteeAdminPage::toggleTeacherPortal(QString committeeId, bool enabled)
{
    QPointer self(this);
    try {
        co_await ExamCommitteeService::setTeacherPortalEnabled(committeeId, enabled);
        // The page may have been closed during the write. The change is stored all the same, but
        // there is nothing left to show the message on.
        if (!self)
            co_return;
        NorvoSnackBar::show(this, enabled ? u"تم تفعيل اللجنة عند المدرسين"_s : u"تم إيقاف اللجنة عند المدرسين"_s);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        NorvoSnackBar::show(this, u"تعذر تغيير حالة اللجنة عند المدرسين: "_s + NorvoWidgetKit::errorText(e));
    }
}

// The committee is a copy from the moment of the click, so the ticks in the dialog do not follow
// live changes that arrive while it is open.
QCoro::Task<> ExamCommitteeAdminPage::editScope(QString committeeId, QVariantMap committee)
{
    QPointer self(this);
    const std::optional<QList<QueryDocumentSnapshot>> investors = co_await committeeAdminInvestors();
    if (!self || !investors)
        co_return;

    QDialog *dialog = NorvoDialogs::create(this, u"تعديل ربط اللجنة"_s, u"examCommitteeScopeDialog"_s);
    // Relies on NorvoDialogs::create giving the dialog a QVBoxLayout; the cast does not check it.
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    auto *save = new QPushButton(u"حفظ الربط"_s, dialog);
    save->setObjectName(u"committeeScopeSave"_s);
    auto *list = new CommitteeAdminInvestorList(
        *investors, ExamCommitteeService::stringList(committee.value(u"investorIds"_s)), dialog);
    // Reads the list's own selection. That is up to date here, because the list connected its
    // handler in its constructor and slots of one signal run in the order they were connected.
    const auto follow = [save, list] { save->setEnabled(!list->selection().isEmpty()); };
    // The list reports each tick; the save button follows the selection.
    for (QCheckBox *box : list->findChildren<QCheckBox *>())
        connect(box, &QCheckBox::toggled, save, follow);
    // Sets the button for the opening state: a committee without investors starts with saving
    // disabled.
    follow();
    QScrollArea *scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(list);
    scroll->setFixedWidth(580);
    // Room for 48 per investor plus 8, up to 420: three investors give 152, while nine would give
    // 440 and are held at 420, with the rest reached by scrolling.
    scroll->setMinimumHeight(std::min(420, 48 * int(investors->size()) + 8));
    layout->addWidget(scroll, 1);
    auto *cancel = new QPushButton(u"إلغاء"_s, dialog);
    cancel->setObjectName(u"committeeScopeCancel"_s);
    layout->addLayout(committeeAdminDialogButtons(dialog, cancel, save));
    connect(save, &QPushButton::clicked, dialog, &QDialog::accept);
    // The selection is copied out at the moment of acceptance, so the code after the await does
    // not depend on the list still existing.
    auto selection = std::make_shared<QStringList>();
    connect(dialog, &QDialog::accepted, dialog, [selection, list] { *selection = list->selection(); });

    const int answer = co_await NorvoDialogs::run(dialog);
    if (!self || answer != QDialog::Accepted)
        co_return;
    try {
        co_await ExamCommitteeService::updateCommitteeScope(committeeId, *selection);
        if (!self)
            co_return;
        NorvoSnackBar::show(this, u"تم تحديث ربط اللجنة"_s);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        NorvoSnackBar::show(this, u"تعذر تحديث الربط: "_s + NorvoWidgetKit::errorText(e));
    }
}

QCoro::Task<> ExamCommitteeAdminPage::addCommittee()
{
    QPointer self(this);
    const std::optional<QList<QueryDocumentSnapshot>> investors = co_await committeeAdminInvestors();
    if (!self || !investors)
        co_return;
    // The form cannot be completed without a ticked investor, so with none to offer it is not
    // opened at all.
    if (investors->isEmpty()) {
        NorvoSnackBar::show(this, u"لا توجد حسابات مستثمرين لربط اللجنة بها"_s);
        co_return;
    }

    QDialog *dialog = NorvoDialogs::create(this, u"إضافة لجنة امتحانية"_s, u"examCommitteeAddDialog"_s);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // Adds a label and its text box to the form and returns the box. The order of the calls is the
    // order on screen.
    const auto field = [form, column](const QString &hint, const QString &objectName) {
        auto *box = new QLineEdit(form);
        box->setObjectName(objectName);
        box->setPlaceholderText(hint);
        NorvoWidgetKit::setUpTextBox(box);
        column->addWidget(NorvoWidgetKit::fieldLabel(hint, box, form));
        column->addWidget(box);
        return box;
    };
    QLineEdit *name = field(u"اسم مسؤول اللجنة"_s, u"committeeAddName"_s);
    QLineEdit *username = field(u"اسم المستخدم"_s, u"committeeAddUsername"_s);
    QLineEdit *password = field(u"كلمة المرور"_s, u"committeeAddPassword"_s);
    password->setEchoMode(QLineEdit::Password);
    column->addWidget(NorvoWidgetKit::boldLabel(u"ربط اللجنة بالمستثمرين"_s, form));
    column->addWidget(NorvoWidgetKit::label(
        u"تظهر كل حسابات المستثمرين الرئيسية والفرعية، ويمكن اختيار أكثر من مستثمر."_s, u"committeeAddHint"_s, form));
    auto *list = new CommitteeAdminInvestorList(*investors, {}, form);
    auto *frame = new QScrollArea(form);
    frame->setObjectName(u"committeeAddInvestors"_s);
    frame->setWidgetResizable(true);
    frame->setWidget(list);
    // The investors scroll in a frame of at most 320 inside the form, which has a scroll area of
    // its own, so a long list does not push the other fields far away.
    frame->setMaximumHeight(320);
    frame->setMinimumHeight(std::min(320, 48 * int(investors->size()) + 8));
    column->addWidget(frame);
    auto *scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(form);
    scroll->setFixedWidth(580);
    // Measured after all the fields were added, since the size hint counts only what the form
    // already holds.
    scroll->setMinimumHeight(std::min(640, form->sizeHint().height() + 8));
    layout->addWidget(scroll, 1);

    auto *cancel = new QPushButton(u"إلغاء"_s, dialog);
    cancel->setObjectName(u"committeeAddCancel"_s);
    auto *create = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogNewFolder), u"إنشاء الحساب"_s, dialog);
    create->setObjectName(u"committeeAddCreate"_s);
    layout->addLayout(committeeAdminDialogButtons(dialog, cancel, create));

    struct Entry
    {
        QString fullName, username, password;
        QStringList investorIds;
    };
    // Shared between the click handler and this coroutine, so the typed values stay available
    // after the dialog has closed.
    auto entry = std::make_shared<Entry>();
    // Closes only on a complete form; the service says why otherwise, so nothing is said here.
    connect(create, &QPushButton::clicked, dialog, [=] {
        // The checks look at trimmed text: a password of five letters with spaces around it counts
        // as 5 and is refused. The entry below takes the texts as typed, spaces included.
        if (name->text().trimmed().isEmpty() || username->text().trimmed().isEmpty()
            || password->text().trimmed().size() < 6 || list->selection().isEmpty())
            return;
        *entry = {name->text(), username->text(), password->text(), list->selection()};
        // Accepting ends the wait on the dialog, so the entry has to be filled before this.
        dialog->accept();
    });

    const int answer = co_await NorvoDialogs::run(dialog);
    if (!self || answer != QDialog::Accepted)
        co_return;
    // Set only now, so a cancelled dialog never leaves the button disabled.
    setBusy(true);
    try {
        co_await ExamCommitteeService::createCommitteeAccount(entry->fullName, entry->investorIds, entry->password,
                                                              entry->username);
        if (self)
            NorvoSnackBar::show(this, u"تم إنشاء حساب اللجنة وربطه بالمستثمرين المحددين"_s);
    } catch (const std::exception &e) {
        if (self)
            NorvoSnackBar::show(this, u"تعذر إنشاء الحساب: "_s + NorvoWidgetKit::errorText(e));
    }
    // Reached after success and after a caught failure alike, so the button comes back in both
    // cases unless the page is gone.
    if (self)
        setBusy(false);
}
