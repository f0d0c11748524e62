// SPDX-License-Identifier: MIT
// Removal: shapes after rotate-down and splice, comparator calls, deleter
// order, missing keys, and a seeded mix of operations checked against
// std::map and the independent model.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "support.hpp"
#include "test_tree_model.hpp"

using namespace support;

namespace {

// Counts comparator calls and remembers every first argument: the sought
// key always comes first.
std::vector<intptr_t> first_args;
int recording_cmp(const void *a, const void *b) {
    first_args.push_back(I(a));
    return counting_cmp(a, b);
}

// The deleter calls with the number of blocks still allocated at each.
void log_key_live(void *k) {
    log_key(k);
    events.back() += " live " + std::to_string(AllocHooks::live);
}
void log_data_live(void *d) {
    log_data(d);
    events.back() += " live " + std::to_string(AllocHooks::live);
}

pr_tree *build(const std::vector<intptr_t> &inserts, const std::vector<intptr_t> &removes,
               dict_compare_func cmp = int_cmp, dict_delete_func kdel = record_key,
               dict_delete_func ddel = nullptr) {
    pr_tree *t = pr_tree_new(cmp, kdel, ddel);
    for (intptr_t k : inserts)
        EXPECT_EQ(pr_tree_insert(t, K(k), K(10 * k), false), 0);
    for (intptr_t k : removes)
        EXPECT_EQ(pr_tree_remove(t, K(k), false), 0);
    return t;
}


}  // namespace

