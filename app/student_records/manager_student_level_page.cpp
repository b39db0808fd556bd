#include "student_records/manager_student_level_page.h"

#include "dovrane_theme.h"
#include "services/norvo_firestore_compat.h"
#include "student_records/manager_student_details_page.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QComboBox>
#include <QFrame>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QSet>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString levelNoNameText = u"طالب بدون اسم"_s;

// A chooser with its label and icon above it.
QComboBox *levelChooser(QWidget *owner, const QString &title, QStyle::StandardPixmap icon, const QString &objectName,
                        QVBoxLayout *column)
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

// Fills a chooser unless its entries are the same; the current value shows only when it is among them.
void levelFill(QComboBox *box, const QList<std::pair<QString, QString>> &entries, const std::optional<QString> &current)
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
    if (current) {
        for (int i = 0; i < entries.size() && index < 0; ++i) {
            if (entries.at(i).first == *current)
                index = i;
        }
    }
    box->setCurrentIndex(index);
}

QWidget *levelIntroCard(QWidget *owner)
{
    auto *card = new QFrame(owner);
    card->setObjectName(u"levelIntro"_s);
    card->setStyleSheet(u"QFrame#levelIntro { border-radius: 20px; background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
                        " stop:0 #0C3152, stop:1 #155FA0); }"_s);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(18, 16, 18, 16);
    row->setSpacing(12);
    auto *glyph = new QLabel(card);
    glyph->setPixmap(DovraneIconBadge::tintedPixmap(owner->style()->standardIcon(QStyle::SP_FileDialogInfoView),
                                                    QSizeF(30, 30), QColor(DovraneTheme::gold),
                                                    owner->devicePixelRatioF()));
    row->addWidget(glyph, 0, Qt::AlignTop);
    auto *text = NorvoWidgetKit::boldLabel(u"ملف شامل يجمع درجات الطالب وحضوره وتحضيره وسلوكه من جميع المدرسين."_s, card);
    text->setObjectName(u"levelIntroText"_s);
    text->setWordWrap(true);
    text->setStyleSheet(u"color: white; background: transparent;"_s);
    row->addWidget(text, 1);
    return card;
}

} // namespace

ManagerStudentLevelPage::ManagerStudentLevelPage(QStringList schoolIds, QWidget *parent)
    : QWidget(parent), m_schoolIds(std::move(schoolIds))
{
    setObjectName(u"managerStudentLevelPage"_s);
    setLayoutDirection(Qt::RightToLeft);
    setProperty("schoolIds", m_schoolIds);
    buildUi();

    m_stream = NorvoFirestoreCompat::instance().collection(u"students"_s).snapshots();
    connect(m_stream.data(), &QuerySnapshotStream::snapshot, this, &ManagerStudentLevelPage::showStudents);
    connect(m_stream.data(), &QuerySnapshotStream::error, this, &ManagerStudentLevelPage::showError);
}

// Releasing our copy of the stream ends the subscription.
ManagerStudentLevelPage::~ManagerStudentLevelPage() = default;

bool ManagerStudentLevelPage::_allowed(const QStringList &schoolIds, const QVariantMap &student)
{
    return schoolIds.isEmpty() || schoolIds.contains(RecordText::of(student, u"schoolId"_s));
}

ManagerStudentLevelPage::Student ManagerStudentLevelPage::studentOf(const QString &id, const QVariantMap &data)
{
    return Student{id,
                   RecordText::of(data, u"fullName"_s),
                   RecordText::of(data, u"schoolId"_s),
                   RecordText::of(data, u"gradeName"_s),
                   RecordText::of(data, u"sectionId"_s),
                   RecordText::of(data, u"sectionName"_s)};
}

ManagerStudentLevelPage::Lists ManagerStudentLevelPage::derive(const QList<Student> &students,
                                                               const QStringList &schoolIds,
                                                               const std::optional<QString> &grade,
                                                               const std::optional<QString> &section)
{
    const QSet<QString> allowed(schoolIds.cbegin(), schoolIds.cend());
    Lists lists;
    QSet<QString> grades;
    QHash<QString, qsizetype> sectionAt;
    for (const Student &student : students) {
        if (!allowed.isEmpty() && !allowed.contains(student.schoolId))
            continue;
        const QString gradeName = student.gradeName.trimmed();
        if (!gradeName.isEmpty() && !grades.contains(gradeName)) {
            grades.insert(gradeName);
            lists.gradeNames.append(gradeName);
        }
        if (!grade || student.gradeName != *grade)
            continue;
        const QString sectionName = student.sectionName.trimmed();
        if (!student.sectionId.isEmpty() && !sectionName.isEmpty()) {
            const auto at = sectionAt.constFind(student.sectionId);
            if (at == sectionAt.cend()) {
                sectionAt.insert(student.sectionId, lists.sections.size());
                lists.sections.append({student.sectionId, sectionName});
            } else {
                lists.sections[*at].second = sectionName;
            }
        }
        if (section && student.sectionId == *section)
            lists.sectionStudents.append(student);
    }
    std::sort(lists.gradeNames.begin(), lists.gradeNames.end());
    std::stable_sort(lists.sectionStudents.begin(), lists.sectionStudents.end(),
                     [](const Student &a, const Student &b) { return a.fullName < b.fullName; });
    return lists;
}

QString ManagerStudentLevelPage::titleOf(const Student &student)
{
    return student.fullName.trimmed().isEmpty() ? levelNoNameText : student.fullName;
}

