/*
 * Runs the dialogs and messages behind a manager's actions on teachers: creating, importing,
 * transferring a subject, archiving and restoring. Each action is a coroutine that checks the
 * screen, asks the user where a choice is needed, hands the work to ManagerTeacherStaff and
 * reports the outcome in a snack bar. The screen is held by a QPointer because it can close during
 * an await, so it is checked again before it is used for a dialog. Errors from the staff calls are
 * caught and turned into text.
 */
#include "manager/manager_teacher_actions.h"

#include "backend/backend_error.h"
#include "manager/add_teacher_dialog.h"
#include "manager/manager_teacher_staff.h"
#include "services/firebase_auth_exception.h"
#include "services/norvo_error.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"

#include <QComboBox>
#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// What a new teacher lacks until the manager links a subject: without one its screens list no school.
const QString kTeacherNeedsSubjectHint =
    u". اربط له مادة وشعبة من \"إدارة ارتباط المدرس\" ليرى المدرسة في حسابه"_s;

using TeacherImportCandidate = ManagerTeacherStaff::ImportCandidate;

// Does nothing once the screen is gone. The actions can therefore report after their last await
// without a check of their own; the work is done by then, and only the message is dropped.
void teacherActionsSay(const QPointer<QWidget> &screen, const QString &text)
{
    if (screen)
        NorvoSnackBar::show(screen, text);
}

// The message of a failed account creation.
QString teacherCreationMessage(std::exception_ptr failure)
{
    // Rethrowing lets the handlers sort the stored exception by its type, and the account errors
    // come first because their codes have texts of their own. The pointer must hold an exception,
    // as rethrowing a null one is undefined.
    try {
        std::rethrow_exception(failure);
    } catch (const FirebaseAuthException &e) {
        if (e.code() == u"email-already-in-use"_s)
            return u"هذا البريد مستخدم مسبقاً"_s;
        if (e.code() == u"invalid-email"_s)
            return u"البريد الإلكتروني غير صحيح"_s;
        if (e.code() == u"weak-password"_s)
            return u"كلمة المرور ضعيفة"_s;
        // A code without a text here shows the exception's own message.
        return e.text();
    } catch (const std::exception &e) {
        return u"حدث خطأ أثناء إضافة المدرس: "_s + NorvoWidgetKit::errorText(e);
    }
}

