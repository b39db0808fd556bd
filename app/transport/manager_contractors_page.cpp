/*
 * Shows one school's transport contractors as a live list and runs the flows that add, rename,
 * move and delete them. The constructor subscribes to a collection stream; each delivery is
 * filtered by school, kept in m_contractors and drawn as fresh cards, while a failure or an empty
 * result goes to a text label. The flows are coroutines that ask through a dialog, call
 * TransportService and report back. None of them edits the list, which changes only when the
 * stream delivers again. The page can be destroyed during a wait, so each flow checks a QPointer
 * to it before touching members.
 */
#include "transport/manager_contractors_page.h"

#include "dovrane_theme.h"
#include "school/dovrane_structure_icons.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "transport/transport_service.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_icon_badge.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_watermark_card.h"
#include "widgets/transport_numbered_photo_avatar.h"

#include <QAction>
#include <QDebug>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QColor kContractorsRed(0xC6, 0x28, 0x28);
const QColor kContractorsSlate(0x45, 0x5A, 0x64);
const QColor kContractorsCircle(0xEE, 0xF2, 0xF6);
// Room below the last card for the floating button.
constexpr int kContractorsButtonRoom = 96;

// An office block: the usual picture of a business.
QIcon contractorsBusinessIcon()
{
    // The block is painted whole and its windows are cut out afterwards, so the background shows
    // through them, also when the shape is tinted as the transfer dialog does.
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    QPainterPath block;
    block.addRect(QRectF(6, 8, 22, 34));
    block.addRect(QRectF(28, 18, 14, 24));
    painter.drawPath(block);
    // Clear mode erases to transparency whatever the brush colour. The left windows start at x 10
    // and 19 and are 5 wide, so they end at 24, inside the wing that spans 6 to 28; the door
    // reaches y 42, the bottom of both wings.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 2; ++column)
            painter.drawRect(QRectF(10 + column * 9, 12 + row * 7, 5, 4));
    for (int row = 0; row < 3; ++row)
        painter.drawRect(QRectF(32, 22 + row * 6, 6, 3));
    painter.drawRect(QRectF(14, 36, 6, 6));
    // Painting ends before the pixmap is handed over, so the icon does not take a pixmap that is
    // still being drawn on.
    painter.end();
    return QIcon(pixmap);
}

// A pencil, for renaming.
QIcon contractorsEditIcon()
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kContractorsSlate, 7, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(14, 34), QPointF(36, 12));
    painter.setPen(Qt::NoPen);
    painter.setBrush(kContractorsSlate);
    // The tip's base, from (10, 31) to (17, 38), lies square across the shaft and is about 9.9
    // long against the pen's 7, so it covers the whole end of the shaft.
    painter.drawPolygon(QPolygonF({QPointF(8, 40), QPointF(10, 31), QPointF(17, 38)}));
    painter.end();
    return QIcon(pixmap);
}

// Two chain links, for the shared contractor's line.
QIcon contractorsLinkIcon()
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x90, 0xA4, 0xB4), 4));
    // Without a brush the links stay hollow. They span x 4 to 26 and 22 to 44, so they overlap by
    // 4 and read as joined.
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(4, 17, 22, 14), 7, 7);
    painter.drawRoundedRect(QRectF(22, 17, 22, 14), 7, 7);
    painter.end();
    return QIcon(pixmap);
}

// Renders a standard icon of the widget's style in one colour, at the widget's own pixel ratio so
// that it stays sharp on a scaled screen.
QIcon contractorsTinted(QWidget *widget, QStyle::StandardPixmap which, const QColor &colour, int size)
{
    return QIcon(DovraneIconBadge::tintedPixmap(widget->style()->standardIcon(which), QSizeF(size, size), colour,
                                                widget->devicePixelRatioF()));
}

