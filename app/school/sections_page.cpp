/*
 * Shows the sections under one grade row and lets the user open, add, reorder, rename or delete
 * them. loadGradeData reads the grade row first, because its subject decides the mode: without one
 * the page watches the grade row's own sections and cards carry a menu; with one it watches the
 * school, and a tap leads to the section's copy for that subject. Stream emissions reach
 * showSections, which replaces m_listed and rebuilds the body. Changes go through SectionService
 * and come back to the cards by the stream.
 */
#include "school/sections_page.h"

#include "dovrane_theme.h"
#include "school/add_section_page.h"
#include "school/edit_section_page.h"
#include "school/section_links.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "school/section_service.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_watermark_card.h"

#include <QAction>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb _red = 0xFFC62828;

QLabel *_iconLabel(const QIcon &icon, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(DovraneIconBadge::tintedPixmap(icon, QSizeF(28, 28), QColor(DovraneTheme::navy),
                                                    parent->devicePixelRatioF()));
    label->setFixedSize(32, 32);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

SectionsPage::SectionsPage(QString gradeId, QString gradeName, QWidget *parent)
    : QWidget(parent), m_gradeId(std::move(gradeId)), m_gradeName(std::move(gradeName))
{
    setObjectName(u"sectionsPage"_s);
    setAutoFillBackground(true);

    // The bar hands back its title label through m_title, which updateTitle writes to, so it has
    // to be created before the first updateTitle.
    auto *bar = DovranePageBar::create(this, QString(), u"sections"_s, &m_title);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"sectionsList"_s);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 0);
    layout->addLayout(bar);
    layout->addWidget(m_scroll, 1);

    m_add = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogNewFolder), u"إضافة شعبة"_s, this);
    m_add->setObjectName(u"sectionsAdd"_s);
    DovraneTheme::setVariant(m_add, u"filled"_s);
    m_add->setCursor(Qt::PointingHandCursor);
    connect(m_add, &QPushButton::clicked, this, [this] { openAddSectionPage(); });

    updateTitle();
    setBody(nullptr);
    // A QCoro task starts running as soon as it is called, so the widgets it updates must already
    // exist here. Destroying the page does not cancel it.
    QCoro::connect(loadGradeData(), this, [] {});
}

SectionsPage::~SectionsPage() = default;

QCoro::Task<> SectionsPage::loadGradeData()
{
    // Turns null when the page is deleted during the wait, while the coroutine itself goes on;
    // members may be touched only after checking it.
    QPointer self(this);
    QVariantMap row;
    try {
        // A grade row that does not exist gives an empty map, the same result as a failed read.
        row = (co_await NorvoDocumentStore::get(u"grades"_s, m_gradeId)).value_or(QVariantMap());
    } catch (const std::exception &e) {
        // Read as an empty grade row: grade mode without subject and school.
        qDebug().noquote() << "SectionsPage:" << NorvoWidgetKit::errorText(e);
    }
    if (!self)
        co_return;
    // The mode is settled before updateTitle and startWatch, since both depend on it. gradeLoaded
    // goes out last, once the stream is connected.
    m_gradeRow = row;
    m_subject = RecordText::of(row, u"subject"_s).trimmed();
    m_schoolName = RecordText::of(row, u"schoolName"_s);
    m_subjectMode = !m_subject.isEmpty();
    m_gradeLoaded = true;
    updateTitle();
    startWatch();
    emit gradeLoaded();
}

// Subject mode watches the whole school, because the roster sections belong to other grade rows
// than this one; listedSections then narrows them by grade name.
void SectionsPage::startWatch()
{
    m_stream = m_subjectMode ? SectionService::watchSchoolSections(RecordText::of(m_gradeRow, u"schoolId"_s))
                             : SectionService::watchGradeSections(m_gradeId);
    connect(m_stream.data(), &NorvoCollectionStream::documents, this, &SectionsPage::showSections);
    connect(m_stream.data(), &NorvoCollectionStream::error, this, &SectionsPage::showError);
}

// Runs once before the grade row is known and again afterwards. Adding is not offered in subject
// mode, where the sections come from the roster and their copies are made on a tap.
void SectionsPage::updateTitle()
{
    m_title->setText(m_subject.isEmpty() ? u"شعب "_s + m_gradeName : m_gradeName + u" - "_s + m_subject);
    m_add->setVisible(!m_subjectMode);
    placeAddButton();
}

// No layout manages m_add, so it has to be placed anew after a size change.
void SectionsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeAddButton();
}

void SectionsPage::placeAddButton()
{
    NorvoWidgetKit::placeFloatingButton(m_add, QSize(150, 54));
}

