// The account search of the school accounts screen: a receipt number first, else part of a name;
// a found receipt printed again, a found student's card on a page of its own.
#include "accounts/school_accounts_page.h"

#include "accounts/school_accounts_search.h"
#include "accounts/student_account_card.h"
#include "services/norvo_error.h"
#include "services/norvo_firestore_compat.h"
#include "tuition/tuition_pdf_service.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_ui_result.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_form_button_row.h"
#include "widgets/dovrane_page_bar.h"
#include "widgets/dovrane_screen_background.h"
#include "widgets/dovrane_scroll_list.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The query: the typed text trimmed, or nothing on "إلغاء". An empty field keeps the dialog open.
QCoro::Task<std::optional<QString>> accountsSearchQuery(QWidget *context)
{
    // Held in a QPointer, which the button and Enter handlers copy.
    QPointer<QDialog> dialog = NorvoDialogs::create(context, u"بحث الحسابات"_s, u"accountsSearchDialog"_s);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());

    auto *field = new QLineEdit(dialog);
    field->setObjectName(u"accountsSearchField"_s);
    NorvoWidgetKit::setUpTextBox(field);
    field->setPlaceholderText(u"مثال: أحمد محمد أو رقم الوصل"_s);
    field->addAction(dialog->style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::LeadingPosition);
    layout->addWidget(NorvoWidgetKit::fieldLabel(u"اسم الطالب أو رقم الوصل"_s, field, dialog));
    layout->addWidget(field);

    // Enter is the field's search action, handled once below.
    const DovraneFormButtonRow buttons =
        DovraneFormButtonRow::create(dialog, u"بحث"_s, u"accountsSearchSubmit"_s, u"accountsSearchCancel"_s);
    QPushButton *cancel = buttons.cancel;
    QPushButton *submit = buttons.confirm;
    layout->addLayout(buttons.row);

    // Lives in the coroutine frame, which stays suspended while the dialog runs; that is what lets
    // the search handler write to it by reference.
    std::optional<QString> text;
    const auto search = [&text, dialog, field] {
        // Text of spaces only trims to nothing and is ignored like an empty field.
        const QString typed = field->text().trimmed();
        if (typed.isEmpty())
            return;
        text = typed;
        dialog->done(QDialog::Accepted);
    };
    // Enter and the button share one handler, so both follow the same trimming and empty check.
    QObject::connect(field, &QLineEdit::returnPressed, dialog, search);
    QObject::connect(submit, &QPushButton::clicked, dialog, search);
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(QDialog::Rejected); });
    dialog->resize(420, dialog->sizeHint().height());
    field->setFocus();

    const int code = co_await NorvoDialogs::run(dialog);
    // The text is set just before Accepted, so that code comes with a query; any other way of
    // closing gives nothing.
    co_return code == QDialog::Accepted ? text : std::nullopt;
}