// A warning: the icon above the red heading, the text, and the buttons in a row at its end; the
// value of the button pressed (invalid when the dialog goes away unanswered).
QCoro::Task<QVariant> contractorsWarningDialog(QWidget *context, QIcon icon, QString heading, QString text,
                                               QList<NorvoDialogs::Button> buttons, QString name)
{
    // The arguments after the context come by value, so the coroutine frame keeps its own copies
    // while the dialog is open.
    QDialog *dialog = NorvoDialogs::create(context, heading, name);
    NorvoDialogs::setDismissible(dialog, false); // a deletion's warning is answered by its buttons
    dialog->setMinimumWidth(400);
    // The cast relies on NorvoDialogs::create giving the dialog a vertical layout; it is not
    // checked at run time.
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    if (auto *title = dialog->findChild<QLabel *>(u"dialogTitle"_s))
        title->setStyleSheet(u"color: %1;"_s.arg(kContractorsRed.name()));
    auto *mark = new QLabel(dialog);
    mark->setObjectName(u"dialogWarningIcon"_s);
    mark->setPixmap(icon.pixmap(36, 36));
    layout->insertWidget(0, mark, 0, Qt::AlignHCenter);
    QLabel *body = NorvoWidgetKit::label(text, u"dialogText"_s, dialog);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(body);

    // Shared by this coroutine and the buttons' handlers, so the answer can be read after run()
    // ends without touching the dialog. It stays an invalid QVariant until a button is clicked.
    auto chosen = std::make_shared<QVariant>();
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addStretch(1);
    for (const NorvoDialogs::Button &spec : buttons) {
        auto *button = new QPushButton(spec.icon, spec.text, dialog);
        button->setObjectName(spec.objectName);
        // With auto-default off, Enter does not press any of these buttons, which matters where
        // one of them deletes.
        button->setAutoDefault(false);
        button->setCursor(Qt::PointingHandCursor);
        DovraneTheme::setVariant(button, spec.destructive ? u"destructive"_s : u"outlined"_s);
        // The value is copied into the handler because spec is only a reference for the length of
        // the loop. It is stored before accept(), which closes the dialog.
        QObject::connect(button, &QPushButton::clicked, dialog, [dialog, chosen, value = spec.value] {
            *chosen = value;
            dialog->accept();
        });
        row->addWidget(button);
    }
    layout->addLayout(row);
    co_await NorvoDialogs::run(dialog);
    co_return *chosen;
}

// A dialog with one name field, filled with `initial` and focused; the confirming button closes it
// with the trimmed text only when that is not empty. Nothing on cancel.
QCoro::Task<std::optional<QString>> contractorsNameDialog(QWidget *context, QString title, QString label,
                                                           QString initial, QString confirmText, QString name)
{
    QDialog *dialog = NorvoDialogs::create(context, title, name);
    dialog->setMinimumWidth(400);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    auto *box = new QLineEdit(initial, dialog);
    box->setObjectName(name + u"Field"_s);
    box->setPlaceholderText(label);
    NorvoWidgetKit::setUpTextBox(box);
    layout->addWidget(NorvoWidgetKit::fieldLabel(label, box, dialog));
    layout->addWidget(box);
    box->setFocus();

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    auto *cancel = new QPushButton(u"إلغاء"_s, dialog);
    cancel->setObjectName(name + u"Cancel"_s);
    DovraneTheme::setVariant(cancel, u"text"_s);
    auto *confirm = new QPushButton(confirmText, dialog);
    confirm->setObjectName(name + u"Confirm"_s);
    DovraneTheme::setVariant(confirm, u"filled"_s);
    // Enter in the field already reaches submit through returnPressed; with auto-default off the
    // dialog does not press a button for the same key as well.
    cancel->setAutoDefault(false);
    confirm->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);

    auto result = std::make_shared<std::optional<QString>>();
    const auto submit = [dialog, box, result] {
        // Spaces alone count as empty: "  Ali " is accepted as "Ali", while "   " returns here and
        // leaves the dialog open for another try.
        const QString text = box->text().trimmed();
        if (text.isEmpty())
            return;
        *result = text;
        dialog->accept();
    };
    QObject::connect(confirm, &QPushButton::clicked, dialog, submit);
    QObject::connect(box, &QLineEdit::returnPressed, dialog, submit);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    const int answer = co_await NorvoDialogs::run(dialog);
    // Any answer but Accepted gives nullopt, so callers can tell a cancel from a name without
    // testing for an empty string.
    co_return answer == QDialog::Accepted ? *result : std::nullopt;
}

} // namespace

