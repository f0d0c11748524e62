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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <time.h>

#include "bench_keys.hpp"

namespace bench {

// The clock of the timed phases: the CPU time of the calling thread, where
// the system has one. On a shared machine a pinned benchmark still loses its
// core to other processes for whole time slices, and a wall clock counts
// those against whichever contender was running: at about two runnable
// processes per core, two wall-clock timings of the same code a round apart
// differed by a factor of up to 2.9. The thread's CPU time leaves out the
// slices it did not run (what other processes do to the caches meanwhile
// stays in).
struct Clock {
    using rep = std::int64_t;
    using period = std::nano;
    using duration = std::chrono::duration<rep, period>;
    using time_point = std::chrono::time_point<Clock>;
    static constexpr bool is_steady = true;
    static time_point now() noexcept {
#if defined(CLOCK_THREAD_CPUTIME_ID)
        timespec ts;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return time_point(duration(rep(ts.tv_sec) * 1000000000 + ts.tv_nsec));
#else
        return time_point(std::chrono::duration_cast<duration>(
            std::chrono::steady_clock::now().time_since_epoch()));
#endif
    }
};

// What reading the clock twice costs inside the interval it measures: the
// thread clock is a system call, about a microsecond on a virtual machine,
// against the 2 to 5 microseconds of a pass over 1,000 entries. The median
// of many empty intervals, taken out of every interval timed.
inline double clock_overhead() {
    static const double overhead = [] {
        std::vector<double> d(2001);
        for (double &x : d) {
            const auto t0 = Clock::now();
            x = std::chrono::duration<double>(Clock::now() - t0).count();
        }
        std::nth_element(d.begin(), d.begin() + 1000, d.end());
        return d[1000];
    }();
    return overhead;
}

inline double seconds_since(Clock::time_point t0) {
    const auto t1 = Clock::now();
    const double s = std::chrono::duration<double>(t1 - t0).count() - clock_overhead();
    return s > 0 ? s : 0;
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


// ---- Rounds ----------------------------------------------------------------
//
// Google Benchmark runs each case to completion before the next, and even
// with its repetitions interleaved, a contender's third repetition may run
// minutes away from its peer's. On a shared machine the load changes in
// between, so two runs of the same binary gave ratios up to 2.5 times apart.
// rounds_main() measures instead in rounds: in every round each table (one
// workload at one n) runs each of its contenders once, in a fresh random
// order, so the contenders of a table see the same machine within seconds;
// the ratio of two contenders is then taken in every round, and the report
// gives the median of those per-round ratios. The framework still runs and
// times each case (its iteration count fixed after the first round, so all
// rounds do the same work); only the order is ours.
//
// A contender named "X (copy)" is the control of "X": the same code built a
// second time under other names, so that neither compiler nor linker can
// merge the two. Its ratio to X would be 1 on a quiet machine; how far it
// is from 1 is the noise of that run, and bench/report.py refuses to commit
// a page whose controls are off by more than 10 %.
//
// Flags, besides Google Benchmark's own (--benchmark_min_time sets the
// length of a case's first run, which fixes its iterations):
//   --rounds=N          rounds to run (default 7)
//   --rounds_out=FILE   per-round times as JSON, for bench/report.py
//   --rounds_seed=S     the seed of the orders (default: drawn, and printed)
//   --benchmark_filter=REGEX   cases whose workload/contender/n matches

namespace detail {

inline const char *control_suffix() { return " (copy)"; }

// The framework's run record names its failure differently across versions.
template <class R>
auto run_failed(const R &r, int) -> decltype(bool(r.error_occurred)) {
    return r.error_occurred;
}
template <class R>
bool run_failed(const R &r, long) {
    return bool(r.skipped);
}
template <class R>
auto run_message(const R &r, int) -> decltype(std::string(r.error_message)) {
    return r.error_message;
}
template <class R>
std::string run_message(const R &r, long) {
    return r.skip_message;
}

// Keeps the time per operation of the one case it is given to report.
class KeepReporter : public benchmark::BenchmarkReporter {
public:
    double ns = 0;
    benchmark::IterationCount iterations = 0;
    std::string error;

    bool ReportContext(const Context &) override { return true; }
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            if (r.run_type != Run::RT_Iteration)
                continue;
            if (run_failed(r, 0)) {
                error = run_message(r, 0);
                continue;
            }
            const auto c = r.counters.find("ns_per_op");
            if (c != r.counters.end()) {
                ns = double(c->second);
            } else {
                static const double per_unit[] = {1.0, 1e3, 1e6, 1e9};
                ns = r.GetAdjustedRealTime() * per_unit[r.time_unit];
            }
            iterations = r.iterations;
        }
    }
};

struct Slot {
    const Case *c;
    std::int64_t n;
    std::string name;  // workload/contender/n
    benchmark::IterationCount iterations = 0;
    std::vector<double> ns;  // one per round; NaN where it failed
    std::string error;
};

inline void run_slot(Slot &s) {
    benchmark::ClearRegisteredBenchmarks();
    auto *b = benchmark::RegisterBenchmark(s.name.c_str(), s.c->fn)
                  ->Arg(s.n)
                  ->UseManualTime()
                  ->Unit(benchmark::kMicrosecond);
    if (s.iterations)
        b->Iterations(s.iterations);
    KeepReporter keep;
    benchmark::RunSpecifiedBenchmarks(&keep, ".");
    if (!keep.error.empty() || keep.iterations == 0) {
        s.error = keep.error.empty() ? "no result" : keep.error;
        s.ns.push_back(std::nan(""));
        return;
    }
    if (!s.iterations)
        s.iterations = keep.iterations;
    s.ns.push_back(keep.ns);
}

inline double median(std::vector<double> v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x != x; }), v.end());
    if (v.empty())
        return std::nan("");
    std::sort(v.begin(), v.end());
    const std::size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
}

