/*
 * Shows the students of one section as a live list of cards sorted by name, and lets a manager
 * add, import, edit, call, move or hide them. The first show event subscribes to the section's
 * students; each snapshot replaces the stored list and rebuilds the cards, so the actions write to
 * the store and let the next snapshot redraw the page. Moves pass through a destination query, a
 * dialog, a rewrite of the student's records and a renumbering of both sections, while a shared
 * moving flag keeps a second move or a delete from starting. The actions are coroutines that can
 * outlive the page, so after a wait they test a guarded pointer before touching it, and they keep
 * local copies of what they still need.
 */
#include "student_records/manager_students_manage_page.h"

#include "app_settings.h"
#include "dovrane_theme.h"
#include "school/add_edit_student_page.h"
#include "school/student_import_service.h"
#include "services/norvo_firestore_compat.h"
#include "student_records/manager_student_details_page.h"
#include "student_records/student_soft_delete_service.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_ui.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "utils/tuition_accounts_text.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Opaque colours in 0xAARRGGBB form. QColor built from a QRgb drops the alpha, so a translucent
// shade has to be made explicitly, as the action button does for its fill.
constexpr QRgb kManageGreen = 0xFF2E7D32;
constexpr QRgb kManageRed = 0xFFC62828;
constexpr QRgb kManageBlue = 0xFF1565C0;
constexpr QRgb kManageChat = 0xFF1B8E4B;
constexpr QRgb kManageGrey = 0xFF9AA7B4;

// The rows of a student that name its section, rewritten in this order when the student moves.
const QStringList kManageRowCollections{u"marks"_s, u"attendance"_s, u"behavior_notes"_s};
// The fields a moved student takes over from its new section, as text.
const QStringList kManageCopiedFields{u"gradeId"_s,  u"gradeName"_s, u"schoolId"_s,   u"schoolName"_s,
                                      u"subject"_s,  u"teacherId"_s, u"teacherName"_s};

// Only a stored boolean true counts. A missing field, a number 1 or a text "true" gives false,
// because the type is tested before the value.
bool isMainSection(const QVariantMap &section)
{
    const QVariant value = section.value(u"isNoSection"_s);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

// A placeholder that the store replaces with its own time when it writes, so the clock of this
// machine plays no part in updatedAt.
QVariant serverTime()
{
    return QVariant::fromValue(FieldValue::serverTimestamp());
}

// For display only. Sorting and the avatar use the stored name, so the placeholder text doesn't
// influence the order of the list.
QString shownNameOf(const QVariantMap &student)
{
    const QString name = RecordText::of(student, u"fullName"_s);
    return name.isEmpty() ? u"طالب بدون اسم"_s : name;
}

// A student's action: a round glyph whose label is its tooltip. A disabled one is grey and the tap
// goes nowhere (not to the card beneath it either).
class _StudentActionButton : public QToolButton
{
public:
    _StudentActionButton(const QString &objectName, const QString &glyph, const QString &label, QColor colour,
                         bool enabled, std::function<void()> onTap, QWidget *parent)
        : QToolButton(parent)
    {
        setObjectName(objectName);
        setText(glyph);
        setToolTip(label);
        setAccessibleName(label);
        setProperty("label", label);
        setProperty("colour", colour.name());
        setEnabled(enabled);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_NoMousePropagation);
        setFixedSize(40, 40);
        // The three-argument arg() fills %1, %2 and %3 in one pass. The fill is the button's
        // colour at alpha 28 of 255, about 11 percent, and the 20px radius is half of the fixed
        // 40px side, which makes the button a circle.
        setStyleSheet(u"QToolButton { color: %1; background: %2; border: 1px solid %1; border-radius: 20px;"
                      " font-size: 18px; }"
                      "QToolButton:disabled { color: %3; background: #F1F3F5; border-color: %3; }"_s
                          .arg(colour.name(), QColor(colour.red(), colour.green(), colour.blue(), 28).name(QColor::HexArgb),
                               QColor(kManageGrey).name()));
        // The connection owns the callback, so whatever the callback captured lives exactly as
        // long as the button does.
        connect(this, &QToolButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
    }
};

// Adds one entry per destination in the given order, so an index in the box is also an index in
// the list. Both dialogs rely on this to turn the choice back into a document; sorting or
// filtering here would break it.
QComboBox *destinationBox(QDialog *dialog, const QList<QueryDocumentSnapshot> &destinations)
{
    auto *box = new QComboBox(dialog);
    box->setObjectName(u"moveDestination"_s);
    box->setPlaceholderText(u"الوجهة الجديدة"_s);
    for (const QueryDocumentSnapshot &destination : destinations)
        box->addItem(ManagerStudentsManagePage::_destinationName(destination.data()), destination.id());
    // Nothing is preselected: index -1 shows the placeholder, and both dialogs keep their confirm
    // button disabled until an entry is picked.
    box->setCurrentIndex(-1);
    return box;
}

// Builds the button row and hands the confirm button back through the pointer, which must not be
// null. Cancel is already wired to reject the dialog; what confirm does is left to the caller,
// since each dialog checks different input first.
QHBoxLayout *dialogButtons(QDialog *dialog, const QString &confirmText, QPushButton **confirm)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *cancel = new QPushButton(u"إلغاء"_s, dialog);
    cancel->setObjectName(u"moveCancel"_s);
    *confirm = new QPushButton(confirmText, dialog);
    (*confirm)->setObjectName(u"moveConfirm"_s);
    DovraneTheme::setVariant(*confirm, u"filled"_s);
    for (QPushButton *button : {cancel, *confirm}) {
        // Push buttons in a dialog are auto-default, so without this the Enter key could press
        // cancel or confirm by accident.
        button->setAutoDefault(false);
        row->addWidget(button);
    }
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return row;
}

