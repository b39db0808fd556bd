#pragma once

#include <QIcon>

// The padlocks of the content switch, drawn in one colour on a transparent square (the toolkit's
// standard icons have none): closed, open, and closed with a clock (waiting for approval).
class TeacherSubmissionLockIcons
{
public:
    static QIcon closed();
    static QIcon open();
    static QIcon waiting();
    // A person's head and shoulders, for a request's avatar.
    static QIcon person();

private:
    TeacherSubmissionLockIcons() = delete;
};
