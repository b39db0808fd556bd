/*
 * Shows the teachers of one school as a live list of cards, with the school's past removals and
 * transfers beneath. A stream over the teacher documents in users drives it: each delivery
 * recomputes the teacher list and the active ids, rebuilds every card, and then starts one read of
 * the history. A generation counter ties that read to the build that started it, so a late answer
 * cannot land in a newer list. The buttons on the cards change no data here; they open other pages
 * or start coroutines of ManagerTeacherActions, and the list changes when the stream delivers
 * again.
 */
#include "manager/manager_teachers_page.h"

#include "manager/manager_subjects_activity_page.h"

#include "dovrane_theme.h"
#include "manager/manager_teacher_actions.h"
#include "services/firestore/timestamp.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "timetables/link_teacher_assignment_page.h"
#include "timetables/teacher_assignment_records.h"
#include "ui/norvo_bottom_sheet.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QDebug>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Opaque 0xAARRGGBB values: green and red tell an active from a disabled teacher, slate is for the
// subtitles of the history.
constexpr QRgb kTeachersGreen = 0xFF2E7D32;
constexpr QRgb kTeachersRed = 0xFFC62828;
constexpr QRgb kTeachersSlate = 0xFF5B6B7B;

QString teachersColourName(QRgb colour)
{
    // QColor::name() leaves the alpha out, so 0xFF5B6B7B becomes "#5b6b7b", a form that style
    // sheets accept.
    return QColor::fromRgba(colour).name();
}

// A small rounded label in a colour: the role and the state of a teacher card.
QLabel *teachersSmallBadge(const QString &text, QRgb colour, const QString &objectName, QWidget *parent)
{
    auto *badge = new QLabel(text, parent);
    badge->setObjectName(objectName);
    // Plain text keeps Qt from reading markup into a label that happens to contain some.
    badge->setTextFormat(Qt::PlainText);
    const QColor tint = QColor::fromRgba(colour);
    // The text has the full colour and the background the same colour at alpha 30 of 255, about 12
    // percent. For kTeachersGreen that gives #2e7d32 on rgba(46, 125, 50, 30).
    badge->setStyleSheet(u"QLabel { color: %1; background: rgba(%2, %3, %4, 30); border-radius: 8px;"
                         " padding: 2px 10px; font-weight: bold; }"_s
                             .arg(tint.name())
                             .arg(tint.red())
                             .arg(tint.green())
                             .arg(tint.blue()));
    return badge;
}

// The card at the head of the list: the screen's title, the school and the number of teachers.
QWidget *teachersHeaderCard(const QString &schoolName, int count)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    QLabel *title = NorvoWidgetKit::boldLabel(u"مدرسو المدرسة"_s, content, 1.3);
    // The labels of this card are light because the card itself is built with the navy theme
    // colour.
    title->setStyleSheet(u"color: white;"_s);
    column->addWidget(title);
    QLabel *school = NorvoWidgetKit::label(schoolName, u"managerTeachersHeaderSchool"_s, content);
    school->setStyleSheet(u"color: white;"_s);
    column->addWidget(school);
    QLabel *number = NorvoWidgetKit::label(u"عدد المدرسين: "_s + QString::number(count), u"managerTeachersCount"_s,
                                           content);
    number->setStyleSheet(u"color: #F3E3B8; font-weight: bold;"_s);
    column->addWidget(number);
    auto *card = new DovraneWatermarkCard(content, QMargins(20, 18, 20, 18), QColor::fromRgba(DovraneTheme::navy),
                                          std::nullopt, 22);
    card->setObjectName(u"managerTeachersHeader"_s);
    return card;
}

