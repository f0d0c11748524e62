// SPDX-License-Identifier: MIT
// Timing and registration shared by the benchmark programs whose cases are
// named workload/contender/n and timed by hand (the measured phase only).
#ifndef PRTREE_BENCH_CASES_HPP
#define PRTREE_BENCH_CASES_HPP

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bench_keys.hpp"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Reports the time per operation (ns_per_op) and the operations per second.
inline void per_op(benchmark::State &state, std::size_t ops_per_iteration) {
    state.counters["ns_per_op"] = benchmark::Counter(
        double(ops_per_iteration) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(ops_per_iteration));
}

// The benchmark loop, timing only `phase()` in each iteration.
template <class Phase>
void time_each(benchmark::State &state, Phase phase) {
    for (auto _ : state) {
        const auto t0 = Clock::now();
        phase();
        state.SetIterationTime(seconds_since(t0));
    }
}

struct Case {
    std::string workload;
    std::string contender;
    std::function<void(benchmark::State &)> fn;
};

inline std::vector<Case> &cases() {
    static std::vector<Case> all;
    return all;
}

// Adds a case that calls f(state, args...).
template <class F, class... A>
void add(const std::string &workload, const char *contender, F f, A... args) {
    cases().push_back({workload, contender, [=](benchmark::State &st) { f(st, args...); }});
}

// Every case is registered once per n, grouped by workload and then by n,
// so that the contenders of one table run one after the other: load from
// other work on the machine then shifts them together and their ratios
// hold. (bench/run also interleaves the repetitions at random.)
inline void register_all() {
    std::vector<std::string> workloads;
    for (const Case &c : cases())
        if (std::find(workloads.begin(), workloads.end(), c.workload) == workloads.end())
            workloads.push_back(c.workload);
    for (const std::string &w : workloads)
        for (std::int64_t n : sizes())
            for (const Case &c : cases())
                if (c.workload == w)
                    benchmark::RegisterBenchmark((w + "/" + c.contender).c_str(), c.fn)
                        ->Arg(n)
                        ->UseManualTime()
                        ->Unit(benchmark::kMicrosecond);
}

}  // namespace bench

#endif  // PRTREE_BENCH_CASES_HPP
