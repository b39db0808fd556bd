// The register's export options dialog and the three attendance reports it prints.
#include "attendance/manager_attendance_reports_pdf.h"
#include "attendance/manager_general_attendance_page.h"

#include "services/norvo_document_store.h"
#include "services/norvo_pdf_output.h"
#include "ui/norvo_date_picker.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDebug>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSet>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Reports = ManagerAttendanceReportsPdf;

// The dialog's choice; the lists below it are recomputed from it at every redraw.
struct PdfExportChoice
{
    // One of the Reports kinds; it decides which boxes a redraw shows and which choices the
    // confirm button insists on.
    QString kind = Reports::kDaily;
    QString schoolId; // empty: none
    QString gradeName; // empty: none
    QString sectionKey = Reports::kAllSections;
    QDate date;
    // Both lists are loaded once, before the dialog opens; redraws filter the student list without
    // another query.
    QList<QVariantMap> schools;
    QList<QVariantMap> students;

    // Gives all loaded students while no school is chosen. The grade and section lists both start
    // from this result, so a change of school changes both.
    QList<QVariantMap> schoolStudents() const
    {
        if (schoolId.isEmpty())
            return students;
        QList<QVariantMap> out;
        for (const QVariantMap &student : students)
            if (RecordText::of(student, u"schoolId"_s) == schoolId)
                out << student;
        return out;
    }

