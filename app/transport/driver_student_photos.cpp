#include "transport/driver_student_photos.h"

// Placeholder bodies until the driver's device photos land.

DriverStudentPhotos::DriverStudentPhotos(QObject *parent) : QObject(parent) {}

DriverStudentPhotos::~DriverStudentPhotos() = default;

QString DriverStudentPhotos::_studentImagesDirectory()
{
    return {};
}

QString DriverStudentPhotos::_safeStudentId(const QString &studentId)
{
    return studentId;
}

QStringList DriverStudentPhotos::filesOf(const QString &)
{
    return {};
}

void DriverStudentPhotos::_deleteAllStudentImages(const QString &) {}

std::optional<QString> DriverStudentPhotos::photoOf(const QString &studentId) const
{
    if (!m_photos.contains(studentId))
        return std::nullopt;
    return m_photos.value(studentId);
}

QCoro::Task<> DriverStudentPhotos::_showImageOptions(QWidget *, QVariantMap, std::function<void()>)
{
    co_return;
}

QCoro::Task<> DriverStudentPhotos::_pickStudentImage(QWidget *, QVariantMap)
{
    co_return;
}

QCoro::Task<> DriverStudentPhotos::_previewStudentImage(QWidget *, QVariantMap)
{
    co_return;
}

QCoro::Task<> DriverStudentPhotos::_deleteStudentImage(QWidget *, QVariantMap)
{
    co_return;
}