// A null body stands for the loading state.
void SectionsPage::setBody(QWidget *body)
{
    if (!body) {
        auto *loading = new QWidget;
        auto *column = new QVBoxLayout(loading);
        auto *progress = new QProgressBar(loading);
        progress->setObjectName(u"sectionsLoading"_s);
        // A range of 0 to 0 makes Qt show a busy indicator instead of a percentage.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setMaximumWidth(220);
        column->addStretch(1);
        column->addWidget(progress, 0, Qt::AlignCenter);
        column->addStretch(1);
        body = loading;
    }
    // takeWidget hands the old body back undeleted, while setWidget alone would delete it on the
    // spot. deleteLater keeps it alive until control is back in the event loop, in case one of its
    // own widgets is still handling a signal.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    m_scroll->setWidget(body);
}

// The message takes the place of the list, while m_listed keeps its last value; the next documents
// signal brings the cards back.
void SectionsPage::showError(const QString &message)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    auto *label = NorvoWidgetKit::label(u"حدث خطأ:\n"_s + message, u"sectionsError"_s, body);
    label->setAlignment(Qt::AlignCenter);
    column->addStretch(1);
    column->addWidget(label);
    column->addStretch(1);
    setBody(body);
    emit listShown();
}

void SectionsPage::showSections(const QList<QVariantMap> &documents)
{
    // Replaced before the cards are built, because summaryCard reads its size and sectionCard uses
    // it to enable the down action. Positions given to the cards are indexes into this list.
    m_listed = SectionService::listedSections(documents, m_subjectMode, m_gradeName);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(10);
    if (m_listed.isEmpty()) {
        auto *text = NorvoWidgetKit::label(u"لا توجد شعب لهذا الصف. ارجع إلى حقل الطلاب وأضف شعبة أولاً."_s, u"sectionsEmpty"_s, body);
        text->setAlignment(Qt::AlignCenter);
        auto *card = new DovraneWatermarkCard(text, QMargins(20, 24, 20, 24));
        card->setObjectName(u"sectionsEmptyCard"_s);
        column->addWidget(card);
    } else {
        column->addWidget(summaryCard());
        for (int i = 0; i < m_listed.size(); ++i)
            column->addWidget(sectionCard(m_listed.at(i), i));
    }
    column->addStretch(1);
    column->addSpacing(96); // room under the last card for the floating button
    setBody(body);
    emit listShown();
}

QWidget *SectionsPage::summaryCard()
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(_iconLabel(style()->standardIcon(QStyle::SP_FileDialogContentsView), content), 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *grade = NorvoWidgetKit::label(m_gradeName, u"sectionsSummaryGrade"_s, content);
    grade->setFont(NorvoWidgetKit::bold(grade->font(), 1.15));
    texts->addWidget(grade);
    if (!m_subject.isEmpty())
        texts->addWidget(NorvoWidgetKit::label(u"المادة: "_s + m_subject, u"sectionsSummarySubject"_s, content));
    if (!m_schoolName.isEmpty())
        texts->addWidget(NorvoWidgetKit::label(m_schoolName, u"sectionsSummarySchool"_s, content));
    texts->addWidget(NorvoWidgetKit::label(u"عدد الشعب: "_s + QString::number(m_listed.size()), u"sectionsSummaryCount"_s, content));
    row->addLayout(texts, 1);

    auto *card = new DovraneWatermarkCard(content);
    card->setObjectName(u"sectionsSummary"_s);
    return card;
}

// In subject mode the listed sections have a blank subject of their own, as listedSections
// demands, so the grade row's subject is shown instead.
QString SectionsPage::cardSubject(const QVariantMap &section) const
{
    return m_subjectMode ? m_subject : RecordText::of(section, u"subject"_s).trimmed();
}

