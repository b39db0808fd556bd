/*
 * Shows the live list of schools the signed-in profile may see. The constructor builds the loading
 * bar, the message label and the scroll area, then opens a collection stream chosen by the
 * profile's role. Each batch of documents passes through filterSchools to showSchools, which
 * rebuilds the cards, while a stream error replaces the list with a message. Adding, editing and
 * deleting leave the list alone: the cards change when the stream sends documents again. A card
 * opens the grades screen of its school through the navigator.
 */
#include "school/schools_page.h"

#include "dovrane_theme.h"
#include "school/add_school_page.h"
#include "school/grades_page.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_watermark_card.h"

#include <QDateTime>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString _schoolsCollection = u"schools"_s;
// A display fallback for cards and the delete texts; the grades screen is given the stored name
// instead, even when that is empty.
const QString noName = u"مدرسة بدون اسم"_s;
constexpr int schoolAvatarSize = 48;

// A school's creation time; none when the stored text is not an ISO-8601 date.
std::optional<QDateTime> createdAtOf(const QVariantMap &school)
{
    const QString text = RecordText::of(school, u"createdAt"_s);
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(text, Qt::ISODate);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

// Centre-crops the image into a circle of the given diameter. Scaling makes the shorter side equal
// to size and lets the longer one overflow, so the circle has no gaps: a 200x100 image at size 48
// becomes 96x48 and is drawn at x = (48 - 96) / 2 = -24, losing 24 pixels on both sides.
QPixmap circular(const QImage &image, int size)
{
    QPixmap out(size, size);
    // A new pixmap has undefined content, so without this fill the corners outside the circle
    // could show garbage.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addEllipse(0, 0, size, size);
    painter.setClipPath(clip);
    const QImage scaled = image.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    painter.drawImage(QPoint((size - scaled.width()) / 2, (size - scaled.height()) / 2), scaled);
    return out;
}

} // namespace

SchoolsPage::SchoolsPage(QVariantMap profile, QWidget *parent)
    : QWidget(parent), m_profile(std::move(profile))
{
    setObjectName(u"schoolsPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    QLabel *title = nullptr;
    auto *bar = DovranePageBar::create(this, u"المدارس"_s, u"schools"_s, &title);

    m_loading = new QProgressBar(this);
    m_loading->setObjectName(u"schoolsLoading"_s);
    // An equal minimum and maximum turns the bar into a busy indicator, as the waiting time is
    // unknown.
    m_loading->setRange(0, 0);
    m_loading->setTextVisible(false);
    m_loading->setMaximumWidth(220);

    m_message = NorvoWidgetKit::centredLabel(QString(), u"schoolsMessage"_s, this);
    m_message->hide();

    m_listHost = new QWidget;
    m_listHost->setObjectName(u"schoolsList"_s);
    m_list = new QVBoxLayout(m_listHost);
    // The wide bottom margin lets the last card scroll up clear of the floating add button.
    m_list->setContentsMargins(16, 8, 16, 96);
    m_list->setSpacing(10);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidget(m_listHost);
    m_scroll->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(m_loading, 0, Qt::AlignCenter);
    layout->addWidget(m_message, 1);
    layout->addWidget(m_scroll, 1);

    // The button is a child of the page but in no layout, so it floats above the list;
    // placeAddButton gives it its position on resize. For other roles m_add stays null.
    if (isSuperAdmin()) {
        m_add = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogNewFolder), u"إضافة مدرسة"_s, this);
        m_add->setObjectName(u"schoolsAdd"_s);
        DovraneTheme::setVariant(m_add, u"filled"_s);
        m_add->adjustSize();
        connect(m_add, &QPushButton::clicked, this, [this] { openAddSchoolPage(); });
        m_add->raise();
    }

    // Opened after the widgets exist, because both handlers use them. The member holds the stream
    // for as long as the page lives.
    m_stream = schoolsStream();
    connect(m_stream.data(), &NorvoCollectionStream::documents, this,
            [this](const QList<QVariantMap> &documents) { showSchools(filterSchools(documents)); });
    connect(m_stream.data(), &NorvoCollectionStream::error, this, [this](const QString &message) { showError(message); });
}

// Releasing our copy ends the subscription.
SchoolsPage::~SchoolsPage() = default;

// Read from the profile at each call. A missing or unknown role is neither super admin nor
// teacher: it gets the query by teacher id, the list sorted by name and no editing buttons.
QString SchoolsPage::role() const
{
    return RecordText::of(m_profile, u"role"_s);
}

bool SchoolsPage::isSuperAdmin() const
{
    return role() == u"superAdmin"_s;
}

bool SchoolsPage::isTeacher() const
{
    return role() == u"teacher"_s;
}

