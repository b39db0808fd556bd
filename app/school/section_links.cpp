#include "school/section_links.h"

#include "dovrane_theme.h"
#include "marks/reports_page.h"
#include "school/add_edit_student_page.h"
#include "school/students_page.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "school/student_import_service.h"
#include "teacher/attendance_page.h"
#include "teacher/behavior_page.h"
#include "teacher/section_attendance_page.h"
#include "teacher/student_full_report_page.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "utils/record_text.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariant>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The students number, or none when it is not a whole number yet (an import not renumbered).
int _numberOf(const QVariantMap &student)
{
    bool ok = false;
    const int number = RecordText::of(student, u"studentNumber"_s).toInt(&ok);
    return ok ? number : 0;
}

// Until the manager's own students screen is written: the roster section's students, live, by
// number, with adding, editing and importing.
class _ManagerStudentsStandIn : public QWidget
{
public:
    _ManagerStudentsStandIn(QString sectionId, QString title, QVariantMap section)
        : m_sectionId(std::move(sectionId)), m_title(std::move(title)), m_section(std::move(section))
    {
        setObjectName(u"managerStudentsManagePage"_s);
        setAutoFillBackground(true);
        setLayoutDirection(Qt::RightToLeft);
        setProperty("sectionId", m_sectionId);
        setProperty("title", m_title);
        setProperty("section", m_section);

        auto *bar = DovranePageBar::create(this, m_title, u"managerStudents"_s);

        auto *add = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogNewFolder), u"إضافة طالب"_s, this);
        add->setObjectName(u"managerStudentsAdd"_s);
        DovraneTheme::setVariant(add, u"filled"_s);
        connect(add, &QPushButton::clicked, this, [this] { open(std::nullopt, std::nullopt); });
        m_import = new QPushButton(style()->standardIcon(QStyle::SP_DialogOpenButton), u"استيراد الطلاب"_s, this);
        m_import->setObjectName(u"managerStudentsImport"_s);
        DovraneTheme::setVariant(m_import, u"outlined"_s);
        connect(m_import, &QPushButton::clicked, this, [this] { importStudents(); });
        auto *actions = new QHBoxLayout;
        actions->setContentsMargins(16, 4, 16, 4);
        actions->addWidget(add, 1);
        actions->addWidget(m_import, 1);

        auto *scroll = DovraneScrollList::column(u"managerStudentsList"_s, QMargins(16, 8, 16, 16), 8, &m_list);

        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 12, 0, 0);
        layout->addLayout(bar);
        layout->addLayout(actions);
        layout->addWidget(new DovraneScreenBackground(scroll, 0.035, 0.92, this), 1);

        showMessage(QString());
        QVariantMap filter;
        filter.insert(u"sectionId"_s, m_sectionId);
        m_stream = NorvoDocumentStore::streamCollection(u"students"_s, filter);
        connect(m_stream.data(), &NorvoCollectionStream::documents, this,
                [this](const QList<QVariantMap> &rows) { showStudents(rows); });
        connect(m_stream.data(), &NorvoCollectionStream::error, this,
                [this](const QString &message) { showMessage(u"حدث خطأ:\n"_s + message); });
    }

