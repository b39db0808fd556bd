#include "supervision/monitor_student_level_page.h"

#include "dovrane_theme.h"
#include "services/firestore/timestamp.h"
#include "services/norvo_clock.h"
#include "services/norvo_document_store.h"
#include "services/norvo_firestore_compat.h"
#include "student_records/manager_student_details_page.h"
#include "student_records/manager_student_level_page.h"
#include "ui/norvo_navigator.h"
#include "student/utils/student_visuals.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QSet>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kLevelMsPerDay = 24LL * 60 * 60 * 1000;

// A chooser with its label and icon above it.
QComboBox *monitorLevelChooser(QWidget *owner, const QString &title, QStyle::StandardPixmap icon,
                               const QString &objectName, QVBoxLayout *column)
{
    auto *box = new QComboBox(owner);
    box->setObjectName(objectName);
    box->setPlaceholderText(title);
    box->setLayoutDirection(Qt::RightToLeft);
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    auto *glyph = new QLabel(owner);
    glyph->setPixmap(owner->style()->standardIcon(icon).pixmap(18, 18));
    row->addWidget(glyph);
    row->addWidget(NorvoWidgetKit::fieldLabel(title, box, owner), 1);
    column->addLayout(row);
    column->addWidget(box);
    return box;
}

// Fills a chooser unless its entries are the same; the current value shows only while it is among them.
void monitorLevelFill(QComboBox *box, const QList<std::pair<QString, QString>> &entries,
                      const std::optional<QString> &current)
{
    const QSignalBlocker blocker(box);
    bool same = box->count() == entries.size();
    for (int i = 0; same && i < entries.size(); ++i)
        same = box->itemData(i).toString() == entries.at(i).first && box->itemText(i) == entries.at(i).second;
    if (!same) {
        box->clear();
        for (const auto &[value, text] : entries)
            box->addItem(text, value);
    }
    int index = -1;
    for (int i = 0; current && i < entries.size() && index < 0; ++i) {
        if (entries.at(i).first == *current)
            index = i;
    }
    box->setCurrentIndex(index);
}

void monitorLevelIndex(QHash<QString, QVariantMap> &table, const QString &key, const QVariantMap &record)
{
    if (!key.isEmpty())
        table.insert(key, record); // a later record replaces an earlier one
}

const QVariantMap *monitorLevelLookUp(const QHash<QString, QVariantMap> &table, const QString &key)
{
    if (key.isEmpty())
        return nullptr;
    const auto found = table.constFind(key);
    return found == table.cend() ? nullptr : &found.value();
}

// lastSeenAt, or lastSeen only when lastSeenAt is missing; an unreadable lastSeenAt stays unreadable.
std::optional<QDateTime> monitorLevelOwnTime(const QVariantMap &record)
{
    const QVariant at = record.value(u"lastSeenAt"_s);
    return MonitorStudentLevelPage::_parseLastSeen(at.isNull() ? record.value(u"lastSeen"_s) : at);
}

} // namespace

MonitorStudentLevelPage::MonitorStudentLevelPage(QStringList schoolIds, QWidget *parent)
    : QWidget(parent), m_schoolIds(std::move(schoolIds))
{
    setObjectName(u"monitorStudentLevelPage"_s);
    setLayoutDirection(Qt::RightToLeft);
    buildUi();

    m_stream = NorvoFirestoreCompat::instance().collection(u"students"_s).snapshots();
    connect(m_stream.data(), &QuerySnapshotStream::snapshot, this, &MonitorStudentLevelPage::showStudents);
    connect(m_stream.data(), &QuerySnapshotStream::error, this, &MonitorStudentLevelPage::showError);
    QCoro::connect(readUsers(), this, [] {});
}

// Releasing our copy of the stream ends the subscription.
MonitorStudentLevelPage::~MonitorStudentLevelPage() = default;