QLabel *teachersIconLabel(const QIcon &icon, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(icon.pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

// Looks at the first entry of "assignments" only. An empty list, or a first entry that is not a
// map, gives the empty text, so callers need no check of their own.
QString teachersFirstEntryText(const QVariantMap &record, const QString &key)
{
    const QVariantList entries = RecordText::list(record, u"assignments"_s);
    if (entries.isEmpty() || !NorvoDocumentValues::isMap(entries.first()))
        return QString();
    return RecordText::of(entries.first().toMap(), key);
}

// The record's own text, else its first assignment entry's.
QString teachersRecordOrEntry(const QVariantMap &record, const QString &key)
{
    const QString own = RecordText::of(record, key);
    // Trimming serves the blank test only; the text is returned as stored. A subject of "  " falls
    // back to the first entry, while " Physics " is returned with its spaces.
    return own.trimmed().isEmpty() ? teachersFirstEntryText(record, key) : own;
}

// Brings the forms "createdAt" may be stored in to milliseconds since the epoch, for sortedHistory
// to compare. A plain number is taken as milliseconds already. The typed forms are tried first and
// parsing as text comes last.
qint64 teachersHistoryTime(const QVariantMap &record)
{
    const QVariant value = record.value(u"createdAt"_s);
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>().millisecondsSinceEpoch();
    if (NorvoDocumentValues::isNumber(value))
        return value.toLongLong();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toMSecsSinceEpoch();
    if (const auto parsed = Timestamp::parse(RecordText::of(value).trimmed()))
        return parsed->millisecondsSinceEpoch();
    // A missing or unreadable time counts as 0, the start of 1970, which puts the record after
    // those with a later time.
    return 0;
}

// An entry of the add sheet: closes the sheet with its value.
QPushButton *teachersAddSheetEntry(const QString &objectName, QStyle::StandardPixmap icon, const QString &text,
                                   const QString &value, QWidget *sheetContent)
{
    auto *button = new QPushButton(sheetContent->style()->standardIcon(icon), text, sheetContent);
    button->setObjectName(objectName);
    DovraneTheme::setVariant(button, u"outlined"_s);
    // The sheet content is the connection's context, so the handler goes away with it. The value
    // is captured by copy and becomes the result that _openAddTeacherDialog awaits.
    QObject::connect(button, &QPushButton::clicked, sheetContent, [sheetContent, value] {
        if (NorvoBottomSheet *sheet = NorvoBottomSheet::of(sheetContent))
            sheet->close(value);
    });
    return button;
}

// Strict on the type: only a stored boolean true counts. A missing key, the number 1 or the text
// "true" all give false.
bool teachersIsTrue(const QVariantMap &record, const QString &key)
{
    const QVariant value = record.value(key);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

} // namespace

// Builds the fixed frame once: bar, scrolling body and floating button. The stream comes last
// because showDocs and showError work on the widgets created before it.
ManagerTeachersPage::ManagerTeachersPage(QString schoolId, QString schoolName, QWidget *parent)
    : QWidget(parent), m_schoolId(std::move(schoolId)), m_schoolName(std::move(schoolName))
{
    setObjectName(u"managerTeachersPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    QHBoxLayout *bar = DovranePageBar::create(this, u"مدرسو المدرسة"_s, u"managerTeachers"_s);
    // The action takes the place of the spacing that balances the back button.
    delete bar->takeAt(bar->count() - 1);
    auto *activity = new QToolButton(this);
    activity->setObjectName(u"managerTeachersSubjectsActivity"_s);
    activity->setIcon(style()->standardIcon(QStyle::SP_FileDialogInfoView));
    activity->setIconSize(QSize(26, 26));
    activity->setToolTip(u"نشاط المواد"_s);
    activity->setAutoRaise(true);
    connect(activity, &QToolButton::clicked, this, [this] {
        // Without a navigator around the page the click does nothing.
        if (NorvoNavigator *navigator = NorvoNavigator::of(this))
            navigator->push(openSubjectsActivity(m_schoolId, m_schoolName));
    });
    bar->addWidget(activity);
    layout->addLayout(bar);
    // Hands back the progress bar, the message label, the scroll area and the list layout through
    // the four pointers. showDocs and showError switch between the first three, and the cards go
    // into the fourth.
    QWidget *body = DovraneListPage::liveBody(u"managerTeachers"_s, &m_progress, &m_message, &m_scroll, &m_list);
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.92, this), 1);

    // The button is in no layout. It is a child of the page created after the background, so it is
    // stacked above it, and placeAddButton has to position it.
    m_addButton = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogNewFolder), u"إضافة مدرس"_s, this);
    m_addButton->setObjectName(u"managerTeachersAdd"_s);
    DovraneTheme::setVariant(m_addButton, u"filled"_s);
    // The click starts the coroutine and leaves it running. The page is the context for its
    // completion, where the empty function has nothing left to do.
    connect(m_addButton, &QPushButton::clicked, this, [this] { QCoro::connect(_openAddTeacherDialog(), this, [] {}); });
    placeAddButton();

    // The query filters by role, not by school. showDocs narrows the result to the school for the
    // cards, but passes the whole result to activeIdentityIds, which is what the restore check
    // compares old records with.
    m_stream = NorvoDocumentStore::streamDocs(u"users"_s, {{u"role"_s, u"teacher"_s}});
    connect(m_stream.data(), &NorvoCollectionStream::docs, this, &ManagerTeachersPage::showDocs);
    connect(m_stream.data(), &NorvoCollectionStream::error, this, &ManagerTeachersPage::showError);
}