private:
    void clear()
    {
        while (QLayoutItem *item = m_list->takeAt(0)) {
            if (QWidget *w = item->widget()) {
                w->setParent(nullptr); // out of the page's children at once
                w->deleteLater();
            }
            delete item;
        }
    }

    // A text in place of the list; the empty text shows the progress indicator.
    void showMessage(const QString &text)
    {
        clear();
        if (text.isEmpty()) {
            auto *progress = new QProgressBar;
            progress->setObjectName(u"managerStudentsLoading"_s);
            progress->setRange(0, 0);
            progress->setTextVisible(false);
            progress->setMaximumWidth(220);
            m_list->addWidget(progress, 0, Qt::AlignCenter);
        } else {
            auto *label = new QLabel(text);
            label->setObjectName(u"managerStudentsMessage"_s);
            label->setAlignment(Qt::AlignCenter);
            label->setWordWrap(true);
            m_list->addWidget(label);
        }
        m_list->addStretch(1);
    }

    void showStudents(QList<QVariantMap> rows)
    {
        if (rows.isEmpty()) {
            showMessage(u"لا يوجد طلاب"_s);
            return;
        }
        // By number; students not numbered yet after them, by name.
        std::stable_sort(rows.begin(), rows.end(), [](const QVariantMap &a, const QVariantMap &b) {
            const int na = _numberOf(a), nb = _numberOf(b);
            if ((na > 0) != (nb > 0))
                return na > 0;
            if (na != nb)
                return na < nb;
            return RecordText::of(a, u"fullName"_s).trimmed() < RecordText::of(b, u"fullName"_s).trimmed();
        });
        clear();
        for (const QVariantMap &student : rows)
            m_list->addWidget(studentCard(student));
        m_list->addStretch(1);
    }

    QWidget *studentCard(const QVariantMap &student)
    {
        const QString id = RecordText::of(student, u"_documentId"_s);
        const QString name = RecordText::of(student, u"fullName"_s).trimmed();
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(new TransportNumberedPhotoAvatar(u"students"_s, id, name,
                                                        TransportNumberedPhotoAvatar::personIcon(),
                                                        _numberOf(student), 22, false, {}, content));
        auto *title = new QLabel(name, content);
        title->setObjectName(u"managerStudentName"_s);
        title->setTextFormat(Qt::PlainText);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        row->addWidget(title, 1);
        auto *card = new DovraneWatermarkCard(content, QMargins(14, 10, 14, 10), Qt::white, std::nullopt, 18,
                                              [this, id, student] { open(id, student); });
        card->setObjectName(u"managerStudent-"_s + id);
        card->setProperty("studentNumber", student.value(u"studentNumber"_s));
        return card;
    }

    void open(std::optional<QString> studentId, std::optional<QVariantMap> student)
    {
        if (NorvoNavigator *navigator = NorvoNavigator::of(this))
            navigator->push(new AddEditStudentPage(m_sectionId, m_title, m_section, std::move(studentId),
                                                   std::move(student)));
    }

    QCoro::Task<> importStudents()
    {
        QPointer self(this);
        m_import->setEnabled(false);
        QString failure;
        try {
            co_await StudentImportService::importStudents(this, m_section, m_sectionId);
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
            qDebug().noquote() << "ManagerStudentsManagePage:" << failure;
        }
        if (!self)
            co_return;
        m_import->setEnabled(true);
        if (!failure.isEmpty())
            NorvoSnackBar::show(this, u"حدث خطأ أثناء الاستيراد: "_s + failure);
    }

    const QString m_sectionId;
    const QString m_title;
    const QVariantMap m_section;
    QSharedPointer<NorvoCollectionStream> m_stream;
    QVBoxLayout *m_list = nullptr;
    QPushButton *m_import = nullptr;
};

} // namespace

QWidget *SectionLinks::managerStudentsManagePage(QString sectionId, QString title, QVariantMap section)
{
    return new _ManagerStudentsStandIn(std::move(sectionId), std::move(title), std::move(section));
}

QWidget *SectionLinks::studentsPage(QString sectionId, QString rosterSectionId, QString title)
{
    return new StudentsPage(std::move(sectionId), std::move(rosterSectionId), std::move(title));
}

QWidget *SectionLinks::reportsPage(QList<QVariantMap> students, QString sectionId, QString subjectId, QString subjectName)
{
    return new ReportsPage(std::move(students), std::move(sectionId), std::move(subjectId), std::move(subjectName));
}

QWidget *SectionLinks::sectionAttendancePage(QString sectionId, QString rosterSectionId, QString lessonTitle,
                                             QString subjectName, QString subjectId)
{
    return new SectionAttendancePage(std::move(sectionId), std::move(rosterSectionId), std::move(lessonTitle),
                                     std::move(subjectName), std::move(subjectId));
}

QWidget *SectionLinks::studentFullReportPage(QString studentId, QString studentName)
{
    return new StudentFullReportPage(std::move(studentId), std::move(studentName));
}

QWidget *SectionLinks::attendancePage(QString studentId, QString studentName, QString sectionId)
{
    return new AttendancePage(std::move(studentId), std::move(studentName), std::move(sectionId));
}

QWidget *SectionLinks::behaviorPage(QString studentId, QString studentName, QString sectionId, QString subjectName,
                                    QString extra)
{
    return new BehaviorPage(std::move(studentId), std::move(studentName), std::move(sectionId), std::move(subjectName),
                            std::move(extra));
}