// Several students matched the name: the chosen one, or nothing on "إغلاق".
QCoro::Task<std::optional<QueryDocumentSnapshot>> accountsSearchChooseStudent(QWidget *context,
                                                                              QList<QueryDocumentSnapshot> matches)
{
    // The title carries the number of matches, so three students show (3).
    QPointer<QDialog> dialog = NorvoDialogs::create(context, u"نتائج البحث (%1)"_s.arg(matches.size()),
                                                    u"accountsSearchResultsDialog"_s);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());

    auto *list = new QWidget;
    list->setObjectName(u"accountsSearchResults"_s);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Starts as an empty optional and is filled only by a row click. It can therefore be returned
    // without looking at the dialog's result code.
    auto chosen = std::make_shared<std::optional<QueryDocumentSnapshot>>();
    const QIcon person = dialog->style()->standardIcon(QStyle::SP_DirHomeIcon);
    for (qsizetype i = 0; i < matches.size(); ++i) {
        const QueryDocumentSnapshot &student = matches.at(i);
        const QVariantMap data = student.data();
        // Dividers go before each row but the first: three matches get two lines.
        if (i > 0) {
            auto *divider = new QFrame(list);
            divider->setFrameShape(QFrame::HLine);
            divider->setStyleSheet(u"color: #E0E0E0;"_s);
            column->addWidget(divider);
        }
        auto *row = new QPushButton(list);
        // The document id keeps the names of rows apart even when students share a name.
        row->setObjectName(u"accountsSearchResult_"_s + student.id());
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        // Keeps Enter from choosing a student by accident through QDialog's auto-default handling.
        row->setAutoDefault(false);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(8, 8, 8, 8);
        rowLayout->setSpacing(10);
        auto *icon = new QLabel(row);
        icon->setPixmap(person.pixmap(22, 22));
        rowLayout->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = NorvoWidgetKit::boldLabel(RecordText::of(data, u"fullName"_s, u"طالب بدون اسم"_s), row);
        name->setObjectName(u"accountsSearchResultName"_s);
        texts->addWidget(name);
        // The key is chosen by presence, not by content: a missing or null gradeName falls back to
        // grade, while an empty gradeName is still the one read.
        const bool hasGradeName = data.contains(u"gradeName"_s) && !data.value(u"gradeName"_s).isNull();
        const QString grade = RecordText::of(data, hasGradeName ? u"gradeName"_s : u"grade"_s);
        if (!grade.isEmpty())
            texts->addWidget(NorvoWidgetKit::label(grade, u"accountsSearchResultGrade"_s, row));
        rowLayout->addLayout(texts, 1);
        // The labels lie on top of the button, so they let the mouse through and a click anywhere
        // on the row reaches it. This has to follow the creation of all the labels, since
        // findChildren sees only those that exist.
        for (QLabel *label : row->findChildren<QLabel *>())
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A QPushButton takes its size hint from its own text and icon, not from a layout placed
        // inside it, so without this the row would be too low for its labels.
        row->setMinimumHeight(rowLayout->sizeHint().height());
        // Captures a copy of the snapshot, although student is a reference into the list, so the
        // handler does not depend on the loop variable.
        QObject::connect(row, &QPushButton::clicked, dialog, [dialog, chosen, student] {
            *chosen = student;
            dialog->done(QDialog::Accepted);
        });
        column->addWidget(row);
    }
    // Takes up spare height, so a short list stays at the top.
    column->addStretch(1);
    auto *scroll = DovraneScrollList::around(list, dialog);
    // Grows with the rows up to a limit: content 120 high gives 128, while content 500 high gives
    // 360 and scrolls.
    scroll->setMinimumHeight(qMin(360, list->sizeHint().height() + 8));
    layout->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *close = new QPushButton(u"إغلاق"_s, dialog);
    close->setObjectName(u"accountsSearchResultsClose"_s);
    close->setProperty("variant", u"text"_s);
    QObject::connect(close, &QPushButton::clicked, dialog, [dialog] { dialog->done(QDialog::Rejected); });
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // The width is fixed at 420 and the initial height is capped at 560, however many students
    // matched.
    dialog->resize(420, qMin(560, dialog->sizeHint().height()));

    co_await NorvoDialogs::run(dialog);
    co_return *chosen;
}

// The found student's card alone on a page; it keeps the figures of the found document.
QWidget *accountsSearchStudentPage(const QueryDocumentSnapshot &student, const QColor &accent, bool readOnly,
                                   const QString &investorKey)
{
    // Created without a parent; the caller hands the page on to the navigator.
    auto *page = new QWidget;
    page->setObjectName(u"accountsSearchStudentPage"_s);
    page->setAutoFillBackground(true);
    page->setLayoutDirection(Qt::RightToLeft);
    const QString title = RecordText::of(student.data(), u"fullName"_s, u"حساب الطالب"_s);
    auto *bar = DovranePageBar::create(page, title, u"accountsSearchStudent"_s);

    // Filled in by the call below through its address, so it can be used only after that call.
    QVBoxLayout *column = nullptr;
    auto *scroll = DovraneScrollList::column(u"accountsSearchStudentList"_s, QMargins(16, 8, 16, 16), 10, &column);
    column->addWidget(new StudentAccountCard(student, accent, readOnly, investorKey));
    column->addStretch(1);

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(new DovraneScreenBackground(scroll, 0.035, 0.95, page), 1);
    return page;
}

} // namespace

