/*
 * Builds the behaviour-notes screen of one student and runs its slow work as coroutines: loading
 * the student record, adding a note and deleting one. The constructor lays out the widgets and
 * starts the load; the loaded record supplies the grade name, which together with the subject
 * forms the key that the live stream is filtered on, so the stream opens only after the load.
 * Adding and deleting write to the store and report by snack bar, while the list itself is redrawn
 * from what the stream delivers. Two flags, one for loading and one for saving, decide what is
 * visible and enabled. After a wait the coroutines check a QPointer before they go back to the
 * widgets.
 */
#include "teacher/behavior_page.h"

#include "dovrane_theme.h"
#include "services/norvo_clock.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "services/norvo_error.h"
#include "services/norvo_push_sender.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QDateTime>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QColor kBehaviorBlue(0x15, 0x65, 0xC0);
const QColor kBehaviorRed(0xC6, 0x28, 0x28);

QString behaviorField(const QVariantMap &record, const QString &key)
{
    return RecordText::of(record, key);
}

// "المدرسة: ", "الصف: ", "الشعبة: " lines of a record, each only when its value is not empty.
QStringList behaviorPlaceLines(const QVariantMap &record)
{
    // The lines come out in the order school, grade, section. A record with only a school and a
    // section gives two lines, and one with none of the three gives an empty list, which
    // _studentInfoCard() takes as the sign to show no card.
    QStringList lines;
    const QList<std::pair<QString, QString>> parts{
        {u"المدرسة: "_s, u"schoolName"_s}, {u"الصف: "_s, u"gradeName"_s}, {u"الشعبة: "_s, u"sectionName"_s}};
    for (const auto &[prefix, key] : parts) {
        const QString value = behaviorField(record, key);
        if (!value.isEmpty())
            lines << prefix + value;
    }
    return lines;
}

} // namespace

// The texts are taken by value and moved into const members, so the body must read m_studentName
// and its neighbours, not the moved-from parameters.
BehaviorPage::BehaviorPage(QString studentId, QString studentName, QString sectionId, QString subjectName,
                           QString subjectId, QWidget *parent)
    : QWidget(parent), m_studentId(std::move(studentId)), m_studentName(std::move(studentName)),
      m_sectionId(std::move(sectionId)), m_subjectName(std::move(subjectName)), m_subjectId(std::move(subjectId))
{
    setObjectName(u"behaviorPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    auto *bar = DovranePageBar::create(this, u"سلوك "_s + m_studentName, u"behavior"_s);

    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    m_loadingBar = new QProgressBar(body);
    m_loadingBar->setObjectName(u"behaviorLoading"_s);
    // An equal minimum and maximum put a QProgressBar into its busy mode, as the load has no
    // measurable progress.
    m_loadingBar->setRange(0, 0);
    m_loadingBar->setTextVisible(false);
    m_loadingBar->setMaximumWidth(220);

    m_content = new QWidget(body);
    m_content->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(16, 8, 16, 0);
    column->setSpacing(8);
    // An empty slot above the input row. The student card can only be built from the loaded
    // record, so _loadStudentData() fills this later, if there is anything to show.
    m_cardHost = new QVBoxLayout;
    m_cardHost->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_cardHost);

    auto *input = new QHBoxLayout;
    input->setSpacing(10);
    auto *fieldColumn = new QVBoxLayout;
    fieldColumn->setSpacing(4);
    auto *icon = new QLabel(m_content);
    icon->setPixmap(DovraneIconBadge::tintedPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                                   QSizeF(20, 20), kBehaviorBlue, devicePixelRatioF()));
    m_field = new QPlainTextEdit(m_content);
    m_field->setObjectName(u"behaviorNoteField"_s);
    m_field->setPlaceholderText(u"مثلاً: مشارك، كثير الكلام، يحتاج متابعة..."_s);
    NorvoWidgetKit::setUpTextBox(m_field, 1, 3);
    auto *fieldLabel = NorvoWidgetKit::fieldLabel(u"ملاحظة سلوك"_s, m_field, m_content);
    auto *labelRow = new QHBoxLayout;
    labelRow->setSpacing(6);
    labelRow->addWidget(icon);
    labelRow->addWidget(fieldLabel, 1);
    fieldColumn->addLayout(labelRow);
    fieldColumn->addWidget(m_field);
    input->addLayout(fieldColumn, 1);
    m_save = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), u"حفظ"_s, m_content);
    m_save->setObjectName(u"behaviorSave"_s);
    DovraneTheme::setVariant(m_save, u"filled"_s);
    connect(m_save, &QPushButton::clicked, this, [this] { QCoro::connect(addBehaviorNote(), this, [] {}); });
    input->addWidget(m_save, 0, Qt::AlignBottom);
    column->addLayout(input);
    m_savingBar = new QProgressBar(m_content);
    m_savingBar->setObjectName(u"behaviorSaving"_s);
    m_savingBar->setRange(0, 0);
    m_savingBar->setTextVisible(false);
    m_savingBar->setMaximumHeight(4);
    column->addWidget(m_savingBar);

    // The call sets m_list through the pointer it is given; showListText() and showNotes() refill
    // that layout later.
    auto *scroll = DovraneScrollList::column(u"behaviorNotes"_s, QMargins(0, 4, 0, 16), 8, &m_list, m_content);
    column->addWidget(scroll, 1);
    m_content->hide();

    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(m_loadingBar, 1, Qt::AlignCenter);
    bodyLayout->addWidget(m_content, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.92, this), 1);

    // The first state is drawn from m_loading before the load starts. Both calls stand last
    // because they use the widgets and layouts made above.
    refresh();
    QCoro::connect(_loadStudentData(), this, [] {});
}

