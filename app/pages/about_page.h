#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

class QVBoxLayout;
class QVariantAnimation;

// The school group, this release's version and the developer's credit. Read only; the logo floats
// and glows for as long as the page is shown.
class AboutPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int logoPeriodMs = 2400;
    static constexpr int entranceMs = 750;
    static constexpr int entranceRise = 18;
    static const QString logoImagePath;
    static const QString developerLogoPath;

    AboutPage();
    ~AboutPage() override;

    // The version pill's text.
    static QString versionText();
    // The developer's profile page for a handle such as "@name"; invalid when it is not a plain
    // handle.
    static QUrl handleUrl(const QString &handle);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildContent();
    void setEntrance(double progress);

    QVariantAnimation *m_controller = nullptr;
    QVariantAnimation *m_entrance = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_veil = nullptr; // the page's ground over the content, clearing as it fades in
    bool m_entered = false;
};
