/*
 * Holds the rules for reading a student's transport link on the fee screens: who counts as a
 * transport student, which grade, section and fee text to show, and how a typed fee becomes a
 * number. It also draws the screens' icons and opens the live query for a school's links.
 */
#include "investor/transport_fee_kit.h"

#include "services/firestore/collection_reference.h"
#include "services/firestore/query_snapshot_stream.h"
#include "services/norvo_firestore_compat.h"
#include "transport/transport_account_kit.h"
#include "ui/norvo_typed_number.h"
#include "utils/accounting_profile.h"
#include "utils/record_text.h"
#include "widgets/dovrane_line_icons.h"

#include <QPainter>
#include <QPolygonF>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The first field, else (missing or null) the second, as trimmed text.
QString transportFeeFirstText(const QVariantMap &link, const QString &first, const QString &second)
{
    return RecordText::of(link, first, RecordText::of(link, second)).trimmed();
}

} // namespace

QString TransportFeeKit::feeField()
{
    return u"dovraneTransportFee"_s;
}

// Only a stored boolean true counts. The text "true", the number 1 and a missing field all give
// false.
bool TransportFeeKit::isTransportStudent(const QVariantMap &link)
{
    const QVariant enabled = link.value(u"transportEnabled"_s);
    return enabled.typeId() == QMetaType::Bool && enabled.toBool();
}

// Trimming follows the choice of field, so a chosen value of spaces alone also ends as the
// placeholder.
QString TransportFeeKit::_gradeOf(const QVariantMap &link)
{
    const QString grade = transportFeeFirstText(link, u"gradeName"_s, u"grade"_s);
    return grade.isEmpty() ? u"صف غير محدد"_s : grade;
}

QString TransportFeeKit::_sectionOf(const QVariantMap &link)
{
    const QString section = transportFeeFirstText(link, u"sectionName"_s, u"section"_s);
    return section.isEmpty() ? noSection() : section;
}

QString TransportFeeKit::noSection()
{
    return u"بدون شعبة"_s;
}

// A fee of 0 shows as "غير محددة", just like a missing one, although typedFee accepts 0.
QString TransportFeeKit::_money(const QVariant &fee)
{
    const double amount = AccountingProfile::amount(fee);
    return amount > 0 ? AccountingProfile::money(amount, u" د.ع"_s) : u"غير محددة"_s;
}

// Commas and white space go wherever they stand, so "500,000" and "500 000" both read as 500000.
std::optional<double> TransportFeeKit::typedFee(const QString &typed)
{
    QString text = typed.trimmed();
    text.remove(u',');
    text.removeIf([](QChar c) { return c.isSpace(); });
    std::optional<double> fee = NorvoTypedNumber::decimal(text);
    // NaN is not below 0, so the sign test alone would let it through; isfinite stops it and
    // infinity.
    if (!fee || !std::isfinite(*fee) || *fee < 0)
        return std::nullopt;
    // "-0" reads as 0, stored without its sign.
    if (*fee == 0)
        fee = 0.0;
    return fee;
}

QIcon TransportFeeKit::gradeIcon()
{
    return DovraneLineIcons::icon(DovraneLineIcons::Glyph::Book);
}

QIcon TransportFeeKit::sectionIcon()
{
    // Three boxes on branches, as a section hangs under its grade.
    return TransportAccountKit::lineIcon(QColor::fromRgb(feeStoredColour), 3.5, [](QPainter &p) {
        p.drawRoundedRect(QRectF(6, 6, 14, 12), 2, 2);
        p.drawRoundedRect(QRectF(28, 18, 14, 12), 2, 2);
        p.drawRoundedRect(QRectF(28, 34, 14, 12), 2, 2);
        // The trunk leaves the first box at its lower edge, y 18, and turns at y 40, the middle of
        // the third box (34 + 12 / 2). The branch below meets the second box at its middle, y 24.
        p.drawPolyline(QPolygonF({QPointF(13, 18), QPointF(13, 40), QPointF(28, 40)}));
        p.drawLine(QPointF(13, 24), QPointF(28, 24));
    });
}

QIcon TransportFeeKit::editIcon()
{
    // A pencil slanting down to its point.
    return TransportAccountKit::lineIcon(QColor::fromRgb(feeStoredColour), 3.5, [](QPainter &p) {
        // The polygon closes itself from (8, 46) back to (10, 38), which forms the tip.
        p.drawPolygon(QPolygonF({QPointF(10, 38), QPointF(32, 16), QPointF(38, 22), QPointF(16, 44),
                                 QPointF(8, 46)}));
        p.drawLine(QPointF(28, 20), QPointF(34, 26));
        p.drawLine(QPointF(34, 14), QPointF(38, 10));
        p.drawLine(QPointF(38, 10), QPointF(44, 16));
        p.drawLine(QPointF(44, 16), QPointF(40, 20));
    });
}

// Filters by school alone, so links with transport switched off arrive too; isTransportStudent
// tells them apart. The stream delivers a new snapshot when matching links change.
QSharedPointer<QuerySnapshotStream> TransportFeeKit::schoolLinks(const QString &schoolId)
{
    return NorvoFirestoreCompat::instance()
        .collection(u"transport_assignments"_s)
        .where(u"schoolId"_s, schoolId)
        .snapshots();
}
