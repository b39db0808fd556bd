#pragma once

#include <QIcon>
#include <QWidget>

class QLabel;
class QVBoxLayout;
class DovraneWatermark;

// The gradient greeting header at the top of each role's home: the icon box (or the caller's
// leading element), "أهلاً " and the name, the role title and an optional description.
class DovraneRoleHeader : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal radius = 28;

    // The header takes over leading when one is given; the icon is then not shown.
    DovraneRoleHeader(QString name, QString roleTitle, QString description, QIcon icon,
                      QWidget *leading = nullptr, QWidget *parent = nullptr);

    QString name() const { return m_name; }
    QString roleTitle() const { return m_roleTitle; }
    QString description() const { return m_description; }
    // Says something else under the role title (a blank text shows no line).
    void setDescription(const QString &description);
    QWidget *leading() const { return m_leading; }
    // Takes the place of the previous header in the column, which goes at once; without one it
    // leads the column.
    void takePlaceOf(QWidget *previous, QVBoxLayout *column);
    // The greeting line and the description as drawn at the current width (cut with "…").
    QString shownName() const;
    QString shownDescription() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    const QString m_name;
    const QString m_roleTitle;
    QString m_description;
    const QIcon m_icon;
    QWidget *const m_leading;
    DovraneWatermark *m_watermark = nullptr;
    QLabel *m_nameLabel = nullptr;
    QLabel *m_descriptionLabel = nullptr;
    QVBoxLayout *m_texts = nullptr;
};
