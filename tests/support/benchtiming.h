#pragma once
// Timing for the benchmarks: the best of several rounds, in milliseconds of the calling thread's
// processor time. On a shared machine the wall clock mostly measures the other processes, and
// more so the longer a round.
#include <algorithm>
#include <ctime>
#include <functional>
#include <vector>

namespace benchtiming {

inline double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

inline double bestMs(int rounds, const std::function<void()> &round)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const double start = threadCpuMs();
        round();
        times.push_back(threadCpuMs() - start);
    }
    return *std::min_element(times.begin(), times.end());
}

} // namespace benchtiming