ManagerContractorsPage::ManagerContractorsPage(QString schoolId, QString schoolName, QWidget *parent)
    : QWidget(parent), m_schoolId(std::move(schoolId)), m_schoolName(std::move(schoolName))
{
    setObjectName(u"managerContractorsPage"_s);
    // liveBody hands the loading bar, the text label, the scroll area and the list layout back
    // through the four member pointers, so those members must not be used before this call.
    QWidget *body = DovraneListPage::liveBody(u"managerContractors"_s, &m_loading, &m_message, &m_scroll, &m_list);
    // The bottom margin of 96 lets the last card be scrolled clear of the floating button, which
    // is 54 high.
    m_list->setContentsMargins(16, 8, 16, kContractorsButtonRoom);
    DovraneListPage::frame(this, u"المتعهدون"_s, u"managerContractors"_s, body);

    m_add = new QPushButton(DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::Add, Qt::white), u"إضافة متعهد"_s, this);
    m_add->setObjectName(u"managerContractorsAdd"_s);
    DovraneTheme::setVariant(m_add, u"filled"_s);
    m_add->setCursor(Qt::PointingHandCursor);
    // The flow runs with the page as its context. The callback is empty because the flow reports
    // its end through actionFinished instead.
    connect(m_add, &QPushButton::clicked, this, [this] { QCoro::connect(_addContractor(), this, [] {}); });
    placeAddButton();

    // The whole collection: the backend hands the manager the records of its own schools, and a
    // shared contractor names this school in its list only.
    m_stream = NorvoDocumentStore::streamCollection(u"transport_contractors"_s);
    // Each delivery replaces what was on screen, so an added, renamed or removed record needs no
    // handling of its own.
    connect(m_stream.data(), &NorvoCollectionStream::documents, this,
            [this](const QList<QVariantMap> &documents) { showContractors(documents); });
    // The kept records are dropped as well, so shownContractors does not go on returning rows that
    // are no longer on screen.
    connect(m_stream.data(), &NorvoCollectionStream::error, this, [this](const QString &message) {
        m_contractors.clear();
        showMessage(u"تعذر تحميل المتعهدين: "_s + message);
    });
}

ManagerContractorsPage::~ManagerContractorsPage() = default;

QStringList ManagerContractorsPage::_cleanSchoolIds(const QVariantMap &contractor)
{
    QStringList ids;
    const QVariant value = contractor.value(u"schoolIds"_s);
    // A missing value or a single string gives an empty list here instead of being converted.
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return ids;
    // The first occurrence sets the order: [" s1", "s1", "", "s2"] comes out as [s1, s2].
    for (const QVariant &item : value.toList()) {
        const QString id = RecordText::of(item).trimmed();
        if (!id.isEmpty() && !ids.contains(id))
            ids << id;
    }
    return ids;
}

QList<QVariantMap> ManagerContractorsPage::_schoolContractors(const QList<QVariantMap> &documents,
                                                              const QString &schoolId)
{
    QList<QVariantMap> kept;
    // Either field is enough, so a record with only the single schoolId is kept as well as one
    // that names the school in its list. Only the record's side is trimmed; the wanted id is
    // compared as given.
    for (const QVariantMap &document : documents) {
        if (_cleanSchoolIds(document).contains(schoolId)
            || RecordText::of(document, u"schoolId"_s).trimmed() == schoolId)
            kept << document;
    }
    return kept;
}

bool ManagerContractorsPage::_isShared(const QVariantMap &contractor)
{
    // Counted after blanks and duplicates are dropped: ["s1", " s1 "] is one school and so not
    // shared, and a record without the list counts as zero. The result decides whether
    // contractorCard offers deletion.
    return _cleanSchoolIds(contractor).size() > 1;
}

void ManagerContractorsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The button is in none of the page's layouts, so it has to be put in place again at every new
    // size.
    placeAddButton();
}

// At the bottom of the screen's end side (the left, right to left), above the list.
void ManagerContractorsPage::placeAddButton()
{
    NorvoWidgetKit::placeFloatingButton(m_add, QSize(150, 54));
}

