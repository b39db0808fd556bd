#pragma once

#include <QCoroTask>
#include <QGeoCoordinate>
#include <QWidget>
#include <functional>

class NorvoTileMap;
class QLabel;
class QProgressBar;
class QPushButton;

// The full screen on which a student marks its home: a tap on the map or the device's current
// position. Pushed with NorvoNavigator::pushForResult; it is popped with the chosen point (a
// QGeoCoordinate in the QVariant), or without a value by the back action. It writes nothing.
class StudentHomeLocationPicker : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kFixTimeoutMs = 15000;
    static constexpr double kZoom = 17;
    static constexpr double kMinimumZoom = 6;
    static constexpr double kMaximumZoom = 18;

    explicit StudentHomeLocationPicker(QGeoCoordinate initialPoint,
                                       std::function<void(QGeoCoordinate)> onSelected = {},
                                       QWidget *parent = nullptr);
    ~StudentHomeLocationPicker() override;

    QGeoCoordinate selected() const { return m_selected; }
    bool isLocating() const { return m_locating; }
    NorvoTileMap *map() const { return m_map; }
    QWidget *marker() const { return m_marker; }

    // A tap on the map: selects a point with finite coordinates (the camera stays).
    void selectTappedPoint(const QGeoCoordinate &point);
    // One fix of the device; on success selects it and closes the screen with it.
    QCoro::Task<> _selectCurrentLocation();

private:
    void setLocating(bool locating);
    void closeWith(const QGeoCoordinate &point);

    QGeoCoordinate m_selected;
    std::function<void(QGeoCoordinate)> m_onSelected;
    bool m_locating = false;
    NorvoTileMap *m_map = nullptr;
    QWidget *m_marker = nullptr;
    QPushButton *m_choose = nullptr;
    QPushButton *m_locate = nullptr;
    QProgressBar *m_spinner = nullptr;
};
