/*
 * Shows the students of one section as a column of cards, each with a coloured hint of when the
 * student was last seen. The constructor builds the widgets with message, buttons and list hidden,
 * then starts loadStudents, which reads students and logins, joins them in withLastSeen and goes
 * on to showStudents or, on an error, to showText. The joined time travels in the row under
 * "_teacherLastSeen" and is read back through timeOf. Cards and buttons open further pages through
 * push.
 */
#include "school/teacher_section_students_page.h"

#include "dovrane_theme.h"
#include "school/section_links.h"
#include "school/student_details_page.h"
#include "school/teacher_subject_page.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QDateTime>
#include <QDebug>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// 24 × 60 × 60 × 1,000,000 microseconds; a difference of two timestamps in microseconds divided by
// this gives days.
constexpr qint64 _microsecondsPerDay = 86'400'000'000LL;

// Prefers "lastSeenAt" and turns to "lastSeen" just when the first is missing or null. A
// "lastSeenAt" that is present but cannot be read as a time gives none, without a look at
// "lastSeen".
std::optional<Timestamp> _lastSeenOf(const QVariantMap &record)
{
    const QVariant at = record.value(u"lastSeenAt"_s);
    return TeacherSectionStudentsPage::timeOf(at.isValid() && !at.isNull() ? at : record.value(u"lastSeen"_s));
}

QString _key(const QVariantMap &record, const QString &field)
{
    return RecordText::of(record, field).trimmed();
}

} // namespace

TeacherSectionStudentsPage::TeacherSectionStudentsPage(QString schoolId, QString gradeName, QString sectionName,
                                                       QString subjectName, QString gradeId, QString sectionId,
                                                       QString rosterId, QWidget *parent)
    : QWidget(parent), m_schoolId(std::move(schoolId)), m_gradeName(std::move(gradeName)),
      m_sectionName(std::move(sectionName)), m_subjectName(std::move(subjectName)), m_gradeId(std::move(gradeId)),
      m_sectionId(std::move(sectionId)), m_rosterId(std::move(rosterId))
{
    setObjectName(u"teacherSectionStudentsPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    QLabel *title = nullptr;
    auto *bar = DovranePageBar::create(this, m_subjectName + u" - "_s + TeacherSubjectPage::sectionTitle(m_sectionName), u"teacherStudents"_s, &title);

    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    m_progress = DovraneListPage::progress(u"teacherStudentsLoading"_s, body);
    m_message = NorvoWidgetKit::centredLabel(QString(), u"teacherStudentsMessage"_s, body);
    m_message->hide();

    m_buttons = new QWidget(body);
    auto *buttonRow = new QHBoxLayout(m_buttons);
    buttonRow->setContentsMargins(16, 8, 16, 0);
    buttonRow->setSpacing(10);
    auto *attendance = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogListView), u"الحضور والنشاط"_s, m_buttons);
    attendance->setObjectName(u"teacherStudentsAttendance"_s);
    DovraneTheme::setVariant(attendance, u"filled"_s);
    auto *pdf = new QPushButton(style()->standardIcon(QStyle::SP_FileIcon), u"درجات الطلاب PDF"_s, m_buttons);
    pdf->setObjectName(u"teacherStudentsPdf"_s);
    DovraneTheme::setVariant(pdf, u"outlined"_s);
    buttonRow->addWidget(attendance, 1);
    buttonRow->addWidget(pdf, 1);
    connect(attendance, &QPushButton::clicked, this, [this] { openAttendance(); });
    connect(pdf, &QPushButton::clicked, this, [this] { openPdf(); });
    m_buttons->hide();

    auto *scroll = DovraneScrollList::column(u"teacherStudentsList"_s, QMargins(16, 8, 16, 16), 8, &m_list, body);
    scroll->hide();
    m_scroll = scroll;

    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(m_progress, 0, Qt::AlignCenter);
    bodyLayout->addWidget(m_message, 1);
    bodyLayout->addWidget(m_buttons);
    bodyLayout->addWidget(scroll, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.92, this), 1);

    // Comes last because a QCoro task runs at once up to its first suspension: the widgets that
    // showText and showStudents use must already exist. The callback is empty, since the coroutine
    // updates the page itself.
    QCoro::connect(loadStudents(), this, [] {});
}

TeacherSectionStudentsPage::~TeacherSectionStudentsPage() = default;

// Compares the exact type held, so QVariant's own conversions play no part: a number gives none,
// and so does the null that withLastSeen stores for an unknown time, which is how showStudents
// gets it back as an empty optional.
std::optional<Timestamp> TeacherSectionStudentsPage::timeOf(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>();
    if (value.metaType() == QMetaType::fromType<QDateTime>()) {
        const QDateTime date = value.toDateTime();
        return date.isValid() ? std::optional(Timestamp::fromDate(date)) : std::nullopt;
    }
    if (value.metaType() == QMetaType::fromType<QString>())
        return Timestamp::parse(value.toString().trimmed());
    return std::nullopt;
}

