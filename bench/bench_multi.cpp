// SPDX-License-Identifier: MIT
// pr::multimap<uint64_t, uint64_t> against std::multimap and, when Abseil is
// there, absl::btree_multimap, in the same run, on multisets with many equal
// keys: n elements over 1000 distinct keys (1e6 elements: a thousand copies
// of each), and over n / 2 keys (two copies each) for plain lookups.
//
//   Build      n insertions in random order, each after its equals
//   BuildHint  the same elements in ascending order, each hinted at end()
//   Count      count() of each of the 1000 keys, in random order
//   EqualRange equal_range() of each key, reading both ends
//   Find       find() of each of the 1000 keys (the first of its copies)
//   FindPairs  find() of n / 2 present keys in the two-copies multiset
//
// Names read workload/contender/n; every benchmark reports items per second
// (elements built, or lookups made). Run with repetitions and read the
// medians, e.g.
//   bench_multi --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#if PRTREE_BENCH_HAVE_ABSL
#include <absl/container/btree_map.h>
#endif

#include "bench_keys.hpp"
#include "pr/multimap.hpp"

namespace {

using PrMulti = pr::multimap<std::uint64_t, std::uint64_t>;
using StdMulti = std::multimap<std::uint64_t, std::uint64_t>;
#if PRTREE_BENCH_HAVE_ABSL
using AbslMulti = absl::btree_multimap<std::uint64_t, std::uint64_t>;
#endif

constexpr std::size_t kDistinct = 1000;

// Element i has key number i % distinct; the order is shuffled.
std::vector<std::uint64_t> repeated_keys(std::size_t n, std::size_t distinct) {
    std::vector<std::uint64_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = bench::key_of(1 + i % distinct);
    bench::shuffle(v, 7);
    return v;
}

// Each distinct key once, shuffled: the probes.
std::vector<std::uint64_t> probes(std::size_t distinct) {
    std::vector<std::uint64_t> v(distinct);
    for (std::size_t i = 0; i < distinct; ++i)
        v[i] = bench::key_of(1 + i);
    bench::shuffle(v, 8);
    return v;
}

template <class M>
M build(const std::vector<std::uint64_t> &keys) {
    bench::fresh_heap();
    M m;
    std::uint64_t i = 0;
    for (auto k : keys)
        m.insert({k, i++});
    return m;
}

// Elements in the run of `k`: by rank for pr::multimap, by walking for the
// others (which is what their count() does).
template <class It>
std::size_t run_length(It first, It last) {
    return std::size_t(std::distance(first, last));
}
std::size_t run_length(PrMulti::const_iterator first, PrMulti::const_iterator last) {
    return std::size_t(last - first);
}

template <class M>
void Build(benchmark::State &state, std::size_t n) {
    const auto keys = repeated_keys(n, kDistinct);
    for (auto _ : state) {
        state.PauseTiming();
        bench::fresh_heap();
        state.ResumeTiming();
        M m;
        std::uint64_t i = 0;
        for (auto k : keys)
            m.insert({k, i++});
        benchmark::DoNotOptimize(m.size());
        state.PauseTiming();
        m.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(n));
}

template <class M>
void BuildHint(benchmark::State &state, std::size_t n) {
    auto keys = repeated_keys(n, kDistinct);
    std::sort(keys.begin(), keys.end());
    for (auto _ : state) {
        state.PauseTiming();
        bench::fresh_heap();
        state.ResumeTiming();
        M m;
        std::uint64_t i = 0;
        for (auto k : keys)
            m.insert(m.end(), {k, i++});
        benchmark::DoNotOptimize(m.size());
        state.PauseTiming();
        m.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(n));
}

template <class M>
void Count(benchmark::State &state, std::size_t n) {
    const M m = build<M>(repeated_keys(n, kDistinct));
    const auto ps = probes(kDistinct);
    for (auto _ : state) {
        std::size_t total = 0;
        for (auto k : ps)
            total += m.count(k);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(ps.size()));
}

template <class M>
void EqualRange(benchmark::State &state, std::size_t n) {
    const M m = build<M>(repeated_keys(n, kDistinct));
    const auto ps = probes(kDistinct);
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (auto k : ps) {
            const auto er = m.equal_range(k);
            sum += er.first->second + std::prev(er.second)->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(ps.size()));
}

// The size of each key's run the way a user of each container gets it.
template <class M>
void RunLength(benchmark::State &state, std::size_t n) {
    const M m = build<M>(repeated_keys(n, kDistinct));
    const auto ps = probes(kDistinct);
    for (auto _ : state) {
        std::size_t total = 0;
        for (auto k : ps) {
            const auto er = m.equal_range(k);
            total += run_length(typename M::const_iterator(er.first),
                                typename M::const_iterator(er.second));
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(ps.size()));
}

template <class M>
void Find(benchmark::State &state, std::size_t n) {
    const M m = build<M>(repeated_keys(n, kDistinct));
    const auto ps = probes(kDistinct);
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (auto k : ps)
            sum += m.find(k)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(ps.size()));
}

template <class M>
void FindPairs(benchmark::State &state, std::size_t n) {
    const std::size_t distinct = n / 2 ? n / 2 : 1;
    const M m = build<M>(repeated_keys(n, distinct));
    const auto ps = probes(distinct);
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (auto k : ps)
            sum += m.find(k)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(ps.size()));
}

template <class M>
void register_all(const char *contender) {
    using Fn = void (*)(benchmark::State &, std::size_t);
    const std::pair<const char *, Fn> workloads[] = {
        {"Build", &Build<M>},         {"BuildHint", &BuildHint<M>}, {"Count", &Count<M>},
        {"RunLength", &RunLength<M>}, {"EqualRange", &EqualRange<M>}, {"Find", &Find<M>},
        {"FindPairs", &FindPairs<M>},
    };
    for (const auto &w : workloads) {
        for (std::int64_t n : bench::sizes()) {
            const std::string name =
                std::string(w.first) + "/" + contender + "/" + std::to_string(n);
            const Fn fn = w.second;
            benchmark::RegisterBenchmark(name.c_str(), [fn, n](benchmark::State &state) {
                fn(state, std::size_t(n));
            })->Unit(benchmark::kNanosecond);
        }
    }
}

}  // namespace

int main(int argc, char **argv) {
    register_all<PrMulti>("pr::multimap");
    register_all<StdMulti>("std::multimap");
#if PRTREE_BENCH_HAVE_ABSL
    register_all<AbslMulti>("absl::btree_multimap");
#else
    std::fprintf(stderr, "note: Abseil not found; absl::btree_multimap rows left out\n");
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
