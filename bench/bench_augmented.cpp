// SPDX-License-Identifier: MIT
// pr::augmented_map<uint64_t, uint64_t, sum> against pr::map (what the
// summaries cost a build and a lookup) and against GCC's policy-based tree
// with a node update keeping the same sums (builds and range sums), in one
// run, at 1e3, 1e5 and 1e6 keys.
//
// Range sums: random key ranges, and at every size the range over the
// middle half of the keys, also summed by iteration over a pr::map for
// scale. The policy-based tree answers a range as the difference of two
// prefix sums, which only works for a summary that can be subtracted; the
// augmented map combines the parts in order and needs no inverse.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include "bench_keys.hpp"
#include "pr/augmented.hpp"
#include "pr/map.hpp"

namespace {

struct sum {
    using value_type = std::uint64_t;
    static std::uint64_t identity() { return 0; }
    static std::uint64_t base(const std::pair<const std::uint64_t, std::uint64_t> &e) {
        return e.second;
    }
    static std::uint64_t combine(std::uint64_t l, std::uint64_t r) { return l + r; }
};

// The policy-based tree's node update: each node's metadata is the sum of
// the mapped values in its subtree; prefix(k) sums the values of keys < k.
template <class NodeCItr, class NodeItr, class CmpFn, class Alloc>
struct sum_update {
    using metadata_type = std::uint64_t;

    void operator()(NodeItr it, NodeCItr end) {
        NodeItr l = it.get_l_child(), r = it.get_r_child();
        std::uint64_t s = (*it)->second;
        if (l != end)
            s += l.get_metadata();
        if (r != end)
            s += r.get_metadata();
        const_cast<metadata_type &>(it.get_metadata()) = s;
    }

    std::uint64_t prefix(std::uint64_t k) const {
        std::uint64_t s = 0;
        const NodeCItr end = node_end();
        for (NodeCItr it = node_begin(); it != end;) {
            const NodeCItr l = it.get_l_child();
            if (!((*it)->first < k)) {
                it = l;
                continue;
            }
            s += (*it)->second;
            if (l != end)
                s += l.get_metadata();
            it = it.get_r_child();
        }
        return s;
    }

    virtual NodeCItr node_begin() const = 0;
    virtual NodeCItr node_end() const = 0;
    virtual ~sum_update() = default;
};

using PrMap = pr::map<std::uint64_t, std::uint64_t>;
using AugMap = pr::augmented_map<std::uint64_t, std::uint64_t, sum>;
using PbdsSum = __gnu_pbds::tree<std::uint64_t, std::uint64_t, std::less<std::uint64_t>,
                                 __gnu_pbds::rb_tree_tag, sum_update>;

std::vector<std::uint64_t> random_keys(std::size_t n, std::uint64_t seed) {
    bench::Rng rng(seed);
    std::vector<std::uint64_t> v(n);
    for (auto &k : v)
        k = rng.next();
    return v;
}

template <class M>
M build(const std::vector<std::uint64_t> &keys) {
    bench::fresh_heap();
    M m;
    for (auto k : keys)
        m.insert({k, k >> 20});
    return m;
}

void set_items(benchmark::State &state, std::size_t n) {
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(n));
}

