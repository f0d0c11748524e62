// SPDX-License-Identifier: MIT
// Set algebra on 64-bit keys: merge, intersect and subtract against what
// std::map offers for the same result.
//
// Names are workload/contender/x, timed by hand around the operation only
// (building the inputs and putting things back are not timed), reported as
// ns per operation:
//   merge_equal/.../n         merging two containers of n keys, half shared
//   intersect_equal/.../n     intersecting them
//   subtract_equal/.../n      subtracting one from the other
//   merge_into_1e6/.../m      merging m keys (half present) into 1e6
//   subtract_from_1e6/.../m   subtracting m keys (half present) from 1e6
//   intersect_1e6/.../m       intersecting m keys (half present) with 1e6
// The last three sweep m from 10 to 1e5 for n fixed, so their plot shows
// the m log(n/m + 1) curve. Contenders:
//   pr::map          merge(), intersect(), subtract()
//   pr_tree          pr_tree_merge, pr_tree_intersect, pr_tree_subtract
//   std::map         std::map::merge; std::set_intersection and
//                    std::set_difference into a new std::map, end() hint
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iterator>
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

constexpr std::size_t big = 1000000;

double since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Two key sets of sizes na >= nb sharing half of b: a is the first na keys
// in a fixed shuffled order (the same whatever nb), b is `shared` (keys of
// a) and `fresh` (keys a does not have).
struct Inputs {
    std::vector<Key> a, b, shared, fresh;
    Inputs(std::size_t na, std::size_t nb) : a(bench::shuffled_keys(na, 11)) {
        const std::size_t common = nb / 2;
        shared.assign(a.begin(), a.begin() + std::ptrdiff_t(common));
        const std::vector<Key> absent = bench::absent_keys(na, 12);
        fresh.assign(absent.begin(), absent.begin() + std::ptrdiff_t(nb - common));
        b = shared;
        b.insert(b.end(), fresh.begin(), fresh.end());
        bench::shuffle(b, 13);
    }
};

// ---- Contenders ---------------------------------------------------------------

struct PrMap {
    static constexpr const char *name = "pr::map";
    pr::map<Key, Key> m;
    explicit PrMap(const std::vector<Key> &keys) {
        for (Key k : keys)
            m.emplace(k, k);
    }
    void merge(PrMap &o) { m.merge(o.m); }
    void intersect(const PrMap &o) { m.intersect(o.m); }
    void subtract(const PrMap &o) { m.subtract(o.m); }
    void add(Key k) { m.emplace(k, k); }
    void erase(Key k) { m.erase(k); }
    std::size_t size() const { return m.size(); }
};

struct PrTree {
    static constexpr const char *name = "pr_tree";
    pr_tree *t = pr_tree_new(dict_ptr_cmp, nullptr, nullptr);
    explicit PrTree(const std::vector<Key> &keys) {
        for (Key k : keys)
            add(k);
    }
    PrTree(const PrTree &) = delete;
    PrTree &operator=(const PrTree &) = delete;
    ~PrTree() { pr_tree_destroy(t, false); }
    void merge(PrTree &o) { pr_tree_merge(t, o.t); }
    void intersect(const PrTree &o) { (void)pr_tree_intersect(t, o.t, false); }
    void subtract(const PrTree &o) { (void)pr_tree_subtract(t, o.t, false); }
    void add(Key k) { pr_tree_insert(t, as_ptr(k), as_ptr(k), false); }
    void erase(Key k) { pr_tree_remove(t, as_ptr(k), false); }
    std::size_t size() const { return pr_tree_count(t); }
};

struct StdMap {
    static constexpr const char *name = "std::map";
    std::map<Key, Key> m;
    std::map<Key, Key> replaced;  // the old contents, destroyed untimed
    explicit StdMap(const std::vector<Key> &keys) {
        for (Key k : keys)
            m.emplace(k, k);
    }
    void merge(StdMap &o) { m.merge(o.m); }
    template <class Algo>
    void into_new(const StdMap &o, Algo algo) {
        std::map<Key, Key> out;
        algo(m.begin(), m.end(), o.m.begin(), o.m.end(), std::inserter(out, out.end()),
             [](const std::pair<const Key, Key> &x, const std::pair<const Key, Key> &y) {
                 return x.first < y.first;
             });
        m.swap(out);
        replaced.swap(out);
    }
    void intersect(const StdMap &o) {
        into_new(o, [](auto... args) { return std::set_intersection(args...); });
    }
    void subtract(const StdMap &o) {
        into_new(o, [](auto... args) { return std::set_difference(args...); });
    }
    void add(Key k) { m.emplace(k, k); }
    void erase(Key k) { m.erase(k); }
    std::size_t size() const { return m.size(); }
};

