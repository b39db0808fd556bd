#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>
#include <optional>

class NorvoCollectionStream;

// One entry of a school's honour roll, as read back from `distinguished_students`.
class DistinguishedStudent
{
public:
    QString id;
    QString studentName;
    double average = 0;
    int graduationYear = 0;
    QString imageId;

    // Lenient: a value that does not read as a number gives 0; a missing `imageId` gives the
    // document id. The school is not kept.
    static DistinguishedStudent fromMap(const QVariantMap &map);
};

// The honour roll of one school, live: a list after the first read and after every change of the
// collection, highest average first. Shared: releasing the last copy ends the subscription.
class DistinguishedStudentsStream : public QObject
{
    Q_OBJECT
public:
    ~DistinguishedStudentsStream() override;

Q_SIGNALS:
    void students(const QList<DistinguishedStudent> &students);
    // The first read failed; no list follows.
    void error(const QString &message);

private:
    friend class DistinguishedStudentsService;
    explicit DistinguishedStudentsStream(QString schoolId);

    QSharedPointer<NorvoCollectionStream> m_source;
};

// The honour roll: rows in `distinguished_students`, photos at the profile-photo function under
// the kind "distinguished_students" and the row's `imageId`.
class DistinguishedStudentsService
{
public:
    static const QString collection;
    static const QString photoKind;

    static QSharedPointer<DistinguishedStudentsStream> watch(QString schoolId);
    // The documents as records, highest average first.
    static QList<DistinguishedStudent> sortedByAverage(const QList<QVariantMap> &documents);

    // Checks the entry, stores the photo, then writes the row; a failed write takes the photo away
    // again. Fails with the Arabic message of the first check or step that fails.
    static QCoro::Task<> add(QString schoolId, QString studentName, double average, int graduationYear,
                             QString imageFile);
    // Removes the row, then its photo (a photo that cannot be removed is left). Named remove:
    // delete is a keyword.
    static QCoro::Task<> remove(DistinguishedStudent student);
    // The photo's bytes, or nothing; a blank id asks nothing. A failed request raises.
    static QCoro::Task<std::optional<QByteArray>> loadImage(QString imageId);

private:
    static QCoro::Task<> _deleteImage(QString imageId);

    DistinguishedStudentsService() = delete;
};
