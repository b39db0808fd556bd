#pragma once

#include <QCoroTask>
#include <QVariantMap>
#include <QWidget>
#include <functional>

class TeacherCommitteeHubCard;
class DovraneTileGrid;

// The home of a signed-in teacher: the greeting header (its logo opens the saved accounts), the
// teacher's tools as a grid of tiles, the exam committee card, and sign-out. It writes nothing; the
// tools that need the profile get one read afresh when tapped.
class TeacherHomePage : public QWidget
{
    Q_OBJECT
public:
    // The grid's width from which it shows 5 and 4 columns (else 3), both inclusive.
    static constexpr qreal fiveColumnsFrom = 1180;
    static constexpr qreal fourColumnsFrom = 900;
    static constexpr int maxContentWidth = 1360;
    static constexpr int tileSpacing = 14;
    static constexpr qreal tileAspect = 1.34; // width over height

    explicit TeacherHomePage(QVariantMap profile, QWidget *parent = nullptr);
    ~TeacherHomePage() override;

    static int columnsFor(qreal gridWidth);
    // fullName, else name, else "مدرس".
    static QString teacherNameOf(const QVariantMap &profile);
    // uid, else teacherId, else the signed-in user's id (empty without a session).
    static QString teacherIdOf(const QVariantMap &profile);
    // "AL DOVRANE • نظام إدارة الصفوف والطلاب", the brand name kept left to right inside the line.
    static QString footerNote();

    const QVariantMap &profile() const { return m_profile; }
    int gridColumns() const;
    TeacherCommitteeHubCard *committeeCard() const { return m_committeeCard; }

    // The signed-in user's profile as stored now, else a copy of the one this home was given; a
    // failed read throws.
    QCoro::Task<QVariantMap> _freshProfile();

private:
    QWidget *buildBody();
    void addTiles();
    // Pushes the page now.
    void openNow(QWidget *page);
    // Reads the profile afresh, then pushes the page made from it while the home is still shown.
    void openFresh(std::function<QWidget *(QVariantMap)> page);
    void _showAccountSwitcher();
    QCoro::Task<> _confirmSignOut();

    const QVariantMap m_profile;
    DovraneTileGrid *m_grid = nullptr;
    TeacherCommitteeHubCard *m_committeeCard = nullptr;
};