// The destination chosen for one student, or nothing.
QCoro::Task<std::optional<QueryDocumentSnapshot>> moveOneDialog(QWidget *context,
                                                                QList<QueryDocumentSnapshot> destinations)
{
    QDialog *dialog = NorvoDialogs::create(context, u"نقل الطالب"_s, u"moveStudentDialog"_s);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    QComboBox *box = destinationBox(dialog, destinations);
    layout->addWidget(NorvoWidgetKit::fieldLabel(u"الوجهة الجديدة"_s, box, dialog));
    layout->addWidget(box);
    QPushButton *confirm = nullptr;
    layout->addLayout(dialogButtons(dialog, u"نقل"_s, &confirm));
    confirm->setEnabled(false);
    QObject::connect(box, &QComboBox::currentIndexChanged, confirm, [box, confirm] {
        confirm->setEnabled(box->currentIndex() >= 0);
    });
    // The choice lives in shared memory rather than in the box, so the code after the wait reads
    // the result without touching any widget of the finished dialog.
    auto chosen = std::make_shared<int>(-1);
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, box, chosen] {
        if (box->currentIndex() < 0)
            return;
        *chosen = box->currentIndex();
        dialog->accept();
    });

    const int answer = co_await NorvoDialogs::run(dialog);
    // Cancelling or closing the dialog leaves the index at -1. The range check keeps at() valid
    // whatever the index holds.
    if (answer != QDialog::Accepted || *chosen < 0 || *chosen >= destinations.size())
        co_return std::nullopt;
    co_return destinations.at(*chosen);
}

// Runs its action when it goes out of scope (every way out of a coroutine).
struct ManageAtExit
{
    std::function<void()> run;
    ~ManageAtExit()
    {
        // Calling an empty std::function throws, and an exception leaving a destructor ends the
        // program, hence the test.
        if (run)
            run();
    }
};

struct ManageMoveChoice
{
    // Document ids of the ticked students. A set has no order, so the caller walks its own student
    // list to move them in the order shown.
    QSet<QString> ticked;
    QueryDocumentSnapshot destination;
};

// The ticked students and their destination, or nothing.
QCoro::Task<std::optional<ManageMoveChoice>> moveManyDialog(QWidget *context, QList<QueryDocumentSnapshot> students,
                                                             QList<QueryDocumentSnapshot> destinations)
{
    QDialog *dialog = NorvoDialogs::create(context, u"نقل الطلاب"_s, u"moveStudentsDialog"_s);
    dialog->setFixedWidth(450);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());

    // Shared by the checkbox handlers, which fill it, and by this coroutine, which reads it once
    // the dialog has ended.
    auto ticked = std::make_shared<QSet<QString>>();
    auto *checks = new QWidget;
    checks->setObjectName(u"moveStudentsChecks"_s);
    auto *column = new QVBoxLayout(checks);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    QList<QCheckBox *> boxes;
    for (const QueryDocumentSnapshot &student : students) {
        QString name = RecordText::of(student.data(), u"fullName"_s);
        // A single & in a checkbox text marks a keyboard shortcut and is not drawn, so it is
        // doubled: "A & B" is passed as "A && B" and appears as written. The replacement works on
        // a local copy of the name.
        auto *check = new QCheckBox(name.replace(u'&', u"&&"_s), checks);
        check->setObjectName(u"moveStudentCheck_"_s + student.id());
        column->addWidget(check);
        boxes << check;
    }
    column->addStretch(1);
    auto *scroll = new QScrollArea(dialog);
    scroll->setObjectName(u"moveStudentsScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(checks);
    // Allows 34 pixels per student plus 8, capped at 320: three students ask for 110, while ten
    // would ask for 348 and get 320, after which the area scrolls.
    scroll->setMinimumHeight(std::min(320, int(students.size()) * 34 + 8));
    layout->addWidget(scroll, 1);

    auto *divider = new QFrame(dialog);
    divider->setObjectName(u"moveStudentsDivider"_s);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    QComboBox *box = destinationBox(dialog, destinations);
    layout->addWidget(NorvoWidgetKit::fieldLabel(u"الوجهة الجديدة"_s, box, dialog));
    layout->addWidget(box);
    QPushButton *confirm = nullptr;
    layout->addLayout(dialogButtons(dialog, u"نقل المحددين"_s, &confirm));

    // The one rule for the confirm button: at least one tick and a chosen destination. Both kinds
    // of input call it, so either one being undone disables the button again.
    const auto follow = [ticked, box, confirm] { confirm->setEnabled(!ticked->isEmpty() && box->currentIndex() >= 0); };
    // The boxes were created in a loop over the same list, so box i belongs to student i. The id
    // is copied into the handler, which therefore doesn't depend on the list.
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        const QString id = students.at(i).id();
        QObject::connect(boxes.at(i), &QCheckBox::toggled, confirm, [ticked, id, follow](bool on) {
            if (on)
                ticked->insert(id);
            else
                ticked->remove(id);
            follow();
        });
    }
    QObject::connect(box, &QComboBox::currentIndexChanged, confirm, follow);
    // Applies the rule once before any input, so the button starts disabled.
    follow();
    auto chosen = std::make_shared<int>(-1);
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, box, ticked, chosen] {
        if (ticked->isEmpty() || box->currentIndex() < 0)
            return;
        *chosen = box->currentIndex();
        dialog->accept();
    });

    const int answer = co_await NorvoDialogs::run(dialog);
    if (answer != QDialog::Accepted || ticked->isEmpty() || *chosen < 0 || *chosen >= destinations.size())
        co_return std::nullopt;
    // The set is copied out of the shared memory, and the ids in it come from the students passed
    // in.
    co_return ManageMoveChoice{*ticked, destinations.at(*chosen)};
}

