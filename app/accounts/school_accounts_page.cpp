/*
 * Shows one school's accounts as a page that follows its data: summary, imports, search,
 * statement, pending students and one collapsible section per grade. The students stream feeds
 * showStudents(), which starts rebuild(); when the defined grades have been read, buildBody() lays
 * the body out anew. Student cards are kept in m_cards by student id and move between the sections
 * and a hidden park widget, so they outlast a rebuild. m_generation lets only the newest rebuild
 * or error decide what is shown, while m_openGroups and m_pendingOpen carry the open state over.
 */
#include "accounts/school_accounts_page.h"

#include "accounts/school_accounts_service.h"
#include "accounts/student_account_card.h"
#include "dovrane_theme.h"
#include "services/firestore/firestore_values.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "utils/tuition_accounts_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// A titled, collapsible block of the accounts body: the header (open/close arrow, icon, title,
// subtitle, room for a badge and an action) above the rows, which show only while it is open.
class SchoolAccountsSectionBox : public QWidget
{
public:
    // The name is the stem of the object names: a box named "x" holds "xToggle", "xTitle",
    // "xSubtitle" and "xRows".
    SchoolAccountsSectionBox(const QString &name, const QIcon &icon, const QColor &accent, const QString &title,
                             const QString &subtitle, bool open)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);

        // Has no parent until column->addLayout() below takes it over; the widgets put into it get
        // this box as their parent directly.
        header = new QHBoxLayout;
        header->setSpacing(10);
        toggle = new QToolButton(this);
        toggle->setObjectName(name + u"Toggle"_s);
        toggle->setAutoRaise(true);
        toggle->setCheckable(true);
        toggle->setChecked(open);
        toggle->setToolTip(u"عرض الطلاب"_s);
        header->addWidget(toggle);
        header->addWidget(new DovraneIconBadge(icon, accent, 40, this));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *titleLabel = NorvoWidgetKit::boldLabel(title, this, 1.1);
        titleLabel->setObjectName(name + u"Title"_s);
        texts->addWidget(titleLabel);
        texts->addWidget(NorvoWidgetKit::label(subtitle, name + u"Subtitle"_s, this));
        header->addLayout(texts, 1);
        column->addLayout(header);

        rows = new QWidget(this);
        rows->setObjectName(name + u"Rows"_s);
        rows->setAttribute(Qt::WA_TranslucentBackground);
        rowsColumn = new QVBoxLayout(rows);
        rowsColumn->setContentsMargins(0, 0, 0, 0);
        rowsColumn->setSpacing(10);
        column->addWidget(rows);
        // setChecked() above ran before the signal was connected, so the first state has to be
        // applied by hand. onToggled is not called for it.
        showOpen(open);
        QObject::connect(toggle, &QToolButton::toggled, this, [this](bool nowOpen) {
            showOpen(nowOpen);
            if (onToggled)
                onToggled(nowOpen);
        });
    }

    // Changes only the arrow and the visibility. The rows stay in place while closed, so opening
    // the box again needs no new widgets.
    void showOpen(bool open)
    {
        toggle->setArrowType(open ? Qt::DownArrow : Qt::LeftArrow);
        rows->setVisible(open);
    }

    // The page appends its badge or add button here, after the texts, which take the spare width.
    QHBoxLayout *header = nullptr;
    QToolButton *toggle = nullptr;
    QWidget *rows = nullptr;
    // Starts empty. A count of 0 is how gradeSection() knows that the section has not been filled
    // yet.
    QVBoxLayout *rowsColumn = nullptr;
    // Set by the page after construction, so it can still be empty when the toggle changes; that
    // is why it is tested before the call.
    std::function<void(bool)> onToggled;
};

// The card is returned without a parent. The caller adds it to m_body, and the layout's widget
// then becomes its owner.
QWidget *schoolAccountsCardAround(QWidget *child, const QString &objectName)
{
    auto *card = new DovraneWatermarkCard(child, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 20);
    card->setObjectName(objectName);
    return card;
}

} // namespace