// Serves both the empty list and the stream's failure. It leaves m_contractors alone, so the
// caller sets or clears that first, before listShown tells observers to look.
void ManagerContractorsPage::showMessage(const QString &text)
{
    m_loading->hide();
    NorvoWidgetKit::clearLayout(m_list);
    m_scroll->hide();
    m_message->setText(text);
    m_message->show();
    emit listShown();
}

void ManagerContractorsPage::showContractors(const QList<QVariantMap> &documents)
{
    // Stored before anything is drawn or signalled, even when the result is empty, because
    // shownContractors and the delete entry read it.
    m_contractors = _schoolContractors(documents, m_schoolId);
    if (m_contractors.isEmpty()) {
        showMessage(u"لا يوجد متعهدون حتى الآن."_s);
        return;
    }
    m_loading->hide();
    m_message->hide();
    // All cards are rebuilt at each delivery, so nothing may keep a pointer to a card or its menu
    // across one. The flows therefore run on the page and carry copies of the record.
    NorvoWidgetKit::clearLayout(m_list);
    for (int i = 0; i < m_contractors.size(); ++i)
        m_list->addWidget(contractorCard(m_contractors.at(i), i));
    // Takes up the spare height, so a few cards stay at the top rather than spreading out.
    m_list->addStretch(1);
    m_scroll->show();
    emit listShown();
}

QWidget *ManagerContractorsPage::contractorCard(const QVariantMap &contractor, int position)
{
    // Two ids are in play: renaming sends contractorId, which falls back to the document id, while
    // deletion and transfer send the document id itself.
    const QString documentId = RecordText::documentId(contractor);
    const QString contractorId = RecordText::of(contractor, u"contractorId"_s, documentId);
    const QString name = RecordText::first(contractor, {u"fullName"_s}, u"متعهد"_s);

    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *avatar = new TransportNumberedPhotoAvatar(u"contractors"_s, contractorId, name, contractorsBusinessIcon(),
                                                    position + 1, 23, false, {}, content);
    avatar->setObjectName(u"contractorAvatar"_s);
    row->addWidget(avatar, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel *title = NorvoWidgetKit::boldLabel(name, content, 1.1);
    title->setObjectName(u"contractorName"_s);
    // Working on a copy of the label's font keeps the enlarged size from boldLabel and raises only
    // the weight.
    QFont heavy = title->font();
    heavy.setWeight(QFont::Black);
    title->setFont(heavy);
    texts->addWidget(title);
    // Never the record's password, even where an older record still holds one.
    QLabel *subtitle = NorvoWidgetKit::label(u"اليوزر: "_s + RecordText::of(contractor, u"username"_s)
                                                 + u"\nالباسورد: غير محفوظ لهذا الحساب"_s,
                                             u"contractorLogin"_s, content);
    subtitle->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);

    auto *menuButton = new QToolButton(content);
    menuButton->setObjectName(u"contractorMenu"_s);
    menuButton->setText(u"⋮"_s);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setAutoRaise(true);
    // Owned by the button, so the menu goes away with its card when the list is redrawn.
    auto *menu = new QMenu(menuButton);
    menu->setObjectName(u"contractorMenuList"_s);
    QAction *rename = menu->addAction(contractorsEditIcon(), u"تغيير الاسم"_s);
    rename->setObjectName(u"contractorRename"_s);
    // The id and the name are captured by value, since the contractor argument is only a reference
    // for the length of this call.
    connect(rename, &QAction::triggered, this, [this, contractorId, name] {
        QCoro::connect(_renameContractor(contractorId, name), this, [] {});
    });
    // A contractor of several schools gets a disabled line in place of the deletion, so this menu
    // cannot start removing an account that other schools are linked to.
    if (_isShared(contractor)) {
        QAction *shared = menu->addAction(contractorsLinkIcon(), u"متعاقد مشترك - الربط من مدير النظام"_s);
        shared->setObjectName(u"contractorShared"_s);
        shared->setEnabled(false);
    } else {
        QAction *remove = menu->addAction(contractorsTinted(this, QStyle::SP_TrashIcon, kContractorsRed, 18),
                                          u"حذف المتعهد"_s);
        remove->setObjectName(u"contractorDelete"_s);
        // The record is the one this card was drawn from, but m_contractors is read at the click
        // and then copied into the coroutine. The possible targets are thus current when the flow
        // starts and stay fixed while it runs.
        connect(remove, &QAction::triggered, this, [this, contractor] {
            QCoro::connect(_deleteContractor(contractor, m_contractors), this, [] {});
        });
    }
    menuButton->setMenu(menu);
    row->addWidget(menuButton, 0, Qt::AlignVCenter);

    auto *card = new DovraneWatermarkCard(content, QMargins(14, 12, 14, 12), Qt::white, std::nullopt, 18);
    card->setObjectName(u"contractor-"_s + documentId);
    return card;
}