// The chooser of the teacher to import; the chosen candidate's id, or nothing.
QCoro::Task<std::optional<QString>> teacherImportChooser(QWidget *context, QString title, QList<TeacherImportCandidate> candidates)
{
    QDialog *dialog = NorvoDialogs::create(context, title, u"teacherImportChooser"_s);
    // The cast is not checked at run time: it relies on NorvoDialogs::create having given the
    // dialog a QVBoxLayout.
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // The choice is kept outside the dialog and shared by the click handlers and this coroutine,
    // so it can be read once the dialog has closed.
    auto chosen = std::make_shared<std::optional<QString>>();
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const TeacherImportCandidate &candidate = candidates.at(i);
        const QString suffix = u"_"_s + QString::number(i);
        auto *entry = new QPushButton(list);
        entry->setObjectName(u"teacherImportCandidate"_s + suffix);
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then
        // choose a teacher by accident.
        entry->setAutoDefault(false);
        entry->setFlat(true);
        entry->setCursor(Qt::PointingHandCursor);
        auto *line = new QHBoxLayout(entry);
        line->setContentsMargins(10, 8, 10, 8);
        auto *icon = new QLabel(entry);
        icon->setPixmap(dialog->style()->standardIcon(QStyle::SP_DirHomeIcon).pixmap(28, 28));
        icon->setStyleSheet(u"background: #E3ECF5; border-radius: 18px; padding: 4px;"_s);
        line->addWidget(icon);
        auto *texts = new QVBoxLayout;
        auto *name = NorvoWidgetKit::boldLabel(candidate.name, entry);
        name->setObjectName(u"teacherImportCandidateName"_s + suffix);
        texts->addWidget(name);
        auto *detail = NorvoWidgetKit::label(candidate.detail, u"teacherImportCandidateDetail"_s + suffix, entry);
        detail->setMaximumHeight(detail->fontMetrics().lineSpacing() * 2 + 2); // two lines at most
        detail->setToolTip(candidate.detail);
        texts->addWidget(detail);
        line->addLayout(texts, 1);
        // The labels cover most of the button, so they let the mouse through and the entry reacts
        // as a whole.
        for (QLabel *label : {icon, name, detail})
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        entry->setMinimumHeight(64);
        // The id is copied into the handler, since the loop's reference ends with its round. It is
        // stored before accept(), because accepting ends the wait below.
        QObject::connect(entry, &QPushButton::clicked, dialog, [dialog, chosen, id = candidate.id] {
            *chosen = id;
            dialog->accept();
        });
        column->addWidget(entry);
    }
    column->addStretch(1);
    auto *scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(list);
    // The list asks for 72 pixels per candidate plus 8, up to 480: three candidates give 224,
    // while seven would give 512 and are held at 480, where the rest is reached by scrolling.
    scroll->setMinimumSize(420, std::min(480, int(candidates.size()) * 72 + 8));
    layout->addWidget(scroll, 1);
    auto *close = new QPushButton(u"إلغاء"_s, dialog);
    close->setObjectName(u"teacherImportCancel"_s);
    close->setAutoDefault(false);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    layout->addWidget(close, 0, Qt::AlignLeft);

    const int answer = co_await NorvoDialogs::run(dialog);
    // Cancelling or closing the dialog ends here. An accepted dialog has a stored id, because only
    // the entries accept it.
    if (answer != QDialog::Accepted)
        co_return std::nullopt;
    co_return *chosen;
}

// The two picks as keys, not records. replaceOrUnlinkTeacher finds the entry and the teacher again
// in the lists it gave to the dialog.
struct TeacherTransferChoice
{
    QString entryKey;
    QString teacherId;
};

// The transfer dialog: the entry and the new teacher, or nothing when cancelled.
QCoro::Task<std::optional<TeacherTransferChoice>> teacherTransferDialog(QWidget *context, QString teacherName,
                                                                       QList<QVariantMap> entries,
                                                                       QList<TeacherViewData> candidates)
{
    QDialog *dialog = NorvoDialogs::create(context, u"استبدال "_s + teacherName, u"teacherTransferDialog"_s);
    dialog->setFixedWidth(430);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    layout->addWidget(NorvoWidgetKit::label(
        u"اختر المادة ثم المدرس الجديد. تنتقل الصلاحية والسجلات السابقة معاً، ولا يمكن ترك المادة دون مدرس."_s,
        u"teacherTransferNotice"_s, dialog));

    auto *entryBox = new QComboBox(dialog);
    entryBox->setObjectName(u"teacherTransferEntry"_s);
    entryBox->setPlaceholderText(u"المادة والشعبة"_s);
    // Each item shows grade, section and subject and carries the key of its entry as data, so the
    // choice does not depend on the shown text, which two entries may share.
    for (const QVariantMap &entry : entries) {
        entryBox->addItem(RecordText::of(entry, u"gradeName"_s) + u" / "_s + RecordText::of(entry, u"sectionName"_s)
                              + u" / "_s + RecordText::of(entry, u"subject"_s),
                          ManagerTeacherStaff::keyOf(entry));
    }
    // An index of -1 means no choice, so the placeholder shows and the user has to pick the
    // subject deliberately.
    entryBox->setCurrentIndex(-1);
    layout->addWidget(NorvoWidgetKit::fieldLabel(u"المادة والشعبة"_s, entryBox, dialog));
    layout->addWidget(entryBox);

    auto *teacherBox = new QComboBox(dialog);
    teacherBox->setObjectName(u"teacherTransferTeacher"_s);
    teacherBox->setPlaceholderText(u"الإجراء / المدرس الجديد"_s);
    for (const TeacherViewData &candidate : candidates)
        teacherBox->addItem(candidate.name, candidate.documentId);
    teacherBox->setCurrentIndex(-1);
    layout->addWidget(NorvoWidgetKit::fieldLabel(u"الإجراء / المدرس الجديد"_s, teacherBox, dialog));
    layout->addWidget(teacherBox);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(u"إلغاء"_s, dialog);
    cancel->setObjectName(u"teacherTransferCancel"_s);
    auto *run = new QPushButton(dialog->style()->standardIcon(QStyle::SP_BrowserReload), u"تنفيذ"_s, dialog);
    run->setObjectName(u"teacherTransferRun"_s);
    for (QPushButton *button : {cancel, run}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    // The run button is enabled only while both boxes have a choice; the same rule is tested again
    // on the click.
    const auto follow = [entryBox, teacherBox, run] {
        run->setEnabled(entryBox->currentIndex() >= 0 && teacherBox->currentIndex() >= 0);
    };
    QObject::connect(entryBox, &QComboBox::currentIndexChanged, run, follow);
    QObject::connect(teacherBox, &QComboBox::currentIndexChanged, run, follow);
    // Sets the starting state, as the boxes report only changes made after the connections.
    follow();
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto choice = std::make_shared<TeacherTransferChoice>();
    // The choice is written before the dialog is accepted, because the coroutine reads it as soon
    // as the wait ends. The handler holds its own share of the pointer.
    QObject::connect(run, &QPushButton::clicked, dialog, [=] {
        if (entryBox->currentIndex() < 0 || teacherBox->currentIndex() < 0)
            return;
        *choice = {entryBox->currentData().toString(), teacherBox->currentData().toString()};
        dialog->accept();
    });

    const int answer = co_await NorvoDialogs::run(dialog);
    if (answer != QDialog::Accepted)
        co_return std::nullopt;
    co_return *choice;
}

} // namespace