inline std::vector<double> load_average() {
    std::vector<double> v;
    if (std::FILE *f = std::fopen("/proc/loadavg", "r")) {
        double a, b, c;
        if (std::fscanf(f, "%lf %lf %lf", &a, &b, &c) == 3)
            v = {a, b, c};
        std::fclose(f);
    }
    return v;
}

inline std::string json_string(const std::string &s) {
    std::string o = "\"";
    for (char ch : s) {
        if (ch == '"' || ch == '\\')
            o += '\\';
        if (static_cast<unsigned char>(ch) < 0x20)
            continue;
        o += ch;
    }
    return o + "\"";
}

inline std::string json_numbers(const std::vector<double> &v) {
    std::string o = "[";
    char buf[32];
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] != v[i])
            std::snprintf(buf, sizeof buf, "%snull", i ? ", " : "");
        else
            std::snprintf(buf, sizeof buf, "%s%.6g", i ? ", " : "", v[i]);
        o += buf;
    }
    return o + "]";
}

inline bool starts_with(const char *s, const char *prefix, const char **rest) {
    const std::size_t k = std::strlen(prefix);
    if (std::strncmp(s, prefix, k) != 0)
        return false;
    *rest = s + k;
    return true;
}

}  // namespace detail

// The whole main() of a program whose cases were added with add().
inline int rounds_main(int argc, char **argv) {
    int rounds = 7;
    std::string out, filter, args;
    std::uint64_t seed = std::random_device{}();
    std::vector<char *> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const char *v;
        args += std::string(i > 1 ? " " : "") + argv[i];
        if (detail::starts_with(argv[i], "--rounds=", &v)) {
            rounds = std::atoi(v);
        } else if (detail::starts_with(argv[i], "--rounds_out=", &v)) {
            out = v;
        } else if (detail::starts_with(argv[i], "--rounds_seed=", &v)) {
            seed = std::strtoull(v, nullptr, 0);
        } else if (detail::starts_with(argv[i], "--benchmark_out", &v)) {
            std::fprintf(stderr, "%s: measures in rounds; write its results with "
                                 "--rounds_out=FILE\n", argv[0]);
            return 1;
        } else {
            if (detail::starts_with(argv[i], "--benchmark_filter=", &v))
                filter = v;
            rest.push_back(argv[i]);
        }
    }
    if (rounds < 1) {
        std::fprintf(stderr, "%s: --rounds must be at least 1\n", argv[0]);
        return 1;
    }
    int rest_argc = int(rest.size());
    rest.push_back(nullptr);
    benchmark::Initialize(&rest_argc, rest.data());
    if (benchmark::ReportUnrecognizedArguments(rest_argc, rest.data()))
        return 1;

    // The tables in the order the cases were added: workload, then n.
    std::vector<std::string> workloads;
    for (const Case &c : cases())
        if (std::find(workloads.begin(), workloads.end(), c.workload) == workloads.end())
            workloads.push_back(c.workload);
    const std::regex match(filter.empty() ? std::string(".") : filter);
    std::vector<detail::Slot> slots;
    std::vector<std::vector<std::size_t>> tables;
    for (const std::string &w : workloads)
        for (std::int64_t n : sizes()) {
            std::vector<std::size_t> table;
            for (const Case &c : cases()) {
                const std::string name = w + "/" + c.contender + "/" + std::to_string(n);
                if (c.workload != w || !std::regex_search(name, match))
                    continue;
                table.push_back(slots.size());
                slots.push_back({&c, n, name, 0, {}, {}});
            }
            if (!table.empty())
                tables.push_back(std::move(table));
        }

    const double overhead = clock_overhead();
    const std::vector<double> load_start = detail::load_average();
    const std::time_t started = std::time(nullptr);
    std::fprintf(stderr, "%s: %zu cases in %zu tables, %d rounds, seed %llu; "
                         "%.0f ns taken out of every interval for reading the clock\n",
                 argv[0], slots.size(), tables.size(), rounds,
                 static_cast<unsigned long long>(seed), overhead * 1e9);
    std::mt19937_64 order_rng(seed);
    for (int r = 0; r < rounds; ++r) {
        for (std::vector<std::size_t> &table : tables) {
            std::shuffle(table.begin(), table.end(), order_rng);
            for (std::size_t i : table)
                detail::run_slot(slots[i]);
        }
        std::fprintf(stderr, "  round %d of %d done after %.0f s\n", r + 1, rounds,
                     std::difftime(std::time(nullptr), started));
    }
    const std::vector<double> load_end = detail::load_average();

    // The controls, for whoever watches the run; bench/report.py works
    // them out again from the file.
    for (const detail::Slot &s : slots) {
        const std::string &who = s.c->contender;
        const std::string suffix = detail::control_suffix();
        if (who.size() <= suffix.size() ||
            who.compare(who.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string base = who.substr(0, who.size() - suffix.size());
        for (const detail::Slot &o : slots)
            if (o.n == s.n && o.c->workload == s.c->workload && o.c->contender == base) {
                std::vector<double> ratio;
                for (std::size_t k = 0; k < s.ns.size() && k < o.ns.size(); ++k)
                    ratio.push_back(s.ns[k] / o.ns[k]);
                std::printf("control %-40s %.3f\n",
                            (s.c->workload + "/" + std::to_string(s.n)).c_str(),
                            detail::median(ratio));
            }
    }
    for (const detail::Slot &s : slots)
        if (!s.error.empty())
            std::fprintf(stderr, "%s: %s\n", s.name.c_str(), s.error.c_str());

    if (!out.empty()) {
        std::FILE *f = std::fopen(out.c_str(), "w");
        if (!f) {
            std::perror(out.c_str());
            return 1;
        }
        char date[32];
        std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&started));
        std::fprintf(f, "{\n  \"method\": \"rounds\",\n  \"context\": {\"program\": %s, "
                        "\"date\": %s, \"rounds\": %d, \"seed\": %llu, \"args\": %s, "
                        "\"load_avg_start\": %s, \"load_avg_end\": %s, \"seconds\": %.0f, "
                        "\"clock\": \"thread CPU time\", \"clock_overhead_ns\": %.0f},\n"
                        "  \"cases\": [\n",
                     detail::json_string(argv[0]).c_str(), detail::json_string(date).c_str(),
                     rounds, static_cast<unsigned long long>(seed),
                     detail::json_string(args).c_str(),
                     detail::json_numbers(load_start).c_str(),
                     detail::json_numbers(load_end).c_str(),
                     std::difftime(std::time(nullptr), started), overhead * 1e9);
        for (std::size_t i = 0; i < slots.size(); ++i) {
            const detail::Slot &s = slots[i];
            std::fprintf(f, "    {\"workload\": %s, \"contender\": %s, \"n\": %lld, "
                            "\"iterations\": %lld, \"ns_per_op\": %s%s%s}%s\n",
                         detail::json_string(s.c->workload).c_str(),
                         detail::json_string(s.c->contender).c_str(),
                         static_cast<long long>(s.n), static_cast<long long>(s.iterations),
                         detail::json_numbers(s.ns).c_str(),
                         s.error.empty() ? "" : ", \"error\": ",
                         s.error.empty() ? "" : detail::json_string(s.error).c_str(),
                         i + 1 < slots.size() ? "," : "");
        }
        std::fprintf(f, "  ]\n}\n");
        std::fclose(f);
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench

#endif  // PRTREE_BENCH_CASES_HPP
