/*
 * Lists the students who wait for the manager and carries out either decision on them: approval
 * into a section, or return to the accounts staff with an optional reason. The panel fills itself
 * from m_pendingError or m_pendingLatest, at once and again on each pendingStudentsChanged, and
 * its buttons start one coroutine for the chosen student. Both coroutines ask in a dialog first
 * and write only after it is accepted; approval also copies the placement to the sign-in accounts.
 * The page may be deleted while a dialog or a write is awaited, so they test a QPointer to it
 * before using it again.
 */
#include "student_records/manager_all_students_page.h"

#include "dovrane_theme.h"
#include "services/norvo_firestore_compat.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_watermark_card.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Only the stored boolean true counts.
bool pendingFlagSet(const QVariantMap &record, const QString &key)
{
    const QVariant value = record.value(key);
    // The type is tested because toBool would also convert other values: a stored number 1 or text
    // "true" gives false here, and so does a missing key, whose QVariant is invalid.
    return value.typeId() == QMetaType::Bool && value.toBool();
}

// gradeName, or the older grade field when gradeName is missing or null; trimmed.
QString pendingGradeOf(const QVariantMap &student)
{
    // Trimmed so that it can be compared with the trimmed gradeName of a section in
    // _approvePendingStudent.
    return RecordText::of(student, u"gradeName"_s, RecordText::of(student, u"grade"_s)).trimmed();
}

// fullName, else the older name field, else the fallback (missing or null fields fall through).
QString pendingNameOf(const QVariantMap &student, const QString &fallback)
{
    return RecordText::of(student, u"fullName"_s, RecordText::of(student, u"name"_s, fallback));
}

QVariant pendingServerTime()
{
    // The server puts in its own time when it stores the write, so these fields do not depend on
    // the clock of the manager's device.
    return QVariant::fromValue(FieldValue::serverTimestamp());
}

// One section the student may be approved into.
struct PendingSectionChoice
{
    // Document id of the section; it travels as the item data of the combo box and is what tells
    // two sections of the same name apart.
    QString id;
    QString name; // as stored
};

QLabel *pendingLine(const QString &text, const QString &objectName, QWidget *parent, const QString &style = {})
{
    QLabel *label = NorvoWidgetKit::label(text, objectName, parent);
    if (!style.isEmpty())
        label->setStyleSheet(style);
    return label;
}

// The returned row has no parent yet, so the caller has to add it to the dialog's layout.
QHBoxLayout *pendingDialogButtons(QPushButton *cancel, QPushButton *confirm)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addStretch(1);
    for (QPushButton *button : {cancel, confirm}) {
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then
        // press one of them without a deliberate choice.
        button->setAutoDefault(false);
        button->setCursor(Qt::PointingHandCursor);
        row->addWidget(button);
    }
    return row;
}

} // namespace