// The session's user id wins; the profile keys are tried in this order only when there is no
// session id. The first key with a non-null value ends the search, and with none the result is
// empty.
QString SchoolsPage::teacherId() const
{
    const QString sessionId = NorvoDocumentStore::currentUserId();
    if (!sessionId.isEmpty())
        return sessionId;
    for (const QString &key : {u"uid"_s, u"id"_s, u"teacherId"_s, u"email"_s}) {
        const QVariant value = m_profile.value(key);
        if (value.isValid() && !value.isNull())
            return RecordText::of(value);
    }
    return {};
}

QString SchoolsPage::displayName() const
{
    for (const QString &key : {u"fullName"_s, u"name"_s}) {
        const QVariant value = m_profile.value(key);
        if (value.isValid() && !value.isNull())
            return RecordText::of(value);
    }
    return u"مدرس"_s;
}

// Entries may arrive as a map or as a hash, and hashes are copied into maps so that callers handle
// one type. Entries of other types are skipped, and a missing or non-list value gives an empty
// list.
QList<QVariantMap> SchoolsPage::assignments() const
{
    QList<QVariantMap> out;
    const QVariant value = m_profile.value(u"assignments"_s);
    if (value.typeId() != QMetaType::QVariantList)
        return out;
    for (const QVariant &entry : value.toList()) {
        if (entry.typeId() == QMetaType::QVariantMap)
            out << entry.toMap();
        else if (entry.typeId() == QMetaType::QVariantHash) {
            const QVariantHash hash = entry.toHash();
            QVariantMap map;
            for (auto it = hash.constBegin(); it != hash.constEnd(); ++it)
                map.insert(it.key(), it.value());
            out << map;
        }
    }
    return out;
}

// Blank ids are dropped and repeats collapse, so a teacher with three subjects in one school
// yields one id. An empty set means more than "no schools": schoolsStream and filterSchools both
// switch to the teacher id query on it.
QSet<QString> SchoolsPage::assignmentSchoolIds() const
{
    QSet<QString> ids;
    for (const QVariantMap &assignment : assignments()) {
        const QString id = RecordText::of(assignment, u"schoolId"_s).trimmed();
        if (!id.isEmpty())
            ids.insert(id);
    }
    return ids;
}

// A teacher with assignments gets the whole collection, which filterSchools then narrows by
// document id. Without assignments the query itself narrows by teacher id. The two methods must
// keep the same condition, or a teacher would see unfiltered schools. The choice is made once, in
// the constructor.
QSharedPointer<NorvoCollectionStream> SchoolsPage::schoolsStream() const
{
    if (isSuperAdmin() || (isTeacher() && !assignmentSchoolIds().isEmpty()))
        return NorvoDocumentStore::streamCollection(_schoolsCollection);
    return NorvoDocumentStore::streamCollection(_schoolsCollection, {{u"teacherId"_s, teacherId()}});
}

QList<QVariantMap> SchoolsPage::filterSchools(const QList<QVariantMap> &schools) const
{
    QList<QVariantMap> shown;
    const QSet<QString> ids = isTeacher() ? assignmentSchoolIds() : QSet<QString>();
    if (!ids.isEmpty()) {
        for (const QVariantMap &school : schools) {
            if (ids.contains(RecordText::of(school, u"_documentId"_s)))
                shown << school;
        }
    } else {
        // No ids to filter by: either the role sees the full collection, or the stream was already
        // limited by teacher id.
        shown = schools;
    }

    const auto byName = [](const QVariantMap &a, const QVariantMap &b) {
        return RecordText::of(a, u"name"_s) < RecordText::of(b, u"name"_s);
    };
    // Newest first. A school without a readable date counts as 1970, so it sinks below the dated
    // ones, and two such schools are ordered by name: dates 2023, none, 2024 come out as 2024,
    // 2023, none.
    if (isSuperAdmin()) {
        std::stable_sort(shown.begin(), shown.end(), [&](const QVariantMap &a, const QVariantMap &b) {
            const auto timeA = createdAtOf(a);
            const auto timeB = createdAtOf(b);
            if (!timeA && !timeB)
                return byName(a, b);
            const QDateTime epoch = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
            return timeA.value_or(epoch) > timeB.value_or(epoch);
        });
    } else {
        std::stable_sort(shown.begin(), shown.end(), byName);
    }
    return shown;
}

// Gives no image for empty text, invalid base64 or bytes that Qt cannot read as an image; the card
// then falls back to the standard icon.
std::optional<QImage> SchoolsPage::schoolLogo(const QString &base64)
{
    if (base64.isEmpty())
        return std::nullopt;
    // Strict decoding: a single illegal character rejects the whole text, so a value with a
    // "data:image/png;base64," prefix yields no logo.
    const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QImage image = QImage::fromData(*decoded);
    if (image.isNull())
        return std::nullopt;
    return image;
}

