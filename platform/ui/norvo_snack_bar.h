#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// The message bar at the bottom of the window, shown for about four seconds. A new message
// replaces the one shown.
class NorvoSnackBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int defaultDurationMs = 4000;

    // Shows the text at the bottom of the window that holds `context`.
    static NorvoSnackBar *show(QWidget *context, const QString &text, int durationMs = defaultDurationMs);
    // The same on red, for a refused input (property "tone" is "error" while it shows).
    static NorvoSnackBar *showError(QWidget *context, const QString &text, int durationMs = defaultDurationMs);
    // The bar shown in the window of `context`, if any (tests read its text).
    static NorvoSnackBar *current(QWidget *context);
    static QString currentText(QWidget *context);

    QString text() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit NorvoSnackBar(QWidget *window);
    void place();
    void setTone(bool error);

    QLabel *m_label = nullptr;
    int m_generation = 0;
};
