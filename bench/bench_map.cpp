// SPDX-License-Identifier: MIT
// pr::map<uint64_t, uint64_t> against std::map in the same run, and its
// order statistics against GCC's policy-based tree with
// tree_order_statistics_node_update, at 1e3, 1e5 and 1e6 keys.
//
// Every benchmark processes all n keys per iteration and reports items per
// second, so times per item compare directly. Run with repetitions and read
// the medians, e.g.
//   bench_map --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include "bench_keys.hpp"
#include "pr/map.hpp"

namespace {

using PrMap = pr::map<std::uint64_t, std::uint64_t>;
using StdMap = std::map<std::uint64_t, std::uint64_t>;
using PbdsMap =
    __gnu_pbds::tree<std::uint64_t, std::uint64_t, std::less<std::uint64_t>, __gnu_pbds::rb_tree_tag,
                     __gnu_pbds::tree_order_statistics_node_update>;

// Present keys are even, missing ones odd: a miss lands between stored keys
// and runs down to a leaf like a hit would. Fixed seeds, so every contender
// sees the same keys.
std::vector<std::uint64_t> random_keys(std::size_t n, std::uint64_t seed, bool odd = false) {
    bench::Rng rng(seed);
    std::vector<std::uint64_t> v(n);
    for (auto &k : v)
        k = (rng.next() & ~1ull) | (odd ? 1u : 0u);
    return v;
}

using bench::shuffle;

template <class M>
M build(const std::vector<std::uint64_t> &keys) {
    M m;
    for (auto k : keys)
        m.insert({k, k});
    return m;
}

void set_items(benchmark::State &state, std::size_t n) {
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(n));
}

// ---- Insertion -------------------------------------------------------------

template <class M>
void insert_all(benchmark::State &state, const std::vector<std::uint64_t> &keys) {
    for (auto _ : state) {
        M m;
        for (auto k : keys)
            m.insert({k, k});
        benchmark::DoNotOptimize(m.size());
        state.PauseTiming();
        m.clear();
        state.ResumeTiming();
    }
    set_items(state, keys.size());
}

template <class M>
void InsertRandom(benchmark::State &state) {
    insert_all<M>(state, random_keys(std::size_t(state.range(0)), 1));
}

template <class M>
void InsertSequential(benchmark::State &state) {
    std::vector<std::uint64_t> keys(std::size_t(state.range(0)));
    for (std::size_t k = 0; k < keys.size(); ++k)
        keys[k] = k;
    insert_all<M>(state, keys);
}

// ---- Lookup ------------------------------------------------------------------

template <class M>
void Lookup(benchmark::State &state, bool hit) {
    const std::size_t n = std::size_t(state.range(0));
    auto keys = random_keys(n, 1);
    const M m = build<M>(keys);
    auto probes = hit ? keys : random_keys(n, 2, true);
    shuffle(probes, 3);
    for (auto _ : state) {
        std::uint64_t found = 0;
        for (auto k : probes)
            found += m.find(k) != m.end();
        benchmark::DoNotOptimize(found);
    }
    set_items(state, n);
}
template <class M>
void LookupHit(benchmark::State &state) {
    Lookup<M>(state, true);
}
template <class M>
void LookupMiss(benchmark::State &state) {
    Lookup<M>(state, false);
}

// ---- Erase and iteration -------------------------------------------------------

template <class M>
void EraseRandom(benchmark::State &state) {
    const std::size_t n = std::size_t(state.range(0));
    auto keys = random_keys(n, 1);
    const M full = build<M>(keys);
    shuffle(keys, 4);
    for (auto _ : state) {
        state.PauseTiming();
        M m = full;
        state.ResumeTiming();
        for (auto k : keys)
            m.erase(k);
        benchmark::DoNotOptimize(m.size());
    }
    set_items(state, n);
}

