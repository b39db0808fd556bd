#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariantMap>
#include <optional>

class QWidget;

// The form of a new teacher account: name, e-mail and password, checked before it closes. Closed
// only by its buttons; its result holds fullName (trimmed), email (trimmed, as typed) and password
// (as typed), or nothing when cancelled.
class AddTeacherDialog
{
public:
    static QCoro::Task<std::optional<QVariantMap>> run(QWidget *context, QString schoolName);
    // What is wrong with the form, in the order checked; empty when it may close.
    static QString _submitRefusal(const QString &name, const QString &email, const QString &password);

private:
    AddTeacherDialog() = delete;
};