namespace ManagerTeacherActions {

// The parameters are taken by value, as in the other actions here: a coroutine goes on after its
// caller has returned, and references to the caller's strings could be dangling by then.
QCoro::Task<> createNewTeacher(QPointer<QWidget> screen, QString schoolId, QString schoolName)
{
    if (!screen)
        co_return;
    const std::optional<QVariantMap> form = co_await AddTeacherDialog::run(screen, schoolName);
    if (!form || !screen)
        co_return;
    const QString name = RecordText::of(*form, u"fullName"_s).trimmed();
    const QString email = RecordText::of(*form, u"email"_s).trimmed().toLower();
    const QString password = RecordText::of(*form, u"password"_s);
    if (name.isEmpty() || email.isEmpty() || password.size() < ManagerTeacherStaff::minimumPasswordLength) {
        teacherActionsSay(screen, u"تحقق من الاسم والبريد وكلمة المرور"_s);
        co_return;
    }
    // The exception is only stored in the handler, whatever its type, and put into words
    // afterwards by teacherCreationMessage.
    std::exception_ptr failure;
    try {
        co_await ManagerTeacherStaff::createNewTeacher(schoolId, schoolName, name, email, password);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        teacherActionsSay(screen, teacherCreationMessage(failure));
    else
        // Linked to the school, the teacher still sees it only through a subject of its own.
        teacherActionsSay(screen, u"تم إنشاء حساب المدرس "_s + name + u" وربطه بالمدرسة"_s + kTeacherNeedsSubjectHint);
}

// Goes through two reads before it asks anything: the scope says where teachers may come from, and
// the candidates are then loaded within it. The scope's branchMode also picks the wording of the
// title and the messages.
QCoro::Task<> addTeacherFromInvestorSchools(QPointer<QWidget> screen, QString schoolId, QString schoolName)
{
    if (!screen)
        co_return;
    ManagerTeacherStaff::ImportScope scope;
    QString refusal;
    try {
        scope = co_await ManagerTeacherStaff::importScope(schoolId);
    } catch (const NorvoError &e) {
        // A refusal already carries a message meant for the user and is shown as it is. Other
        // errors get a prefix saying that the schools could not be determined.
        refusal = e.code() == ManagerTeacherStaff::importRefusalCode ? e.message()
                                                                     : u"تعذر تحديد مدارس الاستيراد: "_s + e.message();
    } catch (const std::exception &e) {
        refusal = u"تعذر تحديد مدارس الاستيراد: "_s + NorvoWidgetKit::errorText(e);
    }
    if (!screen)
        co_return;
    if (!refusal.isEmpty()) {
        teacherActionsSay(screen, refusal);
        co_return;
    }

    QString failure;
    QList<TeacherImportCandidate> candidates;
    try {
        candidates = co_await ManagerTeacherStaff::loadImportCandidates(schoolId, scope);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    if (!screen)
        co_return;
    if (!failure.isEmpty()) {
        teacherActionsSay(screen, u"تعذر استيراد المدرس: "_s + failure);
        co_return;
    }
    // An empty list is not an error, so it gets its own text and the chooser is not opened without
    // entries.
    if (candidates.isEmpty()) {
        teacherActionsSay(screen, scope.branchMode ? u"لا يوجد مدرسون متاحون في فروع الدوفران الأخرى"_s
                                                   : u"لا يوجد مدرسون متاحون في مدارس المستثمر الأخرى"_s);
        co_return;
    }
    const QString title = scope.branchMode ? u"استيراد مدرس من فروع الدوفران"_s : u"اختر المدرس"_s;
    const std::optional<QString> chosen = co_await teacherImportChooser(screen, title, candidates);
    if (!chosen || !screen)
        co_return;
    // The failure text is still empty here, since a failed candidate load has returned above. What
    // it holds after this block comes from the import alone.
    try {
        co_await ManagerTeacherStaff::importTeacher(schoolId, schoolName, *chosen);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    if (!failure.isEmpty())
        teacherActionsSay(screen, u"تعذر استيراد المدرس: "_s + failure);
    else
        teacherActionsSay(screen, scope.branchMode ? u"تم ربط المدرس بفرع الدوفران؛ عيّن مواده وصفوفه وشعبه لهذا الفرع"_s
                                                   : u"تم ربط المدرس بالمدرسة؛ يمكنك الآن تعيين مواده وشعبه"_s);
}

// Moves one subject entry of the teacher to another teacher. The entries and candidates are worked
// out once from the copies passed in, and the dialog and the lookups after it use these same
// lists.
QCoro::Task<> replaceOrUnlinkTeacher(QPointer<QWidget> screen, QString schoolId, QString schoolName,
                                     TeacherViewData teacher, QList<TeacherViewData> allTeachers)
{
    if (!screen)
        co_return;
    const QList<TeacherViewData> candidates = ManagerTeacherStaff::transferCandidates(teacher, allTeachers);
    const QList<QVariantMap> entries = ManagerTeacherStaff::schoolEntries(teacher, schoolId);
    // The dialog can be run only with one pick from each box, so an empty list on either side ends
    // the action with a message saying what is missing.
    if (entries.isEmpty()) {
        teacherActionsSay(screen, u"لا توجد مادة مرتبطة بهذا المدرس في المدرسة"_s);
        co_return;
    }
    if (candidates.isEmpty()) {
        teacherActionsSay(screen, u"أنشئ أو اربط مدرساً بديلاً أولاً"_s);
        co_return;
    }
    const std::optional<TeacherTransferChoice> choice =
        co_await teacherTransferDialog(screen, teacher.name, entries, candidates);
    if (!choice || !screen)
        co_return;
    // Turns the chosen keys back into the full records that the transfer takes. The boxes were
    // filled from these lists, so both searches find a match; if a key occurs twice, the first
    // record is taken.
    QVariantMap target;
    for (const QVariantMap &entry : entries) {
        if (ManagerTeacherStaff::keyOf(entry) == choice->entryKey) {
            target = entry;
            break;
        }
    }
    TeacherViewData receiving;
    for (const TeacherViewData &candidate : candidates) {
        if (candidate.documentId == choice->teacherId) {
            receiving = candidate;
            break;
        }
    }
    QString failure;
    try {
        co_await ManagerTeacherStaff::transferAssignment(schoolId, schoolName, teacher, receiving, target);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    if (!failure.isEmpty())
        teacherActionsSay(screen, u"تعذر تنفيذ العملية: "_s + failure);
    else
        teacherActionsSay(screen, u"تم نقل المادة إلى المدرس الجديد مع جميع السجلات السابقة"_s);
}

// Checks first, asks second, acts last: a teacher who still has entries in the school is turned
// away before the confirmation appears.
QCoro::Task<> archiveTeacher(QPointer<QWidget> screen, QString schoolId, QString schoolName, TeacherViewData teacher)
{
    if (!screen)
        co_return;
    QStringList identities;
    bool holdsEntries = false;
    QString failure;
    try {
        // The identities are read once and used twice, for the entry check here and for the
        // archiving below, so both steps work on the same set.
        identities = co_await ManagerTeacherStaff::removalIdentities(teacher);
        holdsEntries = co_await ManagerTeacherStaff::holdsSchoolEntries(identities, schoolId);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    if (!screen)
        co_return;
    if (!failure.isEmpty()) {
        teacherActionsSay(screen, u"تعذر حذف المدرس: "_s + failure);
        co_return;
    }
    // The subjects have to be moved to another teacher first, which is what replaceOrUnlinkTeacher
    // does.
    if (holdsEntries) {
        teacherActionsSay(screen, u"انقل جميع مواد المدرس إلى بديل قبل حذفه"_s);
        co_return;
    }
    QList<NorvoDialogs::Button> buttons;
    buttons.append(NorvoDialogs::Button{u"إلغاء"_s, false, QIcon(), false, false, u"teacherArchiveCancel"_s});
    // The screen's style can be used here because the screen was checked above and nothing is
    // awaited in between.
    buttons.append(NorvoDialogs::Button{u"إلغاء الارتباط وحفظ السجل"_s, true,
                                        screen->style()->standardIcon(QStyle::SP_DirClosedIcon), true, true,
                                        u"teacherArchiveConfirm"_s});
    const QVariant answer = co_await NorvoDialogs::ask(
        screen, u"إلغاء ارتباط "_s + teacher.name,
        u"سيُلغى ارتباط المدرس بهذه المدرسة فقط، وتبقى جميع سجلاته السابقة وحسابه محفوظة وفعّالة."_s, buttons,
        u"teacherArchiveDialog"_s);
    // Only an answer of true goes on. An empty answer differs from true and counts as a cancel,
    // just like the cancel button's false.
    if (!screen || answer != QVariant(true))
        co_return;
    try {
        co_await ManagerTeacherStaff::archiveTeacher(schoolId, schoolName, teacher, identities);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    if (!failure.isEmpty())
        teacherActionsSay(screen, u"تعذر حذف المدرس: "_s + failure);
    else
        teacherActionsSay(screen, u"تم إلغاء ارتباط المدرس بهذه المدرسة وحفظه في السجل"_s);
}

// Needs no dialog: the history id and the record go straight to ManagerTeacherStaff. The success
// text reminds the manager to link subjects where needed.
QCoro::Task<> restoreArchivedTeacher(QPointer<QWidget> screen, QString schoolId, QString schoolName, QString historyId,
                                     QVariantMap record)
{
    if (!screen)
        co_return;
    QString failure;
    try {
        co_await ManagerTeacherStaff::restoreArchivedTeacher(schoolId, schoolName, historyId, record);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    if (!failure.isEmpty())
        teacherActionsSay(screen, u"تعذر استعادة المدرس: "_s + failure);
    else
        teacherActionsSay(screen, u"تمت استعادة المدرس؛ اربط مواده عند الحاجة"_s);
}

} // namespace ManagerTeacherActions