// Tries the text as a receipt number, then as a name. A name with no match gives a message, one
// match opens at once, and several ask the user to choose. The students come from the caller,
// while the payments are read anew for each search.
QCoro::Task<> SchoolAccountsPage::_showAccountSearch(QList<QueryDocumentSnapshot> students)
{
    QPointer self(this);
    const std::optional<QString> text = co_await accountsSearchQuery(this);
    if (!self || !text)
        co_return;
    try {
        // Both keys come from the same text, as the dialog does not ask which kind was typed.
        const QString nameKey = SchoolAccountsSearch::nameKey(*text);
        const QString receiptKey = SchoolAccountsSearch::_receiptKey(*text);
        const QList<QueryDocumentSnapshot> payments = co_await SchoolAccountsSearch::readPayments(schoolId());
        // The page may have been closed during the read; the work below shows messages and dialogs
        // on it.
        if (!self)
            co_return;
        // A receipt match ends the search, so names are compared only when no receipt fits.
        if (const auto receipt = SchoolAccountsSearch::findReceipt(payments, receiptKey)) {
            const auto student = SchoolAccountsSearch::studentOfPayment(students, *receipt);
            // The student is looked up in the list passed in. A receipt whose student is not there
            // stops here with its own message and does not go on to the name search.
            if (!student) {
                NorvoSnackBar::show(this, u"تم العثور على الوصل لكن تعذر العثور على الطالب"_s);
                co_return;
            }
            co_await _openReceiptFromSearch(*receipt, *student);
            co_return;
        }
        const QList<QueryDocumentSnapshot> matches = SchoolAccountsSearch::nameMatches(students, nameKey);
        if (matches.isEmpty()) {
            NorvoSnackBar::show(this, u"لا يوجد طالب أو رقم وصل مطابق للبحث"_s);
            co_return;
        }
        if (matches.size() == 1) {
            // Awaited inside the try, so an error thrown while opening the card is reported by the
            // handler below.
            co_await _openStudentSearchResult(matches.first());
            co_return;
        }
        const std::optional<QueryDocumentSnapshot> chosen = co_await accountsSearchChooseStudent(this, matches);
        // Closing the results list without a choice ends the search silently.
        if (!self || !chosen)
            co_return;
        co_await _openStudentSearchResult(*chosen);
    } catch (const std::exception &error) {
        // An error can arrive after the page is gone; then there is nowhere to show it.
        if (self)
            NorvoSnackBar::show(this, u"تعذر تنفيذ البحث: "_s + SchoolAccountsSearch::shownError(NorvoWidgetKit::errorText(error)));
    }
}

// Opens the card page and waits for the navigator to finish with it; whatever result it gives is
// not used.
QCoro::Task<> SchoolAccountsPage::_openStudentSearchResult(QueryDocumentSnapshot student)
{
    NorvoNavigator *navigator = NorvoNavigator::of(this);
    // Checked before the page is built, so no parentless page is created with nobody to take it.
    if (!navigator)
        co_return;
    co_await navigator->pushForResult(accountsSearchStudentPage(student, accent(), readOnly(), investorKey()));
}

// Asks for a paper size and then prints the receipt. Reading and printing errors are shown here
// and do not reach the search's own handler.
QCoro::Task<> SchoolAccountsPage::_openReceiptFromSearch(QueryDocumentSnapshot payment, QueryDocumentSnapshot student)
{
    QPointer self(this);
    const QString text = u"رقم الوصل: "_s + SchoolAccountsSearch::_paymentReceiptNumber(payment) + u"\n"_s
                         + u"الطالب: "_s + RecordText::of(student.data(), u"fullName"_s) + u"\n\n"_s
                         + u"اختر قياس ملف PDF."_s;
    // The second value of each entry is its answer: A5 and A4 return their text, while cancel
    // carries an empty QVariant.
    QList<NorvoDialogs::Button> buttons{
        NorvoDialogs::Button{u"إلغاء"_s, {}, {}, false, false, u"accountsReceiptCancel"_s},
        NorvoDialogs::Button{u"A5"_s, u"A5"_s, {}, false, false, u"accountsReceiptA5"_s},
        NorvoDialogs::Button{u"A4"_s, u"A4"_s, {}, true, false, u"accountsReceiptA4"_s},
    };
    const QVariant size =
        co_await NorvoDialogs::ask(this, u"تم العثور على الوصل"_s, text, buttons, u"accountsReceiptDialog"_s);
    // An invalid answer means no size was chosen, so nothing is read or printed.
    if (!self || !size.isValid())
        co_return;
    try {
        // Reads the student again, because the snapshot in hand dates from when the list was
        // loaded and the receipt should show current data.
        const DocumentSnapshot fresh =
            co_await NorvoFirestoreCompat::instance().collection(u"students"_s).doc(student.id()).get();
        if (!self)
            co_return;
        // If the document no longer exists, the earlier snapshot is used so the receipt can still
        // be made.
        const QVariantMap record = fresh.exists() ? fresh.data().value_or(QVariantMap()) : student.data();
        // The first argument is true for A5 and false for A4. The payment goes by id alone, while
        // the student goes as both record and id.
        co_await TuitionPdfService::printStudentReceipt(size.toString() == u"A5"_s, record, student.id(), payment.id());
    } catch (const std::exception &error) {
        // The dialog, the read and the printing each take time, so the page is checked again
        // before a message is shown on it.
        if (self)
            NorvoSnackBar::show(this, SchoolAccountsSearch::shownError(NorvoWidgetKit::errorText(error)));
    }
}
