// SPDX-License-Identifier: MIT
// Work counters beside the timings: comparator calls per operation,
// rotations per insertion and removal, the shape of the tree after each
// build next to the optimum, and bytes requested per entry.
//
// This program links a counting copy of the library (built with
// PRTREE_COUNT_ROTATIONS, see CMakeLists.txt), never the shipped one. Each
// case runs exactly once; the times it reports are not the figures to quote.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench_keys.hpp"
#include "pr/detail/bulk.hpp"
#include "pr_tree.h"

// Declaring the counter with C linkage first makes the definition below keep that linkage, so
// separately built library code can refer to it by its plain name. It stays outside the unnamed
// namespace, which would make it local to this program's source.
extern "C" unsigned long long prtree_rotation_count;
unsigned long long prtree_rotation_count = 0;

namespace {

using bench::as_ptr;

// Shared by the tree and the map, so each phase zeroes it before its work and reads it before the
// next phase begins.
unsigned long long cmp_count = 0;

int counting_cmp(const void *a, const void *b) {
    ++cmp_count;
    return dict_ptr_cmp(a, b);
}

unsigned long long bytes_requested = 0;
void *(*real_malloc)(size_t) = nullptr;

// Adds up the sizes asked for, without the allocator's own rounding or headers, and subtracts
// nothing on free. real_malloc must be set before this is installed.
void *counting_malloc(size_t size) {
    bytes_requested += size;
    return real_malloc(size);
}

// Turns the three-way comparator into the less-than that std::map needs, at one counted call per
// test, so map and tree figures are in the same unit.
struct FnLess {
    dict_compare_func cmp;
    bool operator()(const void *a, const void *b) const { return cmp(a, b) < 0; }
};
using FnMap = std::map<void *, void *, FnLess>;

// Each key is stored as its own datum. The caller owns the tree and must destroy it.
pr_tree *build_tree(const std::vector<std::uint64_t> &keys) {
    pr_tree *t = pr_tree_new(counting_cmp, nullptr, nullptr);
    for (std::uint64_t k : keys)
        pr_tree_insert(t, as_ptr(k), as_ptr(k), false);
    return t;
}

void set(benchmark::State &state, const char *name, double v) {
    state.counters[name] = benchmark::Counter(v);
}

// Builds from one order and reports the work done and the shape reached.
void build_counts(benchmark::State &state, std::string order) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const std::vector<std::uint64_t> keys = bench::build_order(order, n);
    for (auto _ : state) {
        // The original allocator is saved once and put back after each build, so counting_malloc
        // can't end up calling itself.
        if (!real_malloc)
            real_malloc = _dict_malloc;
        // The hook is in place only while the tree is built, which keeps later allocations out of
        // bytes_per_entry.
        _dict_malloc = counting_malloc;
        cmp_count = prtree_rotation_count = bytes_requested = 0;
        pr_tree *t = build_tree(keys);
        _dict_malloc = real_malloc;
        set(state, "cmp_per_insert", double(cmp_count) / double(n));
        set(state, "rot_per_insert", double(prtree_rotation_count) / double(n));
        set(state, "bytes_per_entry", double(bytes_requested) / double(n));
        set(state, "height", double(pr_tree_height(t)));
        set(state, "min_height", double(pr_tree_mheight(t)));
        set(state, "opt_height", double(pr::detail::least_height(n)));
        const double pl = double(pr_tree_pathlen(t));
        const double opt = double(pr::detail::least_path_length(n));
        set(state, "pathlen", pl);
        set(state, "opt_pathlen", opt);
        set(state, "pathlen_ratio", pl / opt);
        // Verification comes after the counters are read, so comparator calls it might make can't
        // distort them. SkipWithError doesn't leave the function, so the tree is still destroyed
        // below.
        if (!pr_tree_verify(t))
            state.SkipWithError("tree fails verification");
        pr_tree_destroy(t, false);

        FnMap m(FnLess{counting_cmp});
        cmp_count = 0;
        for (std::uint64_t k : keys)
            m.emplace(as_ptr(k), as_ptr(k));
        set(state, "map_cmp_per_insert", double(cmp_count) / double(n));
    }
}

