#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

class QWidget;

// The photos a driver keeps of the students on this device only, as files
// "<safe id>_<milliseconds>.jpg" in the application-data folder "transport_students". The photo
// remembered for a student is the one saved while its owner (the driver's home) lives; reopening
// the home remembers none until a new one is picked.
class DriverStudentPhotos : public QObject
{
    Q_OBJECT
public:
    explicit DriverStudentPhotos(QObject *parent = nullptr);
    ~DriverStudentPhotos() override;

    // The folder, created with its parents when missing.
    static QString _studentImagesDirectory();
    // Every character outside a-z, A-Z, 0-9, "_" and "-" becomes "_".
    static QString _safeStudentId(const QString &studentId);
    // The student's files in the folder: exactly the names "<safe id>_<digits>.jpg".
    static QStringList filesOf(const QString &studentId);
    // Removes every file of the student and clears the image cache; throws NorvoError when a file
    // cannot be removed.
    static void _deleteAllStudentImages(const QString &studentId);

    // The file remembered for the student, if any.
    std::optional<QString> photoOf(const QString &studentId) const;

    // The student's options sheet over context: the way home (runs navigate), add or change the
    // photo, and with a photo its preview and deletion.
    QCoro::Task<> _showImageOptions(QWidget *context, QVariantMap student, std::function<void()> navigate);
    QCoro::Task<> _pickStudentImage(QWidget *context, QVariantMap student);
    QCoro::Task<> _previewStudentImage(QWidget *context, QVariantMap student);
    QCoro::Task<> _deleteStudentImage(QWidget *context, QVariantMap student);

Q_SIGNALS:
    // The remembered photo of a student was set or forgotten.
    void photoChanged(const QString &studentId);

private:
    QHash<QString, QString> m_photos;
};
