// SPDX-License-Identifier: MIT
// pr::map, pr::set and the C module share one balancing code path, so the
// same insertions and removals must build the very same tree in all three.
// Shapes are compared as strings rebuilt from post-order key sequences.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pr/map.hpp"
#include "pr/set.hpp"
#include "support.hpp"

using namespace support;

namespace {

template <class C>
std::string shape_of_container(const C &c) {
    const std::vector<intptr_t> post = postorder_keys(c);
    return shape_from_postorder(post, 0, post.size());
}

std::string map_shape_after_inserts(const std::vector<intptr_t> &order) {
    pr::map<intptr_t, int> m;
    for (intptr_t k : order)
        m.emplace(k, 0);
    EXPECT_TRUE(m.verify());
    return shape_of_container(m);
}

TEST(SameShape, InsertionOrdersThatReachEachRebalancingBranch) {
    struct Case {
        std::vector<intptr_t> order;
        const char *shape;  // null: only compared with the C module
    } cases[] = {
        {{1, 2, 3}, "2(1,3)"},                      // single left
        {{3, 2, 1}, "2(1,3)"},                      // single right
        {{1, 3, 2}, "2(1,3)"},                      // right-left double
        {{3, 1, 2}, "2(1,3)"},                      // left-right double
        {{1, 2, 3, 5, 6, 4}, "3(2(1,-),5(4,6))"},   // double, then nested fixup
        {{1, 5, 6, 2, 3, 4}, "3(2(1,-),5(4,6))"},   // mirror
        {{1, 2, 3, 4, 5, 6, 7}, "4(2(1,3),6(5,7))"},
        {{7, 6, 5, 4, 3, 2, 1}, "4(2(1,3),6(5,7))"},
        {{50, 20, 80, 10, 30, 25}, "30(20(10,25),50(-,80))"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "4(2(1,3),8(6(5,7),9(-,10)))"},
        {{5, 1, 14, 3, 11, 4, 6, 2, 15, 13, 9, 12, 10, 8, 7}, nullptr},
        {{1, 2, 4, 3}, nullptr},
    };
    for (const Case &c : cases) {
        std::string keys;
        for (intptr_t k : c.order)
            keys += std::to_string(k) + " ";
        SCOPED_TRACE(keys);
        const std::string from_c = shape_after_inserts(c.order);
        EXPECT_EQ(map_shape_after_inserts(c.order), from_c);
        if (c.shape) {
            EXPECT_EQ(from_c, c.shape);
        }
    }
}

TEST(SameShape, AscendingAndDescendingRuns) {
    for (intptr_t n : {15, 31, 100, 257}) {
        std::vector<intptr_t> up, down;
        for (intptr_t i = 1; i <= n; ++i) {
            up.push_back(i);
            down.push_back(n + 1 - i);
        }
        EXPECT_EQ(map_shape_after_inserts(up), shape_after_inserts(up)) << n;
        EXPECT_EQ(map_shape_after_inserts(down), shape_after_inserts(down)) << n;
    }
}

// Removal: the C module rotates the doomed node down by key; the map erases
// through find(), an iterator or a key, and must make the same rotations.
TEST(SameShape, SeededMixesOfInsertionsAndRemovals) {
    for (unsigned seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const int range = 20 + int(seed) * 15;
        const int steps = 100 + int(seed) * 40;
        std::uniform_int_distribution<int> key(1, range), coin(0, 9);

        pr_tree *t = pr_tree_new(int_cmp, record_key, nullptr);
        pr::map<intptr_t, int> m;
        pr::set<intptr_t> s;
        for (int i = 0; i < steps; ++i) {
            const intptr_t k = key(rng);
            if (coin(rng) < 6) {
                pr_tree_insert(t, K(k), nullptr, false);
                // Vary the insertion call: the slot, hence the shape, is the
                // same whichever is used.
                switch (i % 3) {
                case 0: m.try_emplace(k, i); break;
                case 1: m.emplace_hint(m.lower_bound(k), k, i); break;
                default: m[k] = i; break;
                }
                s.insert(s.end(), k);
            } else {
                pr_tree_remove(t, K(k), false);
                if (i % 2) {
                    m.erase(k);
                } else {
                    auto it = m.find(k);
                    if (it != m.end())
                        m.erase(it);
                }
                s.erase(k);
            }
        }
        ASSERT_TRUE(pr_tree_verify(t));
        ASSERT_TRUE(m.verify());
        ASSERT_EQ(m.size(), pr_tree_count(t));
        const std::string map_shape = shape_of_container(m);
        EXPECT_EQ(shape_of_container(s), map_shape);
        EXPECT_EQ(shape_of_container(pr::map<intptr_t, int>(m)), map_shape);  // copies too
        EXPECT_EQ(map_shape, shape_of(t));
        pr_tree_destroy(t, false);
    }
}

}  // namespace