// Defaulted here, where NorvoCollectionStream is a complete type; the header only declares its
// name. Destroying the members also drops the page's share of the stream.
BehaviorPage::~BehaviorPage() = default;

// Grade " 5A " and subject "Math" give "5A|Math". The grade comes from m_student, so the key is
// complete only once the record has loaded. The same text is stored in each added note and used to
// filter the stream; a change to its form would leave notes already stored out of the list.
QString BehaviorPage::subjectKey() const
{
    return behaviorField(m_student, u"gradeName"_s).trimmed() + u'|' + m_subjectName.trimmed();
}

// Works on its own copy, since the list is passed by value. Dates are compared as text, which
// equals calendar order for the zero-padded yyyy-MM-dd form that addBehaviorNote() writes: month
// "10" ranks above "09".
QList<NorvoDoc> BehaviorPage::notesOf(QList<NorvoDoc> notes, const QString &subjectKey)
{
    notes.removeIf([&subjectKey](const NorvoDoc &note) {
        return behaviorField(note.data, u"subjectKey"_s) != subjectKey;
    });
    // The stable sort keeps notes of the same day in the order they were delivered; an empty date
    // sorts last.
    std::stable_sort(notes.begin(), notes.end(), [](const NorvoDoc &a, const NorvoDoc &b) {
        return behaviorField(a.data, u"date"_s) > behaviorField(b.data, u"date"_s);
    });
    return notes;
}

// Derives all busy and idle looks from m_loading and m_saving. The widgets do not watch the flags,
// so a change to either must be followed by this call.
void BehaviorPage::refresh()
{
    m_loadingBar->setVisible(m_loading);
    m_content->setVisible(!m_loading);
    m_save->setEnabled(!m_saving);
    m_save->setText(m_saving ? u"حفظ..."_s : u"حفظ"_s);
    m_savingBar->setVisible(m_saving);
}

