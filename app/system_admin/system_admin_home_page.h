#pragma once

#include <QColor>
#include <QCoroTask>
#include <QIcon>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>

#include "widgets/dovrane_tile_grid.h"

class QLabel;
class QScrollArea;

// One tile of the dashboard: a tinted icon badge above a centred title of at most two lines; a
// tap anywhere on it runs its action.
class _ActionCard : public QWidget
{
    Q_OBJECT
public:
    _ActionCard(QIcon icon, QColor colour, QString title, std::function<void()> onTap, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QColor colour() const { return m_colour; }
    // The title as shown at the current width.
    QString shownTitle() const;
    // The part that takes the tap.
    QWidget *surface() const { return m_surface; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitTitle();

    const QString m_title;
    const QColor m_colour;
    QLabel *m_titleLabel = nullptr;
    QWidget *m_surface = nullptr;
};

// The action cards as a grid that counts its columns from its own width and is as tall as its rows.
class _ResponsiveAdminActions : public DovraneTileGrid
{
public:
    static constexpr int fourColumnsFrom = 1050;
    static constexpr int spacing = 12;
    static constexpr qreal aspect = 0.96;

    // available() is the width the grid has to fill: the dashboard's less its padding, whether or
    // not a scroll bar takes part of it.
    _ResponsiveAdminActions(QList<_ActionCard *> cards, std::function<int()> available, QWidget *parent = nullptr);
    static int columnsFor(int width) { return width >= fourColumnsFrom ? 4 : 3; }
};

// A dense row of the sidebar: icon and label; it carries no action.
class _DesktopNavTile : public QWidget
{
    Q_OBJECT
public:
    _DesktopNavTile(QIcon icon, QString label, bool selected, QWidget *parent = nullptr);
    bool isSelected() const { return m_selected; }

private:
    const bool m_selected;
};

// The wide layout's side column: the brand, the fixed navigation tiles, the administrator's name
// and the sign-out button.
class _DesktopAdminSidebar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int sidebarWidth = 250;
    _DesktopAdminSidebar(QVariantMap profile, std::function<void()> onSignOut, QWidget *parent = nullptr);
};

// The greeting header of the dashboard.
class _AdminHeader : public QWidget
{
    Q_OBJECT
public:
    explicit _AdminHeader(QWidget *parent = nullptr);
};

class _SectionTitle : public QWidget
{
    Q_OBJECT
public:
    explicit _SectionTitle(QWidget *parent = nullptr);
};

// The amber note on what a school manager may see.
class _SecurityNote : public QWidget
{
    Q_OBJECT
public:
    explicit _SecurityNote(QWidget *parent = nullptr);
};

// The system administrator's home: every administration screen of the platform, his own sign-in
// user name and password, the reset of the whole system and the sign-out.
class SystemAdminHomePage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int sidebarFromWidth = 1050;
    static constexpr int maxDashboardWidth = 1180;
    static constexpr int dashboardPadding = 20;
    static inline const QString kResetPhrase = QStringLiteral("تصفير النظام");

    explicit SystemAdminHomePage(QVariantMap profile, QWidget *parent = nullptr);

    const QVariantMap &profile() const { return m_profile; }
    bool hasSidebar() const;
    int gridColumns() const;

    // The sidebar's name line: fullName, else name, else "مدير النظام".
    static QString adminName(const QVariantMap &profile);
    // The credentials dialog's first user name: the profile's, else the build's administrator.
    static QString initialUsername(const QVariantMap &profile);
    // Whether the typed text, trimmed, is the reset phrase exactly.
    static bool isResetPhrase(const QString &typed);

    QCoro::Task<> _signOut();
    QCoro::Task<> _showCredentialsDialog();
    QCoro::Task<> _confirmAndReset();

Q_SIGNALS:
    // Each flow's end (tests wait for them): acted is false when the user declined.
    void signOutFinished(bool signedOut);
    void credentialsFinished(bool saved);
    void resetFinished(bool reset);
    // Each line the reset reports, as the progress dialog shows it.
    void resetProgress(const QString &line);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *_dashboard();
    QList<_ActionCard *> _actionCards();
    void applyWidth(int width);

    const QVariantMap m_profile;
    QWidget *m_body = nullptr;
    _DesktopAdminSidebar *m_sidebar = nullptr;
    QScrollArea *m_dashboard = nullptr;
    _ResponsiveAdminActions *m_actions = nullptr;
    bool m_signingOut = false;
};