// The move itself, which goes on to its end when the screen closes meanwhile.
QCoro::Task<> moveStudentRecords(QueryDocumentSnapshot student, QueryDocumentSnapshot destination,
                                 QPointer<ManagerStudentsManagePage> page)
{
    auto &db = NorvoFirestoreCompat::instance();
    const QString studentId = student.id();
    const QVariantMap target = destination.data();
    const QString targetName = RecordText::of(target, u"name"_s);

    // What changes on each row: its section and the update time. The grade, school and teacher
    // fields go to the student's own document only, further down.
    const QVariantMap rowFields{
        {u"sectionId"_s, destination.id()},
        {u"sectionName"_s, targetName},
        {u"updatedAt"_s, serverTime()},
    };
    for (const QString &collection : kManageRowCollections) {
        // Rows are found by student and not by old section. If an earlier attempt stopped halfway,
        // repeating the move finds the rows it had already changed as well and simply writes the
        // new section again.
        const QuerySnapshot rows = co_await db.collection(collection).where(u"studentId"_s, studentId).get();
        for (const QueryDocumentSnapshot &row : rows.documents())
            co_await row.reference().update(rowFields);
        // The page is used for this signal alone and may be gone by now; the writes continue
        // without it. A collection is announced after its last row has been updated.
        if (page)
            Q_EMIT page->studentRowsMoved(studentId, collection);
    }

    // The student last: until now it stays in its old section's list, where a failed move is made again.
    QVariantMap studentFields{
        {u"sectionId"_s, destination.id()},
        {u"sectionName"_s, targetName},
        {u"updatedAt"_s, serverTime()},
    };
    // Each listed key is written from the new section, so the student doesn't keep the old
    // section's teacher or subject next to the new section id.
    for (const QString &key : kManageCopiedFields)
        studentFields.insert(key, RecordText::of(target, key));
    co_await student.reference().update(studentFields);
}

// Old entries leave the page's children at once, so nothing finds a card of an earlier list.
void clearManageList(QVBoxLayout *list)
{
    while (QLayoutItem *item = list->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Hiding comes first because a widget without a parent is a window of its own.
            // Deletion is deferred so that a card whose event is still being handled isn't
            // destroyed during it.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        // takeAt() hands the item over to the caller. This also frees the stretch at the end,
        // which has no widget.
        delete item;
    }
}

// Renumbers both sections, after a failure: the students moved before it need their numbers.
QCoro::Task<> renumberBoth(QString sectionId, QString destinationId)
{
    // One section after the other: if the first renumbering throws, the second isn't started and
    // the exception reaches the caller.
    co_await StudentImportService::renumberAlphabetically(sectionId);
    co_await StudentImportService::renumberAlphabetically(destinationId);
}

} // namespace

