/*
 * Lists one card per assignment of a subject and opens the students of the section tapped. The
 * constructor starts loadSections, which looks up each assignment's students, notes the section id
 * of the first one as "_rosterId" and passes the entries to showEntries. That id decides whether a
 * card reacts to a tap, and openStudents hands it to TeacherSectionStudentsPage. An error or an
 * empty list ends in showText instead.
 */
#include "school/teacher_subject_page.h"

#include "dovrane_theme.h"
#include "school/teacher_chooser_card.h"
#include "school/teacher_section_students_page.h"
#include "services/norvo_document_store.h"
#include "ui/norvo_navigator.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

} // namespace

TeacherSubjectPage::TeacherSubjectPage(QString schoolId, QString gradeName, QString subjectName,
                                       QList<QVariantMap> assignments, QWidget *parent)
    : QWidget(parent), m_schoolId(std::move(schoolId)), m_gradeName(std::move(gradeName)),
      m_subjectName(std::move(subjectName)), m_assignments(std::move(assignments))
{
    setObjectName(u"teacherSubjectPage"_s);
    QWidget *body = DovraneListPage::liveBody(u"teacherSubject"_s, &m_progress, &m_message, &m_scroll, &m_list);
    DovraneListPage::frame(this, m_gradeName + u" - "_s + m_subjectName, u"teacherSubject"_s, body);

    // Starts last, since the task runs at once up to its first suspension and the widgets must
    // exist by then.
    QCoro::connect(loadSections(), this, [] {});
}

TeacherSubjectPage::~TeacherSubjectPage() = default;

QCoro::Task<> TeacherSubjectPage::loadSections()
{
    QPointer self(this);
    // Copies for the coroutine's own use: the loop reads them after a co_await, when the page and
    // its members may already be gone.
    const QString schoolId = m_schoolId;
    const QString gradeName = m_gradeName;
    const QList<QVariantMap> assignments = m_assignments;
    QList<QVariantMap> entries;
    QString failure;
    try {
        for (const QVariantMap &assignment : assignments) {
            QVariantMap entry = assignment;
            QVariantMap filter;
            filter.insert(u"schoolId"_s, schoolId);
            filter.insert(u"gradeName"_s, gradeName);
            const QString sectionName = RecordText::of(assignment, u"sectionName"_s).trimmed();
            // Without a section name the query matches on school and grade alone.
            if (!sectionName.isEmpty())
                filter.insert(u"sectionName"_s, sectionName);
            // One query at a time, so entries keep the order of the assignments. A failure ends
            // the loop, and the entries gathered so far are not shown.
            const QList<QVariantMap> students = co_await NorvoDocumentStore::where(u"students"_s, filter);
            // The first student's section id stands for the whole roster; with no students it is
            // empty, which showEntries takes as no roster.
            entry.insert(u"_rosterId"_s, students.isEmpty() ? QString() : RecordText::of(students.first(), u"sectionId"_s));
            entries.append(entry);
        }
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
        qDebug().noquote() << "TeacherSubjectPage:" << failure;
    }
    if (!self)
        co_return;
    m_loaded = true;
    if (!failure.isEmpty()) {
        showText(u"تعذر تحميل الشعب: "_s + failure);
    } else {
        m_entries = entries;
        if (m_entries.isEmpty())
            showText(u"لا توجد شعب لهذه المادة"_s);
        else
            showEntries();
    }
    emit loaded();
}

void TeacherSubjectPage::showText(const QString &text)
{
    DovraneListPage::showMessage(m_progress, m_scroll, m_message, text);
}

void TeacherSubjectPage::showEntries()
{
    m_progress->hide();
    m_message->hide();
    for (int i = 0; i < m_entries.size(); ++i) {
        const QVariantMap entry = m_entries.at(i);
        const bool hasRoster = !RecordText::of(entry, u"_rosterId"_s).isEmpty();
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(new DovraneIconBadge(style()->standardIcon(QStyle::SP_DirIcon), QColor(DovraneTheme::blue), 46,
                                            content));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = new QLabel(sectionTitle(RecordText::of(entry, u"sectionName"_s).trimmed()), content);
        name->setObjectName(u"teacherSectionTitle"_s);
        name->setTextFormat(Qt::PlainText);
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        auto *hint = new QLabel(hasRoster ? u"اضغط لفتح الطلاب"_s : u"لا توجد قائمة طلاب لهذه الشعبة"_s, content);
        hint->setObjectName(u"teacherSectionHint"_s);
        hint->setTextFormat(Qt::PlainText);
        texts->addWidget(name);
        texts->addWidget(hint);
        row->addLayout(texts, 1);
        // Stays empty without a roster, so that card gets no tap action. The lambda holds its own
        // copy of entry, as the loop variable is gone by the time of the tap.
        std::function<void()> onTap;
        if (hasRoster)
            onTap = [this, entry] { openStudents(entry); };
        m_list->addWidget(TeacherChooserCard::create(content, row, u"teacherSection-"_s + QString::number(i), onTap));
    }
    m_list->addStretch(1);
    m_scroll->show();
}

// The page is created just when a navigator exists to take it. "sectionId" comes from the
// assignment and "_rosterId" from the students found; the next page reads its students by the
// latter.
void TeacherSubjectPage::openStudents(const QVariantMap &entry)
{
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(new TeacherSectionStudentsPage(
            m_schoolId, m_gradeName, RecordText::of(entry, u"sectionName"_s).trimmed(), m_subjectName,
            RecordText::of(entry, u"gradeId"_s).trimmed(), RecordText::of(entry, u"sectionId"_s),
            RecordText::of(entry, u"_rosterId"_s)));
}

// Tests for an empty string alone, so callers trim first, as showEntries does; a name of spaces
// would count as a name.
QString TeacherSubjectPage::sectionTitle(const QString &sectionName)
{
    return sectionName.isEmpty() ? u"بدون شعبة"_s : u"الشعبة "_s + sectionName;
}
