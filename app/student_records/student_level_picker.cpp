/*
 * Builds the grade and section choosers with the student cards below them, and holds the chosen
 * grade and section. A pick by the user updates that choice and emits choiceChanged(); the picker
 * does not refresh itself, so its owner answers with showChoices() and showCards(). It starts with
 * only the progress bar visible, until showContent() or showError() replaces it. A click on a card
 * pushes the student's details page.
 */
#include "student_records/student_level_picker.h"

#include "student_records/manager_student_details_page.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A chooser with its label and icon above it.
QComboBox *levelChooser(QWidget *owner, const QString &title, QStyle::StandardPixmap icon, const QString &objectName,
                        QVBoxLayout *column)
{
    auto *box = new QComboBox(owner);
    box->setObjectName(objectName);
    // The placeholder shows while the current index is -1, which levelFill() sets when there is
    // nothing to select.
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

// Fills a chooser unless its entries are the same; the current value shows only when it is among them.
void levelFill(QComboBox *box, const QList<std::pair<QString, QString>> &entries, const std::optional<QString> &current)
{
    // Clearing, filling and selecting would each send index signals; blocking them keeps a refresh
    // from looking like a change of choice.
    const QSignalBlocker blocker(box);
    // The count is compared first, so the loop stays within both lists. An unchanged list is left
    // as it is rather than rebuilt.
    bool same = box->count() == entries.size();
    for (int i = 0; same && i < entries.size(); ++i)
        same = box->itemData(i).toString() == entries.at(i).first && box->itemText(i) == entries.at(i).second;
    if (!same) {
        box->clear();
        for (const auto &[value, text] : entries)
            box->addItem(text, value);
    }
    // The first matching value wins: with entries a, b, c and current b the index is 1. No current
    // value, or one not in the list, leaves -1. Only the box's display is set here; the picker's
    // stored choice is not touched.
    int index = -1;
    for (int i = 0; current && i < entries.size() && index < 0; ++i) {
        if (entries.at(i).first == *current)
            index = i;
    }
    box->setCurrentIndex(index);
}

} // namespace

StudentLevelPicker::StudentLevelPicker(QString prefix, const std::function<QWidget *(QWidget *parent)> &intro,
                                       QWidget *parent)
    : QWidget(parent), m_prefix(std::move(prefix))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *bodyColumn = new QVBoxLayout(this);
    bodyColumn->setContentsMargins(0, 0, 0, 0);

    m_loading = new QProgressBar(this);
    m_loading->setObjectName(m_prefix + u"Loading"_s);
    // A range of 0 to 0 makes the bar a busy indicator without a percentage.
    m_loading->setRange(0, 0);
    m_loading->setTextVisible(false);
    m_loading->setMaximumWidth(220);
    bodyColumn->addStretch(1);
    bodyColumn->addWidget(m_loading, 0, Qt::AlignCenter);

    m_error = NorvoWidgetKit::centredLabel(QString(), m_prefix + u"Error"_s, this);
    m_error->hide();
    bodyColumn->addWidget(m_error);
    bodyColumn->addStretch(1);

    QVBoxLayout *column = nullptr;
    m_content = DovraneScrollList::column(m_prefix + u"Content"_s, QMargins(16, 8, 16, 16), 12, &column, this);
    m_content->setObjectName(m_prefix + u"Scroll"_s);
    m_content->hide();
    // The stretches of 1 above and below centre the bar or the error. Once visible, the content
    // has 100 of the 102 parts and takes nearly the whole height.
    bodyColumn->addWidget(m_content, 100);
    // The widgets below are created in the widget that carries the scrolled column, so they scroll
    // together.
    QWidget *host = column->parentWidget();

    column->addWidget(intro(host));
    m_gradeBox = levelChooser(host, u"الصف"_s, QStyle::SP_FileDialogListView, m_prefix + u"Grade"_s, column);
    m_sectionBox = levelChooser(host, u"الشعبة"_s, QStyle::SP_DirIcon, m_prefix + u"Section"_s, column);
    m_sectionBox->setEnabled(false);
    // activated comes only from the user, also when the same grade is picked again, so that too
    // clears the section. The section is reset before the signal, so listeners never see the new
    // grade with a section of the old one.
    connect(m_gradeBox, &QComboBox::activated, this, [this](int index) {
        m_grade = m_gradeBox->itemData(index).toString();
        m_section.reset();
        Q_EMIT choiceChanged();
    });
    // The grade stays as it is; a section is picked within it.
    connect(m_sectionBox, &QComboBox::activated, this, [this](int index) {
        m_section = m_sectionBox->itemData(index).toString();
        Q_EMIT choiceChanged();
    });

    m_studentsHost = new QWidget(host);
    m_studentsHost->setObjectName(m_prefix + u"Students"_s);
    m_studentsHost->setAttribute(Qt::WA_TranslucentBackground);
    m_studentsColumn = new QVBoxLayout(m_studentsHost);
    m_studentsColumn->setContentsMargins(0, 8, 0, 0);
    m_studentsColumn->setSpacing(10);
    m_studentsHost->hide();
    column->addWidget(m_studentsHost);
    column->addStretch(1);
}