template <class M>
void Iterate(benchmark::State &state) {
    const std::size_t n = std::size_t(state.range(0));
    const M m = build<M>(random_keys(n, 1));
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (const auto &kv : m)
            sum += kv.second;
        benchmark::DoNotOptimize(sum);
    }
    set_items(state, n);
}

// ---- Order statistics ------------------------------------------------------------

std::vector<std::size_t> random_ranks(std::size_t n) {
    std::vector<std::size_t> r(n);
    for (std::size_t i = 0; i < n; ++i)
        r[i] = i;
    shuffle(r, 5);
    return r;
}

// The order statistics under one name for each contender.
std::uint64_t nth_key(const PrMap &m, std::size_t r) { return m.nth(r)->first; }
std::uint64_t nth_key(const PbdsMap &m, std::size_t r) { return m.find_by_order(r)->first; }
std::size_t rank_of(const PrMap &m, std::uint64_t k) { return m.index_of(k); }
std::size_t rank_of(const PbdsMap &m, std::uint64_t k) { return m.order_of_key(k); }

template <class M>
void Nth(benchmark::State &state) {
    const std::size_t n = std::size_t(state.range(0));
    const M m = build<M>(random_keys(n, 1));
    const auto ranks = random_ranks(n);
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (auto r : ranks)
            sum += nth_key(m, r);
        benchmark::DoNotOptimize(sum);
    }
    set_items(state, n);
}

// Rank of a key: a descent comparing keys in both trees.
template <class M>
void Rank(benchmark::State &state) {
    const std::size_t n = std::size_t(state.range(0));
    auto keys = random_keys(n, 1);
    const M m = build<M>(keys);
    shuffle(keys, 6);
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (auto k : keys)
            sum += rank_of(m, k);
        benchmark::DoNotOptimize(sum);
    }
    set_items(state, n);
}

// Rank of an element already at hand: pr::map climbs from the node through
// the weights, with no comparison.
void RankIteratorPr(benchmark::State &state) {
    const std::size_t n = std::size_t(state.range(0));
    auto keys = random_keys(n, 1);
    const PrMap m = build<PrMap>(keys);
    shuffle(keys, 6);
    std::vector<PrMap::const_iterator> its;
    its.reserve(n);
    for (auto k : keys)
        its.push_back(m.find(k));
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (auto it : its)
            sum += m.rank(it);
        benchmark::DoNotOptimize(sum);
    }
    set_items(state, n);
}

void Sizes(benchmark::internal::Benchmark *b) {
    for (std::int64_t n : bench::sizes())
        b->Arg(n);
    b->Unit(benchmark::kMillisecond);
}

// Each pair runs side by side so both see the same machine state.
BENCHMARK(InsertRandom<PrMap>)->Apply(Sizes);
BENCHMARK(InsertRandom<StdMap>)->Apply(Sizes);
BENCHMARK(InsertSequential<PrMap>)->Apply(Sizes);
BENCHMARK(InsertSequential<StdMap>)->Apply(Sizes);
BENCHMARK(LookupHit<PrMap>)->Apply(Sizes);
BENCHMARK(LookupHit<StdMap>)->Apply(Sizes);
BENCHMARK(LookupMiss<PrMap>)->Apply(Sizes);
BENCHMARK(LookupMiss<StdMap>)->Apply(Sizes);
BENCHMARK(EraseRandom<PrMap>)->Apply(Sizes);
BENCHMARK(EraseRandom<StdMap>)->Apply(Sizes);
BENCHMARK(Iterate<PrMap>)->Apply(Sizes);
BENCHMARK(Iterate<StdMap>)->Apply(Sizes);
BENCHMARK(Nth<PrMap>)->Apply(Sizes);
BENCHMARK(Nth<PbdsMap>)->Apply(Sizes);
BENCHMARK(Rank<PrMap>)->Apply(Sizes);
BENCHMARK(Rank<PbdsMap>)->Apply(Sizes);
BENCHMARK(RankIteratorPr)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
