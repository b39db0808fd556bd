/*
 * Shows a contractor the students of one school, grouped by grade, and searches students by name
 * over several schools. The first screen starts a students load and a drivers load together; the
 * students fill the list, while the drivers wait in a shared load object until a driver has to be
 * chosen. Linking or removing a student writes through TransportService and then reloads both. The
 * search screen reads its schools one by one, keeps the rows in memory and filters them at each
 * change of the text. The coroutines check after waiting that their screen still exists before
 * touching it.
 */
#include "transport/contractor_students_page.h"

#include "dovrane_theme.h"
#include "transport/transport_account_kit.h"
#include "transport/transport_service.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_silhouette_icon.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QCoroSignal>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The looks of the two screens' rows, set once on each screen: a style sheet on every one of a
// school's thousands of rows would be polished row by row.
const QString kContractorScreenStyle = uR"(
QLabel[tone="muted"] { color: #6B7785; }
QPushButton[tone="tonal"] { background: #E3EEF8; color: #0C3152; border: none; border-radius: 16px;
                            padding: 6px 14px; font-weight: 700; }
QPushButton[tone="tonal"]:hover { background: #D2E3F3; }
QFrame[tone="group"] { background: white; border: 1px solid #E4EAF0; border-radius: 18px; }
)"_s;

// Heads the group of students whose grade is blank, and serves as that group's key in the map as
// well.
const QString kContractorNoGrade = u"صف غير محدد"_s;

// Accepts a real boolean only. QVariant would also turn the number 1 or the text "true" into true,
// and such a value must not count as enabled here.
bool contractorRowIsTrue(const QVariant &value)
{
    return value.typeId() == QMetaType::Bool && value.toBool();
}

// The row's name as shown: the first non-blank of the keys, else the fallback.
QString contractorRowName(const QVariantMap &row, std::initializer_list<QString> keys, const QString &fallback)
{
    return RecordText::first(row, keys, fallback);
}

// The id a row's picture is kept under: studentId, else the document id.
QString contractorRowPhotoId(const QVariantMap &row)
{
    // A row without a studentId falls back to its document id, so its picture can still be looked
    // up.
    const QString id = RecordText::of(row, u"studentId"_s);
    return id.isEmpty() ? RecordText::documentId(row) : id;
}

// Names of any script start at the right edge, as the Arabic ones do.
QLabel *contractorNameLabel(const QString &text, const QString &objectName, QWidget *parent)
{
    QLabel *label = NorvoWidgetKit::boldLabel(text, parent);
    label->setObjectName(objectName);
    // In a right-to-left layout Qt swaps AlignRight to the left side; AlignAbsolute switches that
    // swap off, so the text really stands at the right.
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter | Qt::AlignAbsolute);
    return label;
}

QLabel *contractorGreyLabel(const QString &text, const QString &objectName, QWidget *parent)
{
    QLabel *label = NorvoWidgetKit::label(text, objectName, parent);
    // The property has to be set before the label is first polished, because a style sheet does
    // not look at a property again when it changes later.
    label->setProperty("tone", u"muted"_s); // coloured by the screen's one style sheet
    return label;
}

// A school, drawn: the glyph of the grade groups.
QIcon contractorSchoolIcon()
{
    // The roof's base and the top of the walls share y = 24, so united() makes one outline of
    // them. The door and the two windows are subtracted, which leaves them as holes that show the
    // background instead of painting them in a second colour.
    return DovraneSilhouetteIcon::draw([](QPainter &painter) {
        QPainterPath roof;
        roof.moveTo(32, 6);
        roof.lineTo(60, 24);
        roof.lineTo(4, 24);
        roof.closeSubpath();
        QPainterPath building;
        building.addRect(QRectF(10, 24, 44, 32));
        QPainterPath openings;
        openings.addRect(QRectF(27, 38, 10, 18));
        openings.addRect(QRectF(15, 30, 8, 8));
        openings.addRect(QRectF(41, 30, 8, 8));
        painter.drawPath(roof.united(building).subtracted(openings));
        painter.drawRect(QRectF(4, 56, 56, 4));
    });
}

// A padlock, drawn: students held by another contractor.
QIcon contractorLockIcon()
{
    // Drawn in plain black on a transparent ground; contractorIconLabel() gives the colour when
    // the picture is placed.
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 7, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Angles are given in sixteenths of a degree, so 180 * 16 is a half circle, from the right
    // over the top to the left. Its rectangle has its centre at (32, 23), so the arc ends at (45,
    // 23) and (19, 23), exactly where the two straight lines take over. They run to y = 30, past
    // the body's top edge at 28, so no gap shows.
    painter.drawArc(QRectF(19, 8, 26, 30), 0, 180 * 16);
    painter.drawLine(QPointF(19, 23), QPointF(19, 30));
    painter.drawLine(QPointF(45, 23), QPointF(45, 30));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    QPainterPath body;
    body.addRoundedRect(QRectF(12, 28, 40, 30), 6, 6);
    QPainterPath hole;
    hole.addEllipse(QRectF(28, 37, 8, 8));
    painter.drawPath(body.subtracted(hole));
    // The painter is ended before the pixmap goes into the icon, so the icon takes a finished
    // drawing.
    painter.end();
    return QIcon(pixmap);
}

// A magnifying glass, drawn: the search field's icon.
QIcon contractorSearchIcon()
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The colour is fixed here because the icon goes straight into the text field's action,
    // without the tinting that contractorIconLabel() applies.
    painter.setPen(QPen(QColor(0x47, 0x55, 0x69), 7, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(10, 10, 32, 32));
    // The lens has its centre at (26, 26) and a radius of 16, so its edge towards the lower right
    // lies near (37.3, 37.3); the handle starts there and its thick pen closes the join.
    painter.drawLine(QPointF(38, 38), QPointF(54, 54));
    painter.end();
    return QIcon(pixmap);
}

// The parent must not be null: its pixel ratio decides how finely the picture is rendered, so that
// it stays sharp on a scaled display.
QLabel *contractorIconLabel(const QIcon &icon, int size, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(DovraneIconBadge::tintedPixmap(icon, QSizeF(size, size), colour, parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

} // namespace

// ---------------------------------------------------------------------------------------------

void ContractorStudentsLoad::finish(QList<QVariantMap> rows, QString error)
{
    // The outcome is stored and the finished flag set before the signal goes out, because a
    // coroutine waiting on the signal may resume inside the emit and read the rows at once.
    m_rows = std::move(rows);
    m_error = std::move(error);
    m_finished = true;
    emit finished();
}

// ---------------------------------------------------------------------------------------------

ContractorStudentsPage::ContractorStudentsPage(QString contractorId, QString schoolId, QWidget *parent)
    : QWidget(parent), m_contractorId(std::move(contractorId)), m_schoolId(std::move(schoolId))
{
    setObjectName(u"contractorStudentsPage"_s);
    setAutoFillBackground(true);
    setStyleSheet(kContractorScreenStyle);
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    QHBoxLayout *bar = DovranePageBar::create(this, u"طلاب المدرسة"_s, u"contractorStudents"_s);
    // The desktop's pull of the list: the refresh takes the place of the spacing that balances the
    // back button, and stays off until the new students load has finished.
    delete bar->takeAt(bar->count() - 1);
    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(u"contractorStudentsRefresh"_s);
    m_refresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    m_refresh->setIconSize(QSize(24, 24));
    m_refresh->setToolTip(u"تحديث"_s);
    m_refresh->setAutoRaise(true);
    connect(m_refresh, &QToolButton::clicked, this, [this] { _reload(); });
    bar->addWidget(m_refresh);
    layout->addLayout(bar);
    // Fills in the four pointers that the loads use later: the progress, the message, the scroll
    // area and its column.
    QWidget *body = DovraneListPage::liveBody(u"contractorStudents"_s, &m_progress, &m_message, &m_scroll, &m_list);
    // This stretch stays the last item of the column for good. showStudents() clears everything
    // before it and inserts the groups ahead of it, so that short lists keep to the top.
    m_list->addStretch(1);
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.92, this), 1);

    // Comes last because the reload uses the refresh button and the progress at once, and the
    // first load may need the rest of the body.
    _reload();
}

ContractorStudentsPage::~ContractorStudentsPage() = default;

ContractorStudentsPage::LinkState ContractorStudentsPage::linkState(const QVariantMap &row, const QString &contractorId)
{
    // The flag outranks the stored contractor: a row that is not enabled counts as not added even
    // if it still names one. For an enabled row and contractor c1, the holder c1 gives Mine, c2
    // gives OtherContractor and an empty holder gives NotAdded.
    if (!contractorRowIsTrue(row.value(u"transportEnabled"_s)))
        return LinkState::NotAdded;
    const QString holder = RecordText::of(row, u"assignmentContractorId"_s);
    if (holder == contractorId)
        return LinkState::Mine;
    return holder.isEmpty() ? LinkState::NotAdded : LinkState::OtherContractor;
}

QMap<QString, QList<QVariantMap>> ContractorStudentsPage::gradeGroups(const QList<QVariantMap> &rows)
{
    // QMap keeps its keys sorted, so the groups come out in the text order of the grade names,
    // while the students inside a group keep the order of the load. Names are trimmed first, so
    // "A" and " A" fall into one group.
    QMap<QString, QList<QVariantMap>> groups;
    for (const QVariantMap &row : rows) {
        const QString grade = RecordText::of(row, u"gradeName"_s).trimmed();
        groups[grade.isEmpty() ? kContractorNoGrade : grade].append(row);
    }
    return groups;
}

bool ContractorStudentsPage::isLoading() const
{
    // Speaks of the students alone; the drivers load may still be running when this is false.
    // Before the first load there is no object, which counts as not loading.
    return m_students && !m_students->isFinished();
}

void ContractorStudentsPage::_reload()
{
    // Numbers the reloads so that a late answer can be recognised. If reload 2 starts while 1 is
    // still waiting, the answer to 1 finds m_generation at 2 and is not shown.
    const quint64 generation = ++m_generation;
    // Fresh objects for each reload: coroutines that still hold the earlier ones finish with
    // those, and their rows cannot mix with the new ones.
    m_students = std::make_shared<ContractorStudentsLoad>();
    m_drivers = std::make_shared<ContractorStudentsLoad>();
    m_refresh->setEnabled(false);
    m_progress->show(); // over the list shown until the new one is there
    // Both asked for at once; each shows its outcome when it has it.
    QCoro::connect(runStudentsLoad(m_students, generation), this, [] {});
    QCoro::connect(runDriversLoad(m_drivers), this, [] {});
}

// Takes the load object by shared pointer and by value, so it stays alive in the coroutine even
// after a newer reload has replaced m_students or the page is gone.
QCoro::Task<> ContractorStudentsPage::runStudentsLoad(std::shared_ptr<ContractorStudentsLoad> load, quint64 generation)
{
    QPointer self(this);
    QList<QVariantMap> rows;
    QString failure;
    try {
        rows = co_await TransportService::contractorSchoolStudents(m_contractorId, m_schoolId);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
        // Gives a failure without a message a text of its own, so that an empty error text is not
        // passed to finish() for a load that went wrong.
        if (failure.isEmpty())
            failure = u"خطأ غير معروف"_s;
        qDebug().noquote() << "ContractorStudentsPage:" << failure;
    }
    // Finished before the checks below, so whoever waits on this load is released even when its
    // result is not going to be shown.
    load->finish(std::move(rows), failure);
    // The guarded pointer is tested first, since m_generation belongs to the page and may not be
    // read once that is deleted. An outdated load also leaves the refresh button off, which the
    // newest load will switch on.
    if (!self || generation != m_generation)
        co_return;
    m_refresh->setEnabled(true);
    showStudents(*load);
    emit loadFinished();
}

// Needs no guarded pointer: after the wait it touches nothing but its own load object. A failure
// does not disturb the students list; it is looked at when a driver is to be chosen.
QCoro::Task<> ContractorStudentsPage::runDriversLoad(std::shared_ptr<ContractorStudentsLoad> load)
{
    QList<QVariantMap> rows;
    QString failure;
    try {
        rows = co_await TransportService::contractorDrivers(m_contractorId, m_schoolId);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
        if (failure.isEmpty())
            failure = u"خطأ غير معروف"_s;
        qDebug().noquote() << "ContractorStudentsPage: drivers:" << failure;
    }
    load->finish(std::move(rows), failure);
}

void ContractorStudentsPage::showStudents(const ContractorStudentsLoad &load)
{
    m_progress->hide();
    // Everything but the closing stretch goes.
    while (m_list->count() > 1) {
        // takeAt() hands the layout item over to the caller, so it is deleted here. The widget
        // itself goes through deleteLater(), as events for it may still be pending, and is hidden
        // at once so that old and new cards are not seen together.
        QLayoutItem *item = m_list->takeAt(0);
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // Cleared before the outcome is examined, so after a failure or an empty answer no groups of
    // the previous load remain. m_openGroups is left alone on purpose: the new cards read from it
    // which groups to open.
    m_groups.clear();
    if (load.hasFailed()) {
        m_scroll->hide();
        m_message->setText(u"تعذر تحميل طلاب المدرسة:\n"_s + load.error());
        m_message->show();
        return;
    }
    // An empty answer is told apart from a failure, because a school without students is a valid
    // result and gets its own text.
    if (load.rows().isEmpty()) {
        m_scroll->hide();
        m_message->setText(u"لا يوجد طلاب مسجلون في هذه المدرسة."_s);
        m_message->show();
        return;
    }
    m_message->hide();
    m_groups = gradeGroups(load.rows());
    // The index gives both the place in the column and the suffix of the card's object names.
    // Inserting at 0, 1, 2 and so on keeps the groups in map order with the stretch behind them.
    int index = 0;
    for (auto group = m_groups.cbegin(); group != m_groups.cend(); ++group, ++index)
        m_list->insertWidget(index, groupCard(index, group.key(), group.value()));
    m_scroll->show();
}

QWidget *ContractorStudentsPage::groupCard(int index, const QString &grade, const QList<QVariantMap> &rows)
{
    const QString suffix = u"_"_s + QString::number(index);
    // A plain frame, not the kit's shadowed card: an open group holds hundreds of rows, and a
    // shadow would render all of them again off screen at every paint.
    auto *content = new QFrame;
    content->setObjectName(u"contractorStudentsGroupCard"_s + suffix);
    content->setProperty("tone", u"group"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(4);

    auto *header = new QToolButton(content);
    header->setObjectName(u"contractorStudentsGroup"_s + suffix);
    header->setCheckable(true);
    header->setAutoRaise(true);
    header->setCursor(Qt::PointingHandCursor);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(4, 4, 4, 4);
    headerRow->setSpacing(12);
    auto *badge = new DovraneIconBadge(contractorSchoolIcon(), QColor::fromRgb(DovraneTheme::blue), 40, header);
    // The badge, the labels and the arrow let mouse events through, so a click on any of them
    // reaches the button underneath and toggles the group.
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    headerRow->addWidget(badge);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *title = NorvoWidgetKit::boldLabel(grade, header);
    title->setObjectName(u"contractorStudentsGroupTitle"_s + suffix);
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    QLabel *count = contractorGreyLabel(QString::number(rows.size()) + u" طالب"_s,
                                        u"contractorStudentsGroupCount"_s + suffix, header);
    count->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(title);
    texts->addWidget(count);
    headerRow->addLayout(texts, 1);
    auto *arrow = new QLabel(u"▾"_s, header);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    headerRow->addWidget(arrow);
    // A tool button works out its size from its own text and icon and ignores a layout placed on
    // it; without this minimum the badge and the two lines would be cut off.
    header->setMinimumHeight(headerRow->sizeHint().height());
    column->addWidget(header);

    // The rows are made when the group is first opened: a school has thousands of students.
    QPointer<QWidget> details;
    // The lambda owns copies of the rows, the grade and the details pointer, since the function's
    // references are gone by the time of a click. It is mutable so that the pointer set at the
    // first opening is remembered at the next one.
    connect(header, &QToolButton::toggled, content, [=, this](bool open) mutable {
        if (open && !details) {
            details = new QWidget(content);
            details->setObjectName(u"contractorStudentsGroupRows"_s + suffix);
            auto *rowsColumn = new QVBoxLayout(details);
            rowsColumn->setContentsMargins(0, 0, 0, 0);
            rowsColumn->setSpacing(2);
            // Students are numbered from 1 within their group, so the numbers start again in the
            // next group.
            for (int j = 0; j < rows.size(); ++j)
                rowsColumn->addWidget(studentRow(j + 1, rows.at(j), details));
            column->addWidget(details);
        }
        if (details)
            details->setVisible(open);
        arrow->setText(open ? u"▴"_s : u"▾"_s);
        // Remembered by grade name and not by index, because a reload can add or drop a grade and
        // shift the indexes behind it.
        if (open)
            m_openGroups.insert(grade);
        else
            m_openGroups.remove(grade);
    });
    // Has to come after the connection: setChecked() sends toggled, and that signal is what builds
    // the rows. Done earlier, the header would look open with nothing below it.
    if (m_openGroups.contains(grade))
        header->setChecked(true);
    return content;
}

QWidget *ContractorStudentsPage::studentRow(int number, const QVariantMap &row, QWidget *parent)
{
    const QString studentId = RecordText::of(row, u"studentId"_s);
    // Names the row's widgets after the student and not after the position, so they stay the same
    // when the order changes.
    const QString suffix = u"_"_s + studentId;
    const QString name = contractorRowName(row, {u"fullName"_s}, u"طالب"_s);
    auto *line = new QWidget(parent);
    line->setObjectName(u"contractorStudent"_s + suffix);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(4, 6, 4, 6);
    layout->setSpacing(10);
    auto *avatar = new TransportNumberedPhotoAvatar(u"students"_s, contractorRowPhotoId(row), name,
                                                    TransportNumberedPhotoAvatar::personIcon(), number, 22, false, {},
                                                    line);
    avatar->setObjectName(u"contractorStudentAvatar"_s + suffix);
    layout->addWidget(avatar, 0, Qt::AlignVCenter);

    const LinkState state = linkState(row, m_contractorId);
    const QString section = RecordText::of(row, u"sectionName"_s).trimmed();
    // The line depends on the link. In section B, an own student reads driver, then section; one
    // not added reads section, then the note that transport is missing. For a student of another
    // contractor neither the driver nor the section is shown.
    QString subtitle;
    switch (state) {
    case LinkState::OtherContractor:
        subtitle = u"مرتبط بمتعهد آخر"_s;
        break;
    case LinkState::Mine:
        subtitle = u"السائق: "_s + RecordText::of(row, u"driverName"_s);
        if (!section.isEmpty())
            subtitle += u" • شعبة "_s + section;
        break;
    case LinkState::NotAdded:
        subtitle = section.isEmpty() ? u"غير مضاف لوسيلة النقل"_s : u"شعبة "_s + section + u" • غير مضاف لوسيلة النقل"_s;
        break;
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(contractorNameLabel(name, u"contractorStudentName"_s + suffix, line));
    texts->addWidget(contractorGreyLabel(subtitle, u"contractorStudentSubtitle"_s + suffix, line));
    layout->addLayout(texts, 1);
    layout->addWidget(linkControl(row, state, suffix, line), 0, Qt::AlignVCenter);
    return line;
}

// Gives the one control that fits the link: a lock without any action for another contractor's
// student, an add button for one not added, and a menu for an own student.
QWidget *ContractorStudentsPage::linkControl(const QVariantMap &row, LinkState state, const QString &suffix,
                                             QWidget *parent)
{
    if (state == LinkState::OtherContractor) {
        QLabel *lock = contractorIconLabel(contractorLockIcon(), 22, QColor(0x94, 0xA3, 0xB8), parent);
        lock->setObjectName(u"contractorStudentLock"_s + suffix);
        lock->setToolTip(u"مرتبط بمتعهد آخر"_s);
        return lock;
    }
    if (state == LinkState::NotAdded) {
        auto *add = new QPushButton(u"إضافة للنقل"_s, parent);
        add->setObjectName(u"contractorStudentAdd"_s + suffix);
        add->setCursor(Qt::PointingHandCursor);
        add->setProperty("tone", u"tonal"_s);
        // The row is captured by value because the button outlives this call. The page is the
        // context, so a click handled just before the page goes cannot call back into it
        // afterwards.
        connect(add, &QPushButton::clicked, this, [this, row] { QCoro::connect(_chooseDriver(row), this, [] {}); });
        return add;
    }
    auto *menuButton = new QToolButton(parent);
    menuButton->setObjectName(u"contractorStudentMenu"_s + suffix);
    menuButton->setText(u"⋮"_s);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setAutoRaise(true);
    // The button is the menu's parent, so the menu and its actions are deleted together with the
    // row at the next reload.
    auto *menu = new QMenu(menuButton);
    QAction *change = menu->addAction(u"تغيير السائق"_s);
    change->setObjectName(u"contractorStudentChange"_s + suffix);
    change->setData(u"change"_s);
    QAction *remove = menu->addAction(u"إزالة من النقل"_s);
    remove->setObjectName(u"contractorStudentRemove"_s + suffix);
    remove->setData(u"remove"_s);
    // Changing the driver uses the same flow as the first link: the assignment is simply written
    // again with the newly chosen driver.
    connect(change, &QAction::triggered, this, [this, row] { QCoro::connect(_chooseDriver(row), this, [] {}); });
    connect(remove, &QAction::triggered, this, [this, row] { QCoro::connect(_remove(row), this, [] {}); });
    menuButton->setMenu(menu);
    return menuButton;
}

// The row is taken by value: a reload can delete the list row that started this flow while it is
// still waiting for the drivers or for the sheet.
QCoro::Task<> ContractorStudentsPage::_chooseDriver(QVariantMap row)
{
    QPointer self(this);
    // Holds on to the load that is current now. A reload during the wait replaces m_drivers, and
    // waiting on the member could then mix two loads.
    const std::shared_ptr<ContractorStudentsLoad> drivers = m_drivers;
    // The signal is sent once, when the load ends; waiting for it on a finished load would never
    // resume, so the flag is asked first.
    if (!drivers->isFinished())
        co_await qCoro(drivers.get(), &ContractorStudentsLoad::finished);
    if (!self || drivers->hasFailed())
        co_return;
    if (drivers->rows().isEmpty()) {
        NorvoSnackBar::show(this, u"أضف سائقًا أولًا قبل ربط الطالب."_s);
        co_return;
    }

    auto *content = new QWidget;
    content->setObjectName(u"contractorStudentsDriverSheet"_s);
    content->setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *handle = TransportAccountKit::sheetHandle(content);
    layout->addWidget(handle, 0, Qt::AlignHCenter);
    QLabel *heading = NorvoWidgetKit::boldLabel(u"اختر السائق"_s, content, 1.3);
    heading->setObjectName(u"contractorStudentsDriverSheetTitle"_s);
    layout->addWidget(heading);
    // One copy serves for building the entries and for reading the choice, so the position
    // returned by the sheet points to the driver that was shown there.
    const QList<QVariantMap> driverRows = drivers->rows();
    auto *entries = new QWidget;
    auto *entriesColumn = new QVBoxLayout(entries);
    entriesColumn->setContentsMargins(0, 0, 0, 0);
    entriesColumn->setSpacing(6);
    for (int k = 0; k < driverRows.size(); ++k) {
        const QVariantMap &driver = driverRows.at(k);
        const QString name = contractorRowName(driver, {u"fullName"_s}, u"سائق"_s);
        auto *entry = new QWidget;
        auto *entryRow = new QHBoxLayout(entry);
        entryRow->setContentsMargins(0, 0, 0, 0);
        entryRow->setSpacing(10);
        auto *avatar = new TransportNumberedPhotoAvatar(u"drivers"_s, RecordText::of(driver, u"driverId"_s), name,
                                                        TransportNumberedPhotoAvatar::personIcon(), k + 1, 22, false,
                                                        {}, entry);
        entryRow->addWidget(avatar, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(contractorNameLabel(name, u"contractorStudentsDriverName_"_s + QString::number(k), entry));
        texts->addWidget(contractorGreyLabel(RecordText::of(driver, u"vehicleType"_s) + u' '
                                                 + RecordText::of(driver, u"vehicleNumber"_s),
                                             u"contractorStudentsDriverVehicle_"_s + QString::number(k), entry));
        entryRow->addLayout(texts, 1);
        // A tap closes the sheet with the entry's position as its result. The sheet is looked up
        // at that moment, because the content is not yet inside one while the cards are built.
        auto *card = new DovraneWatermarkCard(entry, QMargins(12, 8, 12, 8), Qt::white, std::nullopt, 16,
                                              [content, k] {
                                                  if (NorvoBottomSheet *sheet = NorvoBottomSheet::of(content))
                                                      sheet->close(k);
                                              });
        card->setObjectName(u"contractorStudentsDriver_"_s + QString::number(k));
        card->setCursor(Qt::PointingHandCursor);
        entriesColumn->addWidget(card);
    }
    entriesColumn->addStretch(1);
    QScrollArea *scroll = DovraneScrollList::around(entries, content);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // As tall as its drivers, up to a part of the window; longer lists scroll.
    scroll->setMinimumHeight(qMin(entries->sizeHint().height(), 380));
    layout->addWidget(scroll, 1);

    // Two things may have happened during the wait: the page may have been deleted, or the sheet
    // closed without a choice. Both end the flow before anything is written.
    const QVariant chosen = co_await NorvoBottomSheet::show(this, content);
    if (!self || !chosen.isValid() || chosen.isNull())
        co_return;
    const int index = chosen.toInt();
    if (index < 0 || index >= driverRows.size())
        co_return;
    const QString driverId = RecordText::of(driverRows.at(index), u"driverId"_s);
    const QString studentId = RecordText::of(row, u"studentId"_s);
    // The error text is kept instead of being shown in the handler, because the page has to be
    // checked first: the snack bar needs it as its parent.
    QString failure;
    try {
        co_await TransportService::assignStudent(m_contractorId, driverId, m_schoolId, studentId);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        NorvoSnackBar::show(this, u"تعذر ربط الطالب: "_s + failure);
        co_return;
    }
    // The list is read again rather than patched, so the row's driver, subtitle and control come
    // from the stored state. Groups that were open open again.
    _reload();
}

// Takes the student off the contractor's transport and follows the same pattern as linking: write,
// check that the page is still there, then either show the failure and leave the list as it is or
// reload.
QCoro::Task<> ContractorStudentsPage::_remove(QVariantMap row)
{
    QPointer self(this);
    const QString studentId = RecordText::of(row, u"studentId"_s);
    QString failure;
    try {
        co_await TransportService::removeStudentForContractor(m_contractorId, m_schoolId, studentId);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        NorvoSnackBar::show(this, u"تعذر إزالة الطالب من النقل: "_s + failure);
        co_return;
    }
    _reload();
}

// ---------------------------------------------------------------------------------------------

ContractorStudentSearchPage::ContractorStudentSearchPage(QString contractorId, QStringList schoolIds,
                                                         QStringList schoolNames, QWidget *parent)
    : QWidget(parent), m_contractorId(std::move(contractorId)), m_schoolIds(std::move(schoolIds)),
      m_schoolNames(std::move(schoolNames))
{
    setObjectName(u"contractorStudentSearchPage"_s);
    setStyleSheet(kContractorScreenStyle);
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    m_progress = DovraneListPage::progress(u"contractorStudentSearchLoading"_s, body);
    column->addWidget(m_progress, 0, Qt::AlignCenter);

    m_searchArea = new QWidget(body);
    // Stays hidden until start() has the rows, so nobody can type a query against an empty set and
    // read it as having no match.
    m_searchArea->hide();
    auto *area = new QVBoxLayout(m_searchArea);
    area->setContentsMargins(16, 8, 16, 0);
    area->setSpacing(10);
    m_field = new QLineEdit(m_searchArea);
    m_field->setObjectName(u"contractorStudentSearchField"_s);
    m_field->setPlaceholderText(u"اسم الطالب"_s);
    m_field->setAccessibleName(u"اسم الطالب"_s);
    m_field->addAction(contractorSearchIcon(), QLineEdit::LeadingPosition);
    m_field->setStyleSheet(u"QLineEdit { border: 1px solid #B8C4D0; border-radius: 12px; padding: 8px 10px;"
                           " background: white; } QLineEdit:focus { border: 2px solid #155FA0; }"_s);
    NorvoWidgetKit::setUpTextBox(m_field);
    area->addWidget(m_field);
    m_message = NorvoWidgetKit::centredLabel(QString(), u"contractorStudentSearchMessage"_s, m_searchArea);
    area->addWidget(m_message, 1);
    m_scroll = DovraneScrollList::column(u"contractorStudentSearchList"_s, QMargins(0, 0, 0, 16), 8, &m_results,
                                         m_searchArea);
    // The closing stretch again: showResults() keeps this last item and inserts its cards before
    // it.
    m_results->addStretch(1);
    m_scroll->hide();
    area->addWidget(m_scroll, 1);
    column->addWidget(m_searchArea, 1);
    connect(m_field, &QLineEdit::textChanged, this, [this] { showResults(); });

    DovraneListPage::frame(this, u"بحث عن طالب"_s, u"contractorStudentSearch"_s, body);
    // Started last, when the widgets it will show and hide have been created and the field is
    // connected.
    QCoro::connect(start(), this, [] {});
}

ContractorStudentSearchPage::~ContractorStudentSearchPage() = default;

QCoro::Task<QList<QVariantMap>> ContractorStudentSearchPage::_loadStudents(QString contractorId, QStringList schoolIds,
                                                                           QStringList schoolNames)
{
    QList<QVariantMap> all;
    for (int i = 0; i < schoolIds.size(); ++i) {
        // value() gives an empty text for a position past the end, so a list of names shorter than
        // the ids is allowed. The second school without a name is then called by the general word
        // and 2.
        const QString given = schoolNames.value(i);
        const QString schoolName = given.trimmed().isEmpty() ? u"المدرسة "_s + QString::number(i + 1) : given;
        // The try block stands inside the loop, so a school that cannot be read is logged and left
        // out while the following ones are still loaded.
        try {
            // One school after another: never more than one read at a time.
            const QList<QVariantMap> rows = co_await TransportService::contractorSchoolStudents(contractorId,
                                                                                                schoolIds.at(i));
            // Each row is copied so that the school's name can be added under a key of its own;
            // the results need it, as students of several schools end up in one list.
            for (QVariantMap row : rows) {
                row.insert(u"_linkedSchoolName"_s, schoolName);
                all.append(std::move(row));
            }
        } catch (const std::exception &e) {
            qDebug().noquote() << "ContractorStudentSearchPage:" << schoolIds.at(i) << NorvoWidgetKit::errorText(e);
        }
    }
    co_return all;
}

QList<QVariantMap> ContractorStudentSearchPage::matches(const QList<QVariantMap> &rows, const QString &query)
{
    // Case and surrounding blanks do not count: the query " AB " becomes "ab" and finds a name
    // such as "Cabin". A blank query is answered with nothing, since an empty text is contained in
    // every name and would return all rows.
    const QString q = query.trimmed().toLower();
    QList<QVariantMap> found;
    if (q.isEmpty())
        return found;
    for (const QVariantMap &row : rows) {
        // Looks at the same two name fields that the card shows. A row with neither gives an empty
        // text here, not the displayed fallback word, so it cannot be found by typing that word.
        if (contractorRowName(row, {u"fullName"_s, u"name"_s}, QString()).toLower().contains(q))
            found.append(row);
    }
    return found;
}

QCoro::Task<> ContractorStudentSearchPage::start()
{
    QPointer self(this);
    QList<QVariantMap> rows = co_await _loadStudents(m_contractorId, m_schoolIds, m_schoolNames);
    if (!self)
        co_return;
    // The rows are stored before showResults() runs, because that function filters m_rows; with
    // the field still empty it shows the prompt to type a name.
    m_rows = std::move(rows);
    m_loading = false;
    m_progress->hide();
    m_searchArea->show();
    showResults();
    m_field->setFocus();
    emit loadFinished();
}

void ContractorStudentSearchPage::showResults()
{
    // Runs at each change of the text, so the earlier cards are removed first; the last item is
    // the stretch and stays.
    while (m_results->count() > 1) {
        QLayoutItem *item = m_results->takeAt(0);
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // matches() returns nothing both for a blank query and for one without a hit. Asking for the
    // blank one here keeps the prompt apart from the message that no student was found.
    if (m_field->text().trimmed().isEmpty()) {
        m_scroll->hide();
        m_message->setText(u"اكتب اسم الطالب للبحث."_s);
        m_message->show();
        return;
    }
    const QList<QVariantMap> found = matches(m_rows, m_field->text());
    if (found.isEmpty()) {
        m_scroll->hide();
        m_message->setText(u"لا توجد نتيجة مطابقة."_s);
        m_message->show();
        return;
    }
    m_message->hide();
    // Fetched once before the loop, since the same picture serves all the results.
    const QIcon person = TransportNumberedPhotoAvatar::personIcon();
    for (int i = 0; i < found.size(); ++i) {
        const QVariantMap &row = found.at(i);
        const QString suffix = u"_"_s + QString::number(i);
        auto *content = new QWidget;
        auto *line = new QHBoxLayout(content);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        line->addWidget(contractorIconLabel(person, 26, QColor::fromRgb(DovraneTheme::blue), content), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(contractorNameLabel(contractorRowName(row, {u"fullName"_s, u"name"_s}, u"طالب"_s),
                                             u"contractorStudentSearchName"_s + suffix, content));
        // Built from the parts that exist. School S, grade 5 and section B give "S • 5 • شعبة B";
        // without a section it ends after the grade. The driver always gets a second line, with a
        // fixed text when the student has none.
        QString subtitle = RecordText::of(row, u"_linkedSchoolName"_s);
        const QString grade = RecordText::of(row, u"gradeName"_s).trimmed();
        const QString section = RecordText::of(row, u"sectionName"_s).trimmed();
        const QString driver = RecordText::of(row, u"driverName"_s).trimmed();
        if (!grade.isEmpty())
            subtitle += u" • "_s + grade;
        if (!section.isEmpty())
            subtitle += u" • شعبة "_s + section;
        subtitle += u"\nالسائق: "_s + (driver.isEmpty() ? u"غير مرتبط بسائق"_s : driver);
        texts->addWidget(contractorGreyLabel(subtitle, u"contractorStudentSearchDetails"_s + suffix, content));
        line->addLayout(texts, 1);
        // No tap function is passed, because a result only informs: linking and removing are done
        // on the school's own students page.
        auto *card = new DovraneWatermarkCard(content, QMargins(14, 10, 14, 10), Qt::white, std::nullopt, 16);
        card->setObjectName(u"contractorStudentSearchCard"_s + suffix);
        m_results->insertWidget(i, card);
    }
    m_scroll->show();
}
