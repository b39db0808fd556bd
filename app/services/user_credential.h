#pragma once

#include "user.h"

#include <optional>

// The result of a sign-in or sign-up.
struct UserCredential
{
    std::optional<User> user;   // nothing when the service answered without a user
};
