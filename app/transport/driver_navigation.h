#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

class QWidget;

// Handing the way to a student's home to a navigation app of the device.
class DriverNavigation
{
public:
    struct Link
    {
        QString label; // "خرائط Google", "Waze"
        QUrl url;
    };

    // The shortest decimal text that reads back as the same number, with at least one digit after
    // the point (31 gives "31.0").
    static QString coordinateText(double value);
    // Both links for a point, Google's first, whether or not the device can open them.
    static QList<Link> linksFor(double latitude, double longitude);

    // Without a valid home point: "هذا الطالب لم يحدد موقع المنزل بعد.". Otherwise the links the
    // device can open in a sheet titled with the student's name, and the chosen one opened outside
    // the application; the messages are bars over context while it is shown.
    static QCoro::Task<> navigateToStudent(QWidget *context, QVariantMap student);

private:
    DriverNavigation() = delete;
};