ManagerTeachersPage::~ManagerTeachersPage() = default;

// Creates the page without a parent; the bar's button passes it straight to the navigator.
QWidget *ManagerTeachersPage::openSubjectsActivity(QString schoolId, QString schoolName)
{
    return new ManagerSubjectsActivityPage(std::move(schoolId), std::move(schoolName));
}

// Decides whether a removal record gets a restore button. The status must be exactly "archived",
// neither deletion flag may be set, and at least one id of the teacher must be among the active
// ones. With oldTeacherId "a", teacherIdentityIds "a" and "b", and only "b" active, the answer is
// true; with neither active it is false.
bool ManagerTeachersPage::canRestoreArchived(const QVariantMap &record, const QSet<QString> &activeIds)
{
    if (RecordText::of(record, u"status"_s) != u"archived"_s)
        return false;
    if (teachersIsTrue(record, u"oldTeacherAccountDeleted"_s) || teachersIsTrue(record, u"accountDeleted"_s))
        return false;
    // The old id and the list of identities are pooled, as a person may have several accounts and
    // one active account is enough. Duplicates do no harm, since the search stops at the first
    // match.
    QStringList identities{RecordText::of(record, u"oldTeacherId"_s).trimmed()};
    for (const QVariant &id : RecordText::list(record, u"teacherIdentityIds"_s))
        identities << RecordText::of(id).trimmed();
    // Blank ids are skipped, so a record without an id cannot match through an empty text.
    return std::any_of(identities.cbegin(), identities.cend(),
                       [&](const QString &id) { return !id.isEmpty() && activeIds.contains(id); });
}

// Newest first. The list is taken by value, so the caller's copy keeps its order, and the stable
// sort leaves records with equal times in the order they were read.
QList<NorvoDoc> ManagerTeachersPage::sortedHistory(QList<NorvoDoc> records)
{
    std::stable_sort(records.begin(), records.end(), [](const NorvoDoc &a, const NorvoDoc &b) {
        return teachersHistoryTime(a.data) > teachersHistoryTime(b.data);
    });
    return records;
}

QString ManagerTeachersPage::transferTitle(const QVariantMap &record)
{
    const QString subject = teachersRecordOrEntry(record, u"subject"_s);
    // A blank subject gives a general title, so the card of a transfer is not left without a
    // heading.
    return subject.trimmed().isEmpty() ? u"مادة منقولة"_s : subject;
}

