/*
 * Leads the administrator through creating a staff account tied to schools, or changing the
 * schools of an existing one. create asks for the account, checks the texts, then has
 * pickStaffSchools run the choice; editSchools goes straight to the choice. Both then write one
 * users document, show a bar and report an Outcome. The page can be destroyed during a wait, so a
 * QPointer to it is tested before the page is touched again. The busy mark goes on only once
 * schools are chosen, and whichever function ends the work on a living page takes it off.
 */
#include "system_admin/staff_school_account_flow.h"

#include "services/auth_service.h"
#include "services/norvo_firestore_compat.h"
#include "system_admin/staff_account_service.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"

#include <QDebug>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kStaffShortPassword = u"كلمة المرور يجب ألا تقل عن 6 أحرف"_s;
constexpr int kStaffDialogMaxWidth = 520;

struct StaffTyped
{
    QString name;
    QString username;
    QString password;
};

// The account dialog; the typed texts as they stand, or nothing on "إلغاء".
QCoro::Task<std::optional<StaffTyped>> askStaffAccount(StaffSchoolAccountFlow::Screen screen)
{
    QDialog *dialog = NorvoDialogs::create(screen.page, screen.dialogTitle, screen.dialogObjectName);
    dialog->setMaximumWidth(kStaffDialogMaxWidth);
    // The cast is unchecked: it relies on NorvoDialogs::create giving the dialog a QVBoxLayout.
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());

    auto *scroll = new QScrollArea(dialog);
    scroll->setObjectName(u"staffAccountForm"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *form = new QWidget(scroll);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);

    auto *name = new QLineEdit(form);
    name->setObjectName(u"staffName"_s);
    NorvoWidgetKit::setUpTextBox(name);
    name->addAction(screen.nameIcon, QLineEdit::LeadingPosition);
    column->addWidget(NorvoWidgetKit::fieldLabel(screen.nameLabel, name, form));
    column->addWidget(name);
    QLineEdit *username = NorvoWidgetKit::signInBox(u"staffUsername"_s, form);
    column->addWidget(NorvoWidgetKit::fieldLabel(u"اسم المستخدم"_s, username, form));
    column->addWidget(username);
    QLineEdit *password = NorvoWidgetKit::signInBox(u"staffPassword"_s, form, true);
    // Added to the hints signInBox left on the box, not put in their place; they ask input methods
    // to hide the text and keep it out of predictive dictionaries.
    password->setInputMethodHints(password->inputMethodHints() | Qt::ImhHiddenText | Qt::ImhSensitiveData);
    column->addWidget(NorvoWidgetKit::fieldLabel(u"كلمة المرور"_s, password, form));
    column->addWidget(password);
    scroll->setWidget(form);
    // As tall as the form while the window has room, scrolling beyond.
    const QWidget *window = NorvoDialogs::parentWindow(screen.page);
    // With a window 800 high the room is 560: a form hint of 300 gives a minimum of 300, while a
    // hint of 700 gives 560 and the rest scrolls.
    const int room = window ? int(window->height() * 0.7) : 600;
    scroll->setMinimumHeight(qMin(form->sizeHint().height(), room));
    // Capped at 520 - 48 = 472: a form hint of 400 asks for 440, one of 450 for 472 rather than
    // 490.
    scroll->setMinimumWidth(qMin(form->sizeHint().width() + 40, kStaffDialogMaxWidth - 48));
    layout->addWidget(scroll);

    const NorvoWidgetKit::ConfirmRow buttons =
        NorvoWidgetKit::confirmRow(dialog, screen.nextText, u"staffConfirm"_s, u"staffCancel"_s);
    buttons.confirm->setIcon(screen.nextIcon);
    layout->addLayout(buttons.row);

    // Shared by the click handler and this coroutine. The texts are copied out before accept, so
    // nothing below reads the line edits once the dialog has finished.
    auto typed = std::make_shared<StaffTyped>();
    QObject::connect(buttons.confirm, &QPushButton::clicked, dialog, [=] {
        *typed = StaffTyped{name->text(), username->text(), password->text()};
        dialog->accept();
    });
    QObject::connect(buttons.cancel, &QPushButton::clicked, dialog, &QDialog::reject);

    auto run = NorvoDialogs::run(dialog);
    const int answer = co_await std::move(run);
    if (answer != QDialog::Accepted)
        co_return std::nullopt;
    co_return *typed;
}

// A failed step's bar: the flow's prefix and the error.
void showStaffFailure(QWidget *page, const QString &prefix, const std::exception &error)
{
    qDebug().noquote() << "StaffSchoolAccountFlow:" << NorvoWidgetKit::errorText(error);
    NorvoSnackBar::showError(page, prefix + NorvoWidgetKit::errorText(error));
}

// What the school choice leaves a flow: the chosen schools' fields to write, with the busy mark on,
// else how it ends.
struct StaffPick
{
    // Set exactly when end is Done, so callers need only test this; without it, end is what they
    // return.
    std::optional<QVariantMap> schools;
    int count = 0; // of the chosen ids
    StaffSchoolAccountFlow::Outcome end = StaffSchoolAccountFlow::Outcome::Stopped;
};

