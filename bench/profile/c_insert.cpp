// SPDX-License-Identifier: MIT
// Callgrind driver for the cost of one C API insertion, phase by phase,
// against BSD <sys/tree.h>'s red-black tree (see phases.py and bench/notes.md):
// 200 builds of a tree from n keys in one of the benchmarks' orders, each
// tree with the same comparator called through a pointer, as bench_c_api
// builds them; only insert_loop is meant to be collected.
//
//   g++ -std=c++17 -O3 -DNDEBUG -g -Iinclude -Ibench bench/profile/c_insert.cpp
//       src/pr_tree.cpp src/dict.cpp src/pr_link.cpp -o c_insert
//   valgrind --tool=callgrind --branch-sim=yes --compress-pos=no --compress-strings=no
//       --toggle-collect='*insert_loop*' --callgrind-out-file=c.out ./c_insert pr 1000 shuffled
//   bench/profile/phases.py c.out 200000
//
// The first argument is pr (pr_tree) or bsd (the red-black tree); a fourth,
// the number of builds (default 200), divides the collected cost into that
// many times n insertions. A node's free when its tree is destroyed is not
// collected, for either.
#include <bsd/sys/tree.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_keys.hpp"
#include "pr_tree.h"

namespace {

using Key = std::uint64_t;

// Read through a variable, so that neither tree gets the comparator inlined.
dict_compare_func key_compare = dict_ptr_cmp;

struct BsdNode {
    RB_ENTRY(BsdNode) link;
    void *key;
    void *data;
};

int bsd_compare(BsdNode *a, BsdNode *b) { return key_compare(a->key, b->key); }

RB_HEAD(BsdTree, BsdNode);
// The fix-up kept out of line, so that the profile can tell it from the
// descent (which is inlined, as in bench_c_api, and whose lines are all the
// line of RB_GENERATE below).
__attribute__((noinline)) void BsdTree_RB_INSERT_COLOR(BsdTree *, BsdNode *);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
RB_GENERATE(BsdTree, BsdNode, link, bsd_compare)
#pragma GCC diagnostic pop

__attribute__((noinline)) void insert_loop(pr_tree *t, const std::vector<Key> &keys) {
    for (Key k : keys)
        pr_tree_insert(t, bench::as_ptr(k), bench::as_ptr(k), false);
}

__attribute__((noinline)) void insert_loop(BsdTree *t, const std::vector<Key> &keys) {
    for (Key k : keys) {
        auto *n = static_cast<BsdNode *>(std::malloc(sizeof(BsdNode)));
        n->key = n->data = bench::as_ptr(k);
        if (RB_INSERT(BsdTree, t, n))
            std::free(n);
    }
}

void builds(bool pr, const std::vector<Key> &keys, int reps) {
    for (int r = 0; r < reps; ++r) {
        bench::fresh_heap();
        if (pr) {
            pr_tree *t = pr_tree_new(key_compare, nullptr, nullptr);
            insert_loop(t, keys);
            pr_tree_destroy(t, false);
        } else {
            BsdTree t = RB_INITIALIZER(&t);
            insert_loop(&t, keys);
            BsdNode *n, *next;
            RB_FOREACH_SAFE(n, BsdTree, &t, next) {
                RB_REMOVE(BsdTree, &t, n);
                std::free(n);
            }
        }
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2)
        return 2;
    const std::size_t n = argc > 2 ? std::strtoul(argv[2], nullptr, 0) : 1000;
    const std::vector<Key> keys = bench::build_order(argc > 3 ? argv[3] : "shuffled", n);
    if (keys.empty())
        return 2;
    builds(std::strcmp(argv[1], "pr") == 0, keys, argc > 4 ? std::atoi(argv[4]) : 200);
    return 0;
}