// One to three lines: the grade and the section appear only when they are not blank, and the
// sentence naming both teachers always closes the text. A record with a grade but no section
// therefore gives two lines.
QString ManagerTeachersPage::transferSubtitle(const QVariantMap &record)
{
    QStringList lines;
    const QString grade = teachersRecordOrEntry(record, u"gradeName"_s);
    if (!grade.trimmed().isEmpty())
        lines << grade;
    const QString section = teachersRecordOrEntry(record, u"sectionName"_s);
    if (!section.trimmed().isEmpty())
        lines << u"الشعبة: "_s + section;
    // A general word for a teacher is the fallback for either name, which keeps the sentence
    // readable when a record lacks one.
    lines << u"تم إلغاء ارتباط "_s + RecordText::of(record, u"oldTeacherName"_s, u"مدرس"_s) + u" ونقل الصلاحية إلى "_s
                 + RecordText::of(record, u"newTeacherName"_s, u"مدرس"_s);
    return lines.join(u'\n');
}

void ManagerTeachersPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout manages the floating button, so it has to be placed again whenever the page
    // changes size.
    placeAddButton();
}

void ManagerTeachersPage::placeAddButton()
{
    if (!m_addButton)
        return;
    NorvoWidgetKit::placeFloatingButton(m_addButton);
}

void ManagerTeachersPage::showError(const QString &message)
{
    // Makes a history read that is still running outdated; it then ends without touching the list
    // hidden here. The cards are not removed, and the next delivery of documents replaces them.
    ++m_generation;
    m_progress->hide();
    m_scroll->hide();
    m_message->setText(u"حدث خطأ:\n"_s + message);
    m_message->show();
}

// Rebuilds the whole list from one delivery. The teachers and the active ids are set first because
// the cards and, later, the history cards are built from them. Nothing is awaited in here, so the
// list is complete before the history read starts.
void ManagerTeachersPage::showDocs(const QList<NorvoDoc> &docs)
{
    m_teachers = ManagerTeacherRecords::buildUniqueTeachers(docs, m_schoolId, m_schoolName);
    m_activeIds = ManagerTeacherRecords::activeIdentityIds(docs);
    m_progress->hide();
    m_message->hide();
    NorvoWidgetKit::clearLayout(m_list);
    // The old slot belonged to a widget of the list just cleared, so the pointer must not be used
    // again before the new slot is made.
    m_historySlot = nullptr;
    m_list->addWidget(teachersHeaderCard(m_schoolName, int(m_teachers.size())));

    auto *linked = new QWidget;
    auto *linkedRow = new QHBoxLayout(linked);
    linkedRow->setContentsMargins(4, 6, 4, 0);
    linkedRow->addWidget(teachersIconLabel(style()->standardIcon(QStyle::SP_DirHomeIcon), 22, linked));
    linkedRow->addWidget(NorvoWidgetKit::boldLabel(u"المدرسون المرتبطون"_s, linked, 1.1));
    linkedRow->addWidget(teachersSmallBadge(QString::number(m_teachers.size()), DovraneTheme::blue,
                                            u"managerTeachersLinkedCount"_s, linked));
    linkedRow->addStretch(1);
    m_list->addWidget(linked);

    if (m_teachers.isEmpty()) {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(NorvoWidgetKit::centredLabel(
            u"لا يوجد مدرسون مرتبطون بهذه المدرسة حالياً.\nاربط المدرس بالمدرسة من إدارة المستخدمين."_s,
            u"managerTeachersEmptyText"_s, content));
        auto *card = new DovraneWatermarkCard(content, QMargins(18, 22, 18, 22), Qt::white, std::nullopt, 18);
        card->setObjectName(u"managerTeachersEmpty"_s);
        m_list->addWidget(card);
    }
    // The position feeds both the object names and the number on the avatar.
    for (int i = 0; i < m_teachers.size(); ++i)
        m_list->addWidget(teacherCard(m_teachers.at(i), i));

    auto *history = new QWidget;
    history->setObjectName(u"managerTeachersHistory"_s);
    m_historySlot = new QVBoxLayout(history);
    m_historySlot->setContentsMargins(0, 8, 0, 0);
    m_historySlot->setSpacing(8);
    // Stays hidden until showHistory has filled it. When the read fails or finds nothing, no empty
    // section or lone heading appears.
    history->hide();
    m_list->addWidget(history);
    m_list->addStretch(1);
    // Room under the last card for the floating button.
    m_list->addSpacing(72);
    m_scroll->show();

    m_historyState = HistoryState::Reading;
    // Each build takes a new number. If build 3 is still reading its history when documents
    // arrive, this becomes 4, and the read of build 3 finds 3 != 4 and stops.
    const int generation = ++m_generation;
    ++m_rebuilds;
    // Sent when the cards are in place but before the history read begins, so a receiver finds the
    // history state at Reading. historyFinished follows later, unless a newer build or an error
    // overtakes the read.
    emit rebuilt();
    QCoro::connect(readHistory(generation), this, [] {});
}