// The schools in list order and the choice's fields; nothing when the screen has gone.
QCoro::Task<std::optional<QVariantMap>> staffChosenSchoolFields(StaffSchoolAccountFlow::Screen screen, QStringList chosen)
{
    QPointer<QWidget> page(screen.page);
    auto load = screen.loadSchools();
    const QList<StaffSchoolAccountFlow::School> schools = co_await std::move(load);
    if (!page)
        co_return std::nullopt;
    co_return StaffSchoolAccountFlow::schoolFields(chosen, schools);
}

// The school choice with the initial ids ticked, then the busy mark and the chosen schools' names;
// a failure's bar shown under failurePrefix (the mark off again). Nothing is chosen when cancelled,
// left empty, the screen has gone or has become busy meanwhile.
QCoro::Task<StaffPick> pickStaffSchools(StaffSchoolAccountFlow::Screen screen, QStringList initial,
                                        QString failurePrefix)
{
    QPointer<QWidget> page(screen.page);
    std::optional<QStringList> chosen;
    try {
        auto pick = screen.pickSchools(initial);
        chosen = co_await std::move(pick);
    } catch (const std::exception &e) {
        if (!page)
            co_return StaffPick{};
        showStaffFailure(page, failurePrefix, e);
        co_return StaffPick{std::nullopt, 0, StaffSchoolAccountFlow::Outcome::Failed};
    }
    // The busy flag is asked again because the mark is not yet set while the dialogs are open, so
    // another operation may have started meanwhile. The page is tested first, as the screen's
    // callbacks may use it. An empty choice ends here like a cancelled one, with no bar.
    if (!page || !chosen || chosen->isEmpty() || screen.isBusy())
        co_return StaffPick{};

    // From here on the mark must come off on every path where the page lives: in the catch below
    // on a failure, otherwise at the end of create or editSchools, which take it over together
    // with the returned schools.
    screen.setBusy(true);
    std::optional<QVariantMap> schools;
    try {
        // The choice gives back ids alone, so the schools are loaded again to find their names.
        auto names = staffChosenSchoolFields(screen, *chosen);
        schools = co_await std::move(names);
    } catch (const std::exception &e) {
        if (!page)
            co_return StaffPick{};
        showStaffFailure(page, failurePrefix, e);
        screen.setBusy(false);
        co_return StaffPick{std::nullopt, 0, StaffSchoolAccountFlow::Outcome::Failed};
    }
    if (!page || !schools)
        co_return StaffPick{};
    co_return StaffPick{schools, int(chosen->size()), StaffSchoolAccountFlow::Outcome::Done};
}

} // namespace

// Walks the listed schools, not the chosen ids, so names follow list order and an unlisted id
// yields no name. With a and b listed as A and B, and b, a chosen, schoolIds is b, a but
// schoolNames is A, B: the two lists cannot be paired by position. A single chosen id x that is
// not listed gives schoolId x, an empty schoolName and an empty schoolNames.
QVariantMap StaffSchoolAccountFlow::schoolFields(const QStringList &chosen, const QList<School> &schools)
{
    QStringList names;
    QString onlyName;
    for (const School &school : schools) {
        if (!chosen.contains(school.id))
            continue;
        names << school.name;
        if (chosen.size() == 1)
            onlyName = school.name;
    }
    const QString onlyId = chosen.size() == 1 ? chosen.first() : QString();
    return {
        {u"schoolId"_s, onlyId},
        {u"schoolName"_s, onlyName},
        {u"schoolIds"_s, QVariant(chosen)},
        {u"schoolNames"_s, QVariant(names)},
    };
}

QCoro::Task<QList<QVariantMap>> StaffSchoolAccountFlow::schoolRecords(QString (*sortKey)(const QVariantMap &))
{
    auto read = NorvoFirestoreCompat::instance().collection(u"schools"_s).get();
    const QuerySnapshot snapshot = co_await std::move(read);
    QList<QVariantMap> schools;
    for (const QueryDocumentSnapshot &doc : snapshot.documents()) {
        QVariantMap data = doc.data();
        data.insert(u"_documentId"_s, doc.id());
        schools.append(std::move(data));
    }
    // Schools with equal keys keep the order they were read in. QString's < compares code units
    // and ignores the locale, so any case folding or number padding has to come from sortKey,
    // which runs twice per comparison.
    std::stable_sort(schools.begin(), schools.end(),
                     [sortKey](const QVariantMap &a, const QVariantMap &b) { return sortKey(a) < sortKey(b); });
    co_return schools;
}

QCoro::Task<QList<StaffSchoolAccountFlow::School>> StaffSchoolAccountFlow::namedSchools(
    QString (*sortKey)(const QVariantMap &), QString (*name)(const QVariantMap &))
{
    auto read = schoolRecords(sortKey);
    const QList<QVariantMap> docs = co_await std::move(read);
    QList<School> schools;
    for (const QVariantMap &school : docs)
        schools.append({RecordText::documentId(school), name(school)});
    co_return schools;
}

