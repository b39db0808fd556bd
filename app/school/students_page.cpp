/*
 * Shows the students of one section as a live, searchable list of numbered cards, and leads from
 * there to reports, attendance and the marks sheet. The constructor builds the fixed widgets once
 * and subscribes to the student stream. Stream lists, stream errors, search edits and the end of
 * the section load each change a little state and then call render(), which redraws the body from
 * that state. Two ids run through the page: the section's own, and the one its students are filed
 * under, which both student queries use. The coroutines can resume after the page is gone, so they
 * check a QPointer first.
 */
#include "school/students_page.h"

#include "dovrane_theme.h"
#include "school/section_links.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Filtering, sorting and the cards all take the name from here, so they agree on the trimmed form.
QString _nameOf(const QVariantMap &student)
{
    return RecordText::of(student, u"fullName"_s).trimmed();
}

} // namespace

// m_studentsSectionId is worked out from the two ids before it, which relies on their being
// declared first in the class. A roster id of " r1 " gives "r1" and a blank one gives the section
// id, while rosterSectionId() still returns the text as it came.
StudentsPage::StudentsPage(QString sectionId, QString rosterSectionId, QString title, QWidget *parent)
    : QWidget(parent), m_sectionId(std::move(sectionId)), m_rosterSectionId(std::move(rosterSectionId)),
      m_title(std::move(title)),
      m_studentsSectionId(m_rosterSectionId.trimmed().isEmpty() ? m_sectionId : m_rosterSectionId.trimmed())
{
    setObjectName(u"studentsPage"_s);
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    // Title bar: back, the title, the two actions.
    auto *back = new QPushButton(style()->standardIcon(QStyle::SP_ArrowBack), u"رجوع"_s, this);
    back->setObjectName(u"studentsBack"_s);
    DovraneTheme::setVariant(back, u"text"_s);
    connect(back, &QPushButton::clicked, this, [this] {
        if (NorvoNavigator *navigator = NorvoNavigator::of(this))
            navigator->popPage(this);
    });
    // The title parameter was moved from in the initialiser list, so the member is read here.
    auto *titleLabel = new QLabel(m_title, this);
    titleLabel->setObjectName(u"studentsTitle"_s);
    titleLabel->setAlignment(Qt::AlignCenter);
    // Without this, QLabel would detect markup in a title and draw it as rich text.
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    DovraneTheme::setVariant(titleLabel, u"title"_s);
    const auto barButton = [this](const QString &objectName, QStyle::StandardPixmap icon, const QString &tip) {
        auto *button = new QToolButton(this);
        button->setObjectName(objectName);
        button->setIcon(style()->standardIcon(icon));
        button->setIconSize(QSize(24, 24));
        button->setToolTip(tip);
        button->setAutoRaise(true);
        return button;
    };
    m_barAttendance = barButton(u"studentsBarAttendance"_s, QStyle::SP_DialogApplyButton, u"الحضور والنشاط اليومي"_s);
    m_barPdf = barButton(u"studentsBarPdf"_s, QStyle::SP_FileIcon, u"تصدير قائمة الطلاب PDF"_s);
    auto *bar = new QHBoxLayout;
    bar->addWidget(back);
    bar->addWidget(titleLabel, 1);
    bar->addWidget(m_barAttendance);
    bar->addWidget(m_barPdf);

    // Body: the progress indicator, the stream's error, or the search, actions and students.
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    m_progress = new QProgressBar(body);
    m_progress->setObjectName(u"studentsLoading"_s);
    // An empty range turns the bar into a busy indicator, as there is no measure of how far the
    // load has come.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(220);
    m_error = NorvoWidgetKit::centredLabel({}, u"studentsError"_s, body);
    m_error->hide();

    m_content = new QWidget(body);
    m_content->setAttribute(Qt::WA_TranslucentBackground);
    auto *contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(16, 8, 16, 8);
    contentLayout->setSpacing(10);
    m_searchField = new QLineEdit(m_content);
    m_searchField->setObjectName(u"studentsSearch"_s);
    m_searchField->setPlaceholderText(u"بحث عن طالب"_s);
    NorvoWidgetKit::setUpTextBox(m_searchField);
    m_searchField->setClearButtonEnabled(true);
    m_searchField->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::LeadingPosition);
    contentLayout->addWidget(m_searchField);
    m_attendance = new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton), u"الحضور والنشاط اليومي"_s,
                                   m_content);
    m_attendance->setObjectName(u"studentsAttendance"_s);
    DovraneTheme::setVariant(m_attendance, u"outlined"_s);
    contentLayout->addWidget(m_attendance);
    m_pdf = new QPushButton(style()->standardIcon(QStyle::SP_FileIcon), u"تصدير قائمة الطلاب PDF"_s, m_content);
    m_pdf->setObjectName(u"studentsPdf"_s);
    DovraneTheme::setVariant(m_pdf, u"outlined"_s);
    contentLayout->addWidget(m_pdf);

    auto *scroll = DovraneScrollList::column(u"studentsList"_s, QMargins(0, 4, 0, 16), 8, &m_list, m_content);
    contentLayout->addWidget(scroll, 1);
    m_content->hide();

    // render() leaves one of these three visible at a time, so they can share a plain layout.
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(m_progress, 0, Qt::AlignCenter);
    bodyLayout->addWidget(m_error, 1);
    bodyLayout->addWidget(m_content, 1);

    // Bottom bar: back to the user's home.
    auto *home = new QPushButton(style()->standardIcon(QStyle::SP_DirHomeIcon), u"Home"_s, this);
    home->setObjectName(u"studentsHome"_s);
    DovraneTheme::setVariant(home, u"filled"_s);
    connect(home, &QPushButton::clicked, this, [this] {
        if (NorvoNavigator *navigator = NorvoNavigator::of(this))
            navigator->popToFirst();
    });
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(16, 8, 16, 12);
    bottom->addWidget(home);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.92, this), 1);
    layout->addLayout(bottom);

    // The casts give the braced list a single element type, since the two buttons are of different
    // classes.
    for (QAbstractButton *button : {static_cast<QAbstractButton *>(m_barAttendance), static_cast<QAbstractButton *>(m_attendance)})
        connect(button, &QAbstractButton::clicked, this, [this] { openSectionAttendance(); });
    for (QAbstractButton *button : {static_cast<QAbstractButton *>(m_barPdf), static_cast<QAbstractButton *>(m_pdf)})
        connect(button, &QAbstractButton::clicked, this, [this] { openStudentsPdf(); });
    // Trimming lets a half-typed "ab " still match a name ending in "ab". A cleared field gives an
    // empty search, which every name contains, so the whole list returns.
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_search = text.trimmed();
        render();
    });

    QVariantMap filter;
    filter.insert(u"sectionId"_s, m_studentsSectionId);
    m_studentsStream = NorvoDocumentStore::streamCollection(u"students"_s, filter);
    // A new list also clears an earlier error, so the page recovers by itself once the stream
    // delivers again.
    connect(m_studentsStream.data(), &NorvoCollectionStream::documents, this, [this](const QList<QVariantMap> &rows) {
        m_students = rows;
        m_failed = false;
        render();
    });
    connect(m_studentsStream.data(), &NorvoCollectionStream::error, this, [this](const QString &message) {
        m_failed = true;
        m_streamError = message;
        render();
    });
    render();
    QCoro::connect(loadSection(), this, [] {});
}

