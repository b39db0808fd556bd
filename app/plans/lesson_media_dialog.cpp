/*
 * Lays out the form that documents a lesson with a photo. open() puts the form into a scroll area
 * and the form's button row into the dialog's own layout. A pick in a chooser is first written to
 * the page; rebuildChoosers() then reads the page again and renews the choosers below, so the page
 * is the one place that holds those choices. The image comes from pick(), a coroutine that may
 * outlast the form. Sending is left to the onSend callback, with setUploading() to lock the
 * buttons meanwhile.
 */
#include "plans/lesson_media_dialog.h"

#include "dovrane_theme.h"
#include "plans/lesson_plan_choosers.h"
#include "plans/lesson_plan_page.h"
#include "student/utils/student_visuals.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_image_picker.h"
#include "ui/norvo_widget_kit.h"
#include "widgets/dovrane_busy_ring.h"

#include <QDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;
using namespace LessonPlanParts;

namespace {

// What the picker is asked for: JPEG at quality 82, at most 1800 pixels wide.
const NorvoImagePickOptions kLessonMediaPick{82, 1800, 0};

// Gives a chooser a fixed place in the column: its inner layout can be cleared and filled again
// without disturbing the order of the slots, and an empty slot adds no margins of its own.
QVBoxLayout *lessonMediaSlot(QVBoxLayout *column, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *slot = new QVBoxLayout(holder);
    slot->setContentsMargins(0, 0, 0, 0);
    slot->setSpacing(0);
    column->addWidget(holder);
    return slot;
}

} // namespace

QDialog *LessonMediaDialog::open(LessonPlanPage *page, std::function<void()> onSend)
{
    QDialog *dialog = NorvoDialogs::create(page, u"توثيق الدرس"_s, u"lessonMediaDialog"_s);
    dialog->setMaximumWidth(maximumWidth);
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());

    // The title with its camera in one line.
    if (auto *title = dialog->findChild<QLabel *>(u"dialogTitle"_s)) {
        auto *heading = new QHBoxLayout;
        heading->setSpacing(8);
        auto *camera = new QLabel(dialog);
        camera->setObjectName(u"lessonMediaDialogIcon"_s);
        camera->setPixmap(StudentVisuals::pixmap(StudentVisualIcon::Camera, QColor::fromRgba(DovraneTheme::navy), 24,
                                                 dialog->devicePixelRatioF()));
        // The title leaves the dialog's layout before it joins the heading row, since a widget
        // belongs in one layout at a time.
        layout->removeWidget(title);
        heading->addWidget(camera);
        heading->addWidget(title, 1);
        layout->insertLayout(0, heading);
    }

    auto *scroll = new QScrollArea(dialog);
    scroll->setObjectName(u"lessonMediaScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The form is created without a parent; setWidget() hands it to the scroll area and so to the
    // dialog, which is what lets of() find it among the dialog's children.
    auto *form = new LessonMediaDialog(page, dialog, std::move(onSend));
    scroll->setWidget(form);
    layout->addWidget(scroll, 1);
    // The buttons stay in sight while the content scrolls.
    layout->addLayout(form->m_buttons);
    const QScreen *screen = dialog->screen();
    // 85 percent of the usable screen height, capped at 640 below: a screen of 700 gives 595,
    // while one of 800 gives 680 and the cap applies.
    const int tallest = screen ? screen->availableGeometry().height() * 85 / 100 : 640;
    dialog->resize(maximumWidth, std::min(640, tallest));
    return dialog;
}

LessonMediaDialog *LessonMediaDialog::of(QDialog *dialog)
{
    return dialog ? dialog->findChild<LessonMediaDialog *>() : nullptr;
}

