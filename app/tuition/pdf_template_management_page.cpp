/*
 * Shows a school picker with one card per PDF template kind, and uploads or deletes the chosen
 * school's templates. A live stream of schools feeds showSchools, and refresh redraws the picker
 * and cards from the school list, the selected id and the busy flags. An upload splits the file
 * into piece documents, writes them all, then points the school's record at the new version and
 * clears the old pieces. A delete asks first, removes the pieces and then the record's entry. Both
 * are coroutines that may outlive the page, so they check that it still exists before touching its
 * members again.
 */
#include "tuition/pdf_template_management_page.h"

#include "dovrane_theme.h"
#include "services/firestore/blob.h"
#include "services/firestore/field_value.h"
#include "services/firestore/firestore_values.h"
#include "services/norvo_clock.h"
#include "services/norvo_collection_stream.h"
#include "services/norvo_document_store.h"
#include "services/norvo_document_values.h"
#include "services/norvo_error.h"
#include "services/norvo_firestore_compat.h"
#include "tuition/school_pdf_template_service.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_snack_bar.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"
#include "widgets/dovrane_list_page.h"
#include "widgets/dovrane_watermark_card.h"

#include <QComboBox>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The texts and icon of one template kind: title and description go on its card, name into the
// messages and the delete dialog.
struct TemplateKindText
{
    QString title;
    QString description;
    QString name;       // in messages
    QStyle::StandardPixmap icon;
};

// The last return serves as the landscape A5 case and also catches any kind not tested above, so a
// further kind needs its own branch to get its own texts.
TemplateKindText templateKindText(const QString &kind)
{
    if (kind == u"report"_s)
        return {u"قالب التقارير"_s, u"الخلفية الرسمية المستخدمة في تقارير هذه المدرسة."_s, u"قالب التقارير"_s,
                QStyle::SP_FileDialogDetailedView};
    if (kind == u"receipt"_s)
        return {u"قالب وصولات A4"_s, u"القالب الكامل المستخدم عند طباعة وصل A4."_s, u"قالب وصولات A4"_s,
                QStyle::SP_FileIcon};
    if (kind == u"receiptA5Portrait"_s)
        return {u"قالب A5 - عمودي"_s, u"خلفية ثابتة لـ A5 العمودي: إطار، شعار مائي، وتواقيع."_s,
                u"قالب A5 العمودي"_s, QStyle::SP_FileDialogListView};
    return {u"قالب A5 - أفقي"_s, u"خلفية ثابتة مستقلة لـ A5 الأفقي."_s, u"قالب A5 الأفقي"_s,
            QStyle::SP_FileDialogContentsView};
}

// One picker is shared by all pages of this class, created on first use. While it is empty,
// uploadTemplate falls back to the file dialog.
PdfTemplateManagementPage::FilePicker &templateFilePicker()
{
    static PdfTemplateManagementPage::FilePicker picker;
    return picker;
}

// Gives nothing when the dialog is cancelled and raises when the file cannot be opened. A file
// over the limit comes back with empty bytes and its size in unreadSize, which leaves the refusal
// message to uploadTemplate.
std::optional<PdfTemplateManagementPage::PickedFile> templateDialogPicker(QWidget *context)
{
    const QString path = NorvoWidgetKit::pickFile(context, u"اختيار قالب PDF"_s, u"PDF (*.pdf)"_s);
    if (path.isEmpty())
        return std::nullopt;
    PdfTemplateManagementPage::PickedFile picked;
    picked.name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "PdfTemplateManagementPage:" << path << file.errorString();
        throw NorvoError(u"تعذر فتح الملف المختار"_s);
    }
    // Refused before reading; a file that grows meanwhile is cut one byte past the limit.
    if (file.size() > SchoolPdfTemplateService::maxBytes) {
        picked.unreadSize = file.size();
        return picked;
    }
    // Asking for one byte more than allowed is what reveals an oversized file: with a limit of
    // 100, a result of 100 bytes is accepted and 101 is refused.
    picked.bytes = file.read(SchoolPdfTemplateService::maxBytes + 1);
    if (picked.bytes.size() > SchoolPdfTemplateService::maxBytes) {
        picked.unreadSize = picked.bytes.size();
        picked.bytes.clear();
    }
    return picked;
}