// Builds one card. The button handlers capture the teacher by value, so they do not depend on the
// reference passed in, which points into a list that the next delivery replaces.
QWidget *ManagerTeachersPage::teacherCard(const TeacherViewData &teacher, int index)
{
    // Object names count from 0 while the avatar is given index + 1: the first card holds
    // managerTeacherName_0 and the number 1.
    const QString suffix = u"_"_s + QString::number(index);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    auto *avatar = new TransportNumberedPhotoAvatar(u"teachers"_s, teacher.documentId, teacher.name,
                                                    TransportNumberedPhotoAvatar::personIcon(), index + 1, 23, true,
                                                    {}, content);
    avatar->setObjectName(u"managerTeacherAvatar"_s + suffix);
    top->addWidget(avatar, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *name = NorvoWidgetKit::boldLabel(teacher.name, content, 1.1);
    name->setObjectName(u"managerTeacherName"_s + suffix);
    texts->addWidget(name);
    // E-mail, user name, schools and subjects each get a line only when there is something to
    // show, so the height of a card varies.
    if (!teacher.email.isEmpty())
        texts->addWidget(NorvoWidgetKit::label(teacher.email, u"managerTeacherEmail"_s + suffix, content));
    if (!teacher.username.isEmpty())
        texts->addWidget(NorvoWidgetKit::label(u"اسم المستخدم: "_s + teacher.username,
                                               u"managerTeacherUsername"_s + suffix, content));
    top->addLayout(texts, 1);
    column->addLayout(top);

    auto *login = new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton), u"بيانات الدخول"_s, content);
    login->setObjectName(u"managerTeacherLogin"_s + suffix);
    DovraneTheme::setVariant(login, u"text"_s);
    connect(login, &QPushButton::clicked, this,
            [this, teacher] { QCoro::connect(_showTeacherLogin(teacher), this, [] {}); });
    column->addWidget(login, 0, Qt::AlignRight);

    if (!teacher.schoolNames.isEmpty())
        column->addWidget(NorvoWidgetKit::label(u"المدارس: "_s + teacher.schoolNames.join(u"، "_s),
                                                u"managerTeacherSchools"_s + suffix, content));
    if (!teacher.subjects.isEmpty())
        column->addWidget(NorvoWidgetKit::label(u"المواد: "_s + teacher.subjects.join(u"، "_s),
                                                u"managerTeacherSubjects"_s + suffix, content));

    auto *badges = new QHBoxLayout;
    badges->setSpacing(8);
    badges->addWidget(teachersSmallBadge(u"مدرس"_s, DovraneTheme::blue, u"managerTeacherRole"_s + suffix, content));
    badges->addWidget(teachersSmallBadge(teacher.active ? u"نشط"_s : u"معطل"_s,
                                         teacher.active ? kTeachersGreen : kTeachersRed,
                                         u"managerTeacherStatus"_s + suffix, content));
    badges->addStretch(1);
    column->addLayout(badges);

    auto *link = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView), u"إدارة ارتباط المدرس"_s,
                                 content);
    link->setObjectName(u"managerTeacherLink"_s + suffix);
    DovraneTheme::setVariant(link, u"filled"_s);
    connect(link, &QPushButton::clicked, this, [this, teacher] { _openTeacherLink(teacher); });
    column->addWidget(link);
    auto *transfer = new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), u"نقل مادة إلى مدرس آخر"_s,
                                     content);
    transfer->setObjectName(u"managerTeacherTransfer"_s + suffix);
    DovraneTheme::setVariant(transfer, u"outlined"_s);
    // The teacher is the card's own copy, but the list is read from the page at the moment of the
    // click. It includes this teacher as well.
    connect(transfer, &QPushButton::clicked, this, [this, teacher] { _replaceOrUnlinkTeacher(teacher, m_teachers); });
    column->addWidget(transfer);
    auto *archive = new QPushButton(style()->standardIcon(QStyle::SP_TrashIcon), u"حذف المدرس من هذه المدرسة"_s,
                                    content);
    archive->setObjectName(u"managerTeacherArchive"_s + suffix);
    DovraneTheme::setVariant(archive, u"destructive"_s);
    connect(archive, &QPushButton::clicked, this, [this, teacher] { _archiveTeacher(teacher); });
    column->addWidget(archive);

    auto *card = new DovraneWatermarkCard(content, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 18);
    card->setObjectName(u"managerTeacher"_s + suffix);
    return card;
}