QWidget *SectionsPage::sectionCard(const QVariantMap &section, int position)
{
    const QString id = RecordText::of(section, u"_documentId"_s);
    const QString subject = cardSubject(section);

    QStringList lines;
    if (!subject.isEmpty())
        lines << u"المادة: "_s + subject;
    const QString teacher = RecordText::of(section, u"teacherName"_s);
    if (!teacher.isEmpty())
        lines << u"المدرس: "_s + teacher;
    // The section's own schoolName wins whenever the key is present, even if empty, in which case
    // no school line appears. m_schoolName serves only sections without the key.
    const QString school = section.contains(u"schoolName"_s) ? RecordText::of(section, u"schoolName"_s) : m_schoolName;
    if (!school.isEmpty())
        lines << u"المدرسة: "_s + school;

    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(_iconLabel(style()->standardIcon(QStyle::SP_DirIcon), content), 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = NorvoWidgetKit::label(u"الشعبة "_s + RecordText::of(section, u"name"_s), u"sectionTitle"_s, content);
    title->setFont(NorvoWidgetKit::bold(title->font(), 1.08));
    texts->addWidget(title);
    auto *subtitle = NorvoWidgetKit::label(lines.join(u'\n'), u"sectionSubtitle"_s, content);
    subtitle->setVisible(!lines.isEmpty());
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);

    std::function<void()> onTap;
    if (m_subjectMode) {
        auto *arrow = new QLabel(content);
        arrow->setObjectName(u"sectionArrow"_s);
        arrow->setPixmap(style()->standardIcon(QStyle::SP_ArrowForward).pixmap(20, 20));
        row->addWidget(arrow, 0, Qt::AlignVCenter);
        // The section is captured by value, so the tap does not depend on what m_listed holds by
        // then.
        onTap = [this, section] { QCoro::connect(ensureManagerSubjectSection(section), this, [] {}); };
    } else {
        auto *menuButton = new QToolButton(content);
        menuButton->setObjectName(u"sectionMenu"_s);
        menuButton->setText(u"⋮"_s);
        menuButton->setPopupMode(QToolButton::InstantPopup);
        menuButton->setAutoRaise(true);
        auto *menu = new QMenu(menuButton);
        menu->setObjectName(u"sectionMenuList"_s);
        struct Item { QString text; QString value; QString objectName; bool enabled; };
        // With three sections, position 0 has up disabled and position 2 has down disabled, since
        // 2 < 2 is false. The value strings must match the ones runAction compares against.
        const Item items[] = {
            {u"فتح الطلاب"_s, u"open"_s, u"sectionOpen"_s, true},
            {u"رفع الشعبة"_s, u"up"_s, u"sectionUp"_s, position > 0},
            {u"خفض الشعبة"_s, u"down"_s, u"sectionDown"_s, position < m_listed.size() - 1},
            {u"تعديل الشعبة"_s, u"edit"_s, u"sectionEdit"_s, true},
            {u"حذف الشعبة"_s, u"delete"_s, u"sectionDelete"_s, true},
        };
        for (const Item &item : items) {
            QAction *action = menu->addAction(item.text);
            action->setObjectName(item.objectName);
            action->setData(item.value);
            action->setEnabled(item.enabled);
            if (item.value == u"delete"_s)
                action->setIcon(QIcon(DovraneIconBadge::tintedPixmap(style()->standardIcon(QStyle::SP_TrashIcon),
                                                                     QSizeF(18, 18), QColor(_red), devicePixelRatioF())));
            connect(action, &QAction::triggered, this, [this, value = item.value, position] { runAction(value, position); });
        }
        menuButton->setMenu(menu);
        row->addWidget(menuButton, 0, Qt::AlignVCenter);
        onTap = [this, position] { runAction(u"open"_s, position); };
    }

    auto *card = new DovraneWatermarkCard(content, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 20, onTap);
    card->setObjectName(u"section-"_s + id);
    card->setCursor(Qt::PointingHandCursor);
    return card;
}

// The pages arrive without a parent, so with no navigator to take them they are deleted here to
// avoid a leak.
void SectionsPage::push(QWidget *page)
{
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(page);
    else
        delete page;
}

// Open and edit report actionFinished right after the push; moving and deleting report it from
// their coroutines. An action name that matches no branch does nothing.
void SectionsPage::runAction(const QString &action, int position)
{
    // The position was fixed when the card was built, and m_listed may have become shorter since.
    if (position < 0 || position >= m_listed.size())
        return;
    const QVariantMap section = m_listed.at(position);
    const QString id = RecordText::of(section, u"_documentId"_s);
    const QString name = RecordText::of(section, u"name"_s);
    if (action == u"open"_s) {
        push(SectionLinks::managerStudentsManagePage(
            id, SectionService::pathTitle(section, m_gradeName, cardSubject(section)), section));
        emit actionFinished(action);
    } else if (action == u"up"_s || action == u"down"_s) {
        // The list is handed over as a copy, so a stream emission during the writes cannot change
        // the order being numbered.
        QCoro::connect(moveSection(m_listed, position, action == u"up"_s ? -1 : 1), this, [] {});
    } else if (action == u"edit"_s) {
        openEditSectionPage(name, id);
        emit actionFinished(action);
    } else if (action == u"delete"_s) {
        QCoro::connect(deleteSection(id, name), this, [] {});
    }
}

void SectionsPage::openAddSectionPage()
{
    push(new AddSectionPage(m_gradeId, m_gradeName));
}

