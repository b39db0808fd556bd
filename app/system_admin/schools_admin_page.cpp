/*
 * Shows the schools as live cards and lets the administrator add, edit and delete them. Adding and
 * editing share one dialog whose values saveSchool writes; the list then changes through the feed
 * and not through the save code. A deletion asks first, then works through a fixed sequence: the
 * records of the listed collections, the links of user accounts and finally the school's own
 * document. m_deleting admits one deletion at a time, and a panel above the list shows its
 * progress. The coroutines can outlast the page, so they test a QPointer after an await before
 * using it again.
 */
#include "system_admin/schools_admin_page.h"

#include "app_settings.h"
#include "backend/norvo_backend.h"
#include "backend/rest_client.h"
#include "dovrane_theme.h"
#include "services/norvo_firestore_compat.h"
#include "system_admin/admin_list_card.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_navigator.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"

#include <QDebug>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kSchools = u"schools"_s;
// Serves here just as the label of the unlink step in the progress text; the accounts are changed
// by a server function and not through this collection name.
const QString kUsers = u"users"_s;

QString schoolTitle(const QVariantMap &school, const QString &fallback)
{
    // Trimmed, so a name made of spaces counts as missing. The caller supplies the fallback
    // because the card and the deletion question word it differently.
    const QString name = RecordText::of(school, u"name"_s).trimmed();
    return name.isEmpty() ? fallback : name;
}

// A round avatar holding the icon in white.
QLabel *roundAvatar(const QIcon &icon, QColor colour, int size, QWidget *parent)
{
    auto *avatar = new QLabel(parent);
    avatar->setFixedSize(size, size);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(u"background: %1; border-radius: %2px;"_s.arg(colour.name()).arg(size / 2));
    // A size of 44 gives a glyph of 44 * 11 / 20 = 24 pixels, and the size / 2 radius of 22 rounds
    // the square label to a circle.
    const int glyph = size * 11 / 20;
    avatar->setPixmap(DovraneIconBadge::tintedPixmap(icon, QSizeF(glyph, glyph), Qt::white, parent->devicePixelRatioF()));
    return avatar;
}

QLineEdit *phoneBox(const QString &objectName, QWidget *parent)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(objectName);
    // Numbers read left to right, whatever the dialog's direction.
    box->setLayoutDirection(Qt::LeftToRight);
    box->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A hint to the input method and not a validator, so code that reads the box must not count on
    // getting digits.
    box->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    return box;
}

} // namespace

const QStringList &_SchoolsAdminPage::schoolCollections()
{
    // The order here is the order of deletion, and the progress count follows the length by
    // itself. The list is static, so the returned reference stays valid while
    // deleteSchoolAndRecords is suspended.
    static const QStringList collections{u"students"_s,      u"sections"_s,      u"grades"_s,        u"marks"_s,
                                         u"attendance"_s,    u"behavior_notes"_s, u"lesson_plans"_s, u"notifications"_s,
                                         u"schedules"_s,     u"tuition_payments"_s};
    return collections;
}