// Returns a panel without a parent, which the caller must place in its screen. The sections are
// copied into the approve buttons, so an approval offers the sections known when the panel was
// made, not ones added later.
QWidget *ManagerAllStudentsPage::_pendingRequestsPanel(const QList<QueryDocumentSnapshot> &sections)
{
    auto *panel = new QWidget;
    panel->setObjectName(u"allStudentsPending"_s);
    panel->setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Shared, because the signal connection holds its own copy of fill and both copies must find
    // the same current card. The QPointer turns null by itself if that card is deleted elsewhere.
    auto content = std::make_shared<QPointer<QWidget>>();

    // The whole content is built again from the latest list (or failure) of the live queries.
    const auto fill = [this, panel, column, content, sections] {
        if (QWidget *old = content->data()) {
            // Hidden at once so that the layout gives it no room beside the new card. The deletion
            // waits for the event loop, as one of the old widgets may still be handling an event.
            old->hide();
            old->deleteLater();
        }
        *content = nullptr;

        // A failure wins over a list that arrived earlier: the students are not shown while an
        // error text is set.
        if (!m_pendingError.isEmpty()) {
            auto *inner = new QWidget;
            auto *row = new QHBoxLayout(inner);
            row->setContentsMargins(14, 12, 14, 12);
            row->setSpacing(10);
            auto *icon = new QLabel(inner);
            icon->setObjectName(u"pendingErrorIcon"_s);
            icon->setPixmap(panel->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(28, 28));
            row->addWidget(icon, 0, Qt::AlignTop);
            auto *texts = new QVBoxLayout;
            texts->addWidget(NorvoWidgetKit::boldLabel(u"طلبات الطلاب المعلقة"_s, inner));
            texts->addWidget(pendingLine(u"تعذر التحميل: "_s + m_pendingError, u"pendingErrorText"_s, inner,
                                         u"color: #B71C1C;"_s));
            row->addLayout(texts, 1);
            auto *card = new DovraneWatermarkCard(inner, QMargins(), Qt::white, std::nullopt, 20);
            card->setObjectName(u"pendingError"_s);
            column->addWidget(card);
            *content = card;
            if (panel->parentWidget())
                panel->show();
            return;
        }

        // Waiting for the manager: handed over (by status or by flag), of an allowed school, not hidden.
        QList<QPair<QString, QueryDocumentSnapshot>> waiting;
        // Null until a first result is there, which leaves the waiting list empty and the panel
        // hidden.
        if (m_pendingLatest) {
            for (const QueryDocumentSnapshot &document : m_pendingLatest->documents()) {
                const QVariantMap student = document.data();
                // Either mark is enough. A record whose status is something else but whose
                // pendingManagerAssignment is true is still listed, which is why both decisions
                // below write the two fields together.
                const bool handedOver = RecordText::of(student, u"registrationStatus"_s) == u"pending_manager"_s
                                        || pendingFlagSet(student, u"pendingManagerAssignment"_s);
                if (!handedOver || !m_schoolIds.contains(RecordText::of(student, u"schoolId"_s))
                    || pendingFlagSet(student, u"isDeleted"_s))
                    continue;
                // The sort key is fullName alone; the older name field that pendingNameOf may show
                // on the card plays no part in the order.
                waiting.append({RecordText::of(student, u"fullName"_s), document});
            }
        }
        if (waiting.isEmpty()) {
            // An explicit hide also holds when the parent is shown later, so an empty panel stays
            // out of sight until a later fill calls show.
            panel->hide();
            return;
        }
        // QString's operator compares code units, not the rules of a locale. Students with equal
        // names keep the order in which the query returned them.
        std::stable_sort(waiting.begin(), waiting.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });

        auto *tile = new QWidget;
        auto *tileColumn = new QVBoxLayout(tile);
        tileColumn->setContentsMargins(14, 12, 14, 12);
        tileColumn->setSpacing(10);

        auto *header = new QHBoxLayout;
        header->setSpacing(10);
        auto *count = new QLabel(QString::number(waiting.size()), tile);
        count->setObjectName(u"pendingCount"_s);
        count->setAlignment(Qt::AlignCenter);
        // A square of 32 with the radius of 16 set below is drawn as a circle.
        count->setFixedSize(32, 32);
        count->setStyleSheet(u"background: #EF6C00; color: white; border-radius: 16px; font-weight: bold;"_s);
        header->addWidget(count, 0, Qt::AlignVCenter);
        auto *titles = new QVBoxLayout;
        titles->setSpacing(2);
        QLabel *title = NorvoWidgetKit::boldLabel(u"طلبات معلقة"_s, tile, 1.1);
        title->setObjectName(u"pendingTitle"_s);
        titles->addWidget(title);
        titles->addWidget(pendingLine(u"طلاب أضافتهم الحسابات ويحتاجون اختيار شعبة"_s, u"pendingSubtitle"_s, tile,
                                      u"color: #5A6B7B;"_s));
        header->addLayout(titles, 1);
        auto *toggle = new QToolButton(tile);
        toggle->setObjectName(u"pendingToggle"_s);
        toggle->setCheckable(true);
        // Checked means open. The state lives in the page, not in the button, so that a refill
        // from the live queries does not unfold a list the manager has folded. It is set before
        // the signal is connected, so building the tile does not run the handler.
        toggle->setChecked(!m_pendingPanelFolded);
        toggle->setAutoRaise(true);
        toggle->setArrowType(m_pendingPanelFolded ? Qt::DownArrow : Qt::UpArrow);
        header->addWidget(toggle, 0, Qt::AlignVCenter);
        tileColumn->addLayout(header);

        auto *list = new QWidget(tile);
        list->setObjectName(u"pendingList"_s);
        auto *cards = new QVBoxLayout(list);
        cards->setContentsMargins(0, 0, 0, 0);
        cards->setSpacing(8);
        // Each card works on its own copy of the record. The name bound here is only the sort key;
        // the visible name comes from pendingNameOf.
        for (const auto &[fullName, document] : std::as_const(waiting)) {
            const QVariantMap student = document.data();
            const QString id = document.id();
            auto *body = new QWidget;
            auto *lines = new QVBoxLayout(body);
            lines->setContentsMargins(12, 10, 12, 10);
            lines->setSpacing(4);
            QLabel *name = NorvoWidgetKit::nameLabel(pendingNameOf(student, u"طالب"_s), u"pendingName"_s, body);
            lines->addWidget(name);
            const QString school = RecordText::of(student, u"schoolName"_s);
            const QString grade = pendingGradeOf(student);
            const QString phone = _guardianPhone(student);
            const QString address = _address(student);
            // Each detail gets a line only when it has text, so a student with just a school and a
            // phone shows the name and two lines, with no empty labels.
            if (!school.isEmpty())
                lines->addWidget(pendingLine(school, u"pendingSchool"_s, body));
            if (!grade.isEmpty())
                lines->addWidget(pendingLine(u"الصف: "_s + grade, u"pendingGrade"_s, body));
            if (!phone.isEmpty())
                lines->addWidget(pendingLine(u"ولي الأمر: "_s + phone, u"pendingPhone"_s, body));
            if (!address.isEmpty())
                lines->addWidget(pendingLine(u"العنوان: "_s + address, u"pendingAddress"_s, body));

            auto *buttons = new QHBoxLayout;
            buttons->setSpacing(8);
            auto *approve = new QPushButton(u"موافقة واختيار شعبة"_s, body);
            // The document id keeps the object names of the buttons and cards distinct from
            // student to student.
            approve->setObjectName(u"pendingApprove_"_s + id);
            DovraneTheme::setVariant(approve, u"filled"_s);
            auto *giveBack = new QPushButton(u"إرجاع للحسابات"_s, body);
            giveBack->setObjectName(u"pendingReturn_"_s + id);
            DovraneTheme::setVariant(giveBack, u"destructive"_s);
            buttons->addWidget(approve, 1);
            buttons->addWidget(giveBack, 1);
            lines->addLayout(buttons);
            // The document is captured by value, so the button keeps working on the record its
            // card shows even after m_pendingLatest has been replaced. The call itself starts the
            // coroutine; the callback is empty because the coroutine reports its own outcome.
            connect(approve, &QPushButton::clicked, this, [this, document, sections] {
                QCoro::connect(_approvePendingStudent(document, sections), this, [] {});
            });
            connect(giveBack, &QPushButton::clicked, this, [this, document] {
                QCoro::connect(_returnPendingStudentToAccounts(document), this, [] {});
            });

            auto *card = new DovraneWatermarkCard(body, QMargins(), Qt::white, std::nullopt, 18);
            card->setObjectName(u"pendingStudent_"_s + id);
            cards->addWidget(card);
        }
        list->setVisible(!m_pendingPanelFolded);
        tileColumn->addWidget(list);
        // Folding only changes visibility and the arrow, without a refill. The list is the context
        // object, so the connection ends with this card, while the page is guarded separately
        // because the handler writes to it.
        connect(toggle, &QToolButton::toggled, list, [page = QPointer(this), list, toggle](bool open) {
            if (page)
                page->m_pendingPanelFolded = !open;
            toggle->setArrowType(open ? Qt::UpArrow : Qt::DownArrow);
            list->setVisible(open);
        });

        auto *card = new DovraneWatermarkCard(tile, QMargins(), Qt::white, std::nullopt, 20);
        card->setObjectName(u"pendingTile"_s);
        column->addWidget(card);
        *content = card;
        // A panel not yet placed in its screen would open as a window of its own.
        if (panel->parentWidget())
            panel->show();
    };
    // The first fill shows what the page already knows, without waiting for the next signal.
    fill();
    // The panel is the context object: once it is deleted fill is no longer called, so its plain
    // pointers to the panel and the column are not used after that.
    connect(this, &ManagerAllStudentsPage::pendingStudentsChanged, panel, fill);
    return panel;
}