StudentsPage::~StudentsPage() = default;

// A strict "less than", as std::stable_sort requires. By code unit, names starting with أ (U+0623)
// come before those with ا (U+0627), and both before ب (U+0628).
bool StudentsPage::compareArabicNames(const QVariantMap &a, const QVariantMap &b)
{
    // QString's ordering is by UTF-16 code units.
    return _nameOf(a) < _nameOf(b);
}

// The fetched section is discarded. The call only holds the page in its loading state until the
// fetch ends, and a failure ends that state just as success does.
QCoro::Task<> StudentsPage::loadSection()
{
    QPointer self(this);
    try {
        co_await NorvoDocumentStore::get(u"sections"_s, m_sectionId);
    } catch (const std::exception &e) {
        // Not shown: the page works without it.
        qDebug().noquote() << "StudentsPage:" << e.what();
    }
    // The page may have been destroyed during the await, so no member may be touched before this
    // check.
    if (!self)
        co_return;
    m_loading = false;
    render();
}

// Chooses the body's state in a fixed order: a stream error first, then loading, then the list. An
// error therefore stays on screen when the section load ends after it. Each path emits bodyShown()
// once, after its widgets are set.
void StudentsPage::render()
{
    for (QWidget *button : {static_cast<QWidget *>(m_barAttendance), static_cast<QWidget *>(m_barPdf),
                            static_cast<QWidget *>(m_attendance), static_cast<QWidget *>(m_pdf)})
        button->setEnabled(!m_loading);

    if (m_failed) {
        m_progress->hide();
        m_content->hide();
        m_error->setText(u"حدث خطأ:\n"_s + m_streamError);
        m_error->show();
        m_shown.clear();
        emit bodyShown();
        return;
    }
    m_error->hide();
    // Both the section fetch and the first list must have arrived, in either order. m_loading
    // never turns true again and m_students is never reset, so once both are in, this branch is
    // not taken again.
    if (!m_students || m_loading) {
        m_content->hide();
        m_progress->show();
        emit bodyShown();
        return;
    }
    m_progress->hide();
    m_content->show();

    // Rebuilt from the full list each time, not narrowed from the last result, so shortening the
    // search brings students back.
    m_shown.clear();
    for (const QVariantMap &student : *m_students) {
        if (_nameOf(student).contains(m_search))
            m_shown << student;
    }
    // Stable, so students with equal names keep the order the stream gave them and do not swap
    // places between redraws.
    std::stable_sort(m_shown.begin(), m_shown.end(), compareArabicNames);

    // takeAt() hands over the layout item but not its widget, so both need disposing of: the
    // widget later, through the event loop, and the item at once. The closing stretch has no
    // widget, so just its item is deleted.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->setParent(nullptr); // out of the page's children at once
            w->deleteLater();
        }
        delete item;
    }
    if (m_shown.isEmpty()) {
        auto *empty = NorvoWidgetKit::centredLabel({}, u"studentsEmpty"_s, nullptr);
        empty->setText(u"لا يوجد طلاب"_s);
        m_list->addWidget(empty);
    } else {
        // Numbers follow the filtered, sorted list and not a stored field: if a search leaves only
        // the third student, that card shows 1.
        for (int i = 0; i < m_shown.size(); ++i)
            m_list->addWidget(studentCard(m_shown.at(i), i + 1));
    }
    // Takes up the spare height so that a short list stays at the top. The next redraw removes it
    // with the cards.
    m_list->addStretch(1);
    emit bodyShown();
}