// Fetches the record, then switches the page from loading to live. A failed read is logged and
// handled like a missing record: m_student is an empty map, no card is added, and the input row
// and list still appear.
QCoro::Task<> BehaviorPage::_loadStudentData()
{
    QPointer self(this);
    QVariantMap student;
    try {
        student = (co_await NorvoDocumentStore::get(u"students"_s, m_studentId)).value_or(QVariantMap());
    } catch (const std::exception &e) {
        qDebug().noquote() << "BehaviorPage:" << NorvoWidgetKit::errorText(e);
    }
    // The page may have been destroyed during the wait; writing m_student then would touch freed
    // memory.
    if (!self)
        co_return;
    m_student = student;
    m_loading = false;
    if (QWidget *card = _studentInfoCard())
        m_cardHost->addWidget(card);
    refresh();
    // Has to follow the assignment of m_student, because the filter is built from subjectKey().
    listen();
}

// Shows the progress indicator, then subscribes to the notes of this student and key. m_stream
// holds a reference so that the stream outlives this call, and the page as connection context ends
// the slots when it is destroyed.
void BehaviorPage::listen()
{
    showListText(QString(), u"behaviorListLoading"_s);
    QVariantMap equals;
    equals.insert(u"studentId"_s, m_studentId);
    equals.insert(u"subjectKey"_s, subjectKey());
    m_stream = NorvoDocumentStore::streamDocs(u"behavior_notes"_s, equals);
    connect(m_stream.data(), &NorvoCollectionStream::docs, this, [this](const QList<NorvoDoc> &docs) { showNotes(docs); });
    connect(m_stream.data(), &NorvoCollectionStream::error, this, [this](const QString &message) {
        showListText(u"حدث خطأ:\n"_s + message, u"behaviorListError"_s);
        emit notesShown();
    });
}

// A text in place of the notes; the empty text shows the progress indicator.
void BehaviorPage::showListText(const QString &text, const QString &name)
{
    NorvoWidgetKit::clearLayout(m_list);
    if (text.isEmpty()) {
        m_list->addWidget(DovraneListPage::progress(name, nullptr), 0, Qt::AlignCenter);
    } else {
        m_list->addSpacing(16);
        m_list->addWidget(NorvoWidgetKit::centredLabel(text, name, nullptr));
    }
    // The stretch takes the spare height and so keeps the text or indicator at the top.
    m_list->addStretch(1);
}

// Each delivery replaces the whole list. The notes are filtered and sorted again although the
// query already names the key, so the order on screen does not depend on the order of delivery.
void BehaviorPage::showNotes(const QList<NorvoDoc> &docs)
{
    m_notes = notesOf(docs, subjectKey());
    if (m_notes.isEmpty()) {
        showListText(u"لا توجد ملاحظات"_s, u"behaviorEmpty"_s);
    } else {
        NorvoWidgetKit::clearLayout(m_list);
        for (const NorvoDoc &note : m_notes)
            m_list->addWidget(noteCard(note));
        m_list->addStretch(1);
    }
    emit notesShown();
}

// Gives null when the record has no school, grade or section text; the name alone is no reason for
// a card. The card is made without a parent and gets one when the caller adds it to a layout.
QWidget *BehaviorPage::_studentInfoCard() const
{
    const QStringList lines = behaviorPlaceLines(m_student);
    if (lines.isEmpty())
        return nullptr;
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new DovraneIconBadge(style()->standardIcon(QStyle::SP_MessageBoxInformation), kBehaviorBlue, 40,
                                        content),
                   0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *name = NorvoWidgetKit::boldLabel(m_studentName, content, 1.1);
    name->setObjectName(u"behaviorStudentName"_s);
    texts->addWidget(name);
    texts->addWidget(NorvoWidgetKit::label(lines.join(u'\n'), u"behaviorStudentDetails"_s, content));
    row->addLayout(texts, 1);
    auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), QColor(0xF3, 0xF4, 0xF6));
    card->setObjectName(u"behaviorStudentCard"_s);
    return card;
}