ManagerStudentsManagePage::ManagerStudentsManagePage(QString sectionId, QString title, QVariantMap section, QWidget *parent)
    : QWidget(parent), m_sectionId(std::move(sectionId)), m_title(std::move(title)), m_section(std::move(section))
{
    setObjectName(u"managerStudentsManagePage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);
    // The properties are set from the members, because the constructor parameters have already
    // been moved from at this point.
    setProperty("sectionId", m_sectionId);
    setProperty("title", m_title);
    setProperty("section", m_section);

    auto *bar = DovranePageBar::create(this, m_title, u"manageStudents"_s);

    m_moveMany = new QPushButton(style()->standardIcon(QStyle::SP_ArrowBack), u"نقل الطلاب"_s, this);
    m_moveMany->setObjectName(u"manageMoveMany"_s);
    DovraneTheme::setVariant(m_moveMany, u"outlined"_s);
    m_moveMany->setEnabled(false);
    // The coroutine takes the list by value, so it works on the students shown at the click even
    // if a new snapshot replaces m_students while its dialog is open. It reports its own outcome,
    // hence the empty continuation.
    connect(m_moveMany, &QPushButton::clicked, this, [this] { QCoro::connect(_moveMany(m_students), this, [] {}); });
    m_import = new QPushButton(style()->standardIcon(QStyle::SP_DialogOpenButton), u"استيراد PDF / Excel"_s, this);
    m_import->setObjectName(u"manageImport"_s);
    DovraneTheme::setVariant(m_import, u"outlined"_s);
    connect(m_import, &QPushButton::clicked, this, [this] { QCoro::connect(importStudents(), this, [] {}); });
    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(16, 4, 16, 4);
    actions->addWidget(m_moveMany, 1);
    actions->addWidget(m_import, 1);

    // Sets m_list, which the message and card code fills from here on. The wide bottom margin of
    // 96 lets the last card scroll clear of the 54 pixel high add button that floats over the
    // list.
    auto *scroll = DovraneScrollList::column(u"manageStudentsList"_s, QMargins(16, 8, 16, 96), 10, &m_list);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    layout->addLayout(actions);
    layout->addWidget(new DovraneScreenBackground(scroll, 0.035, 0.92, this), 1);

    // Belongs to no layout: placeAddButton() positions it. It is created after the list's
    // background, so as the later sibling it is stacked on top of it.
    m_add = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogNewFolder), u"إضافة طالب"_s, this);
    m_add->setObjectName(u"managerStudentsAdd"_s);
    DovraneTheme::setVariant(m_add, u"filled"_s);
    m_add->setCursor(Qt::PointingHandCursor);
    connect(m_add, &QPushButton::clicked, this, [this] { _openForm(); });

    // An empty text selects the loading state, shown until the first snapshot or error arrives. It
    // needs m_list, so it has to come after the layout is built.
    showMessage(QString(), QString());
}

ManagerStudentsManagePage::~ManagerStudentsManagePage() = default;

// Subscribes on the first show rather than in the constructor, so a page that is built but not
// shown reads nothing. Showing it again, for example after returning from another page, keeps the
// existing subscription instead of adding a second one.
void ManagerStudentsManagePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeAddButton();
    if (m_started)
        return;
    m_started = true;
    m_stream = NorvoFirestoreCompat::instance().collection(u"students"_s).where(u"sectionId"_s, m_sectionId).snapshots();
    connect(m_stream.data(), &QuerySnapshotStream::snapshot, this, &ManagerStudentsManagePage::showList);
    connect(m_stream.data(), &QuerySnapshotStream::error, this, [this](const QString &message) {
        // The old students are dropped together with their cards, so a move can't be started from
        // a list that is no longer on screen.
        m_students.clear();
        m_moveMany->setEnabled(false);
        showMessage(u"حدث خطأ:\n"_s + message, u"manageStudentsError"_s);
        // Emitted for an error too, so a listener waiting for the first result isn't left waiting.
        Q_EMIT studentsShown();
    });
}

// The add button is outside the layouts and would stay where it was when the page changes size.
void ManagerStudentsManagePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeAddButton();
}

void ManagerStudentsManagePage::placeAddButton()
{
    NorvoWidgetKit::placeFloatingButton(m_add, QSize(150, 54));
}

// Two moves at once could leave a student's rows in one section and the student in another.
void ManagerStudentsManagePage::setMoving(bool moving)
{
    m_moving = moving;
    // Only this button follows the flag directly. A student's menu reads m_moving when it opens,
    // and the move and delete coroutines check it again when they start, which covers a menu
    // opened earlier.
    m_moveMany->setEnabled(!moving && !m_students.isEmpty());
}

// Replaces the whole list with one entry: a busy bar when the text is empty, in which case the
// object name passed in is not used, and otherwise the text as a centred label.
void ManagerStudentsManagePage::showMessage(const QString &text, const QString &objectName)
{
    clearManageList(m_list);
    if (text.isEmpty()) {
        auto *progress = new QProgressBar;
        progress->setObjectName(u"manageStudentsLoading"_s);
        // Equal minimum and maximum put the bar in its busy mode, which shows activity without a
        // percentage.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setMaximumWidth(220);
        m_list->addWidget(progress, 0, Qt::AlignCenter);
    } else {
        QLabel *label = NorvoWidgetKit::centredLabel(text, objectName, nullptr);
        m_list->addWidget(label);
    }
    m_list->addStretch(1);
}

// Runs for each snapshot, including those caused by this page's own writes, and rebuilds the cards
// from scratch instead of working out what changed.
void ManagerStudentsManagePage::showList(const QuerySnapshot &snapshot)
{
    QList<QueryDocumentSnapshot> students = snapshot.documents();
    // The sort is stable, so students with identical names stay in the order the snapshot gave
    // them and don't swap places for no visible reason.
    std::stable_sort(students.begin(), students.end(), [](const QueryDocumentSnapshot &a, const QueryDocumentSnapshot &b) {
        return _compareNames(RecordText::of(a.data(), u"fullName"_s), RecordText::of(b.data(), u"fullName"_s)) < 0;
    });
    m_students = students;
    // Both conditions are needed: the writes of a running move bring in new snapshots, and testing
    // only for students would enable the button again before that move has ended.
    m_moveMany->setEnabled(!m_students.isEmpty() && !m_moving);
    if (m_students.isEmpty()) {
        showMessage(u"لا يوجد طلاب بعد"_s, u"manageStudentsEmpty"_s);
    } else {
        clearManageList(m_list);
        for (int i = 0; i < m_students.size(); ++i)
            m_list->addWidget(studentCard(m_students.at(i), i));
        m_list->addStretch(1);
    }
    // Comes last, so that a listener finds the new cards or the empty message already in place.
    Q_EMIT studentsShown();
}