LessonMediaDialog::LessonMediaDialog(LessonPlanPage *page, QDialog *dialog, std::function<void()> onSend)
    : m_page(page), m_dialog(dialog)
{
    setObjectName(u"lessonMediaForm"_s);
    setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // The school list is loaded once while the dialog lives; the choosers under it follow the choices.
    column->addWidget(new _SchoolSelector(page->schoolId(), [this](QString id, QString name) {
        if (!m_page)
            return;
        m_page->chooseSchool(id, name);
        rebuildChoosers(From::Grade);
    }, this));
    m_gradeSlot = lessonMediaSlot(column, this);
    m_sectionSlot = lessonMediaSlot(column, this);
    m_subjectSlot = lessonMediaSlot(column, this);
    // The three slots must exist by now, because this call clears them and fills them from the
    // choices the page already holds.
    rebuildChoosers(From::Grade);

    m_pickButton = new QPushButton(u"اختيار صورة"_s, this);
    m_pickButton->setObjectName(u"lessonMediaPick"_s);
    m_pickButton->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    DovraneTheme::setVariant(m_pickButton, u"outlined"_s);
    m_pickButton->setCursor(Qt::PointingHandCursor);
    connect(m_pickButton, &QPushButton::clicked, this, [this] { QCoro::connect(pick(), this, [] {}); });
    column->addWidget(m_pickButton);

    m_description = new QPlainTextEdit(this);
    m_description->setObjectName(u"lessonMediaDescription"_s);
    m_description->setPlaceholderText(u"مثال: حل أسئلة الدرس على السبورة"_s);
    NorvoWidgetKit::setUpTextBox(m_description, 3, 3);
    column->addWidget(NorvoWidgetKit::fieldLabel(u"وصف التوثيق (اختياري)"_s, m_description, this));
    column->addWidget(m_description);

    const NorvoWidgetKit::ConfirmRow buttons =
        NorvoWidgetKit::confirmRow(dialog, u"إرسال التوثيق"_s, u"lessonMediaSend"_s, u"lessonMediaCancel"_s);
    m_buttons = buttons.row;
    m_sendButton = buttons.confirm;
    m_cancelButton = buttons.cancel;
    DovraneTheme::setVariant(m_sendButton, u"filled"_s);
    DovraneTheme::setVariant(m_cancelButton, u"outlined"_s);
    m_sendButton->setCursor(Qt::PointingHandCursor);
    m_cancelButton->setCursor(Qt::PointingHandCursor);
    // A layout set on the button itself places the ring inside it; the stretch pushes the ring to
    // the end of the row.
    auto *ringRow = new QHBoxLayout(m_sendButton);
    ringRow->setContentsMargins(10, 0, 10, 0);
    ringRow->addStretch(1);
    m_sendRing = new DovraneBusyRing(Qt::white, 16, 2.2, m_sendButton);
    m_sendRing->setObjectName(u"lessonMediaSendRing"_s);
    ringRow->addWidget(m_sendRing);
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { m_dialog->done(QDialog::Rejected); });
    connect(m_sendButton, &QPushButton::clicked, this, [onSend = std::move(onSend)] {
        if (onSend)
            onSend();
    });
    column->addStretch(1);
}

// A level renews its own slot and those below it and leaves the ones above alone. That also spares
// the chooser whose callback started the rebuild: a picked grade calls with From::Section, so the
// grade slot is not cleared under it.
void LessonMediaDialog::rebuildChoosers(From from)
{
    if (!m_page)
        return;
    // Read after the page has taken the new choice, so a value the page no longer holds leaves its
    // lower choosers out. With a school and a grade but no section key, the subject slot stays
    // empty.
    const QString schoolId = m_page->schoolId();
    const QString gradeName = m_page->gradeName();
    const QString key = m_page->destinationKey();

    if (from == From::Grade) {
        NorvoWidgetKit::clearLayout(m_gradeSlot);
        if (!schoolId.isEmpty()) {
            m_gradeSlot->addWidget(new _GradeSelector(schoolId, gradeName, [this](QString grade) {
                if (!m_page)
                    return;
                m_page->chooseGrade(grade);
                rebuildChoosers(From::Section);
            }, this));
        }
    }
    if (from == From::Grade || from == From::Section) {
        NorvoWidgetKit::clearLayout(m_sectionSlot);
        if (!schoolId.isEmpty() && !gradeName.isEmpty()) {
            m_sectionSlot->addWidget(new _DestinationSelector(schoolId, gradeName, key, [this](QString chosen,
                                                                                                QString label) {
                if (!m_page)
                    return;
                // Unlike the add dialog, a new section asks for its subject again.
                m_page->chooseSection(chosen, label, false);
                rebuildChoosers(From::Subject);
            }, this));
        }
    }
    NorvoWidgetKit::clearLayout(m_subjectSlot);
    if (!schoolId.isEmpty() && !gradeName.isEmpty() && !key.isEmpty()) {
        m_subjectSlot->addWidget(new _TeacherSubjectSelector(schoolId, gradeName, sectionIdOfKey(key),
                                                             m_page->subjectId(), [this](QString id, QString name) {
            if (m_page)
                m_page->chooseSubject(id, name);
        }, this));
    }
}

// The picker stays open as long as the user likes, and the form can be destroyed meanwhile. The
// results are therefore held in locals, and no member is touched after the wait until the QPointer
// has been checked.
QCoro::Task<> LessonMediaDialog::pick()
{
    QPointer self(this);
    std::optional<QString> failure;
    std::optional<QString> path;
    try {
        path = co_await NorvoImagePicker::pick(m_dialog, kLessonMediaPick);
    } catch (const std::exception &e) {
        failure = NorvoWidgetKit::errorText(e);
    }
    if (!self)
        co_return;
    // A failure is shown by the page, if that still exists, and leaves m_picked as it was.
    // pickFinished() follows whatever the outcome, unless the form is gone.
    if (failure) {
        if (m_page)
            m_page->_show(*failure);
    } else if (path) {
        // A cancelled pick keeps the earlier image.
        m_picked = *path;
        m_pickButton->setText(u"تم اختيار: "_s + QFileInfo(*path).fileName());
    }
    emit pickFinished();
}

QString LessonMediaDialog::description() const
{
    return m_description->toPlainText().trimmed();
}

// Sets label, ring and buttons for both states, so a call with true needs a later one with false
// before the user can send, cancel or pick again.
void LessonMediaDialog::setUploading(bool uploading)
{
    m_uploading = uploading;
    m_sendButton->setText(uploading ? u"جاري الرفع..."_s : u"إرسال التوثيق"_s);
    m_sendRing->setRunning(uploading);
    m_sendButton->setEnabled(!uploading);
    m_cancelButton->setEnabled(!uploading);
    m_pickButton->setEnabled(!uploading);
}