void ManagerStudentLevelPage::buildUi()
{
    auto *bar = DovranePageBar::create(this, u"مستوى الطالب"_s, u"managerStudentLevel"_s);

    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);

    m_loading = new QProgressBar(body);
    m_loading->setObjectName(u"levelLoading"_s);
    m_loading->setRange(0, 0);
    m_loading->setTextVisible(false);
    m_loading->setMaximumWidth(220);
    bodyColumn->addStretch(1);
    bodyColumn->addWidget(m_loading, 0, Qt::AlignCenter);

    m_error = NorvoWidgetKit::centredLabel(QString(), u"levelError"_s, body);
    m_error->hide();
    bodyColumn->addWidget(m_error);
    bodyColumn->addStretch(1);

    QVBoxLayout *column = nullptr;
    m_content = DovraneScrollList::column(u"levelContent"_s, QMargins(16, 8, 16, 16), 12, &column, body);
    m_content->setObjectName(u"levelScroll"_s);
    m_content->hide();
    bodyColumn->addWidget(m_content, 100);
    QWidget *host = column->parentWidget();

    column->addWidget(levelIntroCard(host));
    m_gradeBox = levelChooser(host, u"الصف"_s, QStyle::SP_FileDialogListView, u"levelGrade"_s, column);
    m_sectionBox = levelChooser(host, u"الشعبة"_s, QStyle::SP_DirIcon, u"levelSection"_s, column);
    m_sectionBox->setEnabled(false);
    connect(m_gradeBox, &QComboBox::activated, this,
            [this](int index) { chooseGrade(m_gradeBox->itemData(index).toString()); });
    connect(m_sectionBox, &QComboBox::activated, this,
            [this](int index) { chooseSection(m_sectionBox->itemData(index).toString()); });

    m_studentsHost = new QWidget(host);
    m_studentsHost->setObjectName(u"levelStudents"_s);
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

void ManagerStudentLevelPage::showStudents(const QuerySnapshot &snapshot)
{
    QList<Student> students;
    students.reserve(snapshot.size());
    for (const QueryDocumentSnapshot &document : snapshot.documents())
        students.append(studentOf(document.id(), document.data()));
    m_students = std::move(students);
    m_loading->hide();
    m_error->hide();
    m_content->show();
    refresh();
}

void ManagerStudentLevelPage::showError(const QString &message)
{
    m_loading->hide();
    m_content->hide();
    m_error->setText(u"حدث خطأ:\n"_s + message);
    m_error->show();
}

void ManagerStudentLevelPage::chooseGrade(const QString &grade)
{
    m_grade = grade;
    m_section.reset();
    refresh();
}

void ManagerStudentLevelPage::chooseSection(const QString &sectionId)
{
    m_section = sectionId;
    refresh();
}

void ManagerStudentLevelPage::refresh()
{
    const Lists lists = derive(m_students, m_schoolIds, m_grade, m_section);
    QList<std::pair<QString, QString>> grades;
    for (const QString &name : lists.gradeNames)
        grades.append({name, name});
    levelFill(m_gradeBox, grades, m_grade);
    levelFill(m_sectionBox, lists.sections, m_section);
    m_sectionBox->setEnabled(m_grade.has_value());
    // The cards are laid out again only when they would differ.
    if (!m_shown || m_shown->sectionStudents != lists.sectionStudents || m_cardsOn != m_section.has_value())
        fillCards(lists);
    m_shown = lists;
}

void ManagerStudentLevelPage::fillCards(const Lists &lists)
{
    ++m_cardBuilds;
    NorvoWidgetKit::clearLayout(m_studentsColumn);
    m_cardsOn = m_section.has_value();
    if (!m_section) {
        m_studentsHost->hide();
        return;
    }
    auto *heading = NorvoWidgetKit::boldLabel(u"اختر الطالب"_s, m_studentsHost);
    heading->setObjectName(u"levelStudentsHeading"_s);
    QFont headingFont = heading->font();
    headingFont.setPointSizeF(20);
    heading->setFont(headingFont);
    m_studentsColumn->addWidget(heading);

    if (lists.sectionStudents.isEmpty()) {
        auto *text = NorvoWidgetKit::label(u"لا يوجد طلاب في هذه الشعبة"_s, u"levelNoStudentsText"_s, nullptr);
        auto *card = new DovraneWatermarkCard(text, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 18);
        card->setObjectName(u"levelNoStudents"_s);
        m_studentsColumn->addWidget(card);
    }
    const QIcon person = TransportNumberedPhotoAvatar::personIcon();
    const QIcon chevron = style()->standardIcon(QStyle::SP_ArrowLeft);
    int number = 0;
    for (const Student &student : lists.sectionStudents) {
        ++number;
        const QString id = student.id;
        const QString title = titleOf(student);
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        auto *avatar = new TransportNumberedPhotoAvatar(u"students"_s, id, student.fullName, person, number, 23);
        avatar->setObjectName(u"levelStudentAvatar"_s);
        row->addWidget(avatar);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = NorvoWidgetKit::boldLabel(title, content);
        name->setObjectName(u"levelStudentTitle"_s);
        texts->addWidget(name);
        texts->addWidget(NorvoWidgetKit::label(u"عرض الدرجات والحضور والتحضير والسلوك"_s, u"levelStudentHint"_s, content));
        row->addLayout(texts, 1);
        auto *arrow = new QLabel(content);
        arrow->setPixmap(chevron.pixmap(18, 18));
        row->addWidget(arrow);
        auto *card = new DovraneWatermarkCard(content, QMargins(14, 10, 14, 10), Qt::white, std::nullopt, 18,
                                              [this, id, title] { openStudent(id, title); });
        card->setObjectName(u"levelStudent_"_s + id);
        card->setCursor(Qt::PointingHandCursor);
        m_studentsColumn->addWidget(card);
    }
    m_studentsHost->show();
}

void ManagerStudentLevelPage::openStudent(const QString &id, const QString &title)
{
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(new ManagerStudentDetailsPage(id, title));
}