// The school's record of one entry: a copy of pdfTemplates[entry] when both are maps, else empty.
QVariantMap templateRecordOf(const QVariantMap &school, const QString &entry)
{
    const QVariant templates = school.value(u"pdfTemplates"_s);
    if (!NorvoDocumentValues::isMap(templates))
        return {};
    const QVariant record = templates.toMap().value(entry);
    return NorvoDocumentValues::isMap(record) ? record.toMap() : QVariantMap();
}

// Waits for every write, and only then passes on the first failure, so that no write is left
// running unwatched.
QCoro::Task<> awaitAllTemplateWrites(std::vector<QCoro::Task<>> writes)
{
    // "First" means first in the vector, not first in time, since the tasks are awaited in order.
    // Later failures are dropped.
    std::exception_ptr first;
    for (QCoro::Task<> &write : writes) {
        try {
            // A task can be moved but not copied, so awaiting it from the vector hands it over; it
            // is not used again afterwards.
            co_await std::move(write);
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

// The id and data are taken by value because several of these writes are suspended at once, after
// the loop that made their arguments has moved on.
QCoro::Task<> writeTemplatePiece(QString id, QVariantMap data)
{
    co_await NorvoFirestoreCompat::instance().collection(SchoolPdfTemplateService::piecesCollection).doc(id).set(data);
}


// The maps below are built outside the coroutines: GCC 12 cannot keep an initializer list's array
// in a coroutine frame.
QVariantMap templatePieceData(const QString &schoolId, const QString &kind, qint64 version, int index, int count,
                              const QByteArray &piece)
{
    QList<qint64> numbers;
    numbers.reserve(piece.size());
    // The cast to quint8 keeps each number within 0..255. Where char is signed, the byte 0xFF
    // would otherwise be stored as -1.
    for (char byte : piece)
        numbers.append(quint8(byte));
    return {
        {u"schoolId"_s, schoolId},
        {u"templateType"_s, kind},
        {u"version"_s, version},
        {u"index"_s, index},
        {u"chunkCount"_s, count},
        {u"bytes"_s, QVariant::fromValue(Blob(std::move(numbers)))},
        {u"createdAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())},
    };
}

// The school's change of an upload: the kind's entry inside pdfTemplates, and updatedAt.
QVariantMap templateUploadChange(const QString &entry, const QString &fileName, const QString &kind, int count,
                                 qint64 size, qint64 version)
{
    // uploadedAt is a text from the client's clock inside the record, while updatedAt below is a
    // marker for the server to fill in.
    const QVariantMap record{
        {u"fileName"_s, fileName},
        {u"storage"_s, u"firestoreChunks"_s},
        {u"templateType"_s, kind},
        {u"chunkCount"_s, count},
        {u"sizeBytes"_s, size},
        {u"uploadedBy"_s, NorvoDocumentStore::currentUserId()},
        {u"uploadedAt"_s, NorvoClock::isoNow()},
        {u"version"_s, version},
    };
    // The dotted key addresses just this kind's entry, so the records of the other kinds stay as
    // they are.
    return {{u"pdfTemplates."_s + entry, record}, {u"updatedAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())}};
}

// The school's change of a delete. The entry leaves the map, written back whole: a delete marker's
// dotted key would name a top-level field of that literal name, not the entry. An older record's
// literal top-level field of the same entry goes too, so nothing points at the removed pieces.
QVariantMap templateDeleteChange(const std::optional<QVariantMap> &stored, const QString &entry)
{
    QVariantMap change{{u"updatedAt"_s, QVariant::fromValue(FieldValue::serverTimestamp())}};
    // With no stored document this is an invalid value, which is not a map, and the change then
    // carries updatedAt alone.
    const QVariant templates = stored ? stored->value(u"pdfTemplates"_s) : QVariant();
    if (NorvoDocumentValues::isMap(templates)) {
        // Only the one entry is taken out of the copy; the other kinds must stay in it, because
        // the map replaces the stored one.
        QVariantMap kept = templates.toMap();
        kept.remove(entry);
        change.insert(u"pdfTemplates"_s, kept);
    }
    if (stored && stored->contains(u"pdfTemplates."_s + entry))
        change.insert(u"pdfTemplates."_s + entry, QVariant::fromValue(FieldValue::deleteField()));
    return change;
}

// The conditions name no version on purpose: a delete is meant to reach pieces of every version,
// including those a failed cleanup left behind.
QVariantMap templatePiecesOf(const QString &schoolId, const QString &kind)
{
    return {{u"schoolId"_s, schoolId}, {u"templateType"_s, kind}};
}

// The confirm button carries true and the cancel button false. The caller goes on only for true,
// so any other answer counts as a cancel.
QCoro::Task<QVariant> askTemplateDelete(QWidget *context, const QString &name)
{
    return NorvoDialogs::ask(
        context, u"حذف "_s + name,
        u"سيتم حذف جميع النسخ المرفوعة من "_s + name + u" لهذه المدرسة من قاعدة البيانات. هل تريد المتابعة؟"_s,
        {NorvoDialogs::Button{u"إلغاء"_s, false, {}, false, false, u"pdfTemplateDeleteCancel"_s},
         NorvoDialogs::Button{u"حذف"_s, true, {}, false, true, u"pdfTemplateDeleteConfirm"_s}},
        u"pdfTemplateDeleteDialog"_s);
}

} // namespace

PdfTemplateManagementPage::PdfTemplateManagementPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"pdfTemplateManagementPage"_s);
    // liveBody is given the addresses of the members and has to run before buildContent, which
    // adds its widgets to m_list.
    QWidget *body = DovraneListPage::liveBody(u"pdfTemplates"_s, &m_loading, &m_message, &m_scroll, &m_list);
    DovraneListPage::frame(this, u"قوالب PDF"_s, u"pdfTemplates"_s, body);
    buildContent();

    // The subscription comes last because its handlers use the picker and the cards that
    // buildContent creates.
    m_stream = NorvoDocumentStore::streamCollection(u"schools"_s);
    connect(m_stream.data(), &NorvoCollectionStream::documents, this,
            [this](const QList<QVariantMap> &documents) { showSchools(documents); });
    connect(m_stream.data(), &NorvoCollectionStream::error, this, [this](const QString &message) { showError(message); });
}

// Releasing our copy ends the subscription.
PdfTemplateManagementPage::~PdfTemplateManagementPage() = default;

// Replaces the picker for every page of this class, open ones included, since they share it. An
// empty function brings the file dialog back.
void PdfTemplateManagementPage::setFilePicker(FilePicker picker)
{
    templateFilePicker() = std::move(picker);
}

void PdfTemplateManagementPage::buildContent()
{
    auto *pickerRow = new QWidget;
    auto *pickerColumn = new QVBoxLayout(pickerRow);
    pickerColumn->setContentsMargins(0, 0, 0, 0);
    m_picker = new QComboBox(pickerRow);
    m_picker->setObjectName(u"pdfTemplatesSchool"_s);
    pickerColumn->addWidget(NorvoWidgetKit::fieldLabel(u"المدرسة"_s, m_picker, pickerRow));
    pickerColumn->addWidget(m_picker);
    // activated fires for a user's choice and not for changes made by code, so refilling the
    // picker in refresh cannot be taken for a selection.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        m_selectedSchoolId = m_picker->itemData(index).toString();
        refresh();
    });
    m_list->addWidget(pickerRow);

    // One card is built per kind, in the order the service lists them. The kind also ends the
    // object names, which keeps them distinct between cards.
    for (const QString &kind : SchoolPdfTemplateService::kinds()) {
        const TemplateKindText text = templateKindText(kind);
        Card card;
        card.kind = kind;
        auto *inner = new QWidget;
        auto *column = new QVBoxLayout(inner);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        auto *head = new QHBoxLayout;
        auto *icon = new QLabel(inner);
        icon->setPixmap(style()->standardIcon(text.icon).pixmap(28, 28));
        head->addWidget(icon);
        auto *titles = new QVBoxLayout;
        titles->addWidget(NorvoWidgetKit::boldLabel(text.title, inner, 1.1));
        titles->addWidget(NorvoWidgetKit::label(text.description, u"pdfTemplateDescription_"_s + kind, inner));
        head->addLayout(titles, 1);
        column->addLayout(head);
        card.file = NorvoWidgetKit::label(QString(), u"pdfTemplateFile_"_s + kind, inner);
        column->addWidget(card.file);

        auto *buttons = new QHBoxLayout;
        card.upload = new QPushButton(inner);
        card.upload->setObjectName(u"pdfTemplateUpload_"_s + kind);
        DovraneTheme::setVariant(card.upload, u"filled"_s);
        card.uploadBusy = DovraneListPage::progress(u"pdfTemplateUploadBusy_"_s + kind, inner);
        card.uploadBusy->setMaximumWidth(28);
        card.remove = new QPushButton(inner);
        card.remove->setObjectName(u"pdfTemplateDelete_"_s + kind);
        DovraneTheme::setVariant(card.remove, u"destructive"_s);
        card.removeBusy = DovraneListPage::progress(u"pdfTemplateDeleteBusy_"_s + kind, inner);
        card.removeBusy->setMaximumWidth(28);
        buttons->addWidget(card.uploadBusy);
        buttons->addWidget(card.upload, 1);
        buttons->addWidget(card.removeBusy);
        buttons->addWidget(card.remove, 1);
        column->addLayout(buttons);

        // The school is looked up at the moment of the click, so the upload starts from the latest
        // streamed record. The lambda holds its own copy of kind, because the loop variable is
        // gone by then.
        connect(card.upload, &QPushButton::clicked, this, [this, kind] {
            if (const auto school = shownSchool(); school && !isBusy())
                QCoro::connect(uploadTemplate(*school, kind), this, [] {});
        });
        connect(card.remove, &QPushButton::clicked, this, [this, kind] {
            if (const auto school = shownSchool(); school && !isBusy())
                QCoro::connect(deleteTemplate(*school, kind), this, [] {});
        });
        auto *frame = new DovraneWatermarkCard(inner, QMargins(16, 14, 16, 14), Qt::white, std::nullopt, 18);
        frame->setObjectName(u"pdfTemplateCard_"_s + kind);
        m_list->addWidget(frame);
        // The card is stored last because the list keeps a copy, which has to contain all the
        // widget pointers set above. The widgets themselves belong to their Qt parents.
        m_cards.append(card);
    }

    auto *info = NorvoWidgetKit::label(
        u"استبدال القالب لا يحذف بيانات المدرسة. يحفظ النظام نسخة جديدة للقالب، وتستخدمه التقارير والوصولات اللاحقة."_s,
        u"pdfTemplatesInfo"_s, nullptr);
    info->setStyleSheet(u"QLabel { background: #EEF4FA; border: 1px solid #D6E4F2; border-radius: 12px; padding: 12px; color: #0C3152; }"_s);
    m_list->addWidget(info);
    m_list->addStretch(1);
}

// Takes the list by value because it sorts it in place. The sort is stable, so schools with equal
// names keep the order they arrived in.
void PdfTemplateManagementPage::showSchools(QList<QVariantMap> schools)
{
    std::stable_sort(schools.begin(), schools.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return FirestoreValues::compareStored(a.value(u"name"_s), b.value(u"name"_s)) < 0;
    });
    m_schools = std::move(schools);
    m_loading->hide();
    // Without schools the cards are hidden rather than redrawn; the next non-empty list shows and
    // refreshes them.
    if (m_schools.isEmpty()) {
        m_scroll->hide();
        m_message->setText(u"أضف مدرسة أولاً"_s);
        m_message->show();
        return;
    }
    m_message->hide();
    m_scroll->show();
    refresh();
}