// Collects the sections that fit the student, lets the manager choose one, then writes the
// student, the accounts and finally refreshes the page. The arguments are taken by value because
// the card that started the call may be rebuilt while the dialog is open.
QCoro::Task<> ManagerAllStudentsPage::_approvePendingStudent(QueryDocumentSnapshot student,
                                                            QList<QueryDocumentSnapshot> sections)
{
    QPointer self(this);
    const QVariantMap record = student.data();
    const QString schoolId = RecordText::of(record, u"schoolId"_s).trimmed();
    const QString grade = pendingGradeOf(record);
    const QString name = pendingNameOf(record, u"الطالب"_s);

    QList<PendingSectionChoice> candidates;
    for (const QueryDocumentSnapshot &section : std::as_const(sections)) {
        const QVariantMap row = section.data();
        // School and grade must both match after trimming, and placeholder or nameless sections
        // are left out. For a student of school s1 and grade G1, a section with s1 and " G1 " is
        // offered, while one with s2 and G1 is not.
        if (pendingFlagSet(row, u"isNoSection"_s) || RecordText::of(row, u"schoolId"_s).trimmed() != schoolId
            || RecordText::of(row, u"gradeName"_s).trimmed() != grade
            || RecordText::of(row, u"name"_s).trimmed().isEmpty())
            continue;
        candidates.append({section.id(), RecordText::of(row, u"name"_s)});
    }
    // Without a section to choose there is nothing to approve into, so the call ends before a
    // dialog opens and the record stays as it is.
    if (candidates.isEmpty()) {
        NorvoSnackBar::show(this, u"لا توجد شعبة مضافة للصف "_s + grade + u". أضف شعبة أولاً ثم اعتمد الطالب."_s);
        co_return;
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const PendingSectionChoice &a, const PendingSectionChoice &b) { return a.name < b.name; });

    QDialog *dialog = NorvoDialogs::create(this, u"اعتماد "_s + name, u"pendingApproveDialog"_s);
    dialog->setMinimumWidth(420);
    dialog->setMaximumWidth(520);
    // The cast is unchecked and relies on NorvoDialogs::create giving its dialogs a vertical box
    // layout; the other dialogs of this page rely on it too.
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    layout->addWidget(NorvoWidgetKit::label(u"الصف: "_s + grade, u"pendingApproveGrade"_s, dialog));
    auto *choice = new QComboBox(dialog);
    choice->setObjectName(u"pendingApproveSection"_s);
    for (const PendingSectionChoice &candidate : std::as_const(candidates))
        choice->addItem(candidate.name.isEmpty() ? u"شعبة"_s : candidate.name, candidate.id);
    choice->setPlaceholderText(u"اختيار الشعبة إلزامي"_s);
    // A combo box selects its first item as soon as one is added. Going back to -1 shows the
    // placeholder and forces a deliberate choice instead of a silent first section.
    choice->setCurrentIndex(-1);
    layout->addWidget(NorvoWidgetKit::fieldLabel(u"اختيار الشعبة إلزامي"_s, choice, dialog));
    layout->addWidget(choice);
    layout->addWidget(NorvoWidgetKit::label(u"لن يتحول الطالب إلى فعال إلا بعد اختيار الشعبة."_s,
                                            u"pendingApproveNote"_s, dialog));
    auto *cancel = new QPushButton(u"إلغاء"_s, dialog);
    cancel->setObjectName(u"pendingApproveCancel"_s);
    DovraneTheme::setVariant(cancel, u"outlined"_s);
    auto *confirm = new QPushButton(u"اعتماد وإضافة للشعبة"_s, dialog);
    confirm->setObjectName(u"pendingApproveConfirm"_s);
    DovraneTheme::setVariant(confirm, u"filled"_s);
    // Starts disabled to match the index of -1; the handler below enables it once a real item is
    // selected.
    confirm->setEnabled(false);
    layout->addLayout(pendingDialogButtons(cancel, confirm));

    // Carries the choice out of the dialog. It is filled before accept, so the coroutine needs no
    // widget of the dialog after run has returned.
    auto chosenId = std::make_shared<QString>();
    QObject::connect(choice, &QComboBox::currentIndexChanged, confirm,
                     [confirm](int index) { confirm->setEnabled(index >= 0); });
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, choice, chosenId] {
        if (choice->currentIndex() < 0)
            return;
        *chosenId = choice->currentData().toString();
        dialog->accept();
    });

    const int answer = co_await NorvoDialogs::run(dialog);
    // Stops before any write when the page is gone, the dialog was cancelled or no id was handed
    // over.
    if (!self || answer != QDialog::Accepted || chosenId->isEmpty())
        co_return;
    // Looks the section up again by id, so that the id and the name written below come from the
    // same entry.
    const auto chosen = std::find_if(candidates.cbegin(), candidates.cend(),
                                     [&](const PendingSectionChoice &c) { return c.id == *chosenId; });
    if (chosen == candidates.cend())
        co_return;
    const QString sectionId = chosen->id;
    const QString sectionName = chosen->name.trimmed();

    try {
        auto &db = NorvoFirestoreCompat::instance();
        // The status and the flag change together, since either one alone would keep the student
        // in the waiting list. The empty reason clears one left by an earlier return.
        const QVariantMap approval{
            {u"registrationStatus"_s, u"active"_s},
            {u"managerApprovalStatus"_s, u"approved"_s},
            {u"pendingManagerAssignment"_s, false},
            {u"managerReturnReason"_s, QString()},
            {u"managerApprovedAt"_s, pendingServerTime()},
            {u"sectionId"_s, sectionId},
            {u"sectionName"_s, sectionName},
            {u"isActive"_s, true},
            {u"updatedAt"_s, pendingServerTime()},
        };
        // Firestore's update changes only the named fields and fails if the document no longer
        // exists, so an approval does not create a record holding nothing but these fields.
        co_await db.collection(u"students"_s).doc(student.id()).update(approval);

        // The student portal takes the school, grade and section from the sign-in accounts.
        const QuerySnapshot accounts = co_await db.collection(u"users"_s).where(u"studentId"_s, student.id()).get();
        // Uses the same trimmed school, grade and section name that the choice was made with, so
        // the accounts agree with the section the student now belongs to.
        const QVariantMap placed{
            {u"schoolId"_s, schoolId},
            {u"schoolName"_s, RecordText::of(record, u"schoolName"_s)},
            {u"gradeName"_s, grade},
            {u"sectionId"_s, sectionId},
            {u"sectionName"_s, sectionName},
            {u"registrationStatus"_s, u"active"_s},
            {u"updatedAt"_s, pendingServerTime()},
        };
        // Merging keeps the other fields of each account; a plain set would replace the whole
        // document.
        const SetOptions merge{true};
        for (const QueryDocumentSnapshot &account : accounts.documents())
            co_await account.reference().set(placed, merge);
        // Closing the page does not stop the writes above; only the refresh and the message need
        // it.
        if (!self)
            co_return;

        // The section shows its new student, and the grade's activity is read again.
        m_sectionReads.remove(sectionKey(schoolId, grade, sectionId));
        // Forgetting the grade and this student makes the page treat their last activity as not
        // yet loaded.
        m_lastSeenLoaded.remove(grade);
        m_lastSeen.remove(student.id());
        // Has to follow the removals, or the page would be drawn again from the reads kept before
        // the approval.
        rebuild();
        NorvoSnackBar::show(this, u"تم اعتماد "_s + name + u" ونقله إلى شعبة "_s + sectionName);
    } catch (const std::exception &error) {
        if (self)
            NorvoSnackBar::show(this, u"تعذر اعتماد الطالب: "_s + NorvoWidgetKit::errorText(error));
    }
}