// Random keys inserted one at a time into an empty container.
template <class M>
void Build(benchmark::State &state) {
    const auto keys = random_keys(std::size_t(state.range(0)), 1);
    for (auto _ : state) {
        state.PauseTiming();
        bench::fresh_heap();
        {
            M m;
            state.ResumeTiming();
            for (auto k : keys)
                m.insert({k, k >> 20});
            benchmark::DoNotOptimize(m.size());
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    set_items(state, keys.size());
}

// Every key looked up once, in an order unrelated to the build's.
template <class M>
void Lookup(benchmark::State &state) {
    const std::size_t n = std::size_t(state.range(0));
    auto keys = random_keys(n, 1);
    const M m = build<M>(keys);
    bench::shuffle(keys, 2);
    for (auto _ : state) {
        std::uint64_t s = 0;
        for (auto k : keys)
            s += m.find(k)->second;
        benchmark::DoNotOptimize(s);
    }
    set_items(state, n);
}

// Random ranges [lo, hi): as many queries per iteration as there are keys.
std::vector<std::pair<std::uint64_t, std::uint64_t>> random_ranges(std::size_t n) {
    bench::Rng rng(3);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> q(n);
    for (auto &r : q) {
        std::uint64_t a = rng.next(), b = rng.next();
        r = a < b ? std::make_pair(a, b) : std::make_pair(b, a);
    }
    return q;
}

std::uint64_t range_sum(const AugMap &m, std::uint64_t lo, std::uint64_t hi) {
    return m.aug_range(lo, hi);
}
std::uint64_t range_sum(const PbdsSum &m, std::uint64_t lo, std::uint64_t hi) {
    return m.prefix(hi) - m.prefix(lo);
}

template <class M>
void RangeSum(benchmark::State &state) {
    const std::size_t n = std::size_t(state.range(0));
    const M m = build<M>(random_keys(n, 1));
    const auto q = random_ranges(n);
    for (auto _ : state) {
        std::uint64_t s = 0;
        for (const auto &r : q)
            s += range_sum(m, r.first, r.second);
        benchmark::DoNotOptimize(s);
    }
    set_items(state, n);
}

// The same random ranges given as iterators, found beforehand.
void RangeSumIterators(benchmark::State &state) {
    const std::size_t n = std::size_t(state.range(0));
    const AugMap m = build<AugMap>(random_keys(n, 1));
    std::vector<std::pair<AugMap::const_iterator, AugMap::const_iterator>> q;
    for (const auto &r : random_ranges(n))
        q.emplace_back(m.lower_bound(r.first), m.lower_bound(r.second));
    for (auto _ : state) {
        std::uint64_t s = 0;
        for (const auto &r : q)
            s += m.aug_range(r.first, r.second);
        benchmark::DoNotOptimize(s);
    }
    set_items(state, n);
}

// The middle half of the keys, one query per iteration.
template <class M>
std::pair<std::uint64_t, std::uint64_t> middle_half(const M &m) {
    const std::size_t n = m.size();
    auto lo = m.begin(), hi = m.begin();
    std::advance(lo, n / 4);
    std::advance(hi, n - n / 4);
    return {lo->first, hi == m.end() ? ~0ull : hi->first};
}

template <class M>
void RangeSumHalf(benchmark::State &state) {
    const M m = build<M>(random_keys(std::size_t(state.range(0)), 1));
    const auto r = middle_half(m);
    for (auto _ : state)
        benchmark::DoNotOptimize(range_sum(m, r.first, r.second));
}

void RangeSumHalfByIteration(benchmark::State &state) {
    const PrMap m = build<PrMap>(random_keys(std::size_t(state.range(0)), 1));
    const auto r = middle_half(m);
    for (auto _ : state) {
        std::uint64_t s = 0;
        for (auto it = m.lower_bound(r.first); it != m.end() && it->first < r.second; ++it)
            s += it->second;
        benchmark::DoNotOptimize(s);
    }
}

void Sizes(benchmark::internal::Benchmark *b) {
    for (auto n : bench::sizes())
        b->Arg(n);
}

}  // namespace

BENCHMARK(Build<PrMap>)->Apply(Sizes);
BENCHMARK(Build<AugMap>)->Apply(Sizes);
BENCHMARK(Build<PbdsSum>)->Apply(Sizes);
BENCHMARK(Lookup<PrMap>)->Apply(Sizes);
BENCHMARK(Lookup<AugMap>)->Apply(Sizes);
BENCHMARK(RangeSum<AugMap>)->Apply(Sizes);
BENCHMARK(RangeSum<PbdsSum>)->Apply(Sizes);
BENCHMARK(RangeSumIterators)->Apply(Sizes);
BENCHMARK(RangeSumHalf<AugMap>)->Apply(Sizes);
BENCHMARK(RangeSumHalf<PbdsSum>)->Apply(Sizes);
BENCHMARK(RangeSumHalfByIteration)->Apply(Sizes);

BENCHMARK_MAIN();