MonitorStudentLevelPage::LookupTables MonitorStudentLevelPage::_lookupTables(const QList<QVariantMap> &users,
                                                                             const QStringList &schoolIds)
{
    const QSet<QString> schools(schoolIds.cbegin(), schoolIds.cend());
    LookupTables tables;
    for (const QVariantMap &user : users) {
        const QString school = RecordText::of(user, u"schoolId"_s);
        if (!school.isEmpty() && !schools.contains(school))
            continue;
        monitorLevelIndex(tables.users, RecordText::documentId(user).trimmed(), user);
        monitorLevelIndex(tables.users, RecordText::of(user, u"uid"_s).trimmed(), user);
        monitorLevelIndex(tables.studentIds, RecordText::of(user, u"studentId"_s).trimmed(), user);
        monitorLevelIndex(tables.userNames, RecordText::of(user, u"username"_s).trimmed().toLower(), user);
    }
    return tables;
}

std::optional<QDateTime> MonitorStudentLevelPage::_resolveLastSeen(const QString &studentId,
                                                                   const QVariantMap &student,
                                                                   const LookupTables &tables)
{
    if (const std::optional<QDateTime> own = monitorLevelOwnTime(student))
        return own;
    const QVariantMap *user = monitorLevelLookUp(tables.studentIds, studentId);
    if (!user)
        user = monitorLevelLookUp(tables.users, RecordText::of(student, u"userUid"_s).trimmed());
    if (!user)
        user = monitorLevelLookUp(tables.userNames, RecordText::of(student, u"username"_s).trimmed().toLower());
    return user ? monitorLevelOwnTime(*user) : std::nullopt;
}

std::optional<QDateTime> MonitorStudentLevelPage::_parseLastSeen(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>().toDate();
    if (value.metaType() == QMetaType::fromType<QDateTime>()) {
        const QDateTime date = value.toDateTime();
        return date.isValid() ? std::optional(date) : std::nullopt;
    }
    if (value.metaType() == QMetaType::fromType<QString>()) {
        if (const std::optional<Timestamp> parsed = Timestamp::parse(value.toString().trimmed()))
            return parsed->toDate();
    }
    return std::nullopt;
}

QString MonitorStudentLevelPage::_lastSeenText(const std::optional<QDateTime> &time)
{
    if (!time)
        return u"آخر ظهور: لا يوجد ظهور مسجل"_s;
    const QDateTime local = time->toLocalTime();
    return u"آخر ظهور: %1/%2/%3 - %4:%5"_s.arg(local.date().day(), 2, 10, QChar(u'0'))
        .arg(local.date().month(), 2, 10, QChar(u'0'))
        .arg(local.date().year())
        .arg(local.time().hour(), 2, 10, QChar(u'0'))
        .arg(local.time().minute(), 2, 10, QChar(u'0'));
}

QColor MonitorStudentLevelPage::_lastSeenColor(const std::optional<QDateTime> &time)
{
    if (!time)
        return QColor::fromRgba(red);
    // Truncated toward zero, so a time ahead of the clock counts as 0 days.
    const qint64 days = (NorvoClock::now().toMSecsSinceEpoch() - time->toMSecsSinceEpoch()) / kLevelMsPerDay;
    if (days <= 3)
        return QColor::fromRgba(green);
    if (days <= 7)
        return QColor::fromRgba(amber);
    return QColor::fromRgba(red);
}

