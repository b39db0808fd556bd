#include "school/teacher_subject_page.h"

#include "dovrane_theme.h"
#include "school/teacher_section_students_page.h"
#include "services/norvo_document_store.h"
#include "ui/norvo_navigator.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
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
    setAutoFillBackground(true);
    setLayoutDirection(Qt::RightToLeft);

    auto *bar = DovranePageBar::create(this, m_gradeName + u" - "_s + m_subjectName, u"teacherSubject"_s);

    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    m_progress = new QProgressBar(body);
    m_progress->setObjectName(u"teacherSubjectLoading"_s);
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(220);
    m_message = new QLabel(body);
    m_message->setObjectName(u"teacherSubjectMessage"_s);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->hide();
    auto *scroll = DovraneScrollList::column(u"teacherSubjectList"_s, QMargins(16, 8, 16, 16), 10, &m_list, body);
    scroll->hide();
    m_scroll = scroll;
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(m_progress, 0, Qt::AlignCenter);
    bodyLayout->addWidget(m_message, 1);
    bodyLayout->addWidget(scroll, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(body, 0.035, 0.92, this), 1);

    QCoro::connect(loadSections(), this, [] {});
}

TeacherSubjectPage::~TeacherSubjectPage() = default;

QCoro::Task<> TeacherSubjectPage::loadSections()
{
    QPointer self(this);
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
            if (!sectionName.isEmpty())
                filter.insert(u"sectionName"_s, sectionName);
            const QList<QVariantMap> students = co_await NorvoDocumentStore::where(u"students"_s, filter);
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
    m_progress->hide();
    m_scroll->hide();
    m_message->setText(text);
    m_message->show();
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
        auto *arrow = new QLabel(content);
        arrow->setPixmap(style()->standardIcon(QStyle::SP_ArrowLeft).pixmap(18, 18));
        row->addWidget(arrow);
        std::function<void()> onTap;
        if (hasRoster)
            onTap = [this, entry] { openStudents(entry); };
        auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 20, onTap);
        card->setObjectName(u"teacherSection-"_s + QString::number(i));
        if (hasRoster)
            card->setCursor(Qt::PointingHandCursor);
        m_list->addWidget(card);
    }
    m_list->addStretch(1);
    m_scroll->show();
}

void TeacherSubjectPage::openStudents(const QVariantMap &entry)
{
    if (NorvoNavigator *navigator = NorvoNavigator::of(this))
        navigator->push(new TeacherSectionStudentsPage(
            m_schoolId, m_gradeName, RecordText::of(entry, u"sectionName"_s).trimmed(), m_subjectName,
            RecordText::of(entry, u"gradeId"_s).trimmed(), RecordText::of(entry, u"sectionId"_s),
            RecordText::of(entry, u"_rosterId"_s)));
}

QString TeacherSubjectPage::sectionTitle(const QString &sectionName)
{
    return sectionName.isEmpty() ? u"بدون شعبة"_s : u"الشعبة "_s + sectionName;
}
