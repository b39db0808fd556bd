#pragma once

#include <QWidget>

// Shown for the rest of the run when the backend client could not start.
class BackendErrorPage : public QWidget
{
    Q_OBJECT
public:
    explicit BackendErrorPage(const QString &error, QWidget *parent = nullptr);
};
