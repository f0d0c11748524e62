// SPDX-License-Identifier: MIT
// The C side of the order statistics and nearest-key searches that the C++
// containers mirror: pr_tree_select, pr_tree_rank, pr_itor_select,
// pr_itor_rank and pr_itor_search_ge/gt/le/lt. Every answer is checked
// against a sorted vector for every probe key, on trees reached by seeded
// insertions and removals; the searches are held to one comparator call per
// level; null arguments abort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support.hpp"

using namespace support;

namespace {


class OrderStats : public ::testing::Test {
protected:
    pr_tree *t = pr_tree_new(counting_cmp, nullptr, nullptr);
    pr_itor *it = pr_itor_new(t);
    std::vector<intptr_t> sorted;  // the model

    ~OrderStats() override {
        pr_itor_destroy(it);
        pr_tree_destroy(t, false);
    }

    void insert(intptr_t k) {
        ASSERT_GE(pr_tree_insert(t, K(k), K(k * 2), false), 0);
        auto pos = std::lower_bound(sorted.begin(), sorted.end(), k);
        if (pos == sorted.end() || *pos != k)
            sorted.insert(pos, k);
    }
    void remove(intptr_t k) {
        const int rv = pr_tree_remove(t, K(k), false);
        auto pos = std::lower_bound(sorted.begin(), sorted.end(), k);
        const bool present = pos != sorted.end() && *pos == k;
        ASSERT_EQ(rv, present ? 0 : -1);
        if (present)
            sorted.erase(pos);
    }

    // 0 stands for "no such entry": keys are >= 1.
    intptr_t at() const { return pr_itor_valid(it) ? I(pr_itor_key(it)) : 0; }

    // Every operation under test, for every rank and for every probe key
    // from below the smallest to above the largest.
    void check_everything(intptr_t max_key) {
        ASSERT_TRUE(pr_tree_verify(t));
        const size_t n = sorted.size();
        ASSERT_EQ(pr_tree_count(t), n);
        for (size_t k = 0; k <= n + 1; ++k) {
            const void *key = K(-1);
            void *data = K(-1);
            const int found = pr_tree_select(t, k, &key, &data);
            ASSERT_EQ(found, k < n ? 1 : 0) << k;
            ASSERT_EQ(pr_itor_select(it, k), found) << k;
            if (k < n) {
                ASSERT_EQ(I(key), sorted[k]);
                ASSERT_EQ(I(data), 2 * sorted[k]);
                ASSERT_EQ(at(), sorted[k]);
                ASSERT_EQ(pr_itor_rank(it), k);
            } else {
                ASSERT_EQ(key, K(-1)) << "out-pointers untouched on a miss";
                ASSERT_EQ(data, K(-1));
                ASSERT_EQ(pr_itor_rank(it), n) << "invalid iterator ranks as the count";
            }
        }
        for (intptr_t p = 0; p <= max_key + 1; ++p) {
            SCOPED_TRACE("probe " + std::to_string(p));
            const auto lo = std::lower_bound(sorted.begin(), sorted.end(), p);
            const auto hi = std::upper_bound(sorted.begin(), sorted.end(), p);
            const intptr_t ge = lo == sorted.end() ? 0 : *lo;
            const intptr_t gt = hi == sorted.end() ? 0 : *hi;
            const intptr_t lt = lo == sorted.begin() ? 0 : *(lo - 1);
            const intptr_t le = hi == sorted.begin() ? 0 : *(hi - 1);
            ASSERT_EQ(pr_tree_rank(t, K(p)), size_t(lo - sorted.begin()));
            ASSERT_EQ(pr_itor_search_ge(it, K(p)), ge != 0);
            ASSERT_EQ(at(), ge);
            ASSERT_EQ(pr_itor_search_gt(it, K(p)), gt != 0);
            ASSERT_EQ(at(), gt);
            ASSERT_EQ(pr_itor_search_le(it, K(p)), le != 0);
            ASSERT_EQ(at(), le);
            ASSERT_EQ(pr_itor_search_lt(it, K(p)), lt != 0);
            ASSERT_EQ(at(), lt);
        }
    }
};

TEST_F(OrderStats, EmptyTree) {
    check_everything(3);
    compares = 0;
    pr_itor_search_ge(it, K(1));
    pr_itor_search_lt(it, K(1));
    pr_tree_rank(t, K(1));
    EXPECT_EQ(compares, 0);
}

TEST_F(OrderStats, SeededInsertionsAndRemovalsAgainstASortedModel) {
    const intptr_t max_key = 160;
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        std::uniform_int_distribution<intptr_t> key(1, max_key);
        for (int round = 0; round < 6; ++round) {
            // Grow, then thin out: the checks see trees shaped by both.
            for (int i = 0; i < 40; ++i)
                insert(key(rng));
            for (int i = 0; i < 15 + 5 * int(seed); ++i)
                remove(key(rng));
            check_everything(max_key);
            if (HasFatalFailure())
                return;
        }
    }
}