SchoolAccountsPage::SchoolAccountsPage(QString schoolName, QString schoolId, QColor accent, bool readOnly,
                                       QString investorKey, QWidget *parent)
    : QWidget(parent), m_schoolName(std::move(schoolName)), m_schoolId(std::move(schoolId)),
      m_accent(std::move(accent)), m_readOnly(readOnly), m_investorKey(std::move(investorKey))
{
    setObjectName(u"schoolAccountsPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);
    // Has to come before the stream is connected, because the handlers below use the progress bar,
    // the error label and the list made here.
    buildUi();

    QVariantMap filter{{u"schoolId"_s, m_schoolId}};
    m_stream = NorvoDocumentStore::streamCollection(u"students"_s, filter);
    // The rows are turned into document snapshots, the type that the rules and the cards work
    // with. Passing this as the context ends the connection when the page is destroyed.
    connect(m_stream.data(), &NorvoCollectionStream::docs, this, [this](const QList<NorvoDoc> &docs) {
        QList<QueryDocumentSnapshot> documents;
        documents.reserve(docs.size());
        for (const NorvoDoc &doc : docs)
            documents.append(QueryDocumentSnapshot(DocumentReference(u"students"_s, doc.id),
                                                   FirestoreValues::display(doc.data)));
        showStudents(documents);
    });
    connect(m_stream.data(), &NorvoCollectionStream::error, this,
            [this](const QString &message) { showStreamError(message); });
}

SchoolAccountsPage::~SchoolAccountsPage() = default;

void SchoolAccountsPage::buildUi()
{
    auto *bar = DovranePageBar::create(this, m_schoolName, u"schoolAccounts"_s);

    auto *ground = new QWidget;
    ground->setAttribute(Qt::WA_TranslucentBackground);
    m_progress = new QProgressBar(ground);
    m_progress->setObjectName(u"accountsLoading"_s);
    // A range of 0 to 0 makes Qt draw a busy bar without a percentage, as the length of the load
    // is not known.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(220);
    // The progress bar, this label and the list share the same space and one shows at a time.
    // buildBody() and showStreamError() do the switching, so a new state has to hide the other
    // two.
    m_error = NorvoWidgetKit::centredLabel({}, u"accountsError"_s, ground);
    m_error->hide();
    // The call also sets m_body, the layout inside the scroll area that buildBody() clears and
    // fills.
    auto *scroll = DovraneScrollList::column(u"accountsBody"_s, QMargins(16, 8, 16, 24), 14, &m_body, ground);
    m_list = scroll;
    m_list->hide();
    // Hidden parent for the cards that are in no section at the moment. It is a child of the page
    // and lies outside m_body, so clearing the body does not reach the cards parked here.
    m_cardPark = new QWidget(this);
    m_cardPark->setObjectName(u"accountsCardPark"_s);
    m_cardPark->hide();

    auto *groundLayout = new QVBoxLayout(ground);
    groundLayout->setContentsMargins(0, 0, 0, 0);
    groundLayout->addWidget(m_progress, 1, Qt::AlignCenter);
    groundLayout->addWidget(m_error, 1);
    groundLayout->addWidget(m_list, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(ground, 0.035, 0.95, this), 1);
}

void SchoolAccountsPage::showStudents(const QList<QueryDocumentSnapshot> &documents)
{
    m_students = SchoolAccountsRules::folder(documents, m_schoolId, m_schoolName);
    // The number is raised before the run starts, which makes this run the newest. If updates 1
    // and 2 come close together, run 1 wakes from its read, finds m_generation at 2 and stops;
    // only run 2 builds the body.
    QCoro::connect(rebuild(++m_generation), this, [] {});
}

void SchoolAccountsPage::showStreamError(const QString &message)
{
    ++m_generation; // a rebuild still under way must not cover the error
    m_progress->hide();
    // Hidden but not cleared: the next update that arrives builds the body again and takes the
    // error away.
    m_list->hide();
    m_error->setText(u"تعذر تحميل الحسابات: "_s + message);
    m_error->show();
}

QCoro::Task<> SchoolAccountsPage::rebuild(int generation)
{
    QPointer self(this);
    // _loadDefinedGrades already answers a failed read with no grades.
    const QStringList grades = co_await _loadDefinedGrades();
    // The page can be destroyed while the grades are being read. The pointer is tested first,
    // because even reading m_generation would touch a page that is gone.
    if (!self || generation != m_generation)
        co_return;
    m_definedGrades = grades;
    // Nothing is awaited from here to the end of buildBody(), so the students and grades stay the
    // same during one build.
    buildBody();
}

QCoro::Task<QStringList> SchoolAccountsPage::_loadDefinedGrades()
{
    co_return co_await SchoolAccountsService::_loadDefinedGrades(m_schoolId);
}

// Has to run before the body is cleared: a card shown in a section is a child of that section and
// would be destroyed along with it.
void SchoolAccountsPage::parkCards()
{
    // A QPointer turns null when its card is destroyed elsewhere. Such entries are skipped here
    // and dropped from the map by buildBody().
    for (const QPointer<StudentAccountCard> &card : std::as_const(m_cards))
        if (card && card->parentWidget() != m_cardPark)
            card->setParent(m_cardPark);
}

// Gives the student's one card, making it on first need. A new card gets no parent here, so the
// caller has to put it into a layout.
StudentAccountCard *SchoolAccountsPage::cardFor(const QueryDocumentSnapshot &student)
{
    // For an unknown id the map inserts a null pointer. The reference lets the assignment below
    // fill that same entry.
    QPointer<StudentAccountCard> &card = m_cards[student.id()];
    if (!card) {
        card = new StudentAccountCard(student, m_accent, m_readOnly, m_investorKey);
    } else if (card->document().data() != student.data()) {
        // Reached only when the fields differ, so an update that changes one student refreshes
        // that card and leaves the others alone.
        card->setDocument(student);
    }
    return card;
}

void SchoolAccountsPage::buildBody()
{
    // The order of the steps matters: park the cards, drop those without a student, clear the old
    // body, then build the new sections, which fetch their cards back through cardFor().
    parkCards();
    // Cards of students that left the folder go; every other card stays, whatever its section.
    QSet<QString> present;
    // Collected in a set so that each card can be checked without walking the whole student list
    // again.
    present.reserve(m_students.size());
    for (const QueryDocumentSnapshot &student : std::as_const(m_students))
        present.insert(student.id());
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (!it.value() || !present.contains(it.key())) {
            // deleteLater() waits for the event loop, so a card with one of its handlers still
            // running is not destroyed under it.
            if (it.value())
                it.value()->deleteLater();
            // erase() already returns the next entry, so the iterator moves on by itself only in
            // the other branch.
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
    // Cards still parked belong to closed sections and stay current for when one opens.
    NorvoWidgetKit::clearLayout(m_body);
    // Kept as a member because fillGradeSection() reads it later, when the user opens a section
    // that was closed during the build.
    m_groups = SchoolAccountsRules::groups(m_students, m_definedGrades);

    m_body->addWidget(summaryCard());
    // A read-only page gets no import card, just as the sections below leave out their edit and
    // add buttons.
    if (!m_readOnly)
        m_body->addWidget(importCard());
    const bool haveStudents = !m_students.isEmpty();
    auto *search = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                   u"بحث بالطالب أو رقم الوصل"_s);
    search->setObjectName(u"accountsSearch"_s);
    DovraneTheme::setVariant(search, u"outlined"_s);
    search->setEnabled(haveStudents);
    // folderStudents() is called at the click and not at the build. The coroutine runs on after
    // the handler has returned, and the empty function is there because QCoro::connect() needs
    // something to call at the end.
    connect(search, &QPushButton::clicked, this,
            [this] { QCoro::connect(_showAccountSearch(folderStudents()), this, [] {}); });
    m_body->addWidget(search);
    auto *statement = new QPushButton(style()->standardIcon(QStyle::SP_FileIcon), u"طباعة كشف حسابات المدرسة PDF"_s);
    statement->setObjectName(u"accountsStatement"_s);
    DovraneTheme::setVariant(statement, u"outlined"_s);
    statement->setEnabled(haveStudents);
    connect(statement, &QPushButton::clicked, this,
            [this] { QCoro::connect(_printSchoolReport(folderStudents()), this, [] {}); });
    m_body->addWidget(statement);

    // Groups alone are enough to show sections, even without a single student. The empty note
    // appears only when there are neither students nor groups.
    if (haveStudents || !m_groups.isEmpty()) {
        const QList<QueryDocumentSnapshot> pending = SchoolAccountsRules::pending(m_students);
        if (!pending.isEmpty())
            m_body->addWidget(pendingSection(pending));
        for (const SchoolAccountsGroup &group : std::as_const(m_groups))
            m_body->addWidget(gradeSection(group));
    } else {
        m_body->addWidget(emptyState());
    }
    // Takes up the spare height, so a short body keeps to the top instead of spreading out.
    m_body->addStretch(1);

    m_progress->hide();
    m_error->hide();
    m_list->show();
}

QWidget *SchoolAccountsPage::summaryCard()
{
    // Worked out from the whole of m_students at each build, so the figures belong to the same
    // data as the sections below them.
    const SchoolAccountsTotals totals = SchoolAccountsRules::totals(m_students);
    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Makes one caption with its figure below it. Each box is added with a stretch of 1, so the
    // four share the width of the card.
    const auto item = [&](const QString &name, const QString &label, const QString &value) {
        auto *box = new QWidget(content);
        box->setObjectName(name);
        box->setAttribute(Qt::WA_TranslucentBackground);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto *caption = NorvoWidgetKit::label(label, name + u"Label"_s, box, Qt::AlignCenter);
        auto *figure = NorvoWidgetKit::boldLabel(value, box, 1.2);
        figure->setObjectName(name + u"Value"_s);
        figure->setAlignment(Qt::AlignCenter);
        QPalette palette = figure->palette();
        // A factor of 140 divides the colour's brightness by 1.4, so a brightness of 210 falls to
        // about 150 and the figure stands out on the white card.
        palette.setColor(QPalette::WindowText, m_accent.darker(140));
        figure->setPalette(palette);
        column->addWidget(caption);
        column->addWidget(figure);
        row->addWidget(box, 1);
    };
    item(u"accountsSummaryStudents"_s, u"الطلبة"_s, QString::number(totals.students));
    item(u"accountsSummaryFees"_s, u"مجموع الأقساط"_s, TuitionAccountsText::_money(totals.fees));
    item(u"accountsSummaryPaid"_s, u"المسدّد"_s, TuitionAccountsText::_money(totals.paid));
    item(u"accountsSummaryRemaining"_s, u"المتبقي"_s, TuitionAccountsText::_money(totals.remaining));
    return schoolAccountsCardAround(content, u"accountsSummary"_s);
}

QWidget *SchoolAccountsPage::importCard()
{
    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *heading = NorvoWidgetKit::boldLabel(u"استيراد من Excel"_s, content, 1.1);
    heading->setObjectName(u"accountsImportHeading"_s);
    column->addWidget(heading);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto *students = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogNewFolder), u"استيراد أسماء الطلاب"_s,
                                     content);
    students->setObjectName(u"accountsImportStudents"_s);
    DovraneTheme::setVariant(students, u"filled"_s);
    // Starts the import and returns at once, so the page stays usable while the coroutine waits.
    connect(students, &QPushButton::clicked, this,
            [this] { QCoro::connect(_importStudentsFromExcel(), this, [] {}); });
    auto *balances = new QPushButton(style()->standardIcon(QStyle::SP_DialogOpenButton), u"استيراد الأرصدة السابقة"_s,
                                     content);
    balances->setObjectName(u"accountsImportBalances"_s);
    DovraneTheme::setVariant(balances, u"outlined"_s);
    connect(balances, &QPushButton::clicked, this,
            [this] { QCoro::connect(_importLegacyBalancesFromExcel(), this, [] {}); });
    buttons->addWidget(students, 1);
    buttons->addWidget(balances, 1);
    column->addLayout(buttons);
    column->addWidget(NorvoWidgetKit::label(u"الأسماء: الاسم + الصف + الهاتف + العنوان. الأرصدة: الحساب + الرصيد فقط."_s,
                                            u"accountsImportNote"_s, content));
    return schoolAccountsCardAround(content, u"accountsImportCard"_s);
}

