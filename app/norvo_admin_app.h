#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class NorvoNavigator;
class NorvoFadeEffect;
class QSoundEffect;

// The root screen: the frame around every page (connection banner, right to left, a surface of at
// most 1440 pixels centred on the backdrop) and the navigator, whose first page is the start-up shell.
class NorvoAdminApp : public QWidget
{
    Q_OBJECT
public:
    static constexpr int maxContentWidth = 1440;

    explicit NorvoAdminApp(QString startupError, QWidget *parent = nullptr);
    ~NorvoAdminApp() override;

    NorvoNavigator *navigator() const { return m_navigator; }
    QWidget *surface() const { return m_surface; }
    bool splashPhase() const { return m_splashPhase; }
    // The update checker runs only after the splash and when the backend started.
    bool updateCheckEnabled() const { return !m_splashPhase && m_startupError.isEmpty(); }

Q_SIGNALS:
    void firstFramePainted();
    void splashPhaseEnded();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeSurface();
    void notePainted();

    const QString m_startupError;
    bool m_splashPhase = true;
    bool m_painted = false;
    QWidget *m_surface = nullptr;
    NorvoNavigator *m_navigator = nullptr;
};

// The first page: the sign-in gate (or the start-up error) with the splash over it for 2.8 seconds,
// then faded out in 360 ms. While the splash shows it takes every click.
class DovraneStartupShell : public QWidget
{
    Q_OBJECT
public:
    static constexpr int splashMs = 2800;
    static constexpr int fadeMs = 360;

    DovraneStartupShell(QString startupError, std::function<void()> onSplashEnd, QWidget *parent = nullptr);
    ~DovraneStartupShell() override;

    bool splashVisible() const { return m_splashVisible; }
    QWidget *splash() const { return m_splash; }
    QWidget *content() const { return m_content; }
    // Moves the splash onto host, covering it whole and following its size.
    void placeSplashOver(QWidget *host);

Q_SIGNALS:
    void splashHidden();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void playStartupSound();
    void endSplash();

    std::function<void()> m_onSplashEnd;
    bool m_splashVisible = true;
    QWidget *m_content = nullptr;
    QPointer<QWidget> m_splash;
    NorvoFadeEffect *m_splashOpacity = nullptr;
    QSoundEffect *m_sound = nullptr;
};