// The last school list is kept, and a later successful update brings the cards back through
// showSchools.
void PdfTemplateManagementPage::showError(const QString &message)
{
    m_loading->hide();
    m_scroll->hide();
    m_message->setText(u"تعذر تحميل المدارس: "_s + message);
    m_message->show();
}

// One running change of any kind makes the whole page busy, which is why refresh disables both
// buttons of each card and the picker.
bool PdfTemplateManagementPage::isBusy() const
{
    const auto set = [](const QHash<QString, bool> &flags) {
        return std::any_of(flags.cbegin(), flags.cend(), [](bool on) { return on; });
    };
    return set(m_uploading) || set(m_deleting);
}

// Gives a copy of the selected school, or the first one when nothing was chosen yet or the chosen
// school has left the list. The selected id is not changed by that fallback, so the earlier choice
// returns if its school reappears.
std::optional<QVariantMap> PdfTemplateManagementPage::shownSchool() const
{
    if (m_schools.isEmpty())
        return std::nullopt;
    for (const QVariantMap &school : m_schools) {
        if (RecordText::documentId(school) == m_selectedSchoolId)
            return school;
    }
    return m_schools.first();
}

// Redraws everything that depends on the schools, the selection or the busy flags. It does not run
// by itself, so code that changes one of these has to call it afterwards.
void PdfTemplateManagementPage::refresh()
{
    const bool busy = isBusy();
    const std::optional<QVariantMap> shown = shownSchool();
    const QString shownId = shown ? RecordText::documentId(*shown) : QString();

    {
        // Clearing and refilling would send index changes for states that last only a moment; the
        // blocker silences them until the block ends.
        const QSignalBlocker blocker(m_picker);
        m_picker->clear();
        for (const QVariantMap &school : m_schools) {
            const QString name = RecordText::of(school, u"name"_s);
            m_picker->addItem(name.isEmpty() ? u"مدرسة"_s : name, RecordText::documentId(school));
        }
        // With no school shown, findData gives -1, which leaves the picker without a current item.
        m_picker->setCurrentIndex(m_picker->findData(shownId));
        m_picker->setEnabled(!busy);
    }

    for (const Card &card : std::as_const(m_cards)) {
        const QString fileName = shown ? RecordText::of(templateRecordOf(*shown, SchoolPdfTemplateService::entryName(card.kind)),
                                                        u"fileName"_s)
                                       : QString();
        if (!fileName.isEmpty()) {
            card.file->setText(u"الملف: "_s + fileName);
            card.file->setStyleSheet(u"QLabel { color: #15803D; }"_s);
        } else {
            card.file->setText(u"لم يُرفع قالب بعد"_s);
            card.file->setStyleSheet(u"QLabel { color: #64748B; }"_s);
        }
        // A kind missing from the hash reads as false, so the flags need no setting up beforehand.
        const bool uploading = m_uploading.value(card.kind);
        const bool deleting = m_deleting.value(card.kind);
        card.upload->setText(uploading ? u"جاري الرفع..."_s : u"اختيار ورفع PDF"_s);
        card.upload->setIcon(uploading ? QIcon() : style()->standardIcon(QStyle::SP_ArrowUp));
        card.uploadBusy->setVisible(uploading);
        card.remove->setText(deleting ? u"جاري الحذف..."_s : u"حذف"_s);
        card.remove->setIcon(deleting ? QIcon() : style()->standardIcon(QStyle::SP_TrashIcon));
        card.removeBusy->setVisible(deleting);
        card.upload->setEnabled(!busy);
        card.remove->setEnabled(!busy);
    }
}

