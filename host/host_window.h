#pragma once

#include <QWidget>

// The one top-level window of the program; the application lives inside it.
class HostWindow : public QWidget
{
    Q_OBJECT
public:
    explicit HostWindow(QWidget *parent = nullptr);

    // Creates the window hidden at its logical origin and size, scaled to the monitor's DPI.
    bool open(const QString &title, QPoint origin, QSize size);

protected:
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;
};