// The position counts from 0 in the sorted list and is shown from 1: the third card has position 2
// and number 3. It reflects the order on screen and is not read from the student's document.
QWidget *ManagerStudentsManagePage::studentCard(const QueryDocumentSnapshot &student, int position)
{
    const QVariantMap data = student.data();
    const QString id = student.id();
    const QString fullName = RecordText::of(data, u"fullName"_s);
    const QString shownName = shownNameOf(data);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new TransportNumberedPhotoAvatar(u"students"_s, id, fullName,
                                                       TransportNumberedPhotoAvatar::personIcon(), position + 1, 23,
                                                       false, {}, content),
                      0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *name = NorvoWidgetKit::nameLabel(shownName, u"managerStudentName"_s, content, 1.05);
    texts->addWidget(name);
    // Trimmed before the test, so a note made only of spaces shows the "no notes" text instead of
    // a blank line.
    const QString note = RecordText::of(data, u"note"_s).trimmed();
    QLabel *noteLine = NorvoWidgetKit::label(note.isEmpty() ? u"لا توجد ملاحظات"_s : note, u"managerStudentNote"_s, content);
    noteLine->setStyleSheet(u"color: #5B6B7B;"_s);
    texts->addWidget(noteLine);
    header->addLayout(texts, 1);

    auto *menuButton = new QToolButton(content);
    menuButton->setObjectName(u"manageStudentMenu"_s);
    menuButton->setText(u"⋮"_s);
    menuButton->setToolTip(u"خيارات الطالب"_s);
    menuButton->setAutoRaise(true);
    menuButton->setCursor(Qt::PointingHandCursor);
    // Keeps a press here from reaching the card below, whose tap opens the details page.
    menuButton->setAttribute(Qt::WA_NoMousePropagation);
    // The student and name are captured as copies. The raw button pointer is valid whenever this
    // runs, because the button itself is the sender.
    connect(menuButton, &QToolButton::clicked, this, [this, menuButton, student, shownName] {
        openMenu(menuButton, student, shownName);
    });
    header->addWidget(menuButton, 0, Qt::AlignTop);
    column->addLayout(header);

    // One value decides the look of all three buttons. Without a phone, call and chat are
    // disabled, while the third stays enabled and turns from a green edit into a red add, since it
    // is the way to enter the missing number.
    const QString phone = _guardianPhone(data);
    const bool hasPhone = !phone.isEmpty();
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(new _StudentActionButton(u"manageCallGuardian"_s, u"☎"_s, u"اتصال بولي الأمر"_s,
                                                QColor(kManageBlue), hasPhone,
                                                [this, phone] { QCoro::connect(_callGuardian(phone), this, [] {}); },
                                                content));
    buttons->addWidget(new _StudentActionButton(u"manageWhatsappGuardian"_s, u"✆"_s, u"واتساب ولي الأمر"_s,
                                                QColor(kManageChat), hasPhone,
                                                [this, phone] { QCoro::connect(_whatsappGuardian(phone), this, [] {}); },
                                                content));
    buttons->addWidget(new _StudentActionButton(u"manageGuardianPhone"_s, u"✎"_s,
                                                hasPhone ? u"تعديل رقم ولي الأمر"_s : u"إضافة رقم ولي الأمر"_s,
                                                QColor(hasPhone ? kManageGreen : kManageRed), true,
                                                [this, id, data] { _openForm(id, data); }, content));
    buttons->addStretch(1);
    column->addLayout(buttons);

    auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 18,
                                          [this, id, shownName] { openDetails(id, shownName); });
    card->setObjectName(u"manageStudent_"_s + id);
    card->setProperty("position", position + 1);
    return card;
}