// The place lines come from the note itself, not from m_student, so they show the school, grade
// and section stored when the note was written.
QWidget *BehaviorPage::noteCard(const NorvoDoc &note)
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *badge = new QLabel(content);
    badge->setPixmap(DovraneIconBadge::tintedPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                                    QSizeF(22, 22), kBehaviorBlue, devicePixelRatioF()));
    row->addWidget(badge, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *text = NorvoWidgetKit::boldLabel(behaviorField(note.data, u"note"_s), content);
    text->setObjectName(u"behaviorNoteText"_s);
    text->setWordWrap(true);
    texts->addWidget(text);
    const QStringList lines = QStringList{behaviorField(note.data, u"date"_s)} + behaviorPlaceLines(note.data);
    // At the start edge even when the date stands alone (digits would pull it to the left).
    texts->addWidget(NorvoWidgetKit::label(lines.join(u'\n'), u"behaviorNoteDetails"_s, content,
                                           Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter));
    row->addLayout(texts, 1);
    auto *remove = new QPushButton(style()->standardIcon(QStyle::SP_TrashIcon), QString(), content);
    remove->setObjectName(u"behaviorNoteDelete"_s);
    remove->setToolTip(u"حذف"_s);
    DovraneTheme::setVariant(remove, u"text"_s);
    QPalette red = remove->palette();
    red.setColor(QPalette::ButtonText, kBehaviorRed);
    remove->setPalette(red);
    // The lambda needs its own copy: note refers into m_notes, which the next delivery replaces.
    const QString id = note.id;
    connect(remove, &QPushButton::clicked, this, [this, id] { QCoro::connect(deleteBehaviorNote(id), this, [] {}); });
    row->addWidget(remove, 0, Qt::AlignVCenter);
    auto *card = new DovraneWatermarkCard(content, QMargins(14, 10, 14, 10), Qt::white, std::nullopt, 16);
    card->setObjectName(u"behaviorNote-"_s + id);
    return card;
}

