// SPDX-License-Identifier: MIT
// Tree records, lookup, emptying and destruction, and the library hooks the
// tree relies on (allocation hooks, default comparator).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.hpp"

using namespace support;

namespace {


// A tree of the keys 1..7 inserted in ascending order (the perfect tree
// rooted at 4), each key k holding data 10 * k.
pr_tree *perfect7(dict_compare_func cmp = int_cmp) {
    // The caller owns the tree. Because log_key and log_data are its deleters, emptying or
    // destroying it with del true appends to events.
    pr_tree *t = pr_tree_new(cmp, log_key, log_data);
    // EXPECT rather than ASSERT, since gtest's fatal assertions need a function returning void and
    // this one returns the tree.
    for (intptr_t k = 1; k <= 7; ++k)
        EXPECT_EQ(pr_tree_insert(t, K(k), K(10 * k), false), 0);
    return t;
}

// events and compares are shared by all tests and only accumulate, so each test starts from a
// cleared log and a zero count. Tests that loop over cases reset them again themselves.
class TreeRecords : public ::testing::Test {
protected:
    void SetUp() override {
        events.clear();
        compares = 0;
    }
};

}  // namespace

TEST(DictPtrCmp, OrdersByUnsignedPointerValue) {
    // Only the sign of the result is part of the contract, so no test here expects a particular
    // magnitude.
    EXPECT_LT(dict_ptr_cmp(K(1), K(2)), 0);
    EXPECT_GT(dict_ptr_cmp(K(2), K(1)), 0);
    EXPECT_EQ(dict_ptr_cmp(K(7), K(7)), 0);
    EXPECT_EQ(dict_ptr_cmp(nullptr, nullptr), 0);
    // An address with the top bit set is the largest, not negative.
    EXPECT_GT(dict_ptr_cmp(K(-1), K(1)), 0);
    // Subtracting the addresses would fail here: 0 minus the all-ones address wraps to 1, which is
    // positive, although null must come first.
    EXPECT_LT(dict_ptr_cmp(nullptr, K(-1)), 0);
}

TEST_F(TreeRecords, NullComparatorOrdersKeysByPointerValue) {
    pr_tree *t = pr_tree_new(nullptr, nullptr, nullptr);
    ASSERT_NE(t, nullptr);
    // Data is key + 100, so -1 holds 99 and key 0 holds 100: no entry has null data that could
    // pass for a miss.
    for (intptr_t k : {30, -1, 10, 20, 0})
        ASSERT_EQ(pr_tree_insert(t, K(k), K(k + 100), false), 0);
    // K(0) is a null pointer, which is also what an empty tree returns, so the walk below is what
    // proves that key 0 is really stored.
    EXPECT_EQ(pr_tree_min(t), K(0));
    EXPECT_EQ(pr_tree_max(t), K(-1));  // largest as an address
    std::vector<intptr_t> order;
    pr_itor *it = pr_itor_new(t);
    for (int ok = pr_itor_first(it); ok; ok = pr_itor_next(it))
        order.push_back(I(pr_itor_key(it)));
    pr_itor_destroy(it);
    EXPECT_EQ(order, (std::vector<intptr_t>{0, 10, 20, 30, -1}));
    EXPECT_EQ(pr_tree_search(t, K(20)), K(120));
    EXPECT_TRUE(pr_tree_verify(t));
    pr_tree_destroy(t, false);
}

TEST_F(TreeRecords, NewTreeIsEmpty) {
    pr_tree *t = pr_tree_new(counting_cmp, log_key, log_data);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(pr_tree_count(t), 0u);
    EXPECT_EQ(pr_tree_min(t), nullptr);
    EXPECT_TRUE(pr_tree_verify(t));
    pr_tree_destroy(t, true);
    EXPECT_TRUE(events.empty());
}

TEST_F(TreeRecords, SearchOnEmptyTreeCallsNoComparator) {
    pr_tree *t = pr_tree_new(counting_cmp, nullptr, nullptr);
    EXPECT_EQ(pr_tree_search(t, K(1)), nullptr);
    EXPECT_EQ(pr_tree_csearch(t, K(1)), nullptr);
    EXPECT_EQ(compares, 0);
    pr_tree_destroy(t, false);
}

