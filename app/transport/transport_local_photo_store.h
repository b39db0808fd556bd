#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

class QWidget;

// The change counter of people's photos: 0 at start, one more after every upload or delete that
// succeeded. Avatars follow `changed` and ask the store again.
class TransportPhotoChanges : public QObject
{
    Q_OBJECT
public:
    int value() const { return m_value; }

signals:
    void changed(int value);

private:
    friend class TransportLocalPhotoStore;
    TransportPhotoChanges() = default;
    void increase() { emit changed(++m_value); }

    int m_value = 0;
};

// People's photos (kinds "students", "drivers", "contractors", "teachers") from the profile-photo
// function, kept in memory for the rest of the run, across sign-outs: the bytes, or the remembered
// absence, under "kind:id" of the trimmed texts. Reads never fail; a failed read keeps nothing, so
// the next read asks again. Reads of one person that overlap share one request.
class TransportLocalPhotoStore
{
public:
    static QCoro::Task<std::optional<QByteArray>> latest(QString kind, QString id);
    // Picks, crops and uploads a new photo of the person; the outcome is told in a bar.
    static QCoro::Task<> pickAndCrop(QWidget *context, QString id, QString kind, QString name);
    // The person's photo in a dialog under the title, or a bar when there is none.
    static QCoro::Task<> preview(QWidget *context, QString id, QString kind, QString title);
    // After the user's confirmation, deletes the driver's photo.
    static QCoro::Task<> deletePhoto(QWidget *context, QString id, QString name);

    static TransportPhotoChanges *changes();

    // "kind:id" of the trimmed texts.
    static QString photoKey(const QString &kind, const QString &id);

private:
    TransportLocalPhotoStore() = delete;
};
