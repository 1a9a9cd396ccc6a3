#pragma once

#include <functional>

// Asked now and then by the long loops of a count: true when the job should
// stop (the window is closing). An empty function never stops.
using StopFn = std::function<bool()>;

inline bool stop_requested(const StopFn &stop)
{
    return stop && stop();
}