TEST_F(TreeRecords, SearchCallsComparatorOncePerLevel) {
    // In 4(2(1,3),6(5,7)) a hit stops at its node: 4 costs one call, 2 and 6 two, the leaves
    // three. The misses 0 and 8 fall off below 1 and 7, also after three.
    pr_tree *t = perfect7(counting_cmp);
    struct Case {
        intptr_t key;
        intptr_t data;  // 0: miss
        int calls;
    };
    const Case cases[] = {
        {4, 40, 1}, {2, 20, 2}, {6, 60, 2}, {1, 10, 3}, {7, 70, 3},
        {0, 0, 3},  {8, 0, 3},  {5, 50, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        // Reset for each case and read before pr_tree_csearch runs, so the count covers
        // pr_tree_search alone.
        compares = 0;
        EXPECT_EQ(I(pr_tree_search(t, K(c.key))), c.data);
        EXPECT_EQ(compares, c.calls);
        EXPECT_EQ(I(pr_tree_csearch(t, K(c.key))), c.data);
    }
    pr_tree_destroy(t, false);
}

TEST_F(TreeRecords, NullKeyAndNullDataAreStoredLikeOthers) {
    pr_tree *t = pr_tree_new(int_cmp, nullptr, nullptr);
    ASSERT_EQ(pr_tree_insert(t, nullptr, K(5), false), 0);  // key 0
    ASSERT_EQ(pr_tree_insert(t, K(3), nullptr, false), 0);
    EXPECT_EQ(pr_tree_count(t), 2u);
    EXPECT_EQ(pr_tree_search(t, nullptr), K(5));
    // A stored null cannot be told apart from a miss by search...
    EXPECT_EQ(pr_tree_search(t, K(3)), nullptr);
    // ...but the entry is there.
    pr_itor *it = pr_itor_new(t);
    EXPECT_TRUE(pr_itor_search(it, K(3)));
    pr_itor_destroy(it);
    pr_tree_destroy(t, false);
}

TEST_F(TreeRecords, EmptyReleasesInPostOrderKeyBeforeData) {
    pr_tree *t = perfect7();
    pr_tree_empty(t, true);
    // Both subtrees come before their node, so the root 4 is last. The removal tests rebuild a
    // tree's shape from this release order, so changing it breaks them too.
    const std::vector<std::string> want = {"k1", "d10", "k3", "d30", "k2", "d20", "k5", "d50",
                                           "k7", "d70", "k6", "d60", "k4", "d40"};
    EXPECT_EQ(events, want);
    EXPECT_EQ(pr_tree_count(t), 0u);
    EXPECT_EQ(pr_tree_min(t), nullptr);
    EXPECT_TRUE(pr_tree_verify(t));

    // The emptied tree is usable again.
    events.clear();
    ASSERT_EQ(pr_tree_insert(t, K(9), K(90), false), 0);
    EXPECT_EQ(pr_tree_count(t), 1u);
    EXPECT_EQ(pr_tree_search(t, K(9)), K(90));
    pr_tree_destroy(t, true);
    EXPECT_EQ(events, (std::vector<std::string>{"k9", "d90"}));
}

TEST_F(TreeRecords, DeletersRunOnlyWhenSetAndRequested) {
    struct Case {
        const char *name;
        bool key_del, data_del, del;
        std::vector<std::string> want;
    };
    // Keys 1, 2, 3 form a tree rooted at 2, hence the order 1, 3, 2 in the expected logs.
    const Case cases[] = {
        {"both, del", true, true, true, {"k1", "d10", "k3", "d30", "k2", "d20"}},
        {"both, no del", true, true, false, {}},
        {"key only", true, false, true, {"k1", "k3", "k2"}},
        {"data only", false, true, true, {"d10", "d30", "d20"}},
        {"none", false, false, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (bool destroy : {false, true}) {
            events.clear();
            pr_tree *t = pr_tree_new(int_cmp, c.key_del ? log_key : nullptr,
                                     c.data_del ? log_data : nullptr);
            for (intptr_t k : {1, 2, 3})
                pr_tree_insert(t, K(k), K(10 * k), false);
            if (destroy) {
                pr_tree_destroy(t, c.del);
            } else {
                pr_tree_empty(t, c.del);
                EXPECT_EQ(pr_tree_count(t), 0u);
                // Passing true even when c.del is false shows that emptying dropped the entries:
                // any left behind would be logged now and break the comparison.
                pr_tree_destroy(t, true);  // nothing left to delete
            }
            EXPECT_EQ(events, c.want) << (destroy ? "destroy" : "empty");
        }
    }
}

TEST_F(TreeRecords, EmptyOnEmptyTreeCallsNothing) {
    pr_tree *t = pr_tree_new(counting_cmp, log_key, log_data);
    pr_tree_empty(t, true);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(compares, 0);
    EXPECT_EQ(pr_tree_count(t), 0u);
    pr_tree_destroy(t, true);
}

TEST_F(TreeRecords, EveryRecordIsOneBlockAndAllAreReleased) {
    // Installed before the tree is created, so that the tree's own record is counted as well.
    AllocHooks hooks;
    pr_tree *t = pr_tree_new(int_cmp, log_key, log_data);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(AllocHooks::live, 1);
    for (intptr_t k = 1; k <= 20; ++k)
        pr_tree_insert(t, K(k), K(k), false);
    EXPECT_EQ(AllocHooks::live, 21);  // the tree and one node per key
    // With del false the deleters stay silent, but the 20 nodes are still freed, taking live from
    // 21 back to 1.
    pr_tree_empty(t, false);
    EXPECT_EQ(AllocHooks::live, 1);
    EXPECT_TRUE(events.empty());
    // Refilling gives destroy nodes to free: live must fall from 6 to 0 in that one call.
    for (intptr_t k = 1; k <= 5; ++k)
        pr_tree_insert(t, K(k), K(k), false);
    pr_tree_destroy(t, false);
    EXPECT_EQ(AllocHooks::live, 0);
    EXPECT_TRUE(events.empty());
}

TEST_F(TreeRecords, DestroyEmptyTreeWithDelReleasesOnlyTheRecord) {
    AllocHooks hooks;
    pr_tree *t = pr_tree_new(int_cmp, log_key, log_data);
    // calls does not move when a block is freed, so an unchanged value after destroy means that
    // destroying allocated nothing.
    const long calls = AllocHooks::calls;
    pr_tree_destroy(t, true);
    EXPECT_EQ(AllocHooks::live, 0);
    EXPECT_EQ(AllocHooks::calls, calls);
    EXPECT_TRUE(events.empty());
}

TEST_F(TreeRecords, NewReturnsNullWhenAllocationFails) {
    AllocHooks hooks;
    AllocHooks::fail_all = true;
    EXPECT_EQ(pr_tree_new(int_cmp, nullptr, nullptr), nullptr);
    // A failed creation leaves no block behind, and with no tree returned there is nothing to
    // destroy.
    EXPECT_EQ(AllocHooks::live, 0);
}