// Stores the typed note first and sends the push second, so a push is never sent for a note that
// failed to save. A call during a running save returns at once without saveFinished(); a blank
// text shows a hint and does emit it.
QCoro::Task<> BehaviorPage::addBehaviorNote()
{
    if (m_saving)
        co_return;
    QPointer self(this);
    const QString note = m_field->toPlainText().trimmed();
    if (note.isEmpty()) {
        NorvoSnackBar::show(this, u"اكتب ملاحظة السلوك أولاً"_s);
        emit saveFinished();
        co_return;
    }
    m_field->clearFocus();
    // Set before the first wait, so that a second call in the meantime meets the guard at the top.
    m_saving = true;
    refresh();

    // Everything the note needs, taken before the first wait.
    const QVariantMap student = m_student;
    const QString studentId = m_studentId;
    const QString subject = m_subjectName.trimmed();
    const QString key = subjectKey();
    QString failure;
    try {
        const QString writer = NorvoDocumentStore::currentUserId();
        QString teacherName;
        // A missing user id, a failed profile read and a profile with blank names all leave
        // teacherName empty. The general word below then takes its place, so a missing name does
        // not stop the save.
        if (!writer.isEmpty()) {
            try {
                const std::optional<QVariantMap> profile = co_await NorvoDocumentStore::get(u"users"_s, writer);
                if (profile)
                    teacherName = RecordText::first(*profile, {u"fullName"_s, u"name"_s}).trimmed();
            } catch (const std::exception &e) {
                qDebug().noquote() << "BehaviorPage:" << NorvoWidgetKit::errorText(e);
            }
        }
        if (teacherName.isEmpty())
            teacherName = u"مدرس"_s;
        // One reading of the clock serves both createdAt and updatedAt, so they are equal on a new
        // note.
        const QString now = NorvoClock::isoNow();
        QVariantMap data;
        data.insert(u"studentId"_s, studentId);
        data.insert(u"studentName"_s, m_studentName);
        data.insert(u"teacherId"_s, writer);
        data.insert(u"teacherName"_s, teacherName);
        data.insert(u"schoolId"_s, behaviorField(student, u"schoolId"_s));
        data.insert(u"schoolName"_s, behaviorField(student, u"schoolName"_s));
        data.insert(u"gradeId"_s, behaviorField(student, u"gradeId"_s));
        data.insert(u"gradeName"_s, behaviorField(student, u"gradeName"_s));
        data.insert(u"sectionId"_s, m_sectionId);
        data.insert(u"subjectSectionId"_s, m_sectionId);
        data.insert(u"subjectName"_s, subject);
        data.insert(u"subjectKey"_s, key);
        data.insert(u"sectionName"_s, behaviorField(student, u"sectionName"_s));
        // The local calendar day: just after local midnight the note already carries the new day,
        // even where UTC is still on the previous one.
        data.insert(u"date"_s, NorvoClock::now().toLocalTime().date().toString(u"yyyy-MM-dd"_s));
        data.insert(u"note"_s, note);
        data.insert(u"createdAt"_s, now);
        data.insert(u"createdBy"_s, writer);
        data.insert(u"updatedAt"_s, now);
        data.insert(u"updatedBy"_s, writer);
        // If this throws, control goes to the outer catch and the push is skipped.
        co_await NorvoDocumentStore::add(u"behavior_notes"_s, data);

        const QString userUid = behaviorField(student, u"userUid"_s).trimmed();
        if (!userUid.isEmpty()) {
            const QString title = subject.isEmpty() ? u"ملاحظة سلوك"_s : u"ملاحظة سلوك - "_s + subject;
            const QString message = subject.isEmpty() ? u"تم تسجيل ملاحظة سلوك: "_s + note
                                                      : u"تم تسجيل ملاحظة سلوك في مادة "_s + subject + u": "_s + note;
            QVariantMap push;
            push.insert(u"type"_s, u"behavior"_s);
            // The microsecond count sets apart several notes written for the same student.
            push.insert(u"eventId"_s,
                        u"behavior_"_s + QString::number(NorvoClock::nowMicroseconds()) + u'_' + studentId);
            push.insert(u"studentId"_s, studentId);
            push.insert(u"schoolId"_s, behaviorField(student, u"schoolId"_s));
            push.insert(u"subjectId"_s, m_subjectId.trimmed());
            push.insert(u"subjectName"_s, subject);
            // The push has its own catch. In the outer one its error would fill failure, and the
            // teacher would be told that a note already stored had not been saved.
            try {
                co_await NorvoPushSender::toUser(userUid, title, message, push);
            } catch (const std::exception &e) {
                qDebug().noquote() << "Behavior notification error: " + NorvoWidgetKit::errorText(e);
            }
        }
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "BehaviorPage:" << failure;
    }
    if (!self)
        co_return;
    // The field is emptied only on success; after a failure the text stays there for another try.
    if (failure.isEmpty()) {
        m_field->clear();
        NorvoSnackBar::show(this, u"تم حفظ ملاحظة السلوك"_s);
    } else {
        NorvoSnackBar::show(this, u"حدث خطأ أثناء الحفظ: "_s + failure);
    }
    // Reset before the signal, so a listener of saveFinished() finds isSaving() false and may
    // start the next save.
    m_saving = false;
    refresh();
    emit saveFinished();
}

// The id is taken by value so that the coroutine owns it, as the card that supplied it may vanish
// during the wait. The list is not changed here; that is left to the stream.
QCoro::Task<> BehaviorPage::deleteBehaviorNote(QString noteId)
{
    QPointer self(this);
    QString failure;
    try {
        co_await NorvoDocumentStore::deleteBehaviorNote(noteId);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "BehaviorPage:" << failure;
    }
    if (!self)
        co_return;
    NorvoSnackBar::show(this, failure.isEmpty() ? u"تم حذف الملاحظة"_s : u"فشل الحذف: "_s + failure);
    emit deleteFinished();
}