// Reads the school's history for one build and shows it if that build is still the current one.
// The query filters by school only; the order comes from sortedHistory.
QCoro::Task<> ManagerTeachersPage::readHistory(int generation)
{
    // The page can be destroyed while the read is pending. After the await this pointer has to be
    // tested before any member, which is why it stands ahead of the generation in the condition.
    QPointer self(this);
    QList<NorvoDoc> records;
    bool failed = false;
    const QVariantMap ofSchool{{u"schoolId"_s, m_schoolId}};
    try {
        records = co_await NorvoDocumentStore::docsWhere(u"teacher_transfer_history"_s, ofSchool);
    } catch (const std::exception &e) {
        // A failed read is only logged. The teachers stay usable and the section stays hidden,
        // just as for a school without history.
        qDebug().noquote() << "ManagerTeachersPage: history:" << NorvoWidgetKit::errorText(e);
        failed = true;
    }
    // A newer rebuild reads its own history.
    if (!self || generation != m_generation)
        co_return;
    if (failed || records.isEmpty()) {
        m_historyState = HistoryState::Hidden;
    } else {
        showHistory(sortedHistory(std::move(records)));
        m_historyState = HistoryState::Shown;
    }
    // Sent for both outcomes, after the state is set, but not for an outdated read, which has
    // already returned.
    emit historyFinished();
}

