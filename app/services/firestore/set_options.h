#pragma once

// Options of DocumentReference::set: with merge, the stored keys the data lacks are kept.
struct SetOptions
{
    bool merge = false;
};
