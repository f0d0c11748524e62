// SPDX-License-Identifier: MIT
// The parallel whole-tree operations of pr/parallel.hpp, each against its
// own run on one thread, in one process: tbb::global_control limits the
// threads for the timed call only (the inputs are built with all of them).
//
// Names are operation/contender/threads:T/n, timed by hand around the call
// only, reported as ns per element of the inputs:
//   merge_interleaved    pr::merge of two sets of n keys, 0 2 4 ... and 1 3 5 ...
//   intersect_equal      pr::intersect of two sets of n keys, half shared
//   subtract_equal       pr::subtract of the same
//   build_shuffled       pr::build of a set from n distinct keys in random order
//   for_each             pr::for_each over a map of n keys, adding to each value
// Contenders: pr::set / pr::map under std::execution::par; for the build,
// also the sequential range constructor (threads:1 only); for the merge, the
// anchor a user would otherwise reach for, std::set_union of two sorted
// vectors into a third under std::execution::par.
//
// The inputs are built by pr::build from keys in random order, so that
// nodes neighbouring in key order are not neighbours in memory, as after
// insertions. Sizes: PRTREE_BENCH_SIZES, or 1e6, 2e6 and 1e7.
// bench/parallel-run runs this and writes the speed-up table.
#include <benchmark/benchmark.h>

#include <tbb/global_control.h>
#include <tbb/info.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <execution>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench_keys.hpp"
#include "pr/parallel.hpp"