    // Takes each trimmed, non-empty name once and sorts by plain string comparison, not by locale.
    // For example, records holding " B", "A" and "B" give A, B.
    QStringList gradeNames() const
    {
        QStringList names;
        for (const QVariantMap &student : schoolStudents()) {
            const QString name = RecordText::of(student, u"gradeName"_s).trimmed();
            if (!name.isEmpty() && !names.contains(name))
                names << name;
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // "كل الشعب" first, then the grade's sections in the order read.
    QList<std::pair<QString, QString>> sections() const
    {
        QList<std::pair<QString, QString>> choices{{Reports::kAllSections, u"كل الشعب"_s}};
        // Starts with kAllSections, so the leading entry cannot be added a second time through a
        // student's own key.
        QSet<QString> keys{Reports::kAllSections};
        for (const QVariantMap &student : schoolStudents()) {
            // With no grade chosen, sections of all grades are offered. gradeName holds a trimmed
            // name, so the record's value has to be trimmed before the two are compared.
            if (!gradeName.isEmpty() && RecordText::of(student, u"gradeName"_s).trimmed() != gradeName)
                continue;
            auto choice = ManagerGeneralAttendancePage::sectionChoiceOf(student);
            if (keys.contains(choice.first))
                continue;
            // The key is stored before the pair is moved into the list, because the move can leave
            // it empty.
            keys.insert(choice.first);
            choices.append(std::move(choice));
        }
        return choices;
    }

    // Drops a grade or section that the current lists no longer offer.
    void settle()
    {
        // The grade is settled first because sections() filters by it: clearing a stale grade
        // changes the list that the section check below reads.
        if (!gradeName.isEmpty() && !gradeNames().contains(gradeName)) {
            gradeName.clear();
            sectionKey = Reports::kAllSections;
        }
        const auto offered = sections();
        // A section left over from another grade falls back to all sections. kAllSections is
        // itself among the offered entries, so it passes this test.
        if (std::none_of(offered.begin(), offered.end(), [this](const auto &c) { return c.first == sectionKey; }))
            sectionKey = Reports::kAllSections;
    }
};

// The title is only a placeholder: it shows while the current index is -1, which is how a redraw
// marks a box with no choice yet.
QComboBox *exportChoiceBox(QWidget *parent, const QString &objectName, const QString &title)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(objectName);
    box->setPlaceholderText(title);
    box->setLayoutDirection(Qt::RightToLeft);
    return box;
}

QFrame *exportDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

// Loads schools and students, lets the user build a choice in a dialog, then passes the confirmed
// options to exportSelectedPdf. The handlers of the choice widgets edit one shared PdfExportChoice
// and queue a redraw, which rebuilds the dependent boxes from it. m_exportingPdf is only read
// here, not raised, so exportSelectedPdf has to test it again once the dialog has closed.
QCoro::Task<> ManagerGeneralAttendancePage::showPdfCenter()
{
    if (m_exportingPdf)
        co_return;
    QPointer self(this);
    // Shared so that the signal handlers, the redraw and this coroutine work on one object, and an
    // edit made by one is seen by the others.
    auto choice = std::make_shared<PdfExportChoice>();
    choice->date = m_selectedDate;
    try {
        QList<QVariantMap> schools = co_await NorvoDocumentStore::all(u"schools"_s);
        schools.removeIf([scope = m_scope](const QVariantMap &school) {
            return !scope.schoolAllowed(RecordText::documentId(school));
        });
        // The stable sort keeps schools of the same name in the order they were read.
        std::stable_sort(schools.begin(), schools.end(), [](const QVariantMap &a, const QVariantMap &b) {
            return RecordText::of(a, u"name"_s) < RecordText::of(b, u"name"_s);
        });
        choice->schools = std::move(schools);
        choice->students = co_await NorvoDocumentStore::where(u"students"_s, m_scope.scopedFilter());
    } catch (const std::exception &error) {
        qDebug().noquote() << "ManagerGeneralAttendancePage: export options failed:" << NorvoWidgetKit::errorText(error);
        if (self)
            NorvoSnackBar::show(self, u"تعذر فتح خيارات PDF: "_s + NorvoWidgetKit::errorText(error));
        co_return;
    }
    // The page may have been closed during the loads, and the dialog needs it as its parent.
    if (!self)
        co_return;

    QDialog *dialog = NorvoDialogs::create(this, u"خيارات تصدير PDF"_s, u"pdfExportOptions"_s);
    dialog->setFixedWidth(520);
    dialog->setMinimumHeight(600);
    // Relies on NorvoDialogs::create giving the dialog a QVBoxLayout. The scroll area takes the
    // free height through its stretch of 1, while the button row added later stays in view below
    // it.
    auto *outer = qobject_cast<QVBoxLayout *>(dialog->layout());
    auto *scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    content->setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto *kinds = new QButtonGroup(dialog);
    const struct
    {
        QString kind, title, subtitle;
    } kindRows[] = {
        {Reports::kDaily, u"1- سجل الحضور ليوم معين"_s, u"اختيار التاريخ والصف والشعبة"_s},
        {Reports::kClassSummary, u"2- سجل الحضور العام لصف وشعبة"_s, u"مجموع الحضور والغياب والإجازات"_s},
        {Reports::kAllSummary, u"3- السجل العام لكل الصفوف والشعب"_s, u"إظهار جميع الصفوف والشعب"_s},
    };
    // Lets the click handler further down turn the pressed radio button back into its report kind.
    QHash<QAbstractButton *, QString> kindOf;
    for (const auto &row : kindRows) {
        auto *radio = new QRadioButton(row.title, content);
        radio->setObjectName(u"pdfExportKind_"_s + row.kind);
        radio->setChecked(row.kind == choice->kind);
        kinds->addButton(radio);
        kindOf.insert(radio, row.kind);
        column->addWidget(radio);
        QLabel *subtitle = NorvoWidgetKit::label(row.subtitle, QString(), content);
        subtitle->setContentsMargins(0, 0, 24, 4); // under the title, past the radio mark
        column->addWidget(subtitle);
    }
    column->addWidget(exportDivider(content));
    // A redraw empties only this slot. The two header boxes sit outside it in the column, so their
    // text survives each rebuild.
    QVBoxLayout *choicesSlot = addSlot(column);
    column->addWidget(exportDivider(content));

    auto *schoolHeader = new QLineEdit(content);
    schoolHeader->setObjectName(u"pdfExportSchoolHeader"_s);
    schoolHeader->setPlaceholderText(u"مثال: الثانوية الأهلية للبنين"_s);
    NorvoWidgetKit::setUpTextBox(schoolHeader);
    column->addWidget(NorvoWidgetKit::fieldLabel(u"اسم المدرسة الظاهر في PDF"_s, schoolHeader, content));
    column->addWidget(schoolHeader);
    auto *classHeader = new QLineEdit(content);
    classHeader->setObjectName(u"pdfExportClassHeader"_s);
    classHeader->setPlaceholderText(u"مثال: الرابع الأدبي - أ"_s);
    NorvoWidgetKit::setUpTextBox(classHeader);
    column->addWidget(NorvoWidgetKit::fieldLabel(u"الصف / الشعبة الظاهر في PDF"_s, classHeader, content));
    column->addWidget(classHeader);
    column->addStretch(1);

    const NorvoWidgetKit::ConfirmRow buttons =
        NorvoWidgetKit::confirmRow(dialog, u"إنشاء PDF"_s, u"pdfExportConfirm"_s, u"pdfExportCancel"_s);
    buttons.confirm->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    outer->addLayout(buttons.row);

    // Rebuilt after every choice (later, so that the box that fired is not deleted under its signal).
    auto redraw = std::make_shared<std::function<void()>>();
    // The dialog is the receiver, so a queued call is dropped if the dialog is destroyed first.
    auto later = [dialog, redraw] { QMetaObject::invokeMethod(dialog, [redraw] { (*redraw)(); }, Qt::QueuedConnection); };
    *redraw = [=] {
        NorvoWidgetKit::clearLayout(choicesSlot);
        // Has to run before the boxes are filled, so that the grade and section looked up below
        // are still on offer.
        choice->settle();
        QWidget *host = choicesSlot->parentWidget();

        QComboBox *schools = exportChoiceBox(host, u"pdfExportSchool"_s, u"اختيار المدرسة"_s);
        const bool all = choice->kind == Reports::kAllSummary;
        if (all)
            schools->addItem(u"كل المدارس"_s, QString());
        for (const QVariantMap &school : std::as_const(choice->schools))
            schools->addItem(RecordText::of(school, u"name"_s), RecordText::documentId(school));
        // An empty schoolId has two meanings. For the all-classes report it selects the "all
        // schools" entry, whose data is empty as well; for the other two it means no choice yet,
        // so the index is -1 and the placeholder shows.
        schools->setCurrentIndex(choice->schoolId.isEmpty() && !all ? -1 : schools->findData(choice->schoolId));
        // activated fires for the user's picks and not for setCurrentIndex, so filling the box in
        // a redraw does not set off another redraw.
        QObject::connect(schools, &QComboBox::activated, schools, [=](int index) {
            choice->schoolId = schools->itemData(index).toString();
            // Grade and section lists depend on the school, so a new school drops both choices.
            choice->gradeName.clear();
            choice->sectionKey = Reports::kAllSections;
            // Replaces whatever the header held, typed text included; the user can still edit it
            // before confirming.
            schoolHeader->setText(schools->itemText(index));
            later();
        });
        choicesSlot->addWidget(NorvoWidgetKit::fieldLabel(u"اختيار المدرسة"_s, schools, host));
        choicesSlot->addWidget(schools);
        // The all-classes report offers no grade, section or date, so its redraw ends after the
        // school box.
        if (all)
            return;

        QComboBox *grades = exportChoiceBox(host, u"pdfExportGrade"_s, u"اختيار الصف"_s);
        for (const QString &name : choice->gradeNames())
            grades->addItem(name, name);
        // gradeNames() gives no empty name, so an unset grade is not found and findData returns
        // -1, which shows the placeholder.
        grades->setCurrentIndex(grades->findData(choice->gradeName));
        QObject::connect(grades, &QComboBox::activated, grades, [=](int index) {
            choice->gradeName = grades->itemData(index).toString();
            choice->sectionKey = Reports::kAllSections;
            classHeader->setText(choice->gradeName);
            later();
        });
        choicesSlot->addWidget(NorvoWidgetKit::fieldLabel(u"اختيار الصف"_s, grades, host));
        choicesSlot->addWidget(grades);

        QComboBox *sections = exportChoiceBox(host, u"pdfExportSection"_s, u"اختيار الشعبة"_s);
        for (const auto &[key, label] : choice->sections())
            sections->addItem(label, key);
        // settle() has made sure that this key is in the list, so an entry is selected, the "all
        // sections" one by default.
        sections->setCurrentIndex(sections->findData(choice->sectionKey));
        QObject::connect(sections, &QComboBox::activated, sections, [=](int index) {
            choice->sectionKey = sections->itemData(index).toString();
            const QString label = sections->itemText(index);
            QStringList parts;
            if (!choice->gradeName.isEmpty())
                parts << choice->gradeName;
            // The "all sections" label is kept out of the header. Grade الرابع الأدبي with section
            // أ gives "الرابع الأدبي - أ"; with all sections it gives the grade alone.
            if (choice->sectionKey != Reports::kAllSections && !label.isEmpty())
                parts << label;
            classHeader->setText(parts.join(u" - "_s));
            later();
        });
        choicesSlot->addWidget(NorvoWidgetKit::fieldLabel(u"اختيار الشعبة"_s, sections, host));
        choicesSlot->addWidget(sections);

        // Only the daily report shows the date button. The other kinds still send the date held in
        // the choice along with their options.
        if (choice->kind != Reports::kDaily)
            return;
        auto *date = new QPushButton(u"تاريخ التقرير: "_s + choice->date.toString(u"yyyy-MM-dd"_s), host);
        date->setObjectName(u"pdfExportDate"_s);
        QObject::connect(date, &QPushButton::clicked, date, [=] {
            NorvoDatePicker::Options options;
            options.initial = choice->date;
            options.first = QDate(2020, 1, 1);
            options.last = QDate(2100, 1, 1);
            options.helpText = u"تاريخ التقرير"_s;
            options.confirmText = u"اختيار"_s;
            options.cancelText = u"إلغاء"_s;
            // With the dialog as context, the callback does not run once the dialog is gone. An
            // empty result leaves the earlier date in place; a picked one needs a redraw because
            // the button's text contains the date.
            QCoro::connect(NorvoDatePicker::pick(dialog, options), dialog, [=](std::optional<QDate> picked) {
                if (picked) {
                    choice->date = *picked;
                    later();
                }
            });
        });
        choicesSlot->addWidget(date);
    };
    (*redraw)();

    QObject::connect(kinds, &QButtonGroup::buttonClicked, dialog, [=](QAbstractButton *button) {
        choice->kind = kindOf.value(button);
        // Grade and section are cleared because this kind shows no box in which to change them.
        // The school is kept, so the options can still carry a school id.
        if (choice->kind == Reports::kAllSummary) {
            choice->gradeName.clear();
            choice->sectionKey = Reports::kAllSections;
            classHeader->setText(u"كل الصفوف والشعب"_s);
        }
        later();
    });

    // Shared because the confirm handler fills it while the dialog is open and the coroutine reads
    // it after the dialog has closed.
    auto options = std::make_shared<QVariantMap>();
    QObject::connect(buttons.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(buttons.confirm, &QPushButton::clicked, dialog, [=] {
        const bool all = choice->kind == Reports::kAllSummary;
        // A missing choice shows a message and leaves the dialog open. The school is asked for
        // before the grade because the grade list depends on it; a section is not asked for, since
        // it defaults to all sections.
        if (!all && choice->schoolId.isEmpty()) {
            NorvoSnackBar::show(dialog, u"اختر المدرسة أولاً"_s);
            return;
        }
        if (!all && choice->gradeName.isEmpty()) {
            NorvoSnackBar::show(dialog, u"اختر الصف أولاً"_s);
            return;
        }
        *options = {{u"type"_s, choice->kind},
                    {u"sectionKey"_s, choice->sectionKey},
                    {u"date"_s, choice->date},
                    {u"schoolHeader"_s, schoolHeader->text().trimmed()},
                    {u"classHeader"_s, classHeader->text().trimmed()}};
        // An unset school or grade is left out of the map rather than sent as an empty value.
        // After the checks above, only the all-classes report can get here without them.
        if (!choice->schoolId.isEmpty())
            options->insert(u"schoolId"_s, choice->schoolId);
        if (!choice->gradeName.isEmpty())
            options->insert(u"gradeName"_s, choice->gradeName);
        dialog->accept();
    });

    const int result = co_await NorvoDialogs::run(dialog);
    // Cancelling gives a result other than Accepted and leaves the options unfilled, so nothing is
    // exported.
    if (!self || result != QDialog::Accepted)
        co_return;
    co_await exportSelectedPdf(*options);
}

// Loads the report data first and lays out the PDF second, with the busy flag raised across both
// steps. A std::exception from either is caught here, so the code after the catch still lowers the
// flag.
QCoro::Task<> ManagerGeneralAttendancePage::exportSelectedPdf(QVariantMap options)
{
    if (m_exportingPdf)
        co_return;
    QPointer self(this);
    setExportingPdf(true);
    try {
        // The options carry the date chosen in the dialog; the page's own date goes along as a
        // separate argument.
        const ManagerAttendanceReport report =
            co_await ManagerAttendanceReportsPdf::load(std::move(options), m_selectedDate, m_scope);
        // If the page was closed during the load, no PDF is laid out.
        if (!self)
            co_return;
        // The report is captured by value, so building does not touch the page. The body has no
        // co_await and reads its capture before the call returns; adding one would make the
        // capture depend on the builder outliving the task. The page format passed in is ignored.
        NorvoPdfOutput::Builder builder = [report](NorvoPdfPageFormat) -> QCoro::Task<QByteArray> {
            co_return ManagerAttendanceReportsPdf::build(report);
        };
        co_await NorvoPdfOutput::layoutPdf(ManagerAttendanceReportsPdf::fileName(report.type, report.dateKey),
                                           std::move(builder));
    } catch (const std::exception &error) {
        qDebug().noquote() << "ManagerGeneralAttendancePage: report PDF failed:" << NorvoWidgetKit::errorText(error);
        if (self)
            NorvoSnackBar::show(self, u"فشل إنشاء ملف PDF: "_s + NorvoWidgetKit::errorText(error));
    }
    if (self)
        self->setExportingPdf(false);
}
