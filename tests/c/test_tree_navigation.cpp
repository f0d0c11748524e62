// SPDX-License-Identifier: MIT
// Smallest/largest key, the ordered walk, shape statistics, and the
// order-statistic lookups (select, rank).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.hpp"

using namespace support;

namespace {


// Returns a tree the caller must destroy. Each key k carries the data 100 + k, so a mix-up of key
// and data shows in the results. Keys must be distinct, since inserting a present key without
// overwrite returns 1 and fails the check. The check is an EXPECT because gtest's ASSERT macros
// need a function returning void.
pr_tree *build(const std::vector<intptr_t> &keys) {
    pr_tree *t = pr_tree_new(int_cmp, nullptr, nullptr);
    for (intptr_t k : keys)
        EXPECT_EQ(pr_tree_insert(t, K(k), K(100 + k), false), 0);
    return t;
}

// The visitor's record of a walk; it stops the walk after `stop_after`
// entries (0: never).
std::vector<std::pair<intptr_t, intptr_t>> visited;
size_t stop_after = 0;
// The entry is recorded before the limit is tested, so the entry that stops the walk is part of
// the record: with a limit of 3 the third call returns 0 and three entries remain.
int visit(const void *key, void *data) {
    visited.emplace_back(I(key), I(data));
    return stop_after == 0 || visited.size() < stop_after;
}

}  // namespace

TEST(Navigation, MinAndMax) {
    struct Case {
        std::vector<intptr_t> keys;
        intptr_t min, max;  // 0: null
    };
    const Case cases[] = {
        {{}, 0, 0},
        {{5}, 5, 5},
        {{5, 3}, 3, 5},
        {{5, 8}, 5, 8},
        {{50, 20, 80, 10, 30, 25}, 10, 80},
        {range(1, 100), 1, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keys));
        pr_tree *t = build(c.keys);
        // An empty tree's null result reads as 0 here, so no case may use 0 as a real key.
        EXPECT_EQ(I(pr_tree_min(t)), c.min);
        EXPECT_EQ(I(pr_tree_max(t)), c.max);
        pr_tree_destroy(t, false);
    }
}

TEST(Navigation, WalkVisitsInKeyOrderAndStopsOnZero) {
    struct Case {
        const char *name;
        std::vector<intptr_t> keys;
        size_t stop_after;
        std::vector<intptr_t> want;
    };
    const Case cases[] = {
        {"empty", {}, 0, {}},
        {"all", {50, 20, 80, 10, 30, 25}, 0, {10, 20, 25, 30, 50, 80}},
        {"stop on the third", {50, 20, 80, 10, 30, 25}, 3, {10, 20, 25}},
        {"stop on the first", {50, 20, 80}, 1, {20}},
        {"stop on the last", {3, 1, 2}, 3, {1, 2, 3}},
        {"descending inserts", {9, 8, 7, 6, 5, 4, 3, 2, 1}, 0, range(1, 9)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pr_tree *t = build(c.keys);
        // The record and the limit are globals that outlive a case; both must be set before each
        // walk.
        visited.clear();
        stop_after = c.stop_after;
        pr_tree_walk(t, visit);
        std::vector<std::pair<intptr_t, intptr_t>> want;
        for (intptr_t k : c.want)
            want.emplace_back(k, 100 + k);
        // One comparison covers the order, the data and the stopping point, as an extra visit
        // would lengthen the record.
        EXPECT_EQ(visited, want);
        pr_tree_destroy(t, false);
    }
}

// Height is the depth of the deepest node, mheight that of the nearest node lacking a child, and
// pathlen the sum of all depths, with the root at 0. For 1..10, two nodes at depth 1, four at 2
// and three at 3 give 2 + 8 + 9 = 19.
TEST(Navigation, ShapeStatistics) {
    struct Case {
        const char *name;
        std::vector<intptr_t> keys;
        size_t height, mheight, pathlen;
    };
    const Case cases[] = {
        {"empty", {}, 0, 0, 0},
        {"single node", {1}, 0, 0, 0},
        {"two nodes", {1, 2}, 1, 0, 1},
        {"three nodes", {1, 2, 3}, 1, 1, 2},
        {"perfect 1..7", range(1, 7), 2, 2, 10},
        {"perfect 1..15", range(1, 15), 3, 3, 34},
        {"1..10", range(1, 10), 3, 2, 19},
        // 50 lacks a left child at depth 1.
        {"50 20 80 10 30 25", {50, 20, 80, 10, 30, 25}, 2, 1, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pr_tree *t = build(c.keys);
        EXPECT_EQ(pr_tree_height(t), c.height);
        EXPECT_EQ(pr_tree_mheight(t), c.mheight);
        EXPECT_EQ(pr_tree_pathlen(t), c.pathlen);
        pr_tree_destroy(t, false);
    }
}

// A leaf removed from the perfect tree is not rebalanced: 2 keeps only its
// right child, so the minimum height drops.
TEST(Navigation, StatisticsAfterRemoval) {
    pr_tree *t = build(range(1, 7));
    ASSERT_EQ(pr_tree_remove(t, K(1), false), 0);
    EXPECT_EQ(pr_tree_height(t), 2u);
    EXPECT_EQ(pr_tree_mheight(t), 1u);
    // The removed leaf was at depth 2, so the sum falls from 10 to 8; the other leaves keep the
    // height at 2.
    EXPECT_EQ(pr_tree_pathlen(t), 8u);
    pr_tree_destroy(t, false);
}

TEST(Navigation, SelectAndRank) {
    pr_tree *t = build({50, 20, 80, 10, 30, 25});  // 10 20 25 30 50 80
    const intptr_t sorted[] = {10, 20, 25, 30, 50, 80};
    for (size_t k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        const void *key = nullptr;
        void *data = nullptr;
        // Positions count from 0, and rank below is the inverse of select for stored keys.
        ASSERT_EQ(pr_tree_select(t, k, &key, &data), 1);
        EXPECT_EQ(I(key), sorted[k]);
        EXPECT_EQ(I(data), 100 + sorted[k]);
        EXPECT_EQ(pr_tree_rank(t, K(sorted[k])), k);
    }
    // A preset value that is not in the tree, so any write on the miss would show.
    const void *key = K(7);
    EXPECT_EQ(pr_tree_select(t, 6, &key, nullptr), 0);
    EXPECT_EQ(key, K(7));  // untouched on a miss
    // Either output pointer may be null; the return value alone tells whether the position exists.
    EXPECT_EQ(pr_tree_select(t, 2, nullptr, nullptr), 1);

    // Rank of a missing key: the number of stored keys before it.
    struct Case {
        intptr_t key;
        size_t rank;
    };
    // 26 falls after 10, 20 and 25, so its rank is 3; 99 is past every key and gets the count, 6.
    for (const Case &c : {Case{1, 0}, Case{15, 1}, Case{26, 3}, Case{60, 5}, Case{99, 6}}) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(pr_tree_rank(t, K(c.key)), c.rank);
    }
    pr_tree_destroy(t, false);

    pr_tree *empty = build({});
    // With no entries even position 0 is out of range.
    EXPECT_EQ(pr_tree_select(empty, 0, nullptr, nullptr), 0);
    EXPECT_EQ(pr_tree_rank(empty, K(3)), 0u);
    pr_tree_destroy(empty, false);
}