QCoro::Task<std::optional<QStringList>> StaffSchoolAccountFlow::chooseSchools(QWidget *page,
                                                                              StaffSchoolChoiceDialog::Options options,
                                                                              QCoro::Task<QList<School>> schools,
                                                                              QStringList initial)
{
    // The page may go during the load or while the dialog is open, so it is tested after both; a
    // choice made by then is dropped.
    QPointer<QWidget> self(page);
    const QList<School> loaded = co_await std::move(schools);
    if (!self)
        co_return std::nullopt;
    QList<StaffSchoolChoiceDialog::School> choices;
    for (const School &school : loaded)
        choices.append({school.id, school.name});
    auto choose = StaffSchoolChoiceDialog::choose(page, std::move(options), std::move(choices), std::move(initial));
    std::optional<QStringList> chosen = co_await std::move(choose);
    if (!self)
        co_return std::nullopt;
    co_return chosen;
}

QCoro::Task<StaffSchoolAccountFlow::Outcome> StaffSchoolAccountFlow::create(Screen screen, QVariantMap roleFields)
{
    QPointer<QWidget> page(screen.page);
    if (screen.isBusy())
        co_return Outcome::Stopped;
    auto ask = askStaffAccount(screen);
    const std::optional<StaffTyped> typed = co_await std::move(ask);
    if (!page || !typed)
        co_return Outcome::Stopped;

    // The trimmed texts are what is checked and used below: spaces round a typed password are not
    // part of the one the account is created with.
    const QString name = typed->name.trimmed();
    const QString username = StaffAccountService::normalizedUsername(typed->username);
    const QString password = typed->password.trimmed();
    if (name.isEmpty() || username.isEmpty()) {
        NorvoSnackBar::showError(page, screen.missingMessage);
        co_return Outcome::Stopped;
    }
    if (!StaffAccountService::passwordLongEnough(password)) {
        NorvoSnackBar::showError(page, kStaffShortPassword);
        co_return Outcome::Stopped;
    }

    // No account exists yet, so cancelling the choice leaves nothing behind.
    auto pick = pickStaffSchools(screen, QStringList(), screen.createFailurePrefix);
    const StaffPick picked = co_await std::move(pick);
    if (!picked.schools)
        co_return picked.end;

    Outcome outcome = Outcome::Failed;
    try {
        // The user-name check comes first inside: no sign-in account exists for a taken name.
        const QString email = AuthService::usernameToEmail(username);
        auto signIn = StaffAccountService::createSignInAccount(username, email, password);
        const QString uid = co_await std::move(signIn);
        if (!page)
            co_return Outcome::Stopped;

        // Later inserts replace equal keys: the school fields win over roleFields and the account
        // fields win over both, so an isActive of false in roleFields would still be written as
        // true.
        QVariantMap fields = roleFields;
        fields.insert(*picked.schools);
        fields.insert(StaffAccountService::newAccountFields(uid, name, username, email));
        // The sign-in account's uid is the document's id, which ties the two together.
        const DocumentReference account = NorvoFirestoreCompat::instance().collection(u"users"_s).doc(uid);
        auto write = account.set(std::move(fields), SetOptions{true});
        co_await std::move(write);
        if (!page)
            co_return Outcome::Stopped;
        NorvoSnackBar::show(page, screen.createdText(picked.count));
        outcome = Outcome::Done;
    } catch (const std::exception &e) {
        if (!page)
            co_return Outcome::Stopped;
        showStaffFailure(page, screen.createFailurePrefix, e);
    }
    // Reached after success and after a failure whose bar was shown; the early returns in the try
    // and catch skip it because the page that held the mark is gone.
    screen.setBusy(false);
    co_return outcome;
}

QCoro::Task<StaffSchoolAccountFlow::Outcome> StaffSchoolAccountFlow::editSchools(Screen screen, QString documentId,
                                                                               QStringList initial,
                                                                               QVariantMap extraFields)
{
    QPointer<QWidget> page(screen.page);
    if (screen.isBusy())
        co_return Outcome::Stopped;
    // The ids in initial start ticked. What comes back replaces the stored choice whole:
    // schoolFields gives all four school keys, so going from one school to two empties schoolId
    // and schoolName.
    auto pick = pickStaffSchools(screen, initial, screen.schoolsFailurePrefix);
    const StaffPick picked = co_await std::move(pick);
    if (!picked.schools)
        co_return picked.end;

    Outcome outcome = Outcome::Failed;
    try {
        // extraFields goes in first, so it cannot override the school fields or updatedAt.
        QVariantMap fields = extraFields;
        fields.insert(*picked.schools);
        fields.insert(u"updatedAt"_s, StaffAccountService::serverTime());
        const DocumentReference account = NorvoFirestoreCompat::instance().collection(u"users"_s).doc(documentId);
        auto write = account.set(std::move(fields), SetOptions{true});
        co_await std::move(write);
        if (!page)
            co_return Outcome::Stopped;
        NorvoSnackBar::show(page, screen.schoolsUpdatedText);
        outcome = Outcome::Done;
    } catch (const std::exception &e) {
        if (!page)
            co_return Outcome::Stopped;
        showStaffFailure(page, screen.schoolsFailurePrefix, e);
    }
    screen.setBusy(false);
    co_return outcome;
}