// takeAt hands over the layout item but not its widget, so both are released here. The widget goes
// through deleteLater because it may still be handling an event, such as a click on one of its
// buttons. The trailing stretch is an item without a widget.
void SchoolsPage::clearList()
{
    while (QLayoutItem *item = m_list->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
}

// Not final: if documents arrive later, showSchools hides the message and brings the list back.
void SchoolsPage::showError(const QString &message)
{
    m_loading->hide();
    m_scroll->hide();
    clearList();
    m_message->setText(u"حدث خطأ:\n"_s + message);
    m_message->show();
}

// Rebuilds all the cards on each call, so no card pointer may be kept across updates.
void SchoolsPage::showSchools(const QList<QVariantMap> &schools)
{
    m_loading->hide();
    clearList();
    if (schools.isEmpty()) {
        m_scroll->hide();
        m_message->setText(isTeacher() ? u"لا توجد مدارس مرتبطة بهذا الحساب"_s : u"لا توجد مدارس بعد"_s);
        m_message->show();
        return;
    }
    m_message->hide();
    // Only for teachers matched by assignments; the count is taken after filtering, so it equals
    // the number of cards below.
    if (isTeacher() && !assignmentSchoolIds().isEmpty())
        m_list->addWidget(teacherHeaderCard(int(schools.size())));
    for (const QVariantMap &school : schools)
        m_list->addWidget(schoolCard(school));
    // Takes up the spare height, so that a few cards stay at the top instead of spreading out.
    m_list->addStretch(1);
    m_scroll->show();
}

QWidget *SchoolsPage::teacherHeaderCard(int schoolCount)
{
    auto *card = new QWidget;
    card->setObjectName(u"teacherHeaderCard"_s);
    card->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the gradient on the card itself; a rule without a selector would also
    // apply to the child labels.
    card->setStyleSheet(u"#teacherHeaderCard { border-radius: 22px; background: qlineargradient(x1:0, y1:0, x2:1, y2:1,"
                        " stop:0 #0C3152, stop:1 #155FA0); } #teacherHeaderCard QLabel { color: white; }"_s);
    auto *icon = new QLabel(card);
    icon->setPixmap(style()->standardIcon(QStyle::SP_DirHomeIcon).pixmap(36, 36));
    auto *greeting = new QLabel(u"أهلاً "_s + displayName(), card);
    greeting->setObjectName(u"teacherHeaderGreeting"_s);
    greeting->setFont(NorvoWidgetKit::bold(greeting->font(), 1.2));
    auto *line = new QLabel(u"المدارس والمواد المرتبطة بحسابك فقط"_s, card);
    auto *count = new QLabel(u"عدد المدارس: "_s + QString::number(schoolCount), card);
    count->setObjectName(u"teacherHeaderCount"_s);
    auto *texts = new QVBoxLayout;
    texts->addWidget(greeting);
    texts->addWidget(line);
    texts->addWidget(count);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(18, 16, 18, 16);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    return card;
}

// Builds one card, with the document id in the object names to tell the cards' widgets apart.
// Super admins also get the edit and delete buttons.
QWidget *SchoolsPage::schoolCard(const QVariantMap &school)
{
    const QString id = RecordText::of(school, u"_documentId"_s);
    const QString storedName = RecordText::of(school, u"name"_s);
    const QString shownName = storedName.isEmpty() ? noName : storedName;

    auto *content = new QWidget;
    auto *avatar = new QLabel(content);
    avatar->setObjectName(u"schoolLogo-"_s + id);
    avatar->setFixedSize(schoolAvatarSize, schoolAvatarSize);
    avatar->setAlignment(Qt::AlignCenter);
    if (const auto logo = schoolLogo(RecordText::of(school, u"logoBase64"_s))) {
        avatar->setPixmap(circular(*logo, schoolAvatarSize));
        avatar->setProperty("hasLogo", true);
    } else {
        avatar->setPixmap(style()->standardIcon(QStyle::SP_DirHomeIcon).pixmap(28, 28));
        avatar->setProperty("hasLogo", false);
    }

    auto *title = new QLabel(shownName, content);
    title->setObjectName(u"schoolName-"_s + id);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);

    QStringList lines;
    // Empty values add no line, so a label never stands without its value.
    const auto addLine = [&](const QString &label, const QString &key) {
        const QString value = RecordText::of(school, key);
        if (!value.isEmpty())
            lines << label + value;
    };
    addLine(u"الموقع: "_s, u"location"_s);
    // Teachers see the location alone; the names and the manager's email are left to the other
    // roles.
    if (!isTeacher()) {
        addLine(u"المدرس: "_s, u"teacherName"_s);
        addLine(u"المدير: "_s, u"managerName"_s);
        addLine(u"إيميل المدير: "_s, u"managerEmail"_s);
    }
    auto *subtitle = new QLabel(lines.join(u'\n'), content);
    subtitle->setObjectName(u"schoolDetails-"_s + id);
    subtitle->setVisible(!lines.isEmpty());

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(title);
    texts->addWidget(subtitle);

    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(avatar);
    row->addLayout(texts, 1);
    if (isSuperAdmin()) {
        auto *edit = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QString(), content);
        edit->setObjectName(u"schoolEdit-"_s + id);
        edit->setToolTip(u"تعديل المدرسة والشعار"_s);
        DovraneTheme::setVariant(edit, u"text"_s);
        // Captures the row and id by value, since the list behind the reference parameter is gone
        // by the time of the click.
        connect(edit, &QPushButton::clicked, this, [this, school, id] { openEditSchoolPage(school, id); });
        auto *remove = new QPushButton(style()->standardIcon(QStyle::SP_TrashIcon), QString(), content);
        remove->setObjectName(u"schoolDelete-"_s + id);
        remove->setToolTip(u"حذف المدرسة"_s);
        remove->setStyleSheet(u"QPushButton { color: #C62828; }"_s);
        DovraneTheme::setVariant(remove, u"text"_s);
        connect(remove, &QPushButton::clicked, this, [this, school, shownName] { confirmDeleteSchool(school, shownName); });
        row->addWidget(edit);
        row->addWidget(remove);
    }
    auto *arrow = new QLabel(content);
    arrow->setPixmap(style()->standardIcon(QStyle::SP_ArrowLeft).pixmap(18, 18));
    row->addWidget(arrow);

    // The false argument is managerMode, so the grades screen opens in teacher mode whatever the
    // role here. Without a navigator the click does nothing.
    auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 20,
                                          [this, id, storedName] {
                                              if (NorvoNavigator *navigator = NorvoNavigator::of(this))
                                                  navigator->push(new GradesPage(id, storedName, false));
                                          });
    card->setObjectName(u"school-"_s + id);
    return card;
}

