#pragma once

#include <QColor>
#include <QFrame>
#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class QVariantAnimation;

// How far one teacher's plans have come within a scope.
enum class _TeacherPlanStatus { complete, incomplete, missing };

// Which teachers a plan list shows.
enum class _PlanTeacherFilter { all, complete, incomplete, missing };

// Whether the teacher of that status passes the filter.
bool planFilterPasses(_PlanTeacherFilter filter, _TeacherPlanStatus status);

// A teacher row's subtitle: "مكتمل • 2 من 3", "غير مكتمل • 1 من 3", "غير مستلم • 0 من 3".
QString teacherStatusText(_TeacherPlanStatus status, int total, int received);

// Material green, orange and red.
QColor teacherPlanStatusColor(_TeacherPlanStatus status);

// The white glyph of a status: a check mark, a time-lapse symbol, a cross.
QIcon teacherPlanStatusGlyph(_TeacherPlanStatus status, const QColor &colour = Qt::white);

// A disc of radius 20 in the status colour holding the status glyph (21 wide) in white.
class _StatusIcon : public QWidget
{
    Q_OBJECT
public:
    explicit _StatusIcon(_TeacherPlanStatus status, QWidget *parent = nullptr);
    _TeacherPlanStatus status() const { return m_status; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const _TeacherPlanStatus m_status;
};

// One tile of the filter strip.
struct _PlanFilterTile
{
    _PlanTeacherFilter filter;
    QString label;
    int count = 0;
    QIcon icon;
    QColor colour;
};

// The four counters over every list of teachers: all, received, incomplete, missing. Tapping a
// tile hands its filter to the callback, also when it is already selected; the strip keeps no
// choice of its own: the page gives the selected filter back with setSelection.
class _FilterStrip : public QWidget
{
    Q_OBJECT
public:
    using Changed = std::function<void(_PlanTeacherFilter)>;

    static constexpr int tileWidth = 132;
    static constexpr int selectionMs = 250;

    // counts: all teachers, then complete, incomplete and missing ones.
    _FilterStrip(_PlanTeacherFilter selected, int all, int complete, int incomplete, int missing, Changed onChanged,
                 QWidget *parent = nullptr);

    void setCounts(int all, int complete, int incomplete, int missing);
    // Moves the selection look to that tile (animated).
    void setSelection(_PlanTeacherFilter selected);
    _PlanTeacherFilter selection() const { return m_selected; }
    const QList<_PlanFilterTile> &tiles() const { return m_tiles; }

    // The tiles' filters, labels, icons and colours in strip order (counts 0).
    static QList<_PlanFilterTile> tileKinds();

private:
    void buildTiles();

    _PlanTeacherFilter m_selected;
    QList<_PlanFilterTile> m_tiles;
    Changed m_onChanged;
    QList<class _PlanFilterTileButton *> m_buttons;
};

// "لا توجد نتائج ضمن هذا التصنيف" in a card, in place of the teacher rows a filter leaves empty.
class _EmptyFilterMessage : public QFrame
{
    Q_OBJECT
public:
    explicit _EmptyFilterMessage(QWidget *parent = nullptr);
};
