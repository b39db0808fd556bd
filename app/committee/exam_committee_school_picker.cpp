/*
 * Builds a dialog with one clickable row per school, waits for it and returns the school that was
 * picked. A click stores the row's school in a shared map and accepts the dialog; the coroutine
 * reads that map once the dialog has ended. The list and the prefix are taken by value, so they
 * live in the coroutine's frame across the wait, while the context is used only before it.
 */
#include "committee/exam_committee_school_picker.h"

#include "dovrane_theme.h"
#include "school/dovrane_structure_icons.h"
#include "ui/norvo_dialogs.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

QLabel *schoolPickerIcon(const QIcon &icon, int side, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(icon.pixmap(side, side));
    label->setFixedSize(side, side);
    label->setAttribute(Qt::WA_TranslucentBackground);
    // The icons and the name lie on top of the row's button; letting the mouse through makes the
    // whole row clickable.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

QCoro::Task<QVariantMap> ExamCommitteeSchoolPicker::choose(QWidget *context, QList<QVariantMap> schools,
                                                           QString namePrefix)
{
    QDialog *dialog = NorvoDialogs::create(context, u"اختر المدرسة"_s, namePrefix + u"Dialog"_s);
    // The cast is unchecked, so it relies on the dialog being created with a vertical box layout.
    auto *layout = static_cast<QVBoxLayout *>(dialog->layout());
    // Held by the click handlers and the coroutine alike, so the choice does not depend on the
    // dialog still existing when it is read.
    auto chosen = std::make_shared<QVariantMap>();
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const QIcon schoolIcon = DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::School);
    const QIcon chevron = DovraneStructureIcons::icon(DovraneStructureIcons::Glyph::ChevronLeft, QColor(0x6B, 0x7A, 0x8C));
    for (qsizetype i = 0; i < schools.size(); ++i) {
        const QVariantMap school = schools.at(i);
        // Lines go between rows only: three schools get two.
        if (i > 0) {
            auto *line = new QFrame(list);
            line->setFrameShape(QFrame::HLine);
            line->setStyleSheet(u"color: #E4EAF0;"_s);
            rows->addWidget(line);
        }
        auto *row = new QPushButton(list);
        row->setObjectName(namePrefix + u'_' + RecordText::of(school, u"id"_s));
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        row->setMinimumHeight(52);
        row->setStyleSheet(u"QPushButton { border: none; text-align: right; } QPushButton:hover { background: #F1F5F9; }"_s);
        auto *inner = new QHBoxLayout(row);
        inner->setContentsMargins(10, 6, 10, 6);
        inner->setSpacing(12);
        inner->addWidget(schoolPickerIcon(schoolIcon, 24, row));
        QLabel *name = NorvoWidgetKit::label(RecordText::first(school, {u"name"_s, u"id"_s}, u"مدرسة"_s),
                                             namePrefix + u"Name"_s, row);
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        inner->addWidget(name, 1);
        inner->addWidget(schoolPickerIcon(chevron, 20, row));
        QObject::connect(row, &QPushButton::clicked, dialog, [dialog, chosen, school] {
            *chosen = school;
            dialog->accept();
        });
        rows->addWidget(row);
    }
    auto *scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(list);
    scroll->setMinimumWidth(470);
    // Measured after the rows are in, as the hint depends on them. A hint of 208 gives a minimum
    // of 212; a hint of 800 is capped at 420, and the rest can be scrolled to.
    scroll->setMinimumHeight(std::min(420, list->sizeHint().height() + 4));
    layout->addWidget(scroll, 1);
    auto *close = new QPushButton(u"إلغاء"_s, dialog);
    close->setObjectName(namePrefix + u"Cancel"_s);
    DovraneTheme::setVariant(close, u"text"_s);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    // AlignAbsolute keeps the button on the physical left; in a right-to-left layout plain
    // AlignLeft would be mirrored to the right.
    layout->addWidget(close, 0, Qt::AlignLeft | Qt::AlignAbsolute);

    const int answer = co_await NorvoDialogs::run(dialog);
    // Rejecting gives an empty map, which callers must test for before they read an id.
    co_return answer == QDialog::Accepted ? *chosen : QVariantMap();
}