_SchoolsAdminPage::_SchoolsAdminPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"schoolsAdminPage"_s);
    m_body = AdminListBody::create(this, u"إدارة المدارس"_s, u"schoolsAdmin"_s);
    m_body.addEmptyState(style()->standardIcon(QStyle::SP_DirHomeIcon), u"لا توجد مدارس"_s,
                         u"ابدأ بإضافة أول مدرسة من الزر بالأسفل"_s, u"schoolsAdminEmpty"_s);
    QWidget *body = m_body.body;

    // The deletion's progress, over the list while it runs.
    m_deletingPanel = new QFrame(body);
    m_deletingPanel->setObjectName(u"schoolsAdminDeleting"_s);
    // The selector by object name limits the border and ground to the panel. Without it the label
    // and the progress bar inside would inherit the same style.
    m_deletingPanel->setStyleSheet(u"#schoolsAdminDeleting { background: #FFF4E5; border: 1px solid #F5C27A; border-radius: 14px; }"_s);
    auto *panel = new QVBoxLayout(m_deletingPanel);
    panel->setContentsMargins(14, 10, 14, 10);
    m_deletingText = NorvoWidgetKit::label(QString(), u"schoolsAdminDeletingText"_s, m_deletingPanel);
    m_deletingBar = new QProgressBar(m_deletingPanel);
    m_deletingBar->setObjectName(u"schoolsAdminDeletingBar"_s);
    m_deletingBar->setTextVisible(false);
    panel->addWidget(m_deletingText);
    panel->addWidget(m_deletingBar);
    m_deletingPanel->hide();
    auto *bodyLayout = static_cast<QVBoxLayout *>(body->layout());
    // Index 0 puts the panel above what the body already holds. While hidden it takes no room in
    // the layout.
    bodyLayout->insertWidget(0, m_deletingPanel);
    bodyLayout->setContentsMargins(12, 4, 12, 0);

    m_add = AdminListBody::addButton(this, style()->standardIcon(QStyle::SP_FileDialogNewFolder), u"إضافة مدرسة"_s,
                                     u"schoolsAdminAdd"_s);
    // Also the lower limit for placeAddButton, since resize cannot go below a widget's minimum
    // width.
    m_add->setMinimumWidth(220);
    connect(m_add, &QPushButton::clicked, this, [this] { QCoro::connect(_openSchoolDialog(), this, [] {}); });

    // saveSchool stamps createdAt on new schools alone, so editing a school does not change its
    // place in this order.
    m_stream = NorvoFirestoreCompat::instance().collection(kSchools).orderBy(u"createdAt"_s, true).snapshots();
    m_body.follow(m_stream, this, [this](const QuerySnapshot &snapshot) { showSchools(snapshot); },
                  u"تعذر تحميل المدارس: "_s);
}

// Releasing our copy of the stream ends the subscription.
_SchoolsAdminPage::~_SchoolsAdminPage() = default;

void _SchoolsAdminPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeAddButton();
}

void _SchoolsAdminPage::placeAddButton()
{
    // Goes back to the size hint first. Otherwise the width set last time would feed into the
    // maximum below, and the button could grow but not shrink with the page.
    m_add->adjustSize();
    // The page width less 40 is used up to a limit of 320, but not less than the hint: a page of
    // 1000 gives 320, and one of 300 gives 260 if the hint is no wider.
    const int width = std::max(m_add->width(), std::min(320, this->width() - 40));
    m_add->resize(width, m_add->height());
    m_add->move((this->width() - width) / 2, height() - m_add->height() - 20);
    // The button has no layout place and can overlap the list, so it is lifted above its siblings.
    m_add->raise();
}

void _SchoolsAdminPage::showSchools(const QuerySnapshot &snapshot)
{
    if (snapshot.isEmpty()) {
        m_body.showEmpty();
        return;
    }
    QWidget *host = m_body.beginRows();
    const QPointer<_SchoolsAdminPage> self(this);
    for (const QueryDocumentSnapshot &doc : snapshot.documents()) {
        const QString id = doc.id();
        const QVariantMap school = doc.data();
        const AdminListCard parts = AdminListCard::create(u"schoolCard_"_s + id, host, QMargins(14, 12, 10, 12));
        QFrame *card = parts.frame;
        QVBoxLayout *texts =
            parts.addTexts(roundAvatar(style()->standardIcon(QStyle::SP_DirHomeIcon), QColor(DovraneTheme::blue), 44, card),
                           schoolTitle(school, u"مدرسة بدون اسم"_s), u"schoolCardName"_s, {});
        const QString location = RecordText::of(school, u"location"_s).trimmed();
        if (!location.isEmpty())
            texts->addWidget(NorvoWidgetKit::label(location, u"schoolCardLocation"_s, card));

        QMenu *menu = parts.addMenuButton(u"schoolCardMenu"_s);
        QAction *edit = menu->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), u"تعديل"_s);
        edit->setObjectName(u"schoolEdit"_s);
        QAction *remove = menu->addAction(style()->standardIcon(QStyle::SP_TrashIcon), u"حذف"_s);
        remove->setObjectName(u"schoolDelete"_s);
        // The lambda owns copies of id and school, and the coroutine takes them by value again, so
        // an open dialog keeps its data even if a new snapshot replaces the card.
        connect(edit, &QAction::triggered, this, [self, id, school] {
            if (self)
                QCoro::connect(self->_openSchoolDialog(id, school), self.data(), [] {});
        });
        connect(remove, &QAction::triggered, this, [self, id, school] {
            if (self)
                QCoro::connect(self->_deleteSchool(id, school), self.data(), [] {});
        });
        m_body.list->addWidget(card);
    }
    m_body.endRows();
}