QCoro::Task<> ManagerContractorsPage::_addContractor()
{
    // The page may be closed while a dialog or a request is pending, so this pointer is tested
    // after each co_await before any member or signal is used.
    QPointer self(this);
    const std::optional<QString> name = co_await contractorsNameDialog(
        this, u"إضافة متعهد"_s, u"اسم المتعهد"_s, QString(), u"إضافة"_s, u"contractorAddDialog"_s);
    if (!self)
        co_return;
    if (!name) {
        // A cancel ends the flow too, so observers waiting for "add" are not left hanging.
        emit actionFinished(u"add"_s);
        co_return;
    }
    QVariantMap created;
    QString failure;
    try {
        created = co_await TransportService::createContractor(*name, m_schoolId, m_schoolName);
    } catch (const std::exception &e) {
        // Only the text is kept here. It is shown further down, after the check that the page
        // outlived the request.
        failure = NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "ManagerContractorsPage:" << failure;
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        NorvoSnackBar::show(this, u"تعذر إنشاء المتعهد: "_s + failure);
        emit actionFinished(u"add"_s);
        co_return;
    }

    // The one place the password is ever shown; the new card comes through the live list.
    QDialog *dialog = NorvoDialogs::create(this, u"تم إنشاء حساب المتعهد"_s, u"contractorCredentialsDialog"_s);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    QLabel *login = NorvoWidgetKit::label(u"اسم المستخدم: "_s + created.value(u"username"_s).toString()
                                              + u"\nكلمة المرور: "_s + created.value(u"password"_s).toString(),
                                          u"contractorCredentials"_s, dialog);
    QFont font = NorvoWidgetKit::bold(login->font());
    font.setPointSize(17);
    login->setFont(font);
    login->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(login);
    auto *done = new QPushButton(u"تم"_s, dialog);
    done->setObjectName(u"contractorCredentialsDone"_s);
    DovraneTheme::setVariant(done, u"text"_s);
    connect(done, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(done, 0, Qt::AlignLeft);
    // Waiting for the dialog puts the final signal after the credentials have been dismissed.
    co_await NorvoDialogs::run(dialog);
    if (!self)
        co_return;
    emit actionFinished(u"add"_s);
}

QCoro::Task<> ManagerContractorsPage::_renameContractor(QString contractorId, QString currentName)
{
    QPointer self(this);
    const std::optional<QString> name =
        co_await contractorsNameDialog(this, u"تغيير اسم المتعهد"_s, u"اسم المتعهد الجديد"_s, currentName,
                                       u"حفظ"_s, u"contractorRenameDialog"_s);
    if (!self)
        co_return;
    // An unchanged name ends the flow without a request. The dialog has already trimmed it, so
    // typing "Ali " over "Ali" counts as no change.
    if (!name || *name == currentName) {
        emit actionFinished(u"rename"_s);
        co_return;
    }
    // One text carries either outcome, so a single call shows it once the page is known to exist.
    // The card itself is not touched; its new name comes with a later delivery of the stream.
    QString message;
    try {
        co_await TransportService::renameContractor(contractorId, *name, m_schoolId);
        message = u"تم تغيير اسم المتعهد."_s;
    } catch (const std::exception &e) {
        message = u"تعذر تغيير الاسم: "_s + NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "ManagerContractorsPage:" << message;
    }
    if (!self)
        co_return;
    NorvoSnackBar::show(this, message);
    emit actionFinished(u"rename"_s);
}

QCoro::Task<> ManagerContractorsPage::_deleteContractor(QVariantMap contractor, QList<QVariantMap> contractors)
{
    QPointer self(this);
    const QString name = RecordText::first(contractor, {u"fullName"_s}, u"المتعهد"_s);
    const QString text = u"أنت على وشك حذف المتعهد \""_s + name + u"\".\n\n"_s
                         + u"عند الحذف النهائي ستفقد بيانات النقل المرتبطة به، بما فيها السائقون وارتباطات الطلاب بالسائقين."_s
                         + u"\n\nإذا كان التغيير أثناء الدوام أو تريد الاحتفاظ بالبيانات، اختر \"نقل إلى متعهد آخر\" أولًا."_s;
    QList<NorvoDialogs::Button> buttons{{u"إلغاء"_s, u"cancel"_s, {}, false, false, u"contractorDeleteCancel"_s}};
    // The list includes the contractor being deleted, so more than one record means there is
    // another to move to: one record gives two buttons, two or more give three.
    if (contractors.size() > 1)
        buttons.append({u"نقل إلى متعهد آخر"_s, u"transfer"_s, {}, false, false, u"contractorDeleteTransfer"_s});
    buttons.append({u"حذف نهائي"_s, u"delete"_s, {}, true, true, u"contractorDeletePermanent"_s});
    const QIcon warning = contractorsTinted(this, QStyle::SP_MessageBoxWarning, kContractorsRed, 36);
    const QVariant answer = co_await contractorsWarningDialog(this, warning, u"تحذير مهم"_s, text, std::move(buttons),
                                                              u"contractorDeleteDialog"_s);
    if (!self)
        co_return;
    // Cancel, and the invalid value of a dialog that closed unanswered, match neither branch and
    // fall through to the signal. The chosen step is awaited, so "delete" is emitted once, after
    // that step has ended and whatever its outcome.
    if (answer == QVariant(u"transfer"_s))
        co_await _transferContractor(contractor, contractors);
    else if (answer == QVariant(u"delete"_s))
        co_await _confirmPermanentDelete(contractor, name);
    if (!self)
        co_return;
    emit actionFinished(u"delete"_s);
}

QCoro::Task<> ManagerContractorsPage::_confirmPermanentDelete(QVariantMap contractor, QString name)
{
    QPointer self(this);
    const QString text = u"سيتم الآن حذف \""_s + name + u"\" وحذف السائقين التابعين له وارتباطات الطلاب بالنقل."_s
                         + u"\n\nسجلات الطلاب الأصلية في المدرسة لن تُحذف، لكنهم سيفقدون ارتباطهم بخدمة النقل."_s
                         + u"\n\nلا يمكن التراجع عن هذه العملية."_s;
    QList<NorvoDialogs::Button> buttons{
        {u"رجوع"_s, false, {}, false, false, u"contractorConfirmBack"_s},
        {u"نعم، حذف نهائي"_s, true, {}, true, true, u"contractorConfirmDelete"_s},
    };
    const QIcon error = contractorsTinted(this, QStyle::SP_MessageBoxCritical, kContractorsRed, 36);
    const QVariant answer = co_await contractorsWarningDialog(this, error, u"تأكيد الحذف النهائي"_s, text,
                                                              std::move(buttons), u"contractorConfirmDialog"_s);
    // Only an explicit yes passes: going back gives false, an unanswered dialog gives an invalid
    // value, and neither equals true.
    if (!self || answer != QVariant(true))
        co_return;
    QString message;
    try {
        co_await TransportService::deleteContractorPermanently(RecordText::documentId(contractor), m_schoolId);
        message = u"تم حذف المتعهد وبيانات النقل المرتبطة به."_s;
    } catch (const std::exception &e) {
        message = u"تعذر حذف المتعهد: "_s + NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "ManagerContractorsPage:" << message;
    }
    if (!self)
        co_return;
    // No signal follows, because _deleteContractor emits it for the whole flow.
    NorvoSnackBar::show(this, message);
}

QCoro::Task<> ManagerContractorsPage::_transferContractor(QVariantMap contractor, QList<QVariantMap> contractors)
{
    QPointer self(this);
    const QString removedId = RecordText::documentId(contractor);
    QList<QVariantMap> candidates;
    // Compared by document id and not by whole record, since the card's copy may be older than the
    // entry in the list.
    for (const QVariantMap &other : contractors)
        if (RecordText::documentId(other) != removedId)
            candidates << other;
    // _deleteContractor offers the move only when the list holds more than one record; this covers
    // a direct call without a target.
    if (candidates.isEmpty())
        co_return;

    QDialog *dialog = NorvoDialogs::create(this, u"نقل بيانات المتعهد"_s, u"contractorTransferDialog"_s);
    dialog->setFixedWidth(420);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    // Empty until a row is clicked. The rows only write an id and close the dialog; the transfer
    // itself starts after the dialog has ended.
    auto chosen = std::make_shared<QString>();
    // Tinted once before the loop and reused by every row.
    const QIcon business(DovraneIconBadge::tintedPixmap(contractorsBusinessIcon(), QSizeF(22, 22), kContractorsSlate,
                                                        devicePixelRatioF()));
    for (int i = 0; i < candidates.size(); ++i) {
        const QVariantMap &candidate = candidates.at(i);
        const QString candidateId = RecordText::documentId(candidate);
        // Dividers go between rows only: three candidates get two.
        if (i > 0) {
            auto *divider = new QFrame(dialog);
            divider->setFrameShape(QFrame::HLine);
            divider->setStyleSheet(u"color: #E4EAF0;"_s);
            layout->addWidget(divider);
        }
        auto *row = new QPushButton(dialog);
        row->setObjectName(u"contractorTransferTo-"_s + candidateId);
        row->setFlat(true);
        row->setAutoDefault(false);
        row->setCursor(Qt::PointingHandCursor);
        row->setMinimumHeight(60);
        row->setStyleSheet(u"QPushButton { border: none; text-align: right; }"
                           "QPushButton:hover { background: #F3F6F9; }"_s);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(8, 6, 8, 6);
        line->setSpacing(12);
        auto *mark = new QLabel(row);
        mark->setFixedSize(40, 40);
        mark->setAlignment(Qt::AlignCenter);
        mark->setPixmap(business.pixmap(22, 22));
        mark->setStyleSheet(u"background: %1; border-radius: 20px;"_s.arg(kContractorsCircle.name()));
        line->addWidget(mark);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *candidateName = NorvoWidgetKit::boldLabel(RecordText::first(candidate, {u"fullName"_s}, u"متعهد"_s), row);
        candidateName->setObjectName(u"contractorTransferName"_s);
        texts->addWidget(candidateName);
        texts->addWidget(NorvoWidgetKit::label(u"اليوزر: "_s + RecordText::of(candidate, u"username"_s),
                                               u"contractorTransferLogin"_s, row));
        line->addLayout(texts, 1);
        // A push button's own size hint counts its text and icon, not a layout placed inside it,
        // so the height is taken from that layout. With the 40 high mark and margins of 6 it comes
        // to at least 52.
        row->setMinimumHeight(line->sizeHint().height());
        connect(row, &QPushButton::clicked, dialog, [dialog, chosen, candidateId] {
            *chosen = candidateId;
            dialog->accept();
        });
        layout->addWidget(row);
    }
    auto *cancel = new QPushButton(u"إلغاء"_s, dialog);
    cancel->setObjectName(u"contractorTransferCancel"_s);
    cancel->setAutoDefault(false);
    DovraneTheme::setVariant(cancel, u"text"_s);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    layout->addWidget(cancel, 0, Qt::AlignLeft);

    const int answer = co_await NorvoDialogs::run(dialog);
    if (!self || answer != QDialog::Accepted || chosen->isEmpty())
        co_return;
    QString message;
    try {
        // One service call does both the move and the removal, so this page has no half-way step
        // of its own to handle. The contractor to remove goes first and the target last; swapping
        // them would name the wrong one for removal.
        co_await TransportService::transferAndDeleteContractor(removedId, m_schoolId, *chosen);
        message = u"تم نقل السائقين وارتباطات الطلاب إلى المتعهد الجديد ثم حذف المتعهد القديم."_s;
    } catch (const std::exception &e) {
        message = u"تعذر نقل بيانات المتعهد: "_s + NorvoWidgetKit::errorText(e);
        qDebug().noquote() << "ManagerContractorsPage:" << message;
    }
    if (!self)
        co_return;
    NorvoSnackBar::show(this, message);
}