// Name and id change places here: EditSectionPage takes the id first.
void SectionsPage::openEditSectionPage(const QString &name, const QString &id)
{
    push(new EditSectionPage(id, name));
}

// A move asked for while m_busy is set is dropped without actionFinished, since two at once would
// number the same old order in different ways. The cards are not rearranged here; the new numbers
// reach them through the stream.
QCoro::Task<> SectionsPage::moveSection(QList<QVariantMap> listed, int position, int step)
{
    if (m_busy)
        co_return;
    QPointer self(this);
    m_busy = true;
    try {
        co_await SectionService::moveSection(std::move(listed), position, step);
    } catch (const std::exception &e) {
        // Not shown: the list keeps the order the stored numbers give.
        qDebug().noquote() << "SectionsPage:" << NorvoWidgetKit::errorText(e);
    }
    if (!self)
        co_return;
    m_busy = false;
    emit actionFinished(step < 0 ? u"up"_s : u"down"_s);
}

QCoro::Task<> SectionsPage::deleteSection(QString id, QString name)
{
    QPointer self(this);
    // -1 marks an unknown count: if counting fails, the question is still asked, only without the
    // number. A count of 0 is shown.
    int students = -1;
    try {
        students = co_await SectionService::studentCount(id);
    } catch (const std::exception &e) {
        qDebug().noquote() << "SectionsPage:" << NorvoWidgetKit::errorText(e);
    }
    if (!self)
        co_return;

    QString text = u"هل تريد حذف شعبة \""_s + name + u"\"؟\n\nسيتم حذف الطلاب والدرجات والحضور والسلوك المرتبط بهذه الشعبة."_s;
    if (students >= 0)
        text += u"\nعدد الطلاب الذين سيتم حذفهم: "_s + QString::number(students);
    const QIcon deleteIcon(DovraneIconBadge::tintedPixmap(style()->standardIcon(QStyle::SP_TrashIcon), QSizeF(18, 18),
                                                          Qt::white, devicePixelRatioF()));
    QList<NorvoDialogs::Button> buttons;
    buttons.append(NorvoDialogs::Button{u"إلغاء"_s, false, {}, false, false, u"sectionDeleteCancel"_s});
    buttons.append(NorvoDialogs::Button{u"حذف"_s, true, deleteIcon, true, true, u"sectionDeleteConfirm"_s});
    // The user may take any time to answer and the page can be closed meanwhile, so self is
    // checked again afterwards.
    const QVariant answer = co_await NorvoDialogs::ask(this, u"حذف الشعبة"_s, text, buttons, u"sectionDeleteDialog"_s);
    if (!self)
        co_return;
    // Only a real bool true deletes. An invalid answer counts as cancel, and so does text such as
    // "true", which toBool alone would accept.
    if (answer.typeId() != QMetaType::Bool || !answer.toBool()) {
        emit actionFinished(u"delete"_s);
        co_return;
    }

    QString message;
    try {
        co_await SectionService::deleteSection(id);
        message = u"تم حذف الشعبة والبيانات المرتبطة بها"_s;
    } catch (const std::exception &e) {
        qDebug().noquote() << "SectionsPage:" << NorvoWidgetKit::errorText(e);
        message = u"حدث خطأ أثناء الحذف: "_s + NorvoWidgetKit::errorText(e);
    }
    // If the page is gone by now, the deletion has still run; only its message and signal are
    // dropped.
    if (!self)
        co_return;
    NorvoSnackBar::show(this, message);
    emit actionFinished(u"delete"_s);
}

QCoro::Task<> SectionsPage::ensureManagerSubjectSection(QVariantMap section)
{
    // One lookup at a time: a second tap while the first is adding would add a second copy.
    if (m_busy)
        co_return;
    QPointer self(this);
    m_busy = true;
    QString subjectSectionId;
    try {
        subjectSectionId = co_await SectionService::ensureSubjectSection(m_gradeId, m_gradeName, m_gradeRow, section);
    } catch (const std::exception &e) {
        qDebug().noquote() << "SectionsPage:" << NorvoWidgetKit::errorText(e);
    }
    if (!self)
        co_return;
    // Cleared after a failure as well, so the next tap can try again. The id is then empty: no
    // page opens and the error is only logged.
    m_busy = false;
    // The students page needs both ids: the subject section's for what is filed per subject, the
    // roster section's for finding the students.
    if (!subjectSectionId.isEmpty())
        push(SectionLinks::studentsPage(subjectSectionId, RecordText::of(section, u"_documentId"_s),
                                        SectionService::pathTitle(section, m_gradeName, m_subject)));
    emit actionFinished(u"subject"_s);
}
