#pragma once

#include "services/firestore/query_document_snapshot.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>

class QDialog;

// The teacher's sent lesson photos as cards among the lesson plan screen's entries: a thumbnail,
// the subject, the class, the sending time and the description, a delete button; a tap opens the
// photo large.
class _TeacherMediaSection : public QWidget
{
    Q_OBJECT
public:
    using DeleteAction = std::function<void(const QueryDocumentSnapshot &record)>;

    // Side of a card's square thumbnail.
    static constexpr int thumbnailSide = 82;

    // `framed`: whether the cards stand under a header of their own (the screen passes false).
    _TeacherMediaSection(QList<QueryDocumentSnapshot> records, bool framed, DeleteAction onDelete,
                         QWidget *parent = nullptr);
    ~_TeacherMediaSection() override;

    // "yyyy/M/d - h:mm" and "ص" or "م", in local time; empty when the value is no time.
    static QString sendingTimeText(const QVariant &createdAt);

    // The photo large with its lines and "إغلاق" (objectName "lessonMediaView"), over the
    // context's window.
    static QDialog *openView(QWidget *context, const QVariantMap &record);

private:
    QWidget *card(const QueryDocumentSnapshot &record);

    const DeleteAction m_onDelete;
};