QWidget *StudentsPage::studentCard(const QVariantMap &student, int number)
{
    const QString name = _nameOf(student);
    const QString documentId = RecordText::of(student, u"_documentId"_s);
    // The photo id has further keys to draw on, while the card's property and the report go by
    // _documentId.
    const QString photoId = RecordText::first(student, {u"_documentId"_s, u"studentId"_s, u"id"_s});
    const QString note = RecordText::of(student, u"note"_s);

    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *avatar = new TransportNumberedPhotoAvatar(u"students"_s, photoId, name,
                                                    TransportNumberedPhotoAvatar::personIcon(), number, 23, false,
                                                    {}, content);
    row->addWidget(avatar, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *title = NorvoWidgetKit::nameLabel(name, u"studentCardTitle"_s, content);
    auto *subtitle = new QLabel(note.isEmpty() ? u"لا توجد ملاحظات"_s : note, content);
    subtitle->setObjectName(u"studentCardSubtitle"_s);
    // Notes are free text, so they are shown literally and not parsed as markup.
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);

    // The tap handler copies the id and name because `student` refers to an element of m_shown,
    // which the next render() clears.
    auto *card = new DovraneWatermarkCard(content, QMargins(14, 10, 14, 10), Qt::white, std::nullopt, 18,
                                          [this, documentId, name] {
                                              push(SectionLinks::studentFullReportPage(documentId, name));
                                          });
    card->setObjectName(u"studentCard"_s);
    card->setProperty("studentId", documentId);
    card->setCursor(Qt::PointingHandCursor);
    return card;
}

// Takes charge of `page`: the navigator receives it, or it is deleted here when there is none, so
// callers can pass a new page without keeping it.
void StudentsPage::push(QWidget *page)
{
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(page);
    else
        delete page;
}

// Queries the students afresh instead of using m_shown, so an active search does not shorten the
// sheet. The query goes by the roster's id, but the reports page is given the section's own id.
QCoro::Task<> StudentsPage::openStudentsPdf()
{
    if (m_loading)
        co_return;
    QPointer self(this);
    const QString sectionId = m_sectionId;
    QVariantMap filter;
    filter.insert(u"sectionId"_s, m_studentsSectionId);
    try {
        QList<QVariantMap> students = co_await NorvoDocumentStore::where(u"students"_s, filter);
        // Leaves without pdfFinished(), as there is no page left to emit it.
        if (!self)
            co_return;
        push(SectionLinks::reportsPage(std::move(students), sectionId, QString(), QString()));
    } catch (const std::exception &e) {
        qDebug().noquote() << "StudentsPage:" << e.what();
        if (!self)
            co_return;
        NorvoSnackBar::show(this, u"حدث خطأ أثناء تحميل قائمة الطلاب: "_s + QString::fromUtf8(e.what()));
    }
    // Reached after success and after a reported failure alike; a click ignored during loading
    // does not emit it.
    emit pdfFinished();
}

// Passes both ids on: the section's own first, then the one its students are filed under.
void StudentsPage::openSectionAttendance()
{
    if (m_loading)
        return;
    push(SectionLinks::sectionAttendancePage(m_sectionId, m_studentsSectionId, m_title, QString(), QString()));
}
