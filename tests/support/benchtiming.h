#pragma once
// Timing for the benchmarks: the best of several rounds, in milliseconds of the calling thread's
// processor time. On a shared machine the wall clock mostly measures the other processes, and
// more so the longer a round.
#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cstdio>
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

// The median, the 99th percentile and the largest of a run of samples.
struct Percentiles
{
    double p50 = 0, p99 = 0, max = 0;
    size_t n = 0;
};

inline Percentiles percentiles(std::vector<double> v)
{
    Percentiles p;
    p.n = v.size();
    if (v.empty())
        return p;
    std::sort(v.begin(), v.end());
    p.p50 = v[v.size() / 2];
    p.p99 = v[std::min(v.size() - 1, size_t(double(v.size()) * 0.99))];
    p.max = v.back();
    return p;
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

// Runs this benchmark again as a child with "--factor N" and reads the figures it prints on one
// line: each size measured in a process of its own, so a larger day does not inherit the heap a
// smaller one left behind. Empty (and said so) when the child fails.
inline std::vector<double> figuresFromChild(int factor, int count)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--factor"), QString::number(factor)});
    child.waitForFinished(-1);
    const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() != count) {
        std::printf("the measuring process for factor %d failed\n", factor);
        return {};
    }
    std::vector<double> figures;
    for (const QByteArray &part : parts)
        figures.push_back(part.toDouble());
    return figures;
}

} // namespace benchtiming