void MonitorStudentLevelPage::buildUi()
{
    auto *bar = DovranePageBar::create(this, u"مستوى الطالب"_s, u"monitorStudentLevelPage"_s);

    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);

    m_loading = new QProgressBar(body);
    m_loading->setObjectName(u"monitorLevelLoading"_s);
    m_loading->setRange(0, 0);
    m_loading->setTextVisible(false);
    m_loading->setMaximumWidth(220);
    bodyColumn->addStretch(1);
    bodyColumn->addWidget(m_loading, 0, Qt::AlignCenter);
    m_error = NorvoWidgetKit::centredLabel(QString(), u"monitorLevelError"_s, body);
    m_error->hide();
    bodyColumn->addWidget(m_error);
    bodyColumn->addStretch(1);

    QVBoxLayout *column = nullptr;
    m_content = DovraneScrollList::column(u"monitorLevelContent"_s, QMargins(16, 8, 16, 16), 12, &column, body);
    m_content->setObjectName(u"monitorLevelScroll"_s);
    m_content->hide();
    bodyColumn->addWidget(m_content, 100);
    QWidget *host = column->parentWidget();

    auto *banner = new QWidget;
    auto *bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(0, 0, 0, 0);
    bannerRow->setSpacing(12);
    bannerRow->addWidget(new DovraneIconBadge(StudentVisuals::icon(StudentVisualIcon::Checklist, QColor::fromRgba(DovraneTheme::blue)),
                                              QColor::fromRgba(DovraneTheme::blue), 44, banner));
    bannerRow->addWidget(NorvoWidgetKit::label(u"مستوى الطالب مع آخر ظهور، الدرجات، الحضور، التحضير والسلوك."_s,
                                               u"monitorLevelBannerText"_s, banner),
                         1);
    auto *bannerCard = new DovraneWatermarkCard(banner, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 18);
    bannerCard->setObjectName(u"monitorLevelBanner"_s);
    column->addWidget(bannerCard);

    m_gradeBox = monitorLevelChooser(host, u"الصف"_s, QStyle::SP_FileDialogListView, u"monitorLevelGrade"_s, column);
    m_sectionBox = monitorLevelChooser(host, u"الشعبة"_s, QStyle::SP_DirIcon, u"monitorLevelSection"_s, column);
    m_sectionBox->setEnabled(false);
    connect(m_gradeBox, &QComboBox::activated, this,
            [this](int index) { chooseGrade(m_gradeBox->itemData(index).toString()); });
    connect(m_sectionBox, &QComboBox::activated, this,
            [this](int index) { chooseSection(m_sectionBox->itemData(index).toString()); });

    m_studentsHost = new QWidget(host);
    m_studentsHost->setObjectName(u"monitorLevelStudents"_s);
    m_studentsHost->setAttribute(Qt::WA_TranslucentBackground);
    m_studentsColumn = new QVBoxLayout(m_studentsHost);
    m_studentsColumn->setContentsMargins(0, 8, 0, 0);
    m_studentsColumn->setSpacing(10);
    m_studentsHost->hide();
    column->addWidget(m_studentsHost);
    column->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.92, this), 1);
}

// Once for the screen's life: the students' own times follow the live list, the users' do not.
QCoro::Task<> MonitorStudentLevelPage::readUsers()
{
    QPointer self(this);
    try {
        const QList<QVariantMap> users = co_await NorvoDocumentStore::all(u"users"_s);
        if (!self)
            co_return;
        m_tables = _lookupTables(users, m_schoolIds);
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        // The screen goes on with the students' own times.
        qDebug().noquote() << "MonitorStudentLevelPage: users:" << NorvoWidgetKit::errorText(error);
    }
    m_usersRead = true;
    if (m_studentsRead)
        refresh();
}

void MonitorStudentLevelPage::showStudents(const QuerySnapshot &snapshot)
{
    const QSet<QString> schools(m_schoolIds.cbegin(), m_schoolIds.cend());
    m_studentData.clear();
    m_studentOrder.clear();
    for (const QueryDocumentSnapshot &document : snapshot.documents()) {
        QVariantMap data = document.data();
        if (!schools.contains(RecordText::of(data, u"schoolId"_s)))
            continue;
        m_studentOrder.append(document.id());
        m_studentData.insert(document.id(), std::move(data));
    }
    m_studentsRead = true;
    m_loading->hide();
    m_error->hide();
    m_content->show();
    refresh();
}

void MonitorStudentLevelPage::showError(const QString &message)
{
    qDebug().noquote() << "MonitorStudentLevelPage: students:" << message;
    m_loading->hide();
    m_content->hide();
    m_error->setText(u"حدث خطأ:\n"_s + message);
    m_error->show();
    Q_EMIT refreshed();
}

void MonitorStudentLevelPage::chooseGrade(const QString &grade)
{
    m_grade = grade;
    m_section.reset();
    refresh();
}

void MonitorStudentLevelPage::chooseSection(const QString &sectionId)
{
    m_section = sectionId;
    refresh();
}

