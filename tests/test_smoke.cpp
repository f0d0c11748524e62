/*
 * Checks tree shapes for two short insertion orders, then fills a tree through the C interface,
 * removes half and verifies both states.
 */
#include <gtest/gtest.h>

#include "support.hpp"

using namespace support;

TEST(Smoke, ShapeReaderAndBasicMix) {
    EXPECT_EQ(shape_after_inserts({1, 2, 3, 4, 5, 6, 7}), "4(2(1,3),6(5,7))");
    EXPECT_EQ(shape_after_inserts({50, 20, 80, 10, 30, 25}), "30(20(10,25),50(-,80))");

    pr_tree *t = pr_tree_new(int_cmp, nullptr, nullptr);
    // 1009 is prime and does not divide 7919, so i from 1 to 1000 gives distinct keys.
    for (intptr_t i = 1; i <= 1000; ++i)
        ASSERT_EQ(pr_tree_insert(t, K(i * 7919 % 1009), K(i), false), 0);
    EXPECT_EQ(pr_tree_count(t), 1000u);
    EXPECT_TRUE(pr_tree_verify(t));
    for (intptr_t i = 1; i <= 1000; i += 2)
        ASSERT_EQ(pr_tree_remove(t, K(i * 7919 % 1009), false), 0);
    EXPECT_TRUE(pr_tree_verify(t));
    EXPECT_EQ(pr_tree_count(t), 500u);
    pr_tree_destroy(t, false);
}