void SchoolsPage::openAddSchoolPage()
{
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(new AddSchoolPage(teacherId(), displayName()));
}

// Passes the row as it was when the card was built, together with its document id, which the add
// path leaves out.
void SchoolsPage::openEditSchoolPage(const QVariantMap &school, const QString &id)
{
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(new AddSchoolPage(teacherId(), displayName(), id, school));
}

// Parameters are taken by value because the coroutine outlives the click: while the dialog is
// open, a stream update may rebuild the list and destroy the card whose handler supplied them.
QCoro::Task<> SchoolsPage::confirmDeleteSchool(QVariantMap school, QString shownName)
{
    // The page can be destroyed during either wait, so this pointer is tested after each one
    // before any member is touched.
    QPointer self(this);
    const QString text = u"هل تريد حذف مدرسة \""_s + shownName + u"\"؟\n\nهذا سيحذف المدرسة من قاعدة البيانات."_s;
    QList<NorvoDialogs::Button> buttons;
    buttons.append(NorvoDialogs::Button{u"إلغاء"_s, false, QIcon(), false, false, u"deleteSchoolCancel"_s});
    buttons.append(NorvoDialogs::Button{u"حذف"_s, true, style()->standardIcon(QStyle::SP_TrashIcon), true, true,
                                        u"deleteSchoolConfirm"_s});
    const QVariant answer = co_await NorvoDialogs::ask(this, u"حذف المدرسة"_s, text, buttons, u"deleteSchoolDialog"_s);
    // Goes on only for the confirm button's true; cancel, or an answer without a value, ends here
    // with nothing removed.
    if (!self || answer != QVariant(true))
        co_return;
    QString failure;
    try {
        const QString id = RecordText::of(school, u"_documentId"_s);
        if (!id.isEmpty())
            co_await NorvoDocumentStore::remove(_schoolsCollection, id);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    // By now the removal has finished or failed. If the page is gone or hidden, the outcome is not
    // reported.
    if (!self || !isVisible())
        co_return;
    if (failure.isEmpty())
        NorvoSnackBar::show(this, u"تم حذف مدرسة "_s + shownName);
    else
        NorvoSnackBar::show(this, u"فشل حذف المدرسة: "_s + failure);
}

void SchoolsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeAddButton();
}

// Does nothing for roles without the button. The size is refreshed first because the vertical
// position depends on it: on a page 700 high, a button 40 high lands at y = 700 - 40 - 20 = 640.
void SchoolsPage::placeAddButton()
{
    if (!m_add)
        return;
    m_add->adjustSize();
    // The floating button sits at the end corner: bottom left in a right-to-left layout.
    const int margin = 20;
    m_add->move(margin, height() - m_add->height() - margin);
    m_add->raise();
}