// One comparator call per level: a descent never costs more calls than
// the tree has levels, and the two searches that may stop at an equal key
// stop exactly where pr_itor_search does.
TEST_F(OrderStats, OneComparatorCallPerLevel) {
    std::mt19937 rng(7);
    for (intptr_t k = 1; k <= 300; ++k)
        insert(k);  // ascending: many rotations
    for (int i = 0; i < 300; ++i)
        insert(intptr_t(rng() % 600) + 301);
    const long levels = long(pr_tree_height(t)) + 1;

    using Search = int (*)(pr_itor *, const void *);
    const struct {
        const char *name;
        Search fn;
        bool stops_on_equal;
    } searches[] = {
        {"ge", pr_itor_search_ge, true},
        {"gt", pr_itor_search_gt, false},
        {"le", pr_itor_search_le, true},
        {"lt", pr_itor_search_lt, false},
    };
    for (intptr_t p = 0; p <= 902; ++p) {
        compares = 0;
        const bool present = pr_itor_search(it, K(p));
        const long exact = compares;
        ASSERT_LE(exact, levels);
        for (const auto &s : searches) {
            SCOPED_TRACE(std::string(s.name) + " " + std::to_string(p));
            compares = 0;
            s.fn(it, K(p));
            ASSERT_GE(compares, 1);
            ASSERT_LE(compares, levels);
            if (present && s.stops_on_equal) {
                ASSERT_EQ(compares, exact);
            }
        }
        compares = 0;
        pr_tree_rank(t, K(p));
        ASSERT_LE(compares, levels);
        if (present) {
            ASSERT_EQ(compares, exact);
        }
    }
    // Select and the iterator rank work on the weights alone.
    compares = 0;
    const void *key;
    for (size_t k = 0; k < sorted.size(); ++k) {
        pr_tree_select(t, k, &key, nullptr);
        pr_itor_select(it, k);
        pr_itor_rank(it);
    }
    EXPECT_EQ(compares, 0);
}

TEST(OrderStatsDeath, NullArgumentsAbortNamingTheCheck) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const void *key;
    EXPECT_DEATH(pr_tree_select(nullptr, 0, &key, nullptr), "tree != NULL");
    EXPECT_DEATH(pr_tree_rank(nullptr, K(1)), "tree != NULL");
    EXPECT_DEATH(pr_itor_select(nullptr, 0), "itor != NULL");
    EXPECT_DEATH(pr_itor_rank(nullptr), "itor != NULL");
    EXPECT_DEATH(pr_itor_search_ge(nullptr, K(1)), "itor != NULL");
    EXPECT_DEATH(pr_itor_search_gt(nullptr, K(1)), "itor != NULL");
    EXPECT_DEATH(pr_itor_search_le(nullptr, K(1)), "itor != NULL");
    EXPECT_DEATH(pr_itor_search_lt(nullptr, K(1)), "itor != NULL");
}

}  // namespace