QColor TeacherSectionStudentsPage::lastSeenColor(const std::optional<Timestamp> &time, const Timestamp &now)
{
    if (!time)
        return QColor(red);
    // Integer division drops the part day: 3 days 23 hours gives 3 and green, 4 days gives amber,
    // 7 days 23 hours gives 7 and still amber, 8 days gives red. A time later than now gives zero
    // or less, so green.
    const qint64 days = (now.microsecondsSinceEpoch() - time->microsecondsSinceEpoch()) / _microsecondsPerDay;
    if (days <= 3)
        return QColor(green);
    if (days <= 7)
        return QColor(amber);
    return QColor(red);
}

QString TeacherSectionStudentsPage::lastSeenHint(const std::optional<Timestamp> &time)
{
    if (!time)
        return u"لا يوجد ظهور مسجل"_s;
    const QDateTime local = time->toDate().toLocalTime();
    const QDate date = local.date();
    const QTime clock = local.time();
    // Each arg fills the lowest-numbered marker left, so the calls must keep this order. Day,
    // month, hour and minute are padded to two digits: day 5 at 7:09 gives "05" and "07:09".
    return u"آخر ظهور: %1/%2/%3 - %4:%5"_s.arg(date.day(), 2, 10, QChar(u'0'))
        .arg(date.month(), 2, 10, QChar(u'0'))
        .arg(date.year())
        .arg(clock.hour(), 2, 10, QChar(u'0'))
        .arg(clock.minute(), 2, 10, QChar(u'0'));
}

// Builds three lookup tables over the logins first, then tries each student against them, so the
// work grows with students plus logins and not with their product. The list is taken by value and
// edited in place, which leaves the caller's rows unchanged.
QList<QVariantMap> TeacherSectionStudentsPage::withLastSeen(QList<QVariantMap> students, const QList<QVariantMap> &logins)
{
    QHash<QString, QVariantMap> byId;
    QHash<QString, QVariantMap> byStudentId;
    QHash<QString, QVariantMap> byUsername;
    // Skips logins that lack the field; otherwise they would all land on the empty key.
    const auto index = [](QHash<QString, QVariantMap> &into, const QString &key, const QVariantMap &login) {
        if (!key.isEmpty())
            into.insert(key, login); // a later login replaces an earlier one
    };
    for (const QVariantMap &login : logins) {
        index(byId, _key(login, u"_documentId"_s), login);
        index(byId, _key(login, u"uid"_s), login);
        index(byStudentId, _key(login, u"studentId"_s), login);
        // Lower case here and in the lookup below, so "Abc9" and "abc9" name the same login.
        index(byUsername, _key(login, u"username"_s).toLower(), login);
    }
    // The pointer refers into the table itself and stays valid because the tables no longer change
    // once the logins are indexed.
    const auto lookUp = [](const QHash<QString, QVariantMap> &in, const QString &key) -> const QVariantMap * {
        if (key.isEmpty())
            return nullptr;
        const auto found = in.constFind(key);
        return found == in.constEnd() ? nullptr : &found.value();
    };
    for (QVariantMap &student : students) {
        // A time in the student's own record wins, even over a later one in the login.
        std::optional<Timestamp> seen = _lastSeenOf(student);
        if (!seen) {
            // Tried in order: the login's "studentId" against the student's document id, then
            // "userUid", then the user name. The first login found decides; when it has no time,
            // the remaining tables are not tried.
            const QVariantMap *login = lookUp(byStudentId, _key(student, u"_documentId"_s));
            if (!login)
                login = lookUp(byId, _key(student, u"userUid"_s));
            if (!login)
                login = lookUp(byUsername, _key(student, u"username"_s).toLower());
            if (login)
                seen = _lastSeenOf(*login);
        }
        student.insert(u"_teacherLastSeen"_s, seen ? QVariant::fromValue(*seen) : QVariant());
    }
    return students;
}

QCoro::Task<> TeacherSectionStudentsPage::loadStudents()
{
    // The page can be destroyed while a query is pending, and the coroutine then resumes without
    // it. From the first co_await to the check of self, only locals and the static withLastSeen
    // may be used.
    QPointer self(this);
    QVariantMap bySection;
    // Students are looked up by m_rosterId; m_sectionId is not used for the query but goes to the
    // pages opened from here.
    bySection.insert(u"sectionId"_s, m_rosterId);
    QVariantMap bySchool;
    bySchool.insert(u"schoolId"_s, m_schoolId);
    QList<QVariantMap> rows;
    QString failure;
    try {
        QList<QVariantMap> students = co_await NorvoDocumentStore::where(u"students"_s, bySection);
        const QList<QVariantMap> logins = co_await NorvoDocumentStore::where(u"users"_s, bySchool);
        rows = withLastSeen(std::move(students), logins);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
        qDebug().noquote() << "TeacherSectionStudentsPage:" << failure;
    }
    if (!self)
        co_return;
    m_loaded = true;
    if (!failure.isEmpty()) {
        m_failed = true;
        showText(u"تعذر تحميل الطلاب: "_s + failure);
    } else {
        m_students = rows;
        showStudents();
    }
    emit loaded();
}