// Appends the heading and one card per record to the slot. It does not clear the slot first, so it
// may run only once per build; the generation check in readHistory ensures that.
void ManagerTeachersPage::showHistory(const QList<NorvoDoc> &records)
{
    if (!m_historySlot)
        return;
    // The layout was created on the history widget, so its parent widget is the hidden host that
    // is shown at the end.
    QWidget *host = m_historySlot->parentWidget();
    QLabel *heading = NorvoWidgetKit::boldLabel(u"سجل الصلاحيات والمدرسين السابقين"_s, host, 1.1);
    heading->setObjectName(u"managerTeachersHistoryHeading"_s);
    m_historySlot->addWidget(heading);
    for (int i = 0; i < records.size(); ++i) {
        // A copy, because the restore handler below keeps the record's id and data beyond this
        // loop.
        const NorvoDoc record = records.at(i);
        const QString suffix = u"_"_s + QString::number(i);
        // Only "archive_teacher" counts as a removal. Any other action, or none, is shown as a
        // transfer.
        const bool removal = RecordText::of(record.data, u"action"_s) == u"archive_teacher"_s;
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(teachersIconLabel(style()->standardIcon(removal ? QStyle::SP_DialogCancelButton
                                                                       : QStyle::SP_BrowserReload),
                                         26, content),
                       0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QString titleText;
        QString subtitleText;
        if (removal) {
            titleText = u"مدرس سابق: "_s + RecordText::of(record.data, u"oldTeacherName"_s, u"مدرس"_s);
            subtitleText = RecordText::of(record.data, u"status"_s) == u"restored"_s
                               ? u"تمت استعادة المدرس إلى المدرسة"_s
                               : u"تم إلغاء ارتباط المدرس بهذه المدرسة فقط، وحسابه ما زال فعالاً"_s;
        } else {
            titleText = transferTitle(record.data);
            subtitleText = transferSubtitle(record.data);
        }
        QLabel *title = NorvoWidgetKit::boldLabel(titleText, content);
        title->setObjectName(u"managerHistoryTitle"_s + suffix);
        // A transfer's title is the subject the former teacher gave up, hence struck through. The
        // title of a removal names the teacher and stays plain.
        if (!removal) {
            QFont struck = title->font();
            struck.setStrikeOut(true);
            title->setFont(struck);
        }
        texts->addWidget(title);
        QLabel *subtitle = NorvoWidgetKit::label(subtitleText, u"managerHistorySubtitle"_s + suffix, content);
        subtitle->setStyleSheet(u"color: %1;"_s.arg(teachersColourName(kTeachersSlate)));
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        // The active ids come from the same delivery as the current build. A record already
        // restored has another status than "archived" and so gets no button.
        if (removal && canRestoreArchived(record.data, m_activeIds)) {
            auto *restore = new QToolButton(content);
            restore->setObjectName(u"managerHistoryRestore"_s + suffix);
            restore->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
            restore->setIconSize(QSize(24, 24));
            restore->setToolTip(u"استعادة المدرس"_s);
            restore->setAutoRaise(true);
            connect(restore, &QToolButton::clicked, this,
                    [this, record] { _restoreArchivedTeacher(record.id, record.data); });
            row->addWidget(restore, 0, Qt::AlignVCenter);
        }
        auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 16);
        card->setObjectName(u"managerHistory"_s + suffix);
        m_historySlot->addWidget(card);
    }
    host->show();
}

// Shows the name a teacher signs in with: the user name, or the e-mail when the user name is blank
// after trimming.
QCoro::Task<> ManagerTeachersPage::_showTeacherLogin(TeacherViewData teacher)
{
    QDialog *dialog = NorvoDialogs::create(this, QString(), u"managerTeacherLoginDialog"_s);
    // The cast is unchecked and relies on NorvoDialogs::create giving the dialog a QVBoxLayout.
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    auto *heading = new QHBoxLayout;
    heading->addWidget(teachersIconLabel(style()->standardIcon(QStyle::SP_DialogApplyButton), 24, dialog));
    QLabel *title = NorvoWidgetKit::boldLabel(u"بيانات دخول المدرس"_s, dialog, 1.2);
    title->setObjectName(u"managerTeacherLoginTitle"_s);
    heading->addWidget(title, 1);
    layout->addLayout(heading);
    QLabel *name = NorvoWidgetKit::boldLabel(teacher.name, dialog);
    name->setObjectName(u"managerTeacherLoginName"_s);
    layout->addWidget(name);
    const QString username = teacher.username.trimmed();
    QLabel *line = NorvoWidgetKit::label(u"اسم المستخدم: "_s + (username.isEmpty() ? teacher.email.trimmed() : username),
                                         u"managerTeacherLoginLine"_s, dialog);
    // Lets the manager select the line with mouse or keyboard and copy it.
    line->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(line);
    auto *close = new QPushButton(u"إغلاق"_s, dialog);
    close->setObjectName(u"managerTeacherLoginClose"_s);
    DovraneTheme::setVariant(close, u"text"_s);
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignLeft);
    co_await NorvoDialogs::run(dialog);
}