QCoro::Task<> _SchoolsAdminPage::_openSchoolDialog(std::optional<QString> schoolId, QVariantMap school)
{
    QPointer self(this);
    // An absent id means a new school. saveSchool later draws the same distinction from the same
    // optional.
    const bool adding = !schoolId.has_value();
    QDialog *dialog = NorvoDialogs::create(this, adding ? u"إضافة مدرسة"_s : u"تعديل المدرسة"_s, u"schoolDialog"_s);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());

    // Fills the transport and inquiries boxes when the school has no stored number. The boxes are
    // saved as they stand, so confirming writes this default into the document, and a later change
    // of the setting does not reach that school.
    const QString defaultPhone = AppSettings::defaultContactPhone();
    const auto addField = [dialog, layout](const QString &label, QWidget *box) {
        layout->addWidget(NorvoWidgetKit::fieldLabel(label, box, dialog));
        layout->addWidget(box);
    };
    auto *name = new QLineEdit(dialog);
    name->setObjectName(u"schoolDialogName"_s);
    NorvoWidgetKit::setUpTextBox(name);
    name->setText(RecordText::of(school, u"name"_s));
    addField(u"اسم المدرسة"_s, name);
    auto *location = new QLineEdit(dialog);
    location->setObjectName(u"schoolDialogLocation"_s);
    NorvoWidgetKit::setUpTextBox(location);
    location->setText(RecordText::of(school, u"location"_s));
    addField(u"الموقع"_s, location);
    // A missing or null phone takes its fallback; a stored empty text stays empty.
    QLineEdit *accounts = phoneBox(u"schoolDialogAccountsPhone"_s, dialog);
    // The dedicated key is read first, then accountsPhone, then blank. Saving writes the dedicated
    // key, so from then on accountsPhone is no longer consulted for this school, even if the box
    // was emptied.
    accounts->setText(RecordText::of(school, u"dovraneAccountsRegistrationPhone"_s,
                                     RecordText::of(school, u"accountsPhone"_s)));
    addField(u"الحسابات والتسجيل"_s, accounts);
    QLineEdit *transport = phoneBox(u"schoolDialogTransportPhone"_s, dialog);
    transport->setText(RecordText::of(school, u"dovraneTransportComplaintsPhone"_s, defaultPhone));
    addField(u"شكاوى النقل"_s, transport);
    QLineEdit *inquiries = phoneBox(u"schoolDialogInquiriesPhone"_s, dialog);
    inquiries->setText(RecordText::of(school, u"dovraneInquiriesPhone"_s, defaultPhone));
    addField(u"الاستعلامات"_s, inquiries);
    auto *note = new QPlainTextEdit(dialog);
    note->setObjectName(u"schoolDialogNote"_s);
    NorvoWidgetKit::setUpTextBox(note, 2, 2);
    note->setPlainText(RecordText::of(school, u"note"_s));
    addField(u"ملاحظات"_s, note);
    dialog->setMinimumWidth(440);

    // A school needs a name: "حفظ" without one keeps the dialog and what was typed, and says so.
    QLabel *error = NorvoWidgetKit::errorLine(u"schoolDialogError"_s, dialog);
    layout->addWidget(error);
    connect(name, &QLineEdit::textChanged, error, &QWidget::hide);
    const NorvoWidgetKit::ConfirmRow buttons =
        NorvoWidgetKit::confirmRow(dialog, u"حفظ"_s, u"schoolDialogSave"_s, u"schoolDialogCancel"_s);
    layout->addLayout(buttons.row);
    // Filled when a save is accepted and read after the dialog has ended, so the values do not
    // depend on the boxes still existing. The lambda and this coroutine share ownership of the
    // map.
    auto fields = std::make_shared<QVariantMap>();
    connect(buttons.confirm, &QPushButton::clicked, dialog, [=] {
        const QString trimmedName = name->text().trimmed();
        if (trimmedName.isEmpty()) {
            error->setText(u"اكتب اسم المدرسة أولاً"_s);
            error->show();
            name->setFocus();
            return;
        }
        *fields = {
            {u"name"_s, trimmedName},
            {u"location"_s, location->text().trimmed()},
            {u"dovraneAccountsRegistrationPhone"_s, accounts->text().trimmed()},
            {u"dovraneTransportComplaintsPhone"_s, transport->text().trimmed()},
            {u"dovraneInquiriesPhone"_s, inquiries->text().trimmed()},
            {u"note"_s, note->toPlainText().trimmed()},
            {u"updatedAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())},
        };
        dialog->accept();
    });
    connect(buttons.cancel, &QPushButton::clicked, dialog, &QDialog::reject);

    const int answer = co_await NorvoDialogs::run(dialog);
    // Without an accepted save the map was not filled, so going on would write a school with no
    // data.
    if (!self || answer != QDialog::Accepted)
        co_return;
    auto task = saveSchool(std::move(schoolId), *fields);
    co_await std::move(task);
}

