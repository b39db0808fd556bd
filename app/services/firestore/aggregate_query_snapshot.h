#pragma once

// The answer of a count.
struct AggregateQuerySnapshot
{
    int count = 0;
};