namespace {

using Key = std::uint64_t;
using Set = pr::set<Key>;
using Map = pr::map<Key, Key>;
using Clock = std::chrono::steady_clock;

const auto par = std::execution::par;

std::vector<std::int64_t> sizes() {
    if (std::getenv("PRTREE_BENCH_SIZES"))
        return bench::sizes();
    return {1000000, 2000000, 10000000};
}

// 1, 2, 4, 8 and every core TBB may use, those beyond it left out.
std::vector<int> thread_counts() {
    const int all = tbb::info::default_concurrency();
    std::vector<int> v;
    for (int t : {1, 2, 4, 8})
        if (t < all)
            v.push_back(t);
    v.push_back(all);
    return v;
}

std::vector<Key> shuffled(std::vector<Key> v, std::uint64_t seed) {
    bench::shuffle(v, seed);
    return v;
}

// The keys of one size, made once.
struct Inputs {
    std::vector<Key> even, odd;            // 0 2 4 ..., 1 3 5 ...: sorted
    std::vector<Key> even_mixed, odd_mixed;  // the same in random order
    std::vector<Key> half_shared_mixed;    // n keys, every other one in `even`
    std::vector<Key> distinct_mixed;       // n keys spread over 64 bits, random order
    explicit Inputs(std::size_t n) : even(n), odd(n) {
        for (std::size_t i = 0; i < n; ++i) {
            even[i] = 2 * i;
            odd[i] = 2 * i + 1;
        }
        even_mixed = shuffled(even, 1);
        odd_mixed = shuffled(odd, 2);
        half_shared_mixed.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            half_shared_mixed[i] = i % 2 ? 4 * (i / 2) + 3 : 4 * (i / 2);
        bench::shuffle(half_shared_mixed, 3);
        distinct_mixed = bench::shuffled_keys(n, 4);
    }
    static const Inputs &of(std::size_t n) {
        static std::unique_ptr<Inputs> kept;
        if (!kept || kept->even.size() != n) {
            kept.reset();
            kept = std::make_unique<Inputs>(n);
        }
        return *kept;
    }
};

Set set_of(const std::vector<Key> &mixed) { return pr::build<Set>(par, mixed.begin(), mixed.end()); }

// Times `op(ctx)` with at most `threads` threads, `ctx` made by `setup()`
// beforehand and destroyed afterwards, both untimed and with every thread.
template <class Setup, class Op>
void timed(benchmark::State &state, int threads, std::size_t per_iteration, Setup setup, Op op) {
    for (auto _ : state) {
        bench::fresh_heap();
        auto ctx = setup();
        double seconds;
        {
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                                      std::size_t(threads));
            const auto t0 = Clock::now();
            op(ctx);
            seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        }
        state.SetIterationTime(seconds);
    }
    state.counters["threads"] = threads;
    state.counters["ns_per_element"] = benchmark::Counter(
        double(per_iteration) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

struct Pair {
    Set a, b;
};

void merge_interleaved(benchmark::State &state, int threads) {
    const std::size_t n = std::size_t(state.range(0));
    const Inputs &in = Inputs::of(n);
    timed(
        state, threads, 2 * n, [&] { return Pair{set_of(in.even_mixed), set_of(in.odd_mixed)}; },
        [](Pair &p) { pr::merge(par, p.a, p.b); });
}

void set_union_vectors(benchmark::State &state, int threads) {
    const std::size_t n = std::size_t(state.range(0));
    const Inputs &in = Inputs::of(n);
    std::vector<Key> out(2 * n);
    timed(
        state, threads, 2 * n, [] { return 0; },
        [&](int) {
            std::set_union(par, in.even.begin(), in.even.end(), in.odd.begin(), in.odd.end(),
                           out.begin());
        });
    benchmark::DoNotOptimize(out.data());
}

void keep_equal(benchmark::State &state, int threads, bool subtract) {
    const std::size_t n = std::size_t(state.range(0));
    const Inputs &in = Inputs::of(n);
    timed(
        state, threads, 2 * n,
        [&] { return Pair{set_of(in.even_mixed), set_of(in.half_shared_mixed)}; },
        [subtract](Pair &p) {
            if (subtract)
                pr::subtract(par, p.a, p.b);
            else
                pr::intersect(par, p.a, p.b);
        });
}

void build_shuffled(benchmark::State &state, int threads) {
    const std::size_t n = std::size_t(state.range(0));
    const Inputs &in = Inputs::of(n);
    timed(
        state, threads, n, [] { return std::optional<Set>(); },
        [&](std::optional<Set> &out) {
            out.emplace(pr::build<Set>(par, in.distinct_mixed.begin(), in.distinct_mixed.end()));
        });
}

void build_by_range_constructor(benchmark::State &state) {
    const std::size_t n = std::size_t(state.range(0));
    const Inputs &in = Inputs::of(n);
    timed(
        state, 1, n, [] { return std::optional<Set>(); },
        [&](std::optional<Set> &out) {
            out.emplace(in.distinct_mixed.begin(), in.distinct_mixed.end());
        });
}

void for_each_map(benchmark::State &state, int threads) {
    const std::size_t n = std::size_t(state.range(0));
    const Inputs &in = Inputs::of(n);
    std::vector<std::pair<Key, Key>> pairs;
    pairs.reserve(n);
    for (Key k : in.distinct_mixed)
        pairs.emplace_back(k, 0);
    Map m = pr::build<Map>(par, pairs.begin(), pairs.end());
    timed(
        state, threads, n, [] { return 0; },
        [&](int) { pr::for_each(par, m, [](std::pair<const Key, Key> &e) { e.second += 1; }); });
    benchmark::DoNotOptimize(m.begin()->second);
}

// Large inputs take seconds to set up: a fixed, small number of rounds.
void shape(benchmark::internal::Benchmark *b, std::int64_t n) {
    b->Arg(n)->UseManualTime()->Unit(benchmark::kMillisecond);
    if (n >= 500000)
        b->Iterations(std::max<std::int64_t>(1, 5000000 / n));
}

void register_all() {
    // Grouped by operation and size, so that the thread counts of one row
    // of the table run one after the other.
    for (std::int64_t n : sizes()) {
        const auto each = [&](const std::string &op, const std::string &who, auto fn) {
            for (int t : thread_counts()) {
                const std::string name = op + "/" + who + "/threads:" + std::to_string(t);
                shape(benchmark::RegisterBenchmark(name.c_str(), fn, t), n);
            }
        };
        each("merge_interleaved", "pr::set", merge_interleaved);
        each("merge_interleaved", "std::set_union", set_union_vectors);
        each("intersect_equal", "pr::set", [](benchmark::State &s, int t) { keep_equal(s, t, false); });
        each("subtract_equal", "pr::set", [](benchmark::State &s, int t) { keep_equal(s, t, true); });
        each("build_shuffled", "pr::set", build_shuffled);
        shape(benchmark::RegisterBenchmark("build_shuffled/range constructor/threads:1",
                                           build_by_range_constructor),
              n);
        each("for_each", "pr::map", for_each_map);
    }
}

}  // namespace

int main(int argc, char **argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