QWidget *SchoolAccountsPage::emptyState()
{
    auto *box = new QWidget;
    box->setObjectName(u"accountsEmpty"_s);
    box->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 32, 0, 32);
    column->setSpacing(10);
    column->addWidget(new DovraneIconBadge(style()->standardIcon(QStyle::SP_DirOpenIcon), m_accent, 72, box), 0,
                      Qt::AlignHCenter);
    auto *title = NorvoWidgetKit::boldLabel(u"لا يوجد طلبة في هذه الحافظة بعد"_s, box, 1.1);
    title->setObjectName(u"accountsEmptyTitle"_s);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addWidget(NorvoWidgetKit::centredLabel(u"سيظهر الطالب هنا تلقائيًا عند إضافته من مدير المدرسة"_s,
                                                   u"accountsEmptyNote"_s, box));
    return box;
}

QWidget *SchoolAccountsPage::pendingSection(const QList<QueryDocumentSnapshot> &pending)
{
    // Counted ahead of the rows because the subtitle is handed to the box when it is made.
    int returned = 0;
    for (const QueryDocumentSnapshot &student : pending)
        if (SchoolAccountsService::_isReturnedStudent(student.data()))
            ++returned;
    const QString count = QString::number(pending.size());
    // With 5 pending students, 2 of them returned, the subtitle gives both numbers. With none
    // returned it says that all 5 await the manager's approval.
    const QString subtitle = returned == 0
                                 ? count + u" طالب بانتظار اعتماد المدير"_s
                                 : count + u" طالب • "_s + QString::number(returned) + u" مُرجع من المدير"_s;
    const QString name = u"accountsPending"_s;
    auto *box = new SchoolAccountsSectionBox(name, style()->standardIcon(QStyle::SP_MessageBoxWarning), m_accent,
                                             u"الطلاب المعلّقون"_s, subtitle, m_pendingOpen);
    auto *badge = new QLabel(count, box);
    badge->setObjectName(name + u"Badge"_s);
    badge->setAlignment(Qt::AlignCenter);
    badge->setMinimumSize(28, 28);
    // The radius of 14 is half the minimum size of 28, so a badge at its smallest is a circle; a
    // longer number widens it to a pill.
    badge->setStyleSheet(u"QLabel { background: %1; color: white; border-radius: 14px; padding: 2px 8px; "
                         "font-weight: 700; }"_s.arg(m_accent.name()));
    box->header->addWidget(badge);
    // The pending cards are all made during the build, so toggling only has to be remembered for
    // the next one. A grade section also has to fill itself at this point.
    box->onToggled = [this](bool open) { m_pendingOpen = open; };

    for (const QueryDocumentSnapshot &student : pending) {
        const QVariantMap data = student.data();
        const QString id = student.id();
        const bool isReturned = SchoolAccountsService::_isReturnedStudent(data);
        QString status;
        // A returned student shows the manager's reason and a waiting one shows its grade. When
        // that part is empty, the separator is left out with it.
        if (isReturned) {
            status = u"مُرجع من المدير"_s;
            const QString reason = RecordText::of(data, u"managerReturnReason"_s).trimmed();
            if (!reason.isEmpty())
                status += u" • "_s + reason;
        } else {
            status = u"بانتظار المدير"_s;
            const QString grade = SchoolAccountsRules::gradeOf(data);
            if (!grade.isEmpty())
                status += u" • "_s + grade;
        }
        auto *entry = new QWidget(box->rows);
        entry->setObjectName(u"accountsPendingEntry_"_s + id);
        entry->setAttribute(Qt::WA_TranslucentBackground);
        auto *column = new QVBoxLayout(entry);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        auto *line = new QHBoxLayout;
        auto *statusLabel = NorvoWidgetKit::label(status, u"accountsPendingStatus_"_s + id, entry);
        QPalette palette = statusLabel->palette();
        // Red marks the entries that need work here; those waiting for the manager keep a darkened
        // accent.
        palette.setColor(QPalette::WindowText, isReturned ? QColor(0xB9, 0x1C, 0x1C) : m_accent.darker(150));
        statusLabel->setPalette(palette);
        line->addWidget(statusLabel, 1);
        if (!m_readOnly) {
            auto *edit = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                         isReturned ? u"تعديل وإعادة إرسال"_s : u"تعديل"_s, entry);
            edit->setObjectName(u"accountsEdit_"_s + id);
            DovraneTheme::setVariant(edit, u"text"_s);
            // The latest version of the document when the button is pressed.
            connect(edit, &QPushButton::clicked, this, [this, id] {
                // The handler holds only the id. If the student has left the folder since the
                // button was made, no entry matches and the click does nothing.
                for (const QueryDocumentSnapshot &current : std::as_const(m_students)) {
                    if (current.id() == id) {
                        QCoro::connect(_editPendingStudent(current), this, [] {});
                        return;
                    }
                }
            });
            line->addWidget(edit);
        }
        column->addLayout(line);
        StudentAccountCard *card = cardFor(student);
        column->addWidget(card);
        // Qt hides a widget when its parent changes, so a card coming back from the park stays
        // invisible until it is shown explicitly.
        card->setVisible(true);
        box->rowsColumn->addWidget(entry);
    }
    return schoolAccountsCardAround(box, name);
}