QCoro::Task<> _SchoolsAdminPage::saveSchool(std::optional<QString> schoolId, QVariantMap fields)
{
    QPointer self(this);
    bool ok = false;
    try {
        const CollectionReference schools = NorvoFirestoreCompat::instance().collection(kSchools);
        if (schoolId) {
            // Merging keeps stored keys that the dialog does not write, such as createdAt.
            auto task = schools.doc(*schoolId).set(std::move(fields), SetOptions{true});
            co_await std::move(task);
        } else {
            // A new school has no id yet, so it goes through add, and createdAt has to be set here
            // because the page's query orders by it.
            fields.insert(u"createdAt"_s, QVariant::fromValue(FieldValue::serverTimestamp()));
            auto task = schools.add(std::move(fields));
            co_await std::move(task);
        }
        ok = true;
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        // The live list keeps showing what is stored; the bar says why nothing changed.
        NorvoSnackBar::showError(this, u"تعذر حفظ المدرسة: "_s + NorvoWidgetKit::errorText(e));
    }
    // Reached after a success and after a reported failure, so a listener hears of both. A
    // cancelled dialog does not get this far and emits nothing.
    if (self)
        emit schoolSaved(ok);
}

QCoro::Task<> _SchoolsAdminPage::_deleteSchool(QString schoolId, QVariantMap school)
{
    QPointer self(this);
    if (m_deleting)
        co_return; // one deletion at a time: the next one starts after it
    const QString text = u"هل تريد حذف مدرسة \""_s + schoolTitle(school, u"المدرسة"_s)
                         + u"\" وجميع بياناتها المرتبطة نهائياً؟"_s;
    QList<NorvoDialogs::Button> choices{
        NorvoDialogs::Button{u"إلغاء"_s, false, {}, false, false, u"schoolDeleteCancel"_s},
        NorvoDialogs::Button{u"حذف"_s, true, {}, true, true, u"schoolDeleteConfirm"_s},
    };
    auto ask = NorvoDialogs::ask(this, u"حذف المدرسة"_s, text, std::move(choices), u"schoolDeleteDialog"_s);
    const QVariant answer = co_await std::move(ask);
    // m_deleting is tested a second time because another deletion may have started while the
    // question was open. An invalid QVariant converts to false, so a missing answer deletes
    // nothing.
    if (!self || !answer.toBool() || m_deleting)
        co_return;

    // The mark and the panel come before the task is made, because deleteSchoolAndRecords starts
    // at once and reports its first step before it suspends.
    m_deleting = true;
    m_deletingPanel->show();
    // The deletion may outlive the page, so the callback goes through self. If the page is gone,
    // the remaining steps carry on and their reports are dropped.
    const std::function<void(int, int, QString)> progress = [self](int step, int steps, QString what) {
        if (self)
            self->showDeletionProgress(step, steps, what);
    };
    bool ok = false;
    // An exception thrown inside the coroutine is kept in the task and comes out at the co_await,
    // which is why the try block surrounds that line and not this one.
    auto task = deleteSchoolAndRecords(schoolId, progress);
    try {
        co_await std::move(task);
        ok = true;
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        qDebug().noquote() << "SchoolsAdminPage:" << NorvoWidgetKit::errorText(e);
        // No return follows, so a failure passes through the same clean-up as a success. Otherwise
        // m_deleting would stay true and block later deletions.
        NorvoSnackBar::showError(this, u"تعذر حذف المدرسة: "_s + NorvoWidgetKit::errorText(e));
    }
    if (!self)
        co_return;
    m_deleting = false;
    m_deletingPanel->hide();
    emit deletionFinished(ok);
}

