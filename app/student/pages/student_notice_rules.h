#pragma once

#include "student/utils/student_visuals.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

class QLabel;
class QWidget;

// What every student screen that lists or shows a notice decides alike: whose notices they are,
// how their texts and times read, and the read mark an opened notice gets.
class StudentNoticeRules
{
public:
    // The student's document id: the profile's `studentId`, or its `id` when `studentId` is absent;
    // trimmed text, empty when both are absent.
    static QString studentIdOf(const QVariantMap &profile);
    // The sign-in user id: the profile's `uid`, or its `userUid` when `uid` is absent; trimmed.
    static QString userUidOf(const QVariantMap &profile);

    // Whether the notice is addressed to the student: a non-empty student id equal to the notice's
    // `studentId`, or a non-empty user id equal to its `userUid` (both trimmed).
    static bool belongsToStudent(const QVariantMap &notice, const QString &studentId, const QString &userUid);
    // Unread unless `isRead` holds the boolean true.
    static bool isUnread(const QVariantMap &notice);

    // The instant of a date-time value: a QDateTime, a Timestamp, or a text that reads as one (the
    // live lists deliver stored times as their ISO-8601 text); nothing for anything else.
    static std::optional<QDateTime> timeOf(const QVariant &value);
    // The time in local time as "y/M/d - h:mm" and "ص" before noon or "م" from noon on, without
    // leading zeros but the minutes'; empty when the value is not a date-time.
    static QString formatDate(const QVariant &value);

    // The repaired title, "إشعار" when it is absent or empty.
    static QString titleOf(const QVariantMap &notice);
    // The repaired message; empty when it is absent or empty (each screen has its own default).
    static QString messageOf(const QVariantMap &notice);
    // The repaired `sentByName`, "الإدارة" when it is absent or empty.
    static QString senderOf(const QVariantMap &notice);
    // The same, except that an absent `sentByName` of a notice whose `senderRole` is exactly
    // "teacher" names "المدرس".
    static QString senderByRoleOf(const QVariantMap &notice);

    // Merges `isRead` true and `readAt` (the server-time marker) into the notice's document; every
    // failure is only logged.
    static QCoro::Task<> markAsRead(QString noticeId);

    // A square of `side` pixels with rounded corners in `background` holding the notice's glyph in
    // `colour`.
    static QLabel *iconBox(StudentVisualIcon glyph, const QColor &colour, const QColor &background, int side,
                           int radius, const QString &objectName, QWidget *parent);

private:
    StudentNoticeRules() = delete;
};