void TeacherSectionStudentsPage::showText(const QString &text)
{
    m_progress->hide();
    m_buttons->hide();
    m_scroll->hide();
    m_message->setText(text);
    m_message->show();
}

void TeacherSectionStudentsPage::showStudents()
{
    m_progress->hide();
    m_message->hide();
    m_buttons->show();

    // Sorts a copy, since m_students must keep the order read for openPdf. The sort is stable, so
    // students with equal names stay in that order, and it compares code units, not by the rules
    // of a language.
    QList<QVariantMap> ordered = m_students;
    std::stable_sort(ordered.begin(), ordered.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return RecordText::of(a, u"fullName"_s) < RecordText::of(b, u"fullName"_s);
    });
    if (ordered.isEmpty()) {
        auto *empty = new QLabel(u"لا يوجد طلاب في هذه الشعبة"_s);
        empty->setObjectName(u"teacherStudentsEmpty"_s);
        empty->setAlignment(Qt::AlignCenter);
        m_list->addWidget(empty);
    }
    const Timestamp now = Timestamp::fromMicrosecondsSinceEpoch(NorvoClock::nowMicroseconds());
    for (int i = 0; i < ordered.size(); ++i) {
        const QVariantMap &student = ordered.at(i);
        const QString fullName = RecordText::of(student, u"fullName"_s).trimmed();
        // The placeholder is for display; the details page gets fullName, which may be empty.
        const QString shownName = fullName.isEmpty() ? u"طالب"_s : fullName;
        const QString documentId = RecordText::of(student, u"_documentId"_s);
        const QString photoId = RecordText::first(student, {u"_documentId"_s, u"studentId"_s});
        const std::optional<Timestamp> seen = timeOf(student.value(u"_teacherLastSeen"_s));

        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(new TransportNumberedPhotoAvatar(u"students"_s, photoId, shownName,
                                                        TransportNumberedPhotoAvatar::personIcon(), i + 1, 22, false,
                                                        {}, content),
                       0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = new QLabel(shownName, content);
        title->setObjectName(u"teacherStudentName"_s);
        title->setTextFormat(Qt::PlainText);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        auto *hint = new QLabel(lastSeenHint(seen), content);
        hint->setObjectName(u"teacherStudentLastSeen"_s);
        hint->setTextFormat(Qt::PlainText);
        QFont hintFont = hint->font();
        hintFont.setPointSize(11);
        hintFont.setWeight(QFont::ExtraBold);
        hint->setFont(hintFont);
        QPalette palette = hint->palette();
        palette.setColor(QPalette::WindowText, lastSeenColor(seen, now));
        hint->setPalette(palette);
        texts->addWidget(title);
        texts->addWidget(hint);
        row->addLayout(texts, 1);
        auto *arrow = new QLabel(content);
        // In the right-to-left layout the row ends on the left, so the left arrow points onward.
        arrow->setPixmap(style()->standardIcon(QStyle::SP_ArrowLeft).pixmap(18, 18));
        row->addWidget(arrow);

        // Captures the id and name by value because ordered and its rows are gone when the card is
        // tapped.
        auto *card = new DovraneWatermarkCard(content, QMargins(14, 10, 14, 10), Qt::white, std::nullopt, 18,
                                              [this, documentId, fullName] {
                                                  push(new StudentDetailsPage(documentId, fullName, m_sectionId,
                                                                              m_subjectName));
                                              });
        card->setObjectName(u"teacherStudent-"_s + QString::number(i));
        card->setCursor(Qt::PointingHandCursor);
        m_list->addWidget(card);
    }
    m_list->addStretch(1);
    m_scroll->show();
}

// Takes over a page that has no parent yet: it goes to the navigator, or is deleted when there is
// none, as nothing else would own it.
void TeacherSectionStudentsPage::push(QWidget *page)
{
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(page);
    else
        delete page;
}

void TeacherSectionStudentsPage::openAttendance()
{
    push(SectionLinks::sectionAttendancePage(m_sectionId, m_rosterId, m_gradeName + u" - "_s + TeacherSubjectPage::sectionTitle(m_sectionName),
                                             m_subjectName, m_gradeId));
}

void TeacherSectionStudentsPage::openPdf()
{
    // The buttons exist only once the load has completed; the rows go in the order read.
    if (!m_loaded || m_failed)
        return;
    push(SectionLinks::reportsPage(m_students, m_sectionId, m_gradeId, m_subjectName));
}
