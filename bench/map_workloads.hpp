// SPDX-License-Identifier: MIT
// The workloads of bench_map, written once for any map from uint64_t to
// uint64_t: bench_map.cpp adds them for pr::map, std::map and GCC's
// policy-based tree, and map_copy.cpp for the copy of pr::map that is the
// program's control. Everything here has internal linkage, so each of the
// two translation units instantiates its own code.
#ifndef PRTREE_BENCH_MAP_WORKLOADS_HPP
#define PRTREE_BENCH_MAP_WORKLOADS_HPP

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bench_cases.hpp"
#include "bench_keys.hpp"

namespace {
namespace map_workloads {

using Key = std::uint64_t;

// Present keys are even, missing ones odd: a miss lands between stored keys
// and runs down to a leaf like a hit would. Fixed seeds, so every contender
// sees the same keys.
inline std::vector<Key> random_keys(std::size_t n, std::uint64_t seed, bool odd = false) {
    bench::Rng rng(seed);
    std::vector<Key> v(n);
    for (auto &k : v)
        k = (rng.next() & ~1ull) | (odd ? 1u : 0u);
    return v;
}

inline std::vector<std::size_t> random_ranks(std::size_t n) {
    std::vector<std::size_t> r(n);
    for (std::size_t i = 0; i < n; ++i)
        r[i] = i;
    bench::shuffle(r, 5);
    return r;
}

template <class M>
M build(const std::vector<Key> &keys) {
    bench::fresh_heap();
    M m;
    for (auto k : keys)
        m.insert({k, k});
    return m;
}

// The order statistics under one name: pr::map's nth and index_of, the
// policy-based tree's find_by_order and order_of_key.
template <class M>
auto nth_key(const M &m, std::size_t r, int) -> decltype(m.nth(r)->first) {
    return m.nth(r)->first;
}
template <class M>
auto nth_key(const M &m, std::size_t r, long) -> decltype(m.find_by_order(r)->first) {
    return m.find_by_order(r)->first;
}
template <class M>
auto rank_of(const M &m, Key k, int) -> decltype(std::size_t(m.index_of(k))) {
    return m.index_of(k);
}
template <class M>
auto rank_of(const M &m, Key k, long) -> decltype(std::size_t(m.order_of_key(k))) {
    return m.order_of_key(k);
}

// Builds from empty; the map's destruction is not timed.
template <class M>
void insert_all(benchmark::State &state, const std::vector<Key> &keys) {
    for (auto _ : state) {
        bench::fresh_heap();
        M m;
        const auto t0 = bench::Clock::now();
        for (auto k : keys)
            m.insert({k, k});
        state.SetIterationTime(bench::seconds_since(t0));
        benchmark::DoNotOptimize(m.size());
    }
    bench::per_op(state, keys.size());
}

template <class M>
void insert_random(benchmark::State &state) {
    insert_all<M>(state, random_keys(std::size_t(state.range(0)), 1));
}

template <class M>
void insert_sequential(benchmark::State &state) {
    std::vector<Key> keys(std::size_t(state.range(0)));
    for (std::size_t k = 0; k < keys.size(); ++k)
        keys[k] = k;
    insert_all<M>(state, keys);
}

template <class M>
void lookup(benchmark::State &state, bool hit) {
    const std::size_t n = std::size_t(state.range(0));
    auto keys = random_keys(n, 1);
    const M m = build<M>(keys);
    auto probes = hit ? keys : random_keys(n, 2, true);
    bench::shuffle(probes, 3);
    bench::time_each(state, [&] {
        std::uint64_t found = 0;
        for (auto k : probes)
            found += m.find(k) != m.end();
        benchmark::DoNotOptimize(found);
    });
    bench::per_op(state, n);
}

// Every key removed in random order from a copy of a map built untimed.
template <class M>
void erase_random(benchmark::State &state) {
    const std::size_t n = std::size_t(state.range(0));
    auto keys = random_keys(n, 1);
    const M full = build<M>(keys);
    bench::shuffle(keys, 4);
    for (auto _ : state) {
        M m = full;
        const auto t0 = bench::Clock::now();
        for (auto k : keys)
            m.erase(k);
        state.SetIterationTime(bench::seconds_since(t0));
        benchmark::DoNotOptimize(m.size());
    }
    bench::per_op(state, n);
}

template <class M>
void iterate(benchmark::State &state) {
    const std::size_t n = std::size_t(state.range(0));
    const M m = build<M>(random_keys(n, 1));
    bench::time_each(state, [&] {
        std::uint64_t sum = 0;
        for (const auto &kv : m)
            sum += kv.second;
        benchmark::DoNotOptimize(sum);
    });
    bench::per_op(state, n);
}

template <class M>
void nth(benchmark::State &state) {
    const std::size_t n = std::size_t(state.range(0));
    const M m = build<M>(random_keys(n, 1));
    const auto ranks = random_ranks(n);
    bench::time_each(state, [&] {
        std::uint64_t sum = 0;
        for (auto r : ranks)
            sum += nth_key(m, r, 0);
        benchmark::DoNotOptimize(sum);
    });
    bench::per_op(state, n);
}

// Rank of a key: a descent comparing keys in both trees.
template <class M>
void rank(benchmark::State &state) {
    const std::size_t n = std::size_t(state.range(0));
    auto keys = random_keys(n, 1);
    const M m = build<M>(keys);
    bench::shuffle(keys, 6);
    bench::time_each(state, [&] {
        std::uint64_t sum = 0;
        for (auto k : keys)
            sum += rank_of(m, k, 0);
        benchmark::DoNotOptimize(sum);
    });
    bench::per_op(state, n);
}

// Rank of an element already at hand: pr::map climbs from the node through
// the weights, with no comparison.
template <class M>
void rank_iterator(benchmark::State &state) {
    const std::size_t n = std::size_t(state.range(0));
    auto keys = random_keys(n, 1);
    const M m = build<M>(keys);
    bench::shuffle(keys, 6);
    std::vector<typename M::const_iterator> its;
    its.reserve(n);
    for (auto k : keys)
        its.push_back(m.find(k));
    bench::time_each(state, [&] {
        std::uint64_t sum = 0;
        for (auto it : its)
            sum += m.rank(it);
        benchmark::DoNotOptimize(sum);
    });
    bench::per_op(state, n);
}

enum Has : unsigned { map_ops = 1, order_stats = 2, iterator_rank = 4 };

template <class M, unsigned has>
void add(const char *name) {
    if constexpr ((has & map_ops) != 0) {
        bench::add("InsertRandom", name, insert_random<M>);
        bench::add("InsertSequential", name, insert_sequential<M>);
        bench::add("LookupHit", name, lookup<M>, true);
        bench::add("LookupMiss", name, lookup<M>, false);
        bench::add("EraseRandom", name, erase_random<M>);
        bench::add("Iterate", name, iterate<M>);
    }
    if constexpr ((has & order_stats) != 0) {
        bench::add("Nth", name, nth<M>);
        bench::add("Rank", name, rank<M>);
    }
    if constexpr ((has & iterator_rank) != 0)
        bench::add("RankIterator", name, rank_iterator<M>);
}

}  // namespace map_workloads
}  // namespace

#endif  // PRTREE_BENCH_MAP_WORKLOADS_HPP