QWidget *SchoolAccountsPage::gradeSection(const SchoolAccountsGroup &group)
{
    // The group of deleted students is recognised by its name alone. It gets the bin icon and a
    // red accent, and no button for adding a student.
    const bool deleted = group.name == SchoolAccountsRules::kDeletedGroup;
    const QString name = u"accountsGrade_"_s + group.name;
    // The open state is kept by group name, so a section stays open when an update rebuilds the
    // body.
    const bool open = m_openGroups.contains(group.name);
    auto *box = new SchoolAccountsSectionBox(
        name, style()->standardIcon(deleted ? QStyle::SP_TrashIcon : QStyle::SP_DirIcon),
        deleted ? QColor(0xDC, 0x26, 0x26) : m_accent, group.name,
        QString::number(group.students.size()) + u" طالب"_s, open);
    if (!m_readOnly && !deleted) {
        auto *add = new QToolButton(box);
        add->setObjectName(u"accountsAdd_"_s + group.name);
        add->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
        add->setIconSize(QSize(22, 22));
        add->setAutoRaise(true);
        add->setToolTip(u"إضافة طالب جديد"_s);
        // Copied for the handler: group refers to an entry of m_groups, which the next build
        // replaces.
        const QString groupName = group.name;
        connect(add, &QToolButton::clicked, this,
                [this, groupName] { QCoro::connect(_addPendingStudent(groupName), this, [] {}); });
        box->header->addWidget(add);
    }
    // This layout belongs to the box, as does the handler that captures it, so the pointer is
    // valid for as long as the handler can be called.
    QVBoxLayout *rows = box->rowsColumn;
    const QString groupName = group.name;
    // Cards of a closed section are made when it first opens.
    box->onToggled = [this, groupName, rows](bool nowOpen) {
        if (nowOpen) {
            m_openGroups.insert(groupName);
            if (rows->count() == 0) // opened before in this build: its cards are there
                fillGradeSection(groupName, rows);
        } else {
            m_openGroups.remove(groupName);
        }
    };
    // A box made open does not call onToggled for its first state, so its cards have to be added
    // here.
    if (open)
        fillGradeSection(group.name, rows);
    return schoolAccountsCardAround(box, name);
}

// Looks the group up by name when it is called, so a section opened later gets the students of the
// current m_groups. A name that is not there adds nothing.
void SchoolAccountsPage::fillGradeSection(const QString &groupName, QVBoxLayout *cards)
{
    for (const SchoolAccountsGroup &group : std::as_const(m_groups)) {
        if (group.name != groupName)
            continue;
        for (const QueryDocumentSnapshot &student : group.students) {
            // cardFor() compares the data as well, so a card that stayed parked through several
            // updates is brought up to date when its section opens.
            StudentAccountCard *card = cardFor(student);
            cards->addWidget(card);
            card->setVisible(true);
        }
        return;
    }
}