// ---- Workloads ----------------------------------------------------------------

enum class Op { merge, intersect, subtract };

template <class C>
void apply(Op op, C &x, C &y) {
    if (op == Op::merge)
        x.merge(y);
    else if (op == Op::intersect)
        x.intersect(y);
    else
        x.subtract(y);
}

// Both sides rebuilt for every iteration, untimed.
template <class C>
void equal_sizes(benchmark::State &state, Op op) {
    const std::size_t n = std::size_t(state.range(0));
    const Inputs in(n, n);
    for (auto _ : state) {
        bench::fresh_heap();
        C a(in.a), b(in.b);
        const auto t0 = Clock::now();
        apply(op, a, b);
        state.SetIterationTime(since(t0));
        benchmark::DoNotOptimize(a.size());
    }
}

// The 1e6 side is built once per contender; what the operation changed in
// it is put back untimed before the next iteration.
template <class C>
void against_big(benchmark::State &state, Op op) {
    const std::size_t m = std::size_t(state.range(0));
    const Inputs in(big, m);
    // One large container per contender for all these cases: every case
    // gives it back as it found it.
    static const std::unique_ptr<C> kept = std::make_unique<C>(in.a);
    C &large = *kept;
    for (auto _ : state) {
        C small(in.b);
        const auto t0 = Clock::now();
        if (op == Op::intersect)
            small.intersect(large);  // m kept against 1e6
        else
            apply(op, large, small);  // m merged into or taken from 1e6
        state.SetIterationTime(since(t0));
        benchmark::DoNotOptimize(small.size());
        if (op == Op::merge)
            for (Key k : in.fresh)
                large.erase(k);
        if (op == Op::subtract)
            for (Key k : in.shared)
                large.add(k);
    }
    if (large.size() != big)
        state.SkipWithError("the large side was not restored");
}

struct Case {
    std::string name;
    std::function<void(benchmark::State &)> fn;
    std::vector<std::int64_t> xs;
    bool rebuilds;  // every iteration builds both sides: fixed iteration counts
};

template <class C>
void add_contender(std::vector<Case> &cases) {
    const std::vector<std::int64_t> sweep = {10, 100, 1000, 10000, 100000};
    const struct {
        const char *equal, *against;
        Op op;
    } ops[] = {{"merge_equal", "merge_into_1e6", Op::merge},
               {"intersect_equal", "intersect_1e6", Op::intersect},
               {"subtract_equal", "subtract_from_1e6", Op::subtract}};
    for (const auto &o : ops) {
        const Op op = o.op;
        cases.push_back({std::string(o.equal) + "/" + C::name,
                         [op](benchmark::State &s) { equal_sizes<C>(s, op); }, bench::sizes(),
                         true});
        cases.push_back({std::string(o.against) + "/" + C::name,
                         [op](benchmark::State &s) { against_big<C>(s, op); }, sweep,
                         false});
    }
}

// Grouped by workload and x, contenders one after the other. Where every
// iteration rebuilds both inputs, the iteration count is fixed (the timed part
// is a small share of the run).
void register_all(const std::vector<Case> &cases) {
    std::vector<std::string> workloads;
    for (const Case &c : cases) {
        const std::string w = c.name.substr(0, c.name.find('/'));
        if (std::find(workloads.begin(), workloads.end(), w) == workloads.end())
            workloads.push_back(w);
    }
    for (const std::string &w : workloads) {
        const Case *first = nullptr;
        for (const Case &c : cases)
            if (c.name.compare(0, w.size() + 1, w + "/") == 0 && !first)
                first = &c;
        for (std::int64_t x : first->xs)
            for (const Case &c : cases)
                if (c.name.compare(0, w.size() + 1, w + "/") == 0) {
                    auto *b = benchmark::RegisterBenchmark(c.name.c_str(), c.fn)
                                  ->Arg(x)
                                  ->UseManualTime()
                                  ->Unit(benchmark::kMicrosecond);
                    if (c.rebuilds)
                        b->Iterations(std::max<std::int64_t>(3, 1000000 / (2 * x + 1000)));
                }
    }
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<Case> cases;
    add_contender<PrMap>(cases);
    add_contender<PrTree>(cases);
    add_contender<StdMap>(cases);
    register_all(cases);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
