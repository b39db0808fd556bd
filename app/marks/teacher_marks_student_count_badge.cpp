/*
 * Builds a query for one school's students, narrowed by grade and section when these are given,
 * and keeps a label in step with its results. The constructor does the wiring: every snapshot is
 * counted afresh and handed to setCount, which changes number and text together.
 */
#include "marks/teacher_marks_student_count_badge.h"

#include "services/norvo_firestore_compat.h"

#include <QDebug>

using namespace Qt::StringLiterals;

StudentCountBadge::StudentCountBadge(QString schoolId, std::optional<QString> gradeName,
                                     std::optional<QString> sectionName, QWidget *parent)
    : QLabel(parent)
{
    setObjectName(u"studentCountBadge"_s);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setStyleSheet(u"QLabel#studentCountBadge { background: #E8F1FA; color: #155FA0; border-radius: 11px;"
                  " padding: 2px 10px; font-weight: 600; }"_s);
    setCount(0);

    Query query = NorvoFirestoreCompat::instance().collection(u"students"_s).where(u"schoolId"_s, schoolId);
    // The blank test trims, but the query compares the name as passed, spaces included.
    if (gradeName && !gradeName->trimmed().isEmpty())
        query = query.where(u"gradeName"_s, *gradeName);
    if (sectionName && !sectionName->trimmed().isEmpty())
        query = query.where(u"sectionName"_s, *sectionName);
    m_stream = query.snapshots();
    connect(m_stream.data(), &QuerySnapshotStream::snapshot, this, [this](const QuerySnapshot &snapshot) {
        int count = 0;
        for (const QueryDocumentSnapshot &student : snapshot.documents()) {
            // Only a stored boolean true drops a student; a missing field or the text "true" still
            // counts.
            const QVariant deleted = student[u"isDeleted"_s];
            if (!(deleted.typeId() == QMetaType::Bool && deleted.toBool()))
                ++count;
        }
        setCount(count);
    });
    // An error leaves the last number standing, or 0 before any snapshot.
    connect(m_stream.data(), &QuerySnapshotStream::error, this,
            [](const QString &message) { qDebug().noquote() << "StudentCountBadge:" << message; });
}

// Releasing our copy ends the subscription.
StudentCountBadge::~StudentCountBadge() = default;

void StudentCountBadge::setCount(int count)
{
    m_count = count;
    setText(QString::number(count) + u" طالب"_s);
}