// Picks a file, stores it as a new version and reports the outcome in a snack bar. The school is a
// copy from the moment of the click, so stream updates during the upload do not alter which record
// or previous version is used.
QCoro::Task<> PdfTemplateManagementPage::uploadTemplate(QVariantMap school, QString kind)
{
    // The parameters and locals live in the coroutine's frame, but the members die with the page,
    // so this pointer is tested after the awaits.
    QPointer self(this);
    std::optional<PickedFile> picked;
    try {
        const FilePicker &picker = templateFilePicker();
        picked = picker ? picker(this) : templateDialogPicker(this);
    } catch (const std::exception &e) {
        NorvoSnackBar::show(this, u"تعذر رفع القالب: "_s + NorvoWidgetKit::errorText(e));
        co_return;
    }
    // A cancelled dialog ends here without a message, and no busy flag has been set yet that would
    // need clearing.
    if (!picked)
        co_return;
    // An oversized file arrives with no bytes, so judging it by bytes alone would give 0 and let
    // it pass.
    const qint64 size = picked->unreadSize > 0 ? picked->unreadSize : picked->bytes.size();
    if (size > SchoolPdfTemplateService::maxBytes) {
        NorvoSnackBar::show(this, u"حجم القالب يجب ألا يتجاوز 5MB في النسخة المجانية"_s);
        co_return;
    }

    m_uploading.insert(kind, true);
    refresh();
    const QString schoolId = RecordText::documentId(school);
    QString message;
    try {
        const QString entry = SchoolPdfTemplateService::entryName(kind);
        // The old version and count are taken before the update, because they are the only way to
        // name the old pieces once the record points at the new ones.
        const QVariantMap previous = templateRecordOf(school, entry);
        const QVariant previousVersion = previous.value(u"version"_s);
        const QVariant previousCount = previous.value(u"chunkCount"_s);

        // Microseconds become milliseconds: 1700000000123456 gives version 1700000000123. The
        // version is part of each piece's id, which keeps new pieces apart from the old ones while
        // both exist.
        const qint64 version = NorvoClock::nowMicroseconds() / 1000;
        const QString versionText = QString::number(version);
        const QByteArray &bytes = picked->bytes;
        const qint64 pieceBytes = SchoolPdfTemplateService::pieceBytes;
        // This rounds up: with pieces of 10 bytes, 25 bytes give (25 + 9) / 10 = 3 pieces and 20
        // bytes give 2.
        const int count = int((bytes.size() + pieceBytes - 1) / pieceBytes);

        // A QCoro task starts running when it is created, so the writes overlap instead of waiting
        // for one another. The last piece may be shorter, as mid stops at the end of the data.
        std::vector<QCoro::Task<>> writes;
        for (int index = 0; index < count; ++index) {
            writes.push_back(writeTemplatePiece(
                SchoolPdfTemplateService::pieceId(schoolId, kind, versionText, index),
                templatePieceData(schoolId, kind, version, index, count, bytes.mid(qsizetype(index) * pieceBytes, pieceBytes))));
        }
        // All pieces must be stored before the school's record names their version, or readers
        // could find a version with pieces missing. If a write fails, the update below is skipped
        // and the record keeps pointing at the previous template.
        co_await awaitAllTemplateWrites(std::move(writes));

        co_await NorvoFirestoreCompat::instance().collection(u"schools"_s).doc(schoolId).update(
            templateUploadChange(entry, picked->name, kind, count, bytes.size(), version));

        // The previous version's pieces go; a failure leaves them until the kind is deleted.
        if (!NorvoDocumentValues::isNullValue(previousVersion) && !NorvoDocumentValues::isNullValue(previousCount)
            && NorvoDocumentValues::textForm(previousVersion) != versionText) {
            // Old ids are rebuilt from the previous version and count, so both are needed. The
            // version must also differ from the new one, since equal versions would give the ids
            // of the pieces just written.
            bool countOk = false;
            int previousPieces = NorvoDocumentValues::textForm(previousCount).toInt(&countOk);
            if (!countOk)
                previousPieces = 0;
            const QString previousText = NorvoDocumentValues::textForm(previousVersion);
            // The inner try keeps a cleanup failure out of the outer handler: the new template is
            // already in use, so the user still sees success. The loop stops at the first failure,
            // leaving the remaining old pieces in place.
            try {
                for (int index = 0; index < previousPieces; ++index)
                    co_await NorvoDocumentStore::remove(SchoolPdfTemplateService::piecesCollection,
                                                        SchoolPdfTemplateService::pieceId(schoolId, kind, previousText, index));
            } catch (const std::exception &e) {
                qDebug().noquote() << "PDF template uploaded successfully, but old template cleanup failed:"
                                   << NorvoWidgetKit::errorText(e);
            }
        }
        message = u"تم رفع "_s + templateKindText(kind).name + u" بنجاح"_s;
    } catch (const std::exception &e) {
        message = u"تعذر رفع القالب: "_s + NorvoWidgetKit::errorText(e);
    }
    // If the page was closed meanwhile, the upload has still run to its end, and only the display
    // steps are skipped.
    if (!self)
        co_return;
    // Clearing the whole hash is enough because the click handlers start nothing while another
    // change is running.
    m_uploading.clear();
    refresh();
    NorvoSnackBar::show(this, message);
}