TEST(Remove, ShapesAndComparatorCalls) {
    struct Case {
        const char *name;
        std::vector<intptr_t> inserts, removes;  // the tree before the removal
        intptr_t key;
        int result;
        std::string shape;  // after the removal
        int compares;       // one per node on the path + one per rotate-down step
    };
    const Case cases[] = {
        {"empty tree", {}, {}, 1, -1, "-", 0},
        {"only node", {1}, {}, 1, 0, "-", 1},
        {"missing, below the smallest", range(1, 7), {}, -1, -1, "4(2(1,3),6(5,7))", 3},
        {"missing, above the largest", range(1, 7), {}, 8, -1, "4(2(1,3),6(5,7))", 3},
        {"missing, inside", {2, 1, 4}, {}, 3, -1, "2(1,4)", 2},
        // No rotation and no rebalancing after the splice.
        {"leaf of the perfect tree", range(1, 7), {}, 1, 0, "4(2(-,3),6(5,7))", 3},
        {"root with one child", {1, 2}, {}, 1, 0, "2", 1},
        {"inner node with one child", range(1, 7), {1}, 2, 0, "4(3,6(5,7))", 2},
        // Equal weights: the right child rises.
        {"tie rotates left", {2, 1, 3}, {}, 2, 0, "3(1,-)", 2},
        // 4's outer child is lighter than its inner one: turn 4 first.
        {"inner grandchild heavier on the right", {1, 2, 4, 3}, {}, 2, 0, "3(1,4)", 2},
        {"root of the perfect tree", range(1, 7), {}, 4, 0, "6(2(1,5(3,-)),7)", 4},
        {"left side heavier", range(1, 7), {7}, 4, 0, "2(1,5(3,6))", 3},
        {"root of 1..10", range(1, 10), {}, 4, 0, "6(2(1,5(3,-)),8(7,9(-,10)))", 4},
        // The mirror of "inner grandchild heavier on the right".
        {"inner grandchild heavier on the left", {4, 3, 1, 2}, {}, 3, 0, "2(1,4)", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pr_tree *t = build(c.inserts, c.removes, recording_cmp);
        compares = 0;
        first_args.clear();
        EXPECT_EQ(pr_tree_remove(t, K(c.key), false), c.result);
        EXPECT_EQ(compares, c.compares);
        EXPECT_EQ(first_args, std::vector<intptr_t>(first_args.size(), c.key));
        EXPECT_TRUE(pr_tree_verify(t));
        EXPECT_EQ(pr_tree_count(t),
                  c.inserts.size() - c.removes.size() - (c.result == 0 ? 1 : 0));
        EXPECT_EQ(pr_tree_search(t, K(c.key)), nullptr);

        shape_model::Tree m;
        for (intptr_t k : c.inserts)
            m.insert(k);
        for (intptr_t k : c.removes)
            m.remove(k);
        int model_compares = 0;
        EXPECT_EQ(m.remove(c.key, &model_compares), c.result == 0);
        EXPECT_EQ(m.shape(), c.shape);
        EXPECT_EQ(model_compares, c.compares);

        EXPECT_EQ(shape_of(t), c.shape);
        pr_tree_destroy(t, false);
    }
}

TEST(Remove, RemovingTheOnlyNodeEmptiesTheTree) {
    AllocHooks hooks;
    pr_tree *t = pr_tree_new(int_cmp, nullptr, nullptr);
    pr_tree_insert(t, K(5), K(50), false);
    ASSERT_EQ(pr_tree_remove(t, K(5), true), 0);
    EXPECT_EQ(pr_tree_count(t), 0u);
    EXPECT_EQ(pr_tree_min(t), nullptr);
    EXPECT_EQ(pr_tree_height(t), 0u);
    EXPECT_TRUE(pr_tree_verify(t));
    EXPECT_EQ(AllocHooks::live, 1);  // only the tree record
    EXPECT_EQ(pr_tree_insert(t, K(6), K(60), false), 0);
    EXPECT_EQ(pr_tree_search(t, K(6)), K(60));
    pr_tree_destroy(t, false);
    EXPECT_EQ(AllocHooks::live, 0);
}

// Key deleter, then data deleter, both while the node is still allocated;
// nothing at all with del false or for a missing key.
TEST(Remove, DeletersRunBeforeTheNodeIsReleased) {
    AllocHooks hooks;
    struct Case {
        const char *name;
        intptr_t key;
        bool del;
        int result;
        std::vector<std::string> want;
    };
    // The tree holds the tree record and seven nodes: 8 live blocks.
    const Case cases[] = {
        {"leaf", 1, true, 0, {"k1 live 8", "d10 live 8"}},
        {"two children", 4, true, 0, {"k4 live 8", "d40 live 8"}},
        {"no del", 4, false, 0, {}},
        {"missing", 9, true, -1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pr_tree *t = build(range(1, 7), {}, int_cmp, log_key_live, log_data_live);
        ASSERT_EQ(AllocHooks::live, 8);
        events.clear();
        EXPECT_EQ(pr_tree_remove(t, K(c.key), c.del), c.result);
        EXPECT_EQ(events, c.want);
        EXPECT_EQ(AllocHooks::live, c.result == 0 ? 7 : 8);
        pr_tree_destroy(t, false);
    }
    EXPECT_EQ(AllocHooks::live, 0);
}

// Inserts, replaces, probes and removals at random, checked step by step
// against std::map, and the exact shape against the model.
TEST(Remove, RandomMixMatchesMapAndModel) {
    AllocHooks hooks;
    std::mt19937 rng(7);
    pr_tree *t = pr_tree_new(int_cmp, record_key, nullptr);
    std::map<intptr_t, intptr_t> ref;
    shape_model::Tree m;
    for (int step = 1; step <= 6000; ++step) {
        // Alternate phases in which the tree drifts towards about 280 and
        // about 160 keys.
        const bool growing = (step / 1000) % 2 == 0;
        const intptr_t key = 1 + static_cast<intptr_t>(rng() % 400);
        const intptr_t data = step;
        const unsigned op = rng() % 10;
        if (op < (growing ? 6u : 3u)) {
            const bool overwrite = rng() % 2;
            const bool present = ref.count(key) != 0;
            const int want = present && !overwrite ? 1 : 0;
            ASSERT_EQ(pr_tree_insert(t, K(key), K(data), overwrite), want);
            if (!present || overwrite)
                ref[key] = data;
            m.insert(key);
        } else if (op < 9) {
            const bool present = ref.count(key) != 0;
            ASSERT_EQ(pr_tree_remove(t, K(key), true), present ? 0 : -1) << "step " << step;
            ref.erase(key);
            m.remove(key);
        } else {
            void *d = K(data);
            const auto it = ref.find(key);
            if (it != ref.end()) {
                ASSERT_EQ(pr_tree_probe(t, K(key), &d), 0);
                ASSERT_EQ(d, K(it->second));
            } else {
                ASSERT_EQ(pr_tree_probe(t, K(key), &d), 1);
                ref[key] = data;
                m.insert(key);
            }
        }
        ASSERT_EQ(pr_tree_count(t), ref.size());
        if (step % 50 == 0) {
            SCOPED_TRACE(step);
            ASSERT_TRUE(pr_tree_verify(t));
            ASSERT_EQ(AllocHooks::live, static_cast<long>(ref.size()) + 1);
            std::vector<std::pair<intptr_t, intptr_t>> seen;
            pr_itor *it = pr_itor_new(t);
            for (int ok = pr_itor_first(it); ok; ok = pr_itor_next(it))
                seen.emplace_back(I(pr_itor_key(it)), I(pr_itor_data(it)));
            pr_itor_destroy(it);
            const std::vector<std::pair<intptr_t, intptr_t>> want(ref.begin(), ref.end());
            ASSERT_EQ(seen, want);

            const size_t n = ref.size(), h = pr_tree_height(t), mh = pr_tree_mheight(t),
                         pl = pr_tree_pathlen(t);
            // Bounds every binary tree of n nodes obeys.
            size_t best_pl = 0, floor_log = 0;
            for (size_t i = 1; i <= n; ++i) {
                while ((size_t{2} << floor_log) <= i)
                    ++floor_log;
                best_pl += floor_log;
            }
            EXPECT_LE(mh, h);
            EXPECT_GE(pl, best_pl);
            EXPECT_LE(pl, n * h);
            if (n > 0) {
                EXPECT_GE(h, floor_log);
            }
        }
    }
    // The exact shape after the whole run, read by emptying the tree.
    EXPECT_EQ(shape_of(t), m.shape());
    pr_tree_destroy(t, false);
    EXPECT_EQ(AllocHooks::live, 0);
}

// Short runs from many seeds, each ending with an exact shape comparison.
TEST(Remove, ShortRandomRunsMatchModelShapes) {
    for (unsigned seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        pr_tree *t = pr_tree_new(int_cmp, record_key, nullptr);
        shape_model::Tree m;
        const int steps = 10 + static_cast<int>(rng() % 90);
        for (int i = 0; i < steps; ++i) {
            const intptr_t key = 1 + static_cast<intptr_t>(rng() % 40);
            if (rng() % 3) {
                const bool added = m.insert(key);
                ASSERT_EQ(pr_tree_insert(t, K(key), nullptr, false), added ? 0 : 1);
            } else {
                const bool removed = m.remove(key);
                ASSERT_EQ(pr_tree_remove(t, K(key), false), removed ? 0 : -1);
            }
        }
        ASSERT_TRUE(pr_tree_verify(t));
        ASSERT_EQ(shape_of(t), m.shape());
        pr_tree_destroy(t, false);
    }
}

// A data deleter may read the tree: by the time it runs the entry is gone
// from it (a search misses, the count and the structure are the new ones)
// and no comparison touches the key already released. Leaf, one-child and
// two-children removals; the shape is the one a silent removal leaves.
TEST(Remove, DeletersSeeTheTreeWithoutTheEntry) {
    for (int key : {1, 2, 4, 6, 7}) {
        SCOPED_TRACE(key);
        pr_tree *t = ReadingDeleter::make();
        pr_tree *plain = pr_tree_new(int_cmp, record_key, nullptr);
        for (int k : {4, 2, 6, 1, 3, 5, 7, 8}) {
            pr_tree_insert(t, heap_key(k), K(10 * k), false);
            pr_tree_insert(plain, K(k), nullptr, false);
        }
        ReadingDeleter::probe = key;
        int sought = key;
        EXPECT_EQ(pr_tree_remove(t, &sought, true), 0);
        EXPECT_EQ(pr_tree_remove(plain, K(key), false), 0);
        ASSERT_EQ(ReadingDeleter::seen.size(), 1u);
        const ReadingDeleter::Seen &s = ReadingDeleter::seen[0];
        EXPECT_EQ(s.data, K(10 * key));
        EXPECT_EQ(s.found, nullptr);
        EXPECT_EQ(s.count, 7u);
        EXPECT_TRUE(s.verified);

        // The shape is the plain tree's: emptying releases in post-order.
        ReadingDeleter::reading = false;
        ReadingDeleter::seen.clear();
        pr_tree_empty(t, true);
        std::vector<intptr_t> post;
        for (const ReadingDeleter::Seen &e : ReadingDeleter::seen)
            post.push_back(I(e.data) / 10);
        EXPECT_EQ(shape_from_postorder(post, 0, post.size()), shape_of(plain));
        pr_tree_destroy(t, false);
        pr_tree_destroy(plain, false);
    }
}