void ManagerStudentsManagePage::openMenu(QWidget *anchor, const QueryDocumentSnapshot &student, const QString &shownName)
{
    // The menu belongs to the page, not to the card: a new list may replace the card meanwhile.
    auto *menu = new QMenu(this);
    menu->setObjectName(u"manageStudentMenuList"_s);
    menu->setLayoutDirection(Qt::RightToLeft);
    // The menu deletes itself once closed, so the handlers below hold a guarded pointer instead of
    // the raw one.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QMenu> guard(menu);
    QAction *move = menu->addAction(u"نقل الطالب"_s);
    move->setObjectName(u"manageStudentMove"_s);
    // Reflects the state at the moment of opening. The coroutine tests the flag again, because the
    // menu isn't updated while it is open.
    move->setEnabled(!m_moving);
    connect(move, &QAction::triggered, this, [this, guard, student] {
        // Closes the menu before the coroutine starts, so that it doesn't stand over the dialog
        // that follows.
        if (guard)
            guard->close();
        QCoro::connect(_moveOne(student), this, [] {});
    });
    QAction *remove = menu->addAction(u"حذف الطالب"_s);
    remove->setObjectName(u"manageStudentDelete"_s);
    remove->setEnabled(!m_moving);
    // Id and name are copied into the handler; the references passed to this method need not
    // outlast the call, and the handler runs after it has returned.
    connect(remove, &QAction::triggered, this, [this, guard, id = student.id(), shownName] {
        if (guard)
            guard->close();
        QCoro::connect(_deleteStudent(id, shownName), this, [] {});
    });
    // popup() returns at once, unlike exec(), so the anchor is needed only here to find the point
    // at its lower left corner. A list rebuilt while the menu is open can therefore delete it
    // without harm.
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

void ManagerStudentsManagePage::openDetails(const QString &studentId, const QString &shownName)
{
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(new ManagerStudentDetailsPage(studentId, shownName));
}

// Serves two callers: the add button passes neither argument, while a card's phone button passes
// the id and the data it was built from. If the page isn't inside a navigator, nothing happens.
void ManagerStudentsManagePage::_openForm(std::optional<QString> studentId, std::optional<QVariantMap> studentData)
{
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(new AddEditStudentPage(m_sectionId, m_title, m_section, std::move(studentId),
                                               std::move(studentData)));
}

QCoro::Task<> ManagerStudentsManagePage::importStudents()
{
    QPointer self(this);
    // Stays disabled until the import has ended, so a second one can't be started from this button
    // meanwhile.
    m_import->setEnabled(false);
    QString failure;
    try {
        co_await StudentImportService::importStudents(this, m_section, m_sectionId);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "ManagerStudentsManagePage:" << failure;
    }
    // Tested before any member is used: the page may have been destroyed during the import, and
    // then the button and the message have nowhere to go.
    if (!self)
        co_return;
    m_import->setEnabled(true);
    if (!failure.isEmpty())
        NorvoSnackBar::show(this, u"حدث خطأ أثناء الاستيراد: "_s + failure);
}

// Finds the other sections of the same grade and, when known, the same school. The members are
// copied before the first wait and not read after it, so the query can finish even if the page is
// destroyed meanwhile.
QCoro::Task<QList<QueryDocumentSnapshot>> ManagerStudentsManagePage::_destinations()
{
    const QString sectionId = m_sectionId;
    QString gradeId = RecordText::of(m_section, u"gradeId"_s);
    QString schoolId = RecordText::of(m_section, u"schoolId"_s);
    auto &db = NorvoFirestoreCompat::instance();

    const DocumentSnapshot own = co_await db.collection(u"sections"_s).doc(sectionId).get();
    // A section document that doesn't exist gives an empty map. The values the page was opened
    // with take precedence; the stored ones only fill in a grade or school that is empty.
    const QVariantMap stored = own.data().value_or(QVariantMap());
    if (gradeId.isEmpty())
        gradeId = RecordText::of(stored, u"gradeId"_s);
    if (schoolId.isEmpty())
        schoolId = RecordText::of(stored, u"schoolId"_s);
    // Without a grade every section of no grade would match.
    if (gradeId.isEmpty())
        co_return {};

    // The school narrows the query only when it is known. If it is empty in both sources, the
    // grade alone decides, because filtering by an empty school would look for sections whose
    // school is empty.
    Query query = db.collection(u"sections"_s).where(u"gradeId"_s, gradeId);
    if (!schoolId.isEmpty())
        query = query.where(u"schoolId"_s, schoolId);
    const QuerySnapshot sections = co_await query.get();
    QList<QueryDocumentSnapshot> out;
    for (const QueryDocumentSnapshot &section : sections.documents())
        if (section.id() != sectionId)
            out.append(section);
    // Main sections first, then the others by name: sections b, main, a come out as main, a, b.
    std::stable_sort(out.begin(), out.end(), [](const QueryDocumentSnapshot &a, const QueryDocumentSnapshot &b) {
        const bool mainA = isMainSection(a.data()), mainB = isMainSection(b.data());
        if (mainA != mainB)
            return mainA;
        // Two main sections must compare as equal. Returning true here would put each before the
        // other, which breaks the ordering std::stable_sort requires.
        if (mainA)
            return false;
        return _compareNames(RecordText::of(a.data(), u"name"_s), RecordText::of(b.data(), u"name"_s)) < 0;
    });
    co_return out;
}

// Moves the records of one student and nothing more: it asks nothing, doesn't set the moving flag
// and doesn't renumber, so those steps are up to its caller.
QCoro::Task<> ManagerStudentsManagePage::_moveStudentTo(QueryDocumentSnapshot student, QueryDocumentSnapshot destination)
{
    co_await moveStudentRecords(std::move(student), std::move(destination), QPointer(this));
}

// Either returns a list with at least one section or returns nothing. In the second case the user
// has already been told why, or the page is gone, so callers just stop without a message of their
// own.
QCoro::Task<std::optional<QList<QueryDocumentSnapshot>>> ManagerStudentsManagePage::destinationsToOffer()
{
    QPointer self(this);
    QList<QueryDocumentSnapshot> destinations;
    QString failure;
    try {
        destinations = co_await _destinations();
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    if (!self)
        co_return std::nullopt;
    if (!failure.isEmpty()) {
        NorvoSnackBar::show(this, u"تعذر نقل الطالب: "_s + failure);
        co_return std::nullopt;
    }
    if (destinations.isEmpty()) {
        NorvoSnackBar::show(this, u"لا توجد شعبة أخرى داخل هذا الصف"_s);
        co_return std::nullopt;
    }
    co_return destinations;
}

QCoro::Task<> ManagerStudentsManagePage::_moveOne(QueryDocumentSnapshot student)
{
    // There is no wait between this test and setMoving(true), so two clicks in a row can't both
    // get past it.
    if (m_moving)
        co_return;
    QPointer self(this);
    setMoving(true);
    // Clears the flag on each way out, early returns included. It goes through the guarded pointer
    // because this coroutine can end after the page has been destroyed.
    const ManageAtExit done{[self] {
        if (self)
            self->setMoving(false);
    }};
    // Copied now because the renumbering still needs it after waits during which the page may
    // disappear.
    const QString sectionId = m_sectionId;
    const std::optional<QList<QueryDocumentSnapshot>> destinations = co_await destinationsToOffer();
    if (!destinations || !self)
        co_return;
    QString failure;
    const std::optional<QueryDocumentSnapshot> chosen = co_await moveOneDialog(this, *destinations);
    if (!chosen || !self)
        co_return;

    const QString destinationId = chosen->id();
    try {
        // If this throws, the renumbering is skipped. The student's own document is written last,
        // so the student then still belongs to the old section and neither list of students has
        // changed.
        co_await moveStudentRecords(student, *chosen, self);
        co_await renumberBoth(sectionId, destinationId);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "ManagerStudentsManagePage:" << failure;
    }
    // The move itself doesn't depend on the page; closing it only means that the result isn't
    // shown.
    if (!self)
        co_return;
    if (failure.isEmpty())
        NorvoSnackBar::show(this, u"تم نقل الطالب بنجاح"_s);
    else
        NorvoSnackBar::show(this, u"تعذر نقل الطالب: "_s + failure);
}

// Works like _moveOne() for several students, with one difference: a failure partway can leave
// some of them moved, and the two sections must then still be renumbered.
QCoro::Task<> ManagerStudentsManagePage::_moveMany(QList<QueryDocumentSnapshot> students)
{
    if (m_moving)
        co_return;
    QPointer self(this);
    setMoving(true);
    const ManageAtExit done{[self] {
        if (self)
            self->setMoving(false);
    }};
    const QString sectionId = m_sectionId;
    const std::optional<QList<QueryDocumentSnapshot>> destinations = co_await destinationsToOffer();
    if (!destinations || !self)
        co_return;
    QString failure;
    const std::optional<ManageMoveChoice> choice = co_await moveManyDialog(this, students, *destinations);
    if (!choice || !self)
        co_return;

    const QString destinationId = choice->destination.id();
    int moved = 0;
    try {
        // One student completely, then the next, in the list's order.
        for (const QueryDocumentSnapshot &student : students) {
            if (!choice->ticked.contains(student.id()))
                continue;
            co_await moveStudentRecords(student, choice->destination, self);
            // Counts a student only after its own document has been written, so the count is the
            // number of students who have really changed section.
            ++moved;
        }
        co_await renumberBoth(sectionId, destinationId);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "ManagerStudentsManagePage:" << failure;
    }
    // With three ticked students and a failure on the second, moved is 1: the first is already in
    // the new section, the third isn't tried, and both sections get new numbers. With moved at 0
    // there is nothing to renumber. This stands after the catch block because C++ forbids co_await
    // inside a handler.
    if (!failure.isEmpty() && moved > 0) {
        try {
            co_await renumberBoth(sectionId, destinationId);
        } catch (const std::exception &e) {
            // A failure here is only logged, so the message shown to the user still names the
            // error that stopped the move.
            qDebug().noquote() << "ManagerStudentsManagePage:" << NorvoWidgetKit::errorText(e);
        }
    }
    if (!self)
        co_return;
    // Without a failure each ticked student has been moved, so the size of the set is the number
    // to report.
    if (failure.isEmpty())
        NorvoSnackBar::show(this, u"تم نقل "_s + QString::number(choice->ticked.size()) + u" طالب بنجاح"_s);
    else
        NorvoSnackBar::show(this, u"تعذر نقل الطالب: "_s + failure);
}

// Hides a student after a confirmation instead of removing the records; the dialog text says the
// financial record is kept. It is refused while a move is running.
QCoro::Task<> ManagerStudentsManagePage::_deleteStudent(QString studentId, QString fullName)
{
    if (m_moving)
        co_return;
    QPointer self(this);
    const QString sectionId = m_sectionId;
    QList<NorvoDialogs::Button> buttons{
        NorvoDialogs::Button{u"إلغاء"_s, false, {}, false, false, u"deleteStudentCancel"_s},
        NorvoDialogs::Button{u"حذف"_s, true, style()->standardIcon(QStyle::SP_TrashIcon), true, true,
                             u"deleteStudentConfirm"_s},
    };
    const QString text = u"هل تريد إخفاء الطالب \""_s + fullName + u"\" من الإدارة؟\n\nسيبقى سجله المالي محفوظاً في الحسابات."_s;
    const QVariant answer = co_await NorvoDialogs::ask(this, u"حذف الطالب"_s, text, buttons, u"deleteStudentDialog"_s);
    // Only an answer that converts to true goes on. An invalid QVariant converts to false, so
    // having no answer counts as a refusal.
    if (!self || !answer.toBool())
        co_return;

    QString failure;
    try {
        // Hiding comes first: if it throws, the renumbering is skipped and the section keeps its
        // numbers.
        co_await StudentSoftDeleteService::softDelete(studentId);
        co_await StudentImportService::renumberAlphabetically(sectionId);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "ManagerStudentsManagePage:" << failure;
    }
    if (!self)
        co_return;
    if (failure.isEmpty())
        NorvoSnackBar::show(this, u"تم إخفاء الطالب من الإدارة مع الاحتفاظ بسجله المالي"_s);
    else
        NorvoSnackBar::show(this, u"تعذر حذف الطالب: "_s + failure);
}

QCoro::Task<> ManagerStudentsManagePage::_callGuardian(QString phone)
{
    const QString number = _digitsOnly(phone);
    // A text without any digit or plus sign leaves nothing to dial, and the tap ends without a
    // message.
    if (number.isEmpty())
        co_return;
    QUrl link;
    // Scheme and path are set separately, so the number is not parsed as part of a URL text: "0770
    // 000 0000" becomes tel:07700000000.
    link.setScheme(u"tel"_s);
    link.setPath(number);
    if (!NorvoUi::openUrl(link))
        NorvoSnackBar::show(this, u"تعذر فتح تطبيق الاتصال"_s);
}

QCoro::Task<> ManagerStudentsManagePage::_whatsappGuardian(QString phone)
{
    const QString number = _iraqWhatsappNumber(phone);
    // The number is appended directly to the configured base link, so an empty one would open that
    // link without a recipient.
    if (number.isEmpty())
        co_return;
    if (!NorvoUi::openUrl(QUrl(AppSettings::chatLinkBase() + number)))
        NorvoSnackBar::show(this, u"تعذر فتح واتساب"_s);
}

// Compares the normalised forms first, so spellings that normalise alike are sorted together. The
// stored texts settle a tie, which gives such names a fixed order; 0 is returned only when both
// texts are identical.
int ManagerStudentsManagePage::_compareNames(const QString &a, const QString &b)
{
    const int byForm = TuitionAccountsText::_normalize(a).compare(TuitionAccountsText::_normalize(b));
    return byForm != 0 ? byForm : a.compare(b);
}

// A section without a name gets the same label as a main section, so the destination box has no
// entry with a bare prefix.
QString ManagerStudentsManagePage::_destinationName(const QVariantMap &section)
{
    const QString name = RecordText::of(section, u"name"_s).trimmed();
    if (isMainSection(section) || name.isEmpty())
        return u"الشعبة الرئيسية"_s;
    return u"الشعبة "_s + name;
}

// The fields are given in order of preference. The result is trimmed, so a value of spaces becomes
// empty and counts as no phone.
QString ManagerStudentsManagePage::_guardianPhone(const QVariantMap &student)
{
    // This screen's own three fields: the register also reads phoneNumber.
    return RecordText::first(student, {u"guardianPhone"_s, u"parentPhone"_s, u"fatherPhone"_s}).trimmed();
}

// Keeps ASCII digits and plus signs wherever they stand and drops the rest: "(0770) 000-0000"
// becomes "07700000000".
QString ManagerStudentsManagePage::_digitsOnly(const QString &text)
{
    QString out;
    for (const QChar c : text)
        if ((c >= u'0' && c <= u'9') || c == u'+')
            out.append(c);
    return out;
}

// Brings the usual ways of writing an Iraqi number to the international form without plus sign or
// zeros in front. "+964 770 000 0000", "00964 770 000 0000", "0770 000 0000" and "770 000 0000"
// all become "9647700000000". A number that fits none of the patterns is returned as its digits,
// and an empty one stays empty.
QString ManagerStudentsManagePage::_iraqWhatsappNumber(const QString &text)
{
    QString number = _digitsOnly(text);
    if (number.startsWith(u'+'))
        number.remove(0, 1);
    // Has to come before the test for a single zero. Otherwise "009647700000000" would lose one
    // zero and gain a second prefix, giving "96409647700000000".
    if (number.startsWith(u"00964"_s))
        number.remove(0, 2);
    // A national number: its leading zero gives way to the country code, so "07700000000" becomes
    // "9647700000000".
    if (number.startsWith(u'0'))
        number = u"964"_s + number.mid(1);
    // A mobile number written without its zero. Length and first digit are both checked, so that
    // other numbers don't get the country code put in front.
    if (!number.startsWith(u"964"_s) && number.size() == 10 && number.startsWith(u'7'))
        number = u"964"_s + number;
    return number;
}