// Asks for confirmation and an optional reason, then marks the student's record as returned. It
// writes to that one document only; the sign-in accounts are not touched.
QCoro::Task<> ManagerAllStudentsPage::_returnPendingStudentToAccounts(QueryDocumentSnapshot student)
{
    QPointer self(this);
    const QString name = pendingNameOf(student.data(), u"الطالب"_s);

    QDialog *dialog = NorvoDialogs::create(this, u"إرجاع الطلب للحسابات"_s, u"pendingReturnDialog"_s);
    dialog->setMaximumWidth(500);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    auto *form = new QWidget;
    auto *formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(10);
    formColumn->addWidget(NorvoWidgetKit::label(
        u"سيبقى "_s + name + u" محفوظاً بالكامل مع القسط والدفعات وحساب المنصة إن كان منشأ. لن يتم حذف أي شيء."_s,
        u"pendingReturnText"_s, form));
    auto *reason = new QPlainTextEdit(form);
    reason->setObjectName(u"pendingReturnReason"_s);
    reason->setPlaceholderText(u"مثال: تصحيح الاسم أو الصف أو رقم الهاتف"_s);
    NorvoWidgetKit::setUpTextBox(reason, 3, 3);
    formColumn->addWidget(NorvoWidgetKit::fieldLabel(u"سبب الإرجاع - اختياري"_s, reason, form));
    formColumn->addWidget(reason);
    auto *scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the form, so the form needs no parent of its own.
    scroll->setWidget(form);
    // Tall enough for the whole form on any ordinary screen; it scrolls only when it must.
    const int formWidth = 420;
    form->setFixedWidth(formWidth);
    // Leaves room for a vertical scroll bar beside the form: with a bar of 16 pixels the area is
    // at least 436 wide, and the bar does not cover the fixed 420.
    scroll->setMinimumWidth(formWidth + scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    // Pins the text box to its minimum so that it cannot stretch, and the form height worked out
    // below stays true.
    reason->setFixedHeight(reason->minimumHeight());
    // A wrapped label's own minimum is that of a narrow column: the scroll area would always scroll.
    for (QLabel *label : form->findChildren<QLabel *>())
        if (label->wordWrap())
            label->setMinimumHeight(label->heightForWidth(formWidth));
    // The layout's height for a width is negative when none of its items depends on the width, so
    // the size hint serves as the lower bound.
    const int formHeight = std::max(formColumn->totalHeightForWidth(formWidth), form->sizeHint().height());
    // Eight spare pixels keep the bar away when the form just fits. A form 200 high asks for 208,
    // while one 500 high is held at 420 and scrolls.
    scroll->setMinimumHeight(std::min(420, formHeight + 8));
    layout->addWidget(scroll, 1);

    auto *cancel = new QPushButton(u"إلغاء"_s, dialog);
    cancel->setObjectName(u"pendingReturnCancel"_s);
    DovraneTheme::setVariant(cancel, u"outlined"_s);
    auto *confirm = new QPushButton(u"إرجاع للحسابات"_s, dialog);
    confirm->setObjectName(u"pendingReturnConfirm"_s);
    DovraneTheme::setVariant(confirm, u"destructive"_s);
    layout->addLayout(pendingDialogButtons(cancel, confirm));

    // Follows each change of the text, so the reason can be read after the dialog has closed. If
    // nothing is typed it stays empty, which is allowed.
    auto typed = std::make_shared<QString>();
    QObject::connect(reason, &QPlainTextEdit::textChanged, dialog, [reason, typed] { *typed = reason->toPlainText(); });
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);

    const int answer = co_await NorvoDialogs::run(dialog);
    // Cancelling the dialog discards the typed reason and writes nothing.
    if (!self || answer != QDialog::Accepted)
        co_return;

    try {
        // Neither the new status nor the cleared flag meets the test of the waiting list, so the
        // student drops out of the panel with the next result of the live query.
        const QVariantMap returned{
            {u"registrationStatus"_s, u"returned_to_accounts"_s},
            {u"managerApprovalStatus"_s, u"returned"_s},
            {u"pendingManagerAssignment"_s, false},
            {u"managerReturnReason"_s, typed->trimmed()},
            {u"managerReturnedAt"_s, pendingServerTime()},
            {u"updatedAt"_s, pendingServerTime()},
        };
        // Needed for what the dialog promises: fields not named here, such as the section or
        // payment details, keep their values.
        const SetOptions merge{true};
        co_await NorvoFirestoreCompat::instance().collection(u"students"_s).doc(student.id()).set(returned, merge);
        if (self)
            NorvoSnackBar::show(this, u"تم إرجاع الطلب للحسابات بدون حذف الطالب أو أي دفعة"_s);
    } catch (const std::exception &error) {
        if (self)
            NorvoSnackBar::show(this, u"تعذر إرجاع الطلب: "_s + NorvoWidgetKit::errorText(error));
    }
}