// Lookups of present and absent keys, removal of every key, and the mixed
// steady state, on a tree built from shuffled keys.
void op_counts(benchmark::State &state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const std::vector<std::uint64_t> keys = bench::shuffled_keys(n);
    const std::vector<std::uint64_t> lookups = bench::shuffled_keys(n, 3);
    // These keys must not occur in keys: the mixed phase inserts them and relies on every
    // insertion adding an entry.
    const std::vector<std::uint64_t> absent = bench::absent_keys(n);
    const std::vector<std::uint64_t> removals = bench::shuffled_keys(n, 4);
    for (auto _ : state) {
        pr_tree *t = build_tree(keys);
        FnMap m(FnLess{counting_cmp});
        for (std::uint64_t k : keys)
            m.emplace(as_ptr(k), as_ptr(k));

        // Comparator calls per probe of `probes`, in the tree and in the map.
        const auto lookup_calls = [&](const std::vector<std::uint64_t> &probes,
                                      const char *tree_name, const char *map_name) {
            cmp_count = 0;
            for (std::uint64_t k : probes)
                benchmark::DoNotOptimize(pr_tree_search(t, as_ptr(k)));
            set(state, tree_name, double(cmp_count) / double(n));
            cmp_count = 0;
            for (std::uint64_t k : probes)
                benchmark::DoNotOptimize(m.find(as_ptr(k)));
            set(state, map_name, double(cmp_count) / double(n));
        };
        // Lookups run first, while the tree still has the shape its build gave it.
        lookup_calls(lookups, "cmp_per_lookup", "map_cmp_per_lookup");
        lookup_calls(absent, "cmp_per_absent", "map_cmp_per_absent");

        // Mixed steady state: per group of four, lookup, insert, lookup,
        // remove, at n live keys.
        {
            // Working copies, because the swaps below reorder both lists while keys and absent
            // must stay as they were.
            std::vector<std::uint64_t> live = keys, dead = absent;
            bench::Rng rng(5);
            // A multiple of four, with a floor for small trees: n = 1,000 gives 4 * 16,384 =
            // 65,536 operations, and n = 100,000 gives 4 * 25,000 = 100,000.
            const std::size_t ops = 4 * (n < 65536 ? 65536 / 4 : n / 4);
            cmp_count = prtree_rotation_count = 0;
            for (std::size_t i = 0; i < ops; i += 4) {
                const auto u32 = static_cast<std::uint32_t>(n);
                benchmark::DoNotOptimize(pr_tree_search(t, as_ptr(live[rng.below(u32)])));
                const std::uint32_t j = rng.below(u32);
                // The tree holds n + 1 keys from here until the removal that ends the group.
                pr_tree_insert(t, as_ptr(dead[j]), as_ptr(dead[j]), false);
                benchmark::DoNotOptimize(pr_tree_search(t, as_ptr(live[rng.below(u32)])));
                const std::uint32_t r = rng.below(u32);
                pr_tree_remove(t, as_ptr(live[r]), false);
                // Keeps live equal to the tree's contents: if X was inserted from dead[j] and A
                // removed from live[r], live[r] becomes X and dead[j] becomes A, ready for
                // reinsertion.
                std::swap(live[r], dead[j]);
            }
            set(state, "mixed_cmp_per_op", double(cmp_count) / double(ops));
            set(state, "mixed_rot_per_op", double(prtree_rotation_count) / double(ops));
            set(state, "mixed_pathlen_ratio", double(pr_tree_pathlen(t)) /
                                                  double(pr::detail::least_path_length(n)));
            set(state, "mixed_height", double(pr_tree_height(t)));
            // Every group adds one key and removes one, so the count must be back at n.
            if (!pr_tree_verify(t) || pr_tree_count(t) != n)
                state.SkipWithError("tree fails verification after the mixed workload");
            pr_tree_destroy(t, false);
            // The mixed phase changed both the key set and the shape. The removals below need the
            // original keys, so the tree is built afresh.
            t = build_tree(keys);
        }

        // Zeroed after the rebuild, whose own comparisons and rotations would otherwise count as
        // removal work. The averages cover the tree shrinking from n entries to none.
        cmp_count = prtree_rotation_count = 0;
        for (std::uint64_t k : removals)
            pr_tree_remove(t, as_ptr(k), false);
        set(state, "cmp_per_remove", double(cmp_count) / double(n));
        set(state, "rot_per_remove", double(prtree_rotation_count) / double(n));
        cmp_count = 0;
        for (std::uint64_t k : removals)
            m.erase(as_ptr(k));
        set(state, "map_cmp_per_remove", double(cmp_count) / double(n));
        pr_tree_destroy(t, false);
    }
}

}  // namespace

int main(int argc, char **argv) {
    // One iteration is enough, as these are counts of work on fixed key sequences, not timings
    // that need averaging.
    for (const std::string &order : bench::build_orders())
        for (std::int64_t n : bench::sizes())
            benchmark::RegisterBenchmark(("counts_build/" + order).c_str(),
                                         build_counts, order)
                ->Arg(n)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    for (std::int64_t n : bench::sizes())
        benchmark::RegisterBenchmark("counts_ops/pr_tree", op_counts)
            ->Arg(n)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    // Initialize has already taken out the flags it knows, so anything left is an error.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