// Asks for confirmation, deletes the kind's pieces, then takes its entry out of the school's
// record. The busy flag is set only after the confirmation, so a cancelled dialog changes nothing
// on the page.
QCoro::Task<> PdfTemplateManagementPage::deleteTemplate(QVariantMap school, QString kind)
{
    QPointer self(this);
    const QString name = templateKindText(kind).name;
    const QVariant answer = co_await askTemplateDelete(this, name);
    // The page may have been closed while the dialog was open, so its existence is tested before
    // any member is used.
    if (!self || answer != QVariant(true))
        co_return;

    m_deleting.insert(kind, true);
    refresh();
    const QString schoolId = RecordText::documentId(school);
    QString message;
    try {
        const QString entry = SchoolPdfTemplateService::entryName(kind);
        const int removed = co_await NorvoDocumentStore::deleteWhere(SchoolPdfTemplateService::piecesCollection,
                                                                     templatePiecesOf(schoolId, kind));
        // The record is read afresh instead of using the school parameter, because the
        // pdfTemplates map is written back whole. A copy from before the dialog could undo a
        // change made to another kind since then.
        const std::optional<QVariantMap> stored = co_await NorvoDocumentStore::storedData(u"schools"_s, schoolId);
        co_await NorvoFirestoreCompat::instance().collection(u"schools"_s).doc(schoolId).update(
            templateDeleteChange(stored, entry));
        message = u"تم حذف "_s + name + u" بنجاح ("_s + QString::number(removed) + u" جزء)"_s;
    } catch (const std::exception &e) {
        // A failure in any of the three awaited steps lands here, and the steps after it are not
        // run.
        message = u"تعذر حذف "_s + name + u": "_s + NorvoWidgetKit::errorText(e);
    }
    if (!self)
        co_return;
    m_deleting.clear();
    refresh();
    NorvoSnackBar::show(this, message);
}