void _SchoolsAdminPage::showDeletionProgress(int step, int steps, const QString &what)
{
    // step counts finished steps from 0. With 12 steps the first call puts the bar at 0 and the
    // text at 1 of 12; the last puts the bar at 11 and the text at 12 of 12.
    m_deletingBar->setRange(0, steps);
    m_deletingBar->setValue(step);
    // The collection name is substituted last, so a percent sign in it could not be taken for one
    // of the number placeholders.
    m_deletingText->setText(u"جاري حذف بيانات المدرسة (%1 من %2): %3"_s.arg(step + 1).arg(steps)
                                .arg(NorvoWidgetKit::leftToRightIsolate(what)));
}

QCoro::Task<int> _SchoolsAdminPage::_deleteCollectionBySchoolId(QString collection, QString schoolId)
{
    QVariantMap arguments{{u"p_school_id"_s, schoolId}, {u"p_collection"_s, collection}};
    auto call = NorvoBackend::instance().rest().rpc(u"norvo_delete_school_records"_s, std::move(arguments));
    // One server call handles the whole collection, without loading its records here. The reply is
    // returned as a count, with 0 for one that is not a number; deleteSchoolAndRecords does not
    // use it.
    const QVariant deleted = co_await std::move(call);
    co_return deleted.toInt();
}

QCoro::Task<> _SchoolsAdminPage::deleteSchoolAndRecords(QString schoolId,
                                                        std::function<void(int, int, QString)> progress)
{
    const QStringList &collections = schoolCollections();
    // The ten collections plus the unlink step and the school document make 12 steps.
    const int steps = int(collections.size()) + 2;
    int step = 0;
    // Each step is awaited before the next begins. An exception leaves the function at once: the
    // steps already done stay done, and the later ones do not run.
    for (const QString &collection : collections) {
        // progress may be an empty std::function, and calling one of those throws, hence the test
        // before each report.
        if (progress)
            progress(step, steps, collection);
        auto task = _deleteCollectionBySchoolId(collection, schoolId);
        co_await std::move(task);
        ++step;
    }

    // Accounts of the school keep their account and their lists of schools; only the one link goes,
    // all of them in one server call (norvo_unlink_school_users).
    if (progress)
        progress(step, steps, kUsers);
    QVariantMap ofSchool{{u"p_school_id"_s, schoolId}};
    auto unlink = NorvoBackend::instance().rest().rpc(u"norvo_unlink_school_users"_s, std::move(ofSchool));
    co_await std::move(unlink);
    ++step;

    if (progress)
        progress(step, steps, kSchools);
    const NorvoFirestoreCompat &db = NorvoFirestoreCompat::instance();
    WriteBatch last = db.batch();
    // The school document goes last because it is what keeps the school in the list. If an earlier
    // step fails, the card is still there and the deletion can be started again from its menu.
    last.remove(db.collection(kSchools).doc(schoolId));
    auto commit = last.commit();
    co_await std::move(commit);
}
