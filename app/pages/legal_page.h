#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

// One section of a legal page: a heading over its paragraph. A link, when given, follows the
// paragraph as its last words and opens in the system's application for it.
struct LegalSection
{
    QString heading;
    QString text;
    QString linkText = {};
    QUrl link = {};
};

// The layout the privacy policy and the terms share: a centred title bar, then a scrolling list of
// a header box (icon and title) and one card per section, in order.
class LegalPage : public QWidget
{
    Q_OBJECT
public:
    LegalPage(QString title, QIcon icon, QList<LegalSection> sections, QWidget *parent = nullptr);

    const QString &title() const { return m_title; }
    const QList<LegalSection> &sections() const { return m_sections; }

private:
    QWidget *sectionCard(const LegalSection &section, QWidget *parent);

    const QString m_title;
    const QList<LegalSection> m_sections;
};