void StudentLevelPicker::showContent()
{
    m_loading->hide();
    m_error->hide();
    m_content->show();
}

void StudentLevelPicker::showError(const QString &message)
{
    m_loading->hide();
    // The content is hidden, not destroyed, so a later showContent() brings the choosers back with
    // their entries.
    m_content->hide();
    m_error->setText(u"حدث خطأ:\n"_s + message);
    m_error->show();
}

void StudentLevelPicker::showChoices(const ManagerStudentLevelPage::Lists &lists)
{
    // A grade's name is both its value and its text, so m_grade holds a name. Sections arrive as
    // ready pairs of value and text.
    QList<std::pair<QString, QString>> grades;
    for (const QString &name : lists.gradeNames)
        grades.append({name, name});
    levelFill(m_gradeBox, grades, m_grade);
    levelFill(m_sectionBox, lists.sections, m_section);
    // The section box opens up as soon as a grade is held, whether or not the new list contains
    // it.
    m_sectionBox->setEnabled(m_grade.has_value());
}

QLabel *StudentLevelPicker::showCards(const QList<Card> &cards)
{
    // The cards are rebuilt from nothing on each call, so a returned heading belongs to this
    // filling only. Without a section the caller gets null and must check for it.
    NorvoWidgetKit::clearLayout(m_studentsColumn);
    if (!m_section) {
        m_studentsHost->hide();
        return nullptr;
    }
    auto *heading = NorvoWidgetKit::boldLabel(u"اختر الطالب"_s, m_studentsHost);
    heading->setObjectName(m_prefix + u"StudentsHeading"_s);
    m_studentsColumn->addWidget(heading);

    // With no students the loop below adds nothing; the heading and this one card are shown, and
    // the heading is still returned.
    if (cards.isEmpty()) {
        auto *text = NorvoWidgetKit::label(u"لا يوجد طلاب في هذه الشعبة"_s, m_prefix + u"NoStudentsText"_s, nullptr);
        auto *card = new DovraneWatermarkCard(text, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 18);
        card->setObjectName(m_prefix + u"NoStudents"_s);
        m_studentsColumn->addWidget(card);
    }
    const QIcon person = TransportNumberedPhotoAvatar::personIcon();
    // In a right-to-left layout the way forward points left.
    const QIcon chevron = style()->standardIcon(QStyle::SP_ArrowLeft);
    int number = 0;
    for (const Card &student : cards) {
        ++number;
        // The click handler runs after this call has ended, when the caller's cards may be gone,
        // so it captures its own copies of the id and title.
        const QString id = student.id;
        const QString title = student.title;
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        auto *avatar = new TransportNumberedPhotoAvatar(u"students"_s, id, student.avatarName, person, number, 23);
        avatar->setObjectName(m_prefix + u"StudentAvatar"_s);
        row->addWidget(avatar);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *name = NorvoWidgetKit::nameLabel(title, m_prefix + u"StudentTitle"_s, content);
        texts->addWidget(name);
        // An empty lastSeen adds no label, so the row has no blank line.
        if (!student.lastSeen.isEmpty()) {
            QLabel *seen = NorvoWidgetKit::boldLabel(student.lastSeen, content);
            seen->setObjectName(m_prefix + u"StudentLastSeen"_s);
            // Only the text colour is changed in a copy of the palette; the other colours stay as
            // they were.
            QPalette palette = seen->palette();
            palette.setColor(QPalette::WindowText, student.lastSeenColor);
            seen->setPalette(palette);
            texts->addWidget(seen);
        }
        texts->addWidget(
            NorvoWidgetKit::label(u"عرض الدرجات والحضور والتحضير والسلوك"_s, m_prefix + u"StudentHint"_s, content));
        row->addLayout(texts, 1);
        auto *arrow = new QLabel(content);
        arrow->setPixmap(chevron.pixmap(18, 18));
        row->addWidget(arrow);
        auto *card = new DovraneWatermarkCard(content, QMargins(14, 10, 14, 10), Qt::white, std::nullopt, 18,
                                              [this, id, title] { openStudent(id, title); });
        // The id in the object name lets a single student's card be found.
        card->setObjectName(m_prefix + u"Student_"_s + id);
        card->setCursor(Qt::PointingHandCursor);
        // Adding the card to the column also makes m_studentsHost its parent, so it needs none
        // when created.
        m_studentsColumn->addWidget(card);
    }
    m_studentsHost->show();
    return heading;
}

void StudentLevelPicker::openStudent(const QString &id, const QString &title)
{
    // The page is created only when a navigator is found; otherwise the click does nothing and no
    // page is left without an owner.
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(new ManagerStudentDetailsPage(id, title));
}