void MonitorStudentLevelPage::refresh()
{
    // The choices follow the same rules as the manager's lookup of a student.
    QList<ManagerStudentLevelPage::Student> students;
    students.reserve(m_studentOrder.size());
    for (const QString &id : std::as_const(m_studentOrder))
        students.append(ManagerStudentLevelPage::studentOf(id, m_studentData.value(id)));
    const ManagerStudentLevelPage::Lists lists =
        ManagerStudentLevelPage::derive(students, m_schoolIds, m_grade, m_section);

    QList<std::pair<QString, QString>> grades;
    for (const QString &name : lists.gradeNames)
        grades.append({name, name});
    monitorLevelFill(m_gradeBox, grades, m_grade);
    monitorLevelFill(m_sectionBox, lists.sections, m_section);
    m_sectionBox->setEnabled(m_grade.has_value());

    QList<LevelStudent> shown;
    for (const ManagerStudentLevelPage::Student &student : lists.sectionStudents) {
        shown.append({student.id, ManagerStudentLevelPage::titleOf(student),
                      _resolveLastSeen(student.id, m_studentData.value(student.id), m_tables)});
    }
    // The cards are laid out again only when they would differ.
    if (shown != m_shownStudents || m_cardsOn != m_section.has_value())
        fillCards(shown);
    Q_EMIT refreshed();
}

void MonitorStudentLevelPage::fillCards(const QList<LevelStudent> &students)
{
    m_shownStudents = students;
    NorvoWidgetKit::clearLayout(m_studentsColumn);
    m_cardsOn = m_section.has_value();
    if (!m_section) {
        m_shownStudents.clear();
        m_studentsHost->hide();
        return;
    }
    auto *heading = NorvoWidgetKit::boldLabel(u"اختر الطالب"_s, m_studentsHost, 1.3);
    heading->setObjectName(u"monitorLevelStudentsHeading"_s);
    m_studentsColumn->addWidget(heading);

    if (students.isEmpty()) {
        auto *text = NorvoWidgetKit::label(u"لا يوجد طلاب في هذه الشعبة"_s, u"monitorLevelNoStudentsText"_s, nullptr);
        auto *card = new DovraneWatermarkCard(text, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 18);
        card->setObjectName(u"monitorLevelNoStudents"_s);
        m_studentsColumn->addWidget(card);
    }
    const QIcon person = TransportNumberedPhotoAvatar::personIcon();
    const QIcon chevron = style()->standardIcon(QStyle::SP_ArrowLeft);
    int number = 0;
    for (const LevelStudent &student : students) {
        ++number;
        const QString id = student.id;
        const QString title = student.title;
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        auto *avatar = new TransportNumberedPhotoAvatar(u"students"_s, id, title, person, number, 23);
        avatar->setObjectName(u"monitorLevelStudentAvatar"_s);
        row->addWidget(avatar);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *name = NorvoWidgetKit::boldLabel(title, content);
        name->setObjectName(u"monitorLevelStudentTitle"_s);
        texts->addWidget(name);
        QLabel *seen = NorvoWidgetKit::boldLabel(_lastSeenText(student.lastSeen), content);
        seen->setObjectName(u"monitorLevelStudentLastSeen"_s);
        QPalette palette = seen->palette();
        palette.setColor(QPalette::WindowText, _lastSeenColor(student.lastSeen));
        seen->setPalette(palette);
        texts->addWidget(seen);
        texts->addWidget(
            NorvoWidgetKit::label(u"عرض الدرجات والحضور والتحضير والسلوك"_s, u"monitorLevelStudentHint"_s, content));
        row->addLayout(texts, 1);
        auto *arrow = new QLabel(content);
        arrow->setPixmap(chevron.pixmap(18, 18));
        row->addWidget(arrow);
        auto *card = new DovraneWatermarkCard(content, QMargins(14, 10, 14, 10), Qt::white, std::nullopt, 18,
                                              [this, id, title] { openStudent(id, title); });
        card->setObjectName(u"monitorLevelStudent_"_s + id);
        card->setCursor(Qt::PointingHandCursor);
        m_studentsColumn->addWidget(card);
    }
    m_studentsHost->show();
}

void MonitorStudentLevelPage::openStudent(const QString &id, const QString &title)
{
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(new ManagerStudentDetailsPage(id, title));
}
