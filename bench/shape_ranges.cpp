// SPDX-License-Identifier: MIT
// The ranges behind the shape figures the docs state: the internal path
// length after a build from shuffled keys, and during steady churn (a random
// removal and a random insertion, over and over), each divided by the least
// any binary tree of that size can have, over many seeds and sizes.
//
//     shape_ranges [SEEDS]        (default 40; fewer are used above 1e5)
//
// Prints one line per size and measure: the lowest, the median and the
// highest value seen over the seeds. For churn the value of one seed is the
// highest ratio met during its run (sampled about 20 times per n steps, and
// after every step below 1000 entries), so the last column is the peak over
// every run. Deterministic: the same seeds give the same figures anywhere.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_keys.hpp"
#include "pr/detail/bulk.hpp"
#include "pr_tree.h"

namespace {

using bench::as_ptr;

struct Range {
    std::vector<double> v;
    void add(double x) { v.push_back(x); }
    void print(const char *what, std::size_t n) {
        std::sort(v.begin(), v.end());
        std::printf("%-8s n=%-8zu seeds=%-3zu low %.4f  median %.4f  high %.4f\n", what, n,
                    v.size(), v.front(), v[v.size() / 2], v.back());
    }
};

double ratio(const pr_tree *t, std::size_t n) {
    return double(pr_tree_pathlen(t)) / double(pr::detail::least_path_length(n));
}

}  // namespace

int main(int argc, char **argv) {
    const unsigned seeds = argc > 1 ? unsigned(std::strtoul(argv[1], nullptr, 10)) : 40;
    for (std::size_t n : {100u, 1000u, 10000u, 100000u, 1000000u}) {
        const unsigned runs = n >= 1000000 ? std::min(seeds, 5u)
                              : n >= 100000 ? std::min(seeds, 10u)
                                            : seeds;
        Range build, churn;
        for (unsigned seed = 1; seed <= runs; ++seed) {
            std::vector<std::uint64_t> live = bench::shuffled_keys(n, seed);
            pr_tree *t = pr_tree_new(dict_ptr_cmp, nullptr, nullptr);
            for (std::uint64_t k : live)
                pr_tree_insert(t, as_ptr(k), nullptr, false);
            build.add(ratio(t, n));
            // Churn: 20 n steps (2 million at most), each new key drawn at
            // random (again on the rare one already present).
            if (n <= 100000) {
                bench::Rng rng(seed * 7919u + 1u);
                const std::size_t steps = std::min<std::size_t>(20 * n, 2000000);
                const std::size_t every = n < 1000 ? 1 : n / 20;
                double peak = 0;
                for (std::size_t i = 1; i <= steps; ++i) {
                    const std::uint32_t r = rng.below(std::uint32_t(n));
                    pr_tree_remove(t, as_ptr(live[r]), false);
                    std::uint64_t k;
                    do
                        k = rng.next();
                    while (pr_tree_insert(t, as_ptr(k), nullptr, false) != 0);
                    live[r] = k;
                    if (i % every == 0)
                        peak = std::max(peak, ratio(t, n));
                }
                if (!pr_tree_verify(t) || pr_tree_count(t) != n) {
                    std::fprintf(stderr, "tree fails verification after churn\n");
                    return 1;
                }
                churn.add(peak);
            }
            pr_tree_destroy(t, false);
        }
        build.print("build", n);
        if (!churn.v.empty())
            churn.print("churn", n);
        std::fflush(stdout);
    }
    return 0;
}