// Offers the two ways to add a teacher in a bottom sheet and, once it has closed, runs the chosen
// one. The sheet answers with "new" or "existing", the values given to its two entries.
QCoro::Task<> ManagerTeachersPage::_openAddTeacherDialog()
{
    QPointer self(this);
    auto *content = new QWidget;
    content->setObjectName(u"managerTeachersAddSheet"_s);
    content->setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *handle = new QFrame(content);
    handle->setObjectName(u"managerTeachersAddSheetHandle"_s);
    handle->setFixedSize(44, 5);
    handle->setStyleSheet(u"background: #D3DCE5; border-radius: 2px;"_s);
    layout->addWidget(handle, 0, Qt::AlignHCenter);
    QLabel *heading = NorvoWidgetKit::boldLabel(u"إضافة مدرس"_s, content, 1.3);
    heading->setObjectName(u"managerTeachersAddSheetTitle"_s);
    layout->addWidget(heading);
    layout->addWidget(teachersAddSheetEntry(u"managerTeachersAddNew"_s, QStyle::SP_FileDialogNewFolder,
                                            u"إضافة مدرس جديد"_s, u"new"_s, content));
    layout->addWidget(teachersAddSheetEntry(u"managerTeachersAddExisting"_s, QStyle::SP_DirHomeIcon,
                                            u"إضافة مدرس من مدارسنا الأخرى"_s, u"existing"_s, content));

    const QVariant choice = co_await NorvoBottomSheet::show(this, content);
    // Stops when the page went away while the sheet was open, or when the sheet closed without a
    // choice.
    if (!self || !choice.isValid() || choice.isNull())
        co_return;
    const QPointer<QWidget> screen(this);
    // Only "existing" is tested, so a further entry in the sheet would end up in the creation of a
    // new account unless it gets a branch here.
    if (choice.toString() == u"existing"_s)
        co_await ManagerTeacherActions::addTeacherFromInvestorSchools(screen, m_schoolId, m_schoolName);
    else
        co_await ManagerTeacherActions::createNewTeacher(screen, m_schoolId, m_schoolName);
}

void ManagerTeachersPage::_openTeacherLink(const TeacherViewData &teacher)
{
    // The link page receives the document id and the profile as they were when the card was built.
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(new LinkTeacherAssignmentPage(teacher.documentId, teacher.profile, m_schoolId, m_schoolName));
}

void ManagerTeachersPage::_replaceOrUnlinkTeacher(const TeacherViewData &teacher,
                                                  const QList<TeacherViewData> &allTeachers)
{
    // The action gets the page as a QPointer, which becomes null if the page is destroyed while
    // the coroutine is suspended.
    QCoro::connect(ManagerTeacherActions::replaceOrUnlinkTeacher(QPointer<QWidget>(this), m_schoolId, m_schoolName,
                                                                 teacher, allTeachers),
                   this, [] {});
}

void ManagerTeachersPage::_archiveTeacher(const TeacherViewData &teacher)
{
    // The page does not take the teacher out of its own list. The card disappears when a delivery
    // of the users stream no longer places the teacher in this school.
    QCoro::connect(ManagerTeacherActions::archiveTeacher(QPointer<QWidget>(this), m_schoolId, m_schoolName, teacher),
                   this, [] {});
}

void ManagerTeachersPage::_restoreArchivedTeacher(const QString &historyId, const QVariantMap &record)
{
    // The history is read once per build and is not a live query, so a changed record shows only
    // after the next delivery from users rebuilds the page.
    QCoro::connect(ManagerTeacherActions::restoreArchivedTeacher(QPointer<QWidget>(this), m_schoolId, m_schoolName,
                                                                 historyId, record),
                   this, [] {});
}
