// SPDX-License-Identifier: MIT
// Whole-tree operations against their natural yardsticks, on 64-bit keys.
//
// Benchmark names are workload/contender/n, every case timed by hand around
// the measured phase only, and reported as ns per key (load, rebalance,
// iterate) or per operation (split, join, lookup):
//   load/pr_tree_load_sorted         pr_tree_load_sorted of n sorted keys
//   load/pr::map(sorted_unique)      the pr::map constructor that trusts the order
//   load/std::map(range)             std::map's range constructor, same keys
//   load/pr_tree_insert              the same keys inserted one by one
//   reshape/pr_tree_rebalance        rebalancing a shuffled-built tree
//   reshape/pr_tree_iterate          one in-order iteration of that tree
//   cut/pr_tree_split                splitting at a random key ...
//   cut/pr_tree_join                 ... and joining the halves back
//   cut/pr_tree_search               one lookup of a random key, same tree
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench_keys.hpp"
#include "pr/map.hpp"
#include "pr_tree.h"

namespace {

using bench::as_ptr;
using Key = std::uint64_t;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// ns per unit of work, `units` units per iteration.
void report(benchmark::State &state, double units) {
    state.counters["ns_per_op"] =
        benchmark::Counter(units * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                             benchmark::Counter::kInvert);
}

std::vector<void *> sorted_ptrs(std::size_t n) {
    std::vector<void *> v;
    for (Key k : bench::sorted_keys(n))
        v.push_back(as_ptr(k));
    return v;
}

pr_tree *shuffled_tree(std::size_t n) {
    bench::fresh_heap();
    pr_tree *t = pr_tree_new(dict_ptr_cmp, nullptr, nullptr);
    for (Key k : bench::shuffled_keys(n))
        pr_tree_insert(t, as_ptr(k), as_ptr(k), false);
    return t;
}

// ---- load -------------------------------------------------------------------

void load_sorted(benchmark::State &state) {
    const std::size_t n = std::size_t(state.range(0));
    const std::vector<void *> keys = sorted_ptrs(n);
    for (auto _ : state) {
        bench::fresh_heap();
        pr_tree *t = pr_tree_new(dict_ptr_cmp, nullptr, nullptr);
        const auto t0 = Clock::now();
        const int rv = pr_tree_load_sorted(t, keys.data(), keys.data(), n);
        state.SetIterationTime(since(t0));
        if (rv != 0)
            state.SkipWithError("load refused");
        pr_tree_destroy(t, false);
    }
    report(state, double(n));
}

void load_insert(benchmark::State &state) {
    const std::size_t n = std::size_t(state.range(0));
    const std::vector<void *> keys = sorted_ptrs(n);
    for (auto _ : state) {
        bench::fresh_heap();
        pr_tree *t = pr_tree_new(dict_ptr_cmp, nullptr, nullptr);
        const auto t0 = Clock::now();
        for (void *k : keys)
            pr_tree_insert(t, k, k, false);
        state.SetIterationTime(since(t0));
        pr_tree_destroy(t, false);
    }
    report(state, double(n));
}

// The same sorted pairs into a map type's constructor.
template <class Make>
void load_map(benchmark::State &state, Make make) {
    const std::size_t n = std::size_t(state.range(0));
    std::vector<std::pair<std::uintptr_t, void *>> pairs;
    for (void *k : sorted_ptrs(n))
        pairs.emplace_back(reinterpret_cast<std::uintptr_t>(k), k);
    for (auto _ : state) {
        bench::fresh_heap();
        const auto t0 = Clock::now();
        auto m = make(pairs);
        state.SetIterationTime(since(t0));
        benchmark::DoNotOptimize(m.get());
    }
    report(state, double(n));
}

void load_std_map(benchmark::State &state) {
    load_map(state, [](const auto &v) {
        return std::make_unique<std::map<std::uintptr_t, void *>>(v.begin(), v.end());
    });
}

void load_pr_map(benchmark::State &state) {
    load_map(state, [](const auto &v) {
        return std::make_unique<pr::map<std::uintptr_t, void *>>(pr::sorted_unique, v.begin(),
                                                                 v.end());
    });
}

// ---- rebalance --------------------------------------------------------------

// Rebalancing a tree that is already of least path length does the same
// work as any other (one chaining walk, one build), so the tree is rebuilt
// only once, untimed; every iteration rebalances it again.
void rebalance(benchmark::State &state) {
    const std::size_t n = std::size_t(state.range(0));
    pr_tree *t = shuffled_tree(n);
    for (auto _ : state) {
        const auto t0 = Clock::now();
        pr_tree_rebalance(t);
        state.SetIterationTime(since(t0));
    }
    pr_tree_destroy(t, false);
    report(state, double(n));
}

// The yardstick: one in-order iteration of the same tree, rebalanced the
// same way first (the node layout is then the same for both).
void iterate(benchmark::State &state) {
    const std::size_t n = std::size_t(state.range(0));
    pr_tree *t = shuffled_tree(n);
    pr_tree_rebalance(t);
    pr_itor *it = pr_itor_new(t);
    for (auto _ : state) {
        const auto t0 = Clock::now();
        std::uintptr_t sum = 0;
        for (int v = pr_itor_first(it); v; v = pr_itor_next(it))
            sum += reinterpret_cast<std::uintptr_t>(pr_itor_key(it));
        state.SetIterationTime(since(t0));
        benchmark::DoNotOptimize(sum);
    }
    pr_itor_destroy(it);
    pr_tree_destroy(t, false);
    report(state, double(n));
}

// ---- split, join, lookup ----------------------------------------------------

constexpr std::size_t cuts_per_iteration = 1000;

// Splits at a random key and joins back, `cuts_per_iteration` times, timing
// only the split or only the join. The tree keeps its contents, and its
// shape stays as good as an insertion-built one.
void cut(benchmark::State &state, bool time_split) {
    const std::size_t n = std::size_t(state.range(0));
    pr_tree *t = shuffled_tree(n);
    const std::vector<Key> at = bench::shuffled_keys(n, 7);
    std::size_t next = 0;
    for (auto _ : state) {
        double timed = 0;
        for (std::size_t i = 0; i < cuts_per_iteration; ++i) {
            const void *k = as_ptr(at[next++ % n]);
            auto t0 = Clock::now();
            pr_tree *upper = pr_tree_split(t, k);
            if (time_split)
                timed += since(t0);
            t0 = Clock::now();
            pr_tree_join(t, upper);
            if (!time_split)
                timed += since(t0);
            pr_tree_destroy(upper, false);
        }
        state.SetIterationTime(timed);
    }
    if (pr_tree_count(t) != n || !pr_tree_verify(t))
        state.SkipWithError("split and join lost keys");
    pr_tree_destroy(t, false);
    report(state, double(cuts_per_iteration));
}

void search(benchmark::State &state) {
    const std::size_t n = std::size_t(state.range(0));
    pr_tree *t = shuffled_tree(n);
    const std::vector<Key> probes = bench::shuffled_keys(n, 7);
    std::size_t next = 0, found = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (std::size_t i = 0; i < cuts_per_iteration; ++i)
            found += pr_tree_search(t, as_ptr(probes[next++ % n])) != nullptr;
        state.SetIterationTime(since(t0));
    }
    if (found != cuts_per_iteration * std::size_t(state.iterations()))
        state.SkipWithError("wrong lookup results");
    pr_tree_destroy(t, false);
    report(state, double(cuts_per_iteration));
}

struct Case {
    std::string name;
    std::function<void(benchmark::State &)> fn;
};

// Grouped by workload and n, so that the contenders of one comparison run
// one after the other.
void register_group(const std::vector<Case> &cases, const std::vector<std::int64_t> &sizes) {
    for (std::int64_t n : sizes)
        for (const Case &c : cases)
            benchmark::RegisterBenchmark(c.name.c_str(), c.fn)
                ->Arg(n)
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char **argv) {
    const std::vector<std::int64_t> sizes = bench::sizes();
    register_group({{"load/pr_tree_load_sorted", load_sorted},
                    {"load/pr::map(sorted_unique)", load_pr_map},
                    {"load/std::map(range)", load_std_map},
                    {"load/pr_tree_insert", load_insert}},
                   sizes);
    register_group({{"reshape/pr_tree_rebalance", rebalance},
                    {"reshape/pr_tree_iterate", iterate}},
                   sizes);
    register_group({{"cut/pr_tree_split", [](benchmark::State &s) { cut(s, true); }},
                    {"cut/pr_tree_join", [](benchmark::State &s) { cut(s, false); }},
                    {"cut/pr_tree_search", search}},
                   {1000, 10000, 100000, 1000000});
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
