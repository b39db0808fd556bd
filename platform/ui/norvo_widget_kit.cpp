#include "norvo_widget_kit.h"

#include <QLabel>
#include <QLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

QLabel *NorvoWidgetKit::label(const QString &text, const QString &objectName, QWidget *parent, Qt::Alignment alignment)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (alignment)
        label->setAlignment(alignment);
    return label;
}

QLabel *NorvoWidgetKit::centredLabel(const QString &text, const QString &objectName, QWidget *parent)
{
    return label(text, objectName, parent, Qt::AlignCenter);
}

QLabel *NorvoWidgetKit::boldLabel(const QString &text, QWidget *parent, qreal scale)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(bold(label->font(), scale));
    return label;
}

QLabel *NorvoWidgetKit::fieldLabel(const QString &text, QWidget *buddy, QWidget *parent)
{
    QLabel *label = boldLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

QFont NorvoWidgetKit::bold(QFont font, qreal scale)
{
    font.setBold(true);
    return scale == 1.0 ? font : scaled(font, scale);
}

QFont NorvoWidgetKit::scaled(QFont font, qreal scale)
{
    // A font sized in pixels has no point size (-1), and one sized in points no pixel size.
    if (font.pixelSize() > 0)
        font.setPixelSize(qMax(1, qRound(font.pixelSize() * scale)));
    else if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * scale);
    return font;
}

QFont NorvoWidgetKit::sized(QFont font, int pixelSize, QFont::Weight weight)
{
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QString NorvoWidgetKit::errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

QString NorvoWidgetKit::errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
        return u"unknown error"_s;
    }
}

void NorvoWidgetKit::clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide(); // gone from sight now, deleted once the event loop is back
            w->deleteLater();
        }
        delete item;
    }
}
