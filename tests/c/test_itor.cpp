// SPDX-License-Identifier: MIT
// The tree iterator: stepping with wraparound through the invalid state,
// multi-step moves, seeking (exact and nearest), order statistics, data
// replacement, and staying on an entry while the tree is rebalanced.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.hpp"

using namespace support;

namespace {


// A tree of the given keys (data 100 + key) and an iterator over it.
class Itor : public ::testing::Test {
protected:
    // Keys go in by insertion order, so the order of the list decides how the tree grows.
    // ASSERT_EQ requires a void function, and on failure it returns from this helper only: the
    // test body then runs on with the keys inserted so far.
    void fill(std::initializer_list<intptr_t> keys) {
        for (intptr_t k : keys)
            ASSERT_EQ(pr_tree_insert(t, K(k), K(100 + k), false), 0);
    }
    // Both ends are included, so fill_range(1, 5) inserts five keys; from > to inserts none.
    void fill_range(intptr_t from, intptr_t to) {
        for (intptr_t k = from; k <= to; ++k)
            ASSERT_EQ(pr_tree_insert(t, K(k), K(100 + k), false), 0);
    }
    // The key under the iterator, 0 when invalid.
    intptr_t at() const { return I(pr_itor_key(it)); }

    void SetUp() override {
        // The log is shared by all tests, so it is emptied before the tree can add to it.
        events.clear();
        t = pr_tree_new(int_cmp, log_key, log_data);
        // Made while the tree is still empty, so it starts out invalid; tests that fill the tree
        // afterwards place it themselves before relying on its position.
        it = pr_itor_new(t);
        ASSERT_NE(it, nullptr);
    }
    void TearDown() override {
        // The iterator refers to the tree, so it goes first.
        pr_itor_destroy(it);
        pr_tree_destroy(t, false);
    }
    pr_tree *t = nullptr;
    pr_itor *it = nullptr;
};

}  // namespace

TEST_F(Itor, NewIteratorOnEmptyTreeIsInvalid) {
    EXPECT_EQ(pr_itor_valid(it), 0);
    EXPECT_EQ(pr_itor_key(it), nullptr);
    EXPECT_EQ(pr_itor_data(it), nullptr);
    EXPECT_EQ(pr_itor_cdata(it), nullptr);
    EXPECT_EQ(pr_itor_first(it), 0);
    EXPECT_EQ(pr_itor_last(it), 0);
    EXPECT_EQ(pr_itor_next(it), 0);
    EXPECT_EQ(pr_itor_prev(it), 0);
    EXPECT_EQ(pr_itor_nextn(it, 3), 0);
    EXPECT_EQ(pr_itor_prevn(it, 3), 0);
    EXPECT_EQ(pr_itor_search(it, K(1)), 0);
}

TEST_F(Itor, NewIteratorStartsOnTheSmallestKey) {
    fill({30, 10, 20});
    // The fixture's iterator dates from the empty tree, so a second one is needed to see where
    // creation on a filled tree lands. The smallest key, 10, is neither the first nor the last
    // inserted.
    pr_itor *fresh = pr_itor_new(t);
    EXPECT_EQ(pr_itor_valid(fresh), 1);
    EXPECT_EQ(pr_itor_key(fresh), K(10));
    EXPECT_EQ(pr_itor_data(fresh), K(110));
    pr_itor_destroy(fresh);
}

TEST_F(Itor, StepsWrapAroundThroughTheInvalidState) {
    fill({2, 1, 3});
    EXPECT_EQ(pr_itor_last(it), 1);
    EXPECT_EQ(at(), 3);
    EXPECT_EQ(pr_itor_next(it), 0);  // off the end
    EXPECT_EQ(pr_itor_valid(it), 0);
    EXPECT_EQ(pr_itor_next(it), 1);  // restarts at the smallest
    EXPECT_EQ(at(), 1);
    EXPECT_EQ(pr_itor_prev(it), 0);  // off the front
    EXPECT_EQ(pr_itor_prev(it), 1);  // restarts at the largest
    EXPECT_EQ(at(), 3);

    std::vector<intptr_t> fwd, back;
    // Both loops end because a step past the last entry returns 0. They also leave the iterator
    // invalid, which does not matter since first and last set the position afresh.
    for (int ok = pr_itor_first(it); ok; ok = pr_itor_next(it))
        fwd.push_back(at());
    for (int ok = pr_itor_last(it); ok; ok = pr_itor_prev(it))
        back.push_back(at());
    EXPECT_EQ(fwd, (std::vector<intptr_t>{1, 2, 3}));
    EXPECT_EQ(back, (std::vector<intptr_t>{3, 2, 1}));

    // Put on an entry first, so that the invalidation has a position to drop.
    pr_itor_first(it);
    pr_itor_invalidate(it);
    EXPECT_EQ(pr_itor_valid(it), 0);
    EXPECT_EQ(pr_itor_key(it), nullptr);
}

// From the invalid state the restart uses up one step; once a move runs off
// an end it stays invalid for the rest of that call.
TEST_F(Itor, MultiStepMovesOnFiveKeys) {
    fill_range(1, 5);
    // Key 0 is never inserted, which lets 0 stand for the invalid state in start and end. The
    // result doubles as the expected validity after the move.
    struct Case {
        intptr_t start;  // 0: invalid
        bool forward;
        size_t count;
        int result;
        intptr_t end;  // 0: invalid
    };
    // From invalid by 6: one step restarts on 1, four more reach 5, the sixth runs off, giving 0.
    // By 7, single next calls would come round to 1 again, but nextn stays invalid; 11 would
    // likewise have ended on 5. A count of 0 moves nothing and reports whether the iterator is
    // valid.
    const Case cases[] = {
        {0, true, 0, 0, 0},   {3, true, 0, 1, 3},   {0, false, 0, 0, 0},  {3, false, 0, 1, 3},
        {0, true, 1, 1, 1},   {0, true, 3, 1, 3},   {0, true, 5, 1, 5},   {0, true, 6, 0, 0},
        {0, true, 7, 0, 0},   {0, true, 11, 0, 0},  {3, true, 1, 1, 4},   {3, true, 2, 1, 5},
        {3, true, 3, 0, 0},   {3, true, 9, 0, 0},   {5, true, 1, 0, 0},   {5, false, 4, 1, 1},
        {5, false, 5, 0, 0},  {0, false, 1, 1, 5},  {0, false, 2, 1, 4},  {0, false, 5, 1, 1},
        {0, false, 6, 0, 0},  {0, false, 11, 0, 0}, {1, false, 1, 0, 0},  {2, false, 1, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.forward ? "nextn" : "prevn") << " from "
                                          << c.start << " by " << c.count);
        // Each case sets its own start, so nothing carries over from the case before.
        if (c.start)
            ASSERT_EQ(pr_itor_search(it, K(c.start)), 1);
        else
            pr_itor_invalidate(it);
        EXPECT_EQ(c.forward ? pr_itor_nextn(it, c.count) : pr_itor_prevn(it, c.count), c.result);
        EXPECT_EQ(at(), c.end);
        EXPECT_EQ(pr_itor_valid(it), c.result);
    }
}

TEST_F(Itor, SearchFindsOrInvalidates) {
    fill({50, 20, 80, 10, 30, 25});
    EXPECT_EQ(pr_itor_search(it, K(25)), 1);
    EXPECT_EQ(at(), 25);
    EXPECT_EQ(pr_itor_data(it), K(125));
    EXPECT_EQ(pr_itor_cdata(it), K(125));
    // A found entry is a full position: stepping goes on in key order from 25 to 30.
    EXPECT_EQ(pr_itor_next(it), 1);
    EXPECT_EQ(at(), 30);
    // A miss gives up the valid position on 30 instead of keeping it.
    EXPECT_EQ(pr_itor_search(it, K(26)), 0);
    EXPECT_EQ(pr_itor_valid(it), 0);
    EXPECT_EQ(pr_itor_data(it), nullptr);
}

TEST_F(Itor, NearestKeySearches) {
    fill({30, 10, 50, 20, 40});
    struct Case {
        intptr_t key;
        intptr_t ge, gt, le, lt;  // 0: invalid
    };
    // For the absent key 15, ge and gt agree on 20, and le and lt on 10. For the stored key 30
    // they part: ge and le stay on 30, gt gives 40 and lt gives 20. Beyond either end, the
    // searches with no key on that side invalidate.
    const Case cases[] = {
        {5, 10, 10, 0, 0},     {10, 10, 20, 10, 0},   {15, 20, 20, 10, 10},
        {30, 30, 40, 30, 20},  {35, 40, 40, 30, 30},  {50, 50, 0, 50, 40},
        {55, 0, 0, 50, 50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        // The four searches run back to back on one iterator, so each must ignore the position, or
        // the invalid state, left by the one before.
        EXPECT_EQ(pr_itor_search_ge(it, K(c.key)), c.ge != 0);
        EXPECT_EQ(at(), c.ge);
        EXPECT_EQ(pr_itor_search_gt(it, K(c.key)), c.gt != 0);
        EXPECT_EQ(at(), c.gt);
        EXPECT_EQ(pr_itor_search_le(it, K(c.key)), c.le != 0);
        EXPECT_EQ(at(), c.le);
        EXPECT_EQ(pr_itor_search_lt(it, K(c.key)), c.lt != 0);
        EXPECT_EQ(at(), c.lt);
    }
}

TEST_F(Itor, SelectAndRank) {
    fill({30, 10, 50, 20, 40});
    for (size_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(pr_itor_select(it, k), 1);
        // Positions count from 0: k = 0 is key 10 and k = 4 is key 50, so 5 is the first one out
        // of range.
        EXPECT_EQ(at(), static_cast<intptr_t>(10 * (k + 1)));
        EXPECT_EQ(pr_itor_rank(it), k);
    }
    EXPECT_EQ(pr_itor_select(it, 5), 0);
    EXPECT_EQ(pr_itor_valid(it), 0);
    EXPECT_EQ(pr_itor_rank(it), 5u);  // invalid: the count
}

TEST_F(Itor, SetData) {
    fill({1, 2});
    // Invalid: -1, nothing changes, no deleter.
    pr_itor_invalidate(it);
    EXPECT_EQ(pr_itor_set_data(it, K(7), true), -1);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(pr_tree_search(t, K(1)), K(101));

    ASSERT_EQ(pr_itor_search(it, K(1)), 1);
    // Without the delete flag the old data, 101, is replaced and no deleter hears of it.
    EXPECT_EQ(pr_itor_set_data(it, K(7), false), 0);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(pr_itor_data(it), K(7));
    EXPECT_EQ(pr_tree_search(t, K(1)), K(7));

    // The deleter gets the value being replaced, 7, not the new 8.
    EXPECT_EQ(pr_itor_set_data(it, K(8), true), 0);
    EXPECT_EQ(events, (std::vector<std::string>{"d7"}));  // the key is not touched
    EXPECT_EQ(pr_tree_search(t, K(1)), K(8));
    EXPECT_EQ(at(), 1);
    EXPECT_EQ(pr_tree_count(t), 2u);
}

TEST(ItorNoDeleter, SetDataWithDelAndNoDataDeleter) {
    // A key deleter is present, so the empty log below also shows that it is not called in place
    // of the absent data deleter.
    pr_tree *t = pr_tree_new(int_cmp, log_key, nullptr);
    pr_tree_insert(t, K(1), K(2), false);
    events.clear();
    // Created after the insertion, so it already stands on key 1 and needs no search.
    pr_itor *it = pr_itor_new(t);
    EXPECT_EQ(pr_itor_set_data(it, K(3), true), 0);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(pr_tree_search(t, K(1)), K(3));
    pr_itor_destroy(it);
    pr_tree_destroy(t, false);
}

// Nodes keep their identity through rotations: inserting and removing other
// keys (which rotates the nodes around the iterator's) leaves the iterator
// on its entry, and its next step follows the new links.
TEST_F(Itor, StaysOnItsEntryWhileTheTreeChanges) {
    fill_range(1, 100);
    ASSERT_EQ(pr_itor_search(it, K(50)), 1);
    // All new keys are above 50, so the rank must stay 49 however the nodes move.
    for (intptr_t k = 101; k <= 300; ++k) {
        ASSERT_EQ(pr_tree_insert(t, K(k), K(100 + k), false), 0);
        ASSERT_EQ(at(), 50);
        ASSERT_EQ(pr_itor_rank(it), 49u);  // read through the new links
    }
    for (intptr_t k = 1; k <= 300; k += 2) {  // every odd key
        ASSERT_EQ(pr_tree_remove(t, K(k), false), 0);
        ASSERT_EQ(at(), 50);
        // Counts the odd keys up to k that lie below 50: k = 1 gives 1, k = 49 gives 25, and later
        // removals add none. The rank thus falls from 49 to 24 and stays there.
        const size_t removed_below = k < 50 ? static_cast<size_t>(k + 1) / 2 : 25;
        ASSERT_EQ(pr_itor_rank(it), 49 - removed_below);
    }
    EXPECT_TRUE(pr_tree_verify(t));
    EXPECT_EQ(pr_itor_data(it), K(150));
    EXPECT_EQ(pr_itor_rank(it), 24u);  // 2, 4, ..., 48 before it
    EXPECT_EQ(pr_itor_next(it), 1);
    EXPECT_EQ(at(), 52);
    EXPECT_EQ(pr_itor_prevn(it, 2), 1);
    EXPECT_EQ(at(), 48);
}

TEST(ItorAlloc, NewReturnsNullWhenAllocationFails) {
    // In place before the tree is made, so that live counts the tree's allocation too.
    AllocHooks hooks;
    pr_tree *t = pr_tree_new(int_cmp, nullptr, nullptr);
    AllocHooks::fail_all = true;
    EXPECT_EQ(pr_itor_new(t), nullptr);
    AllocHooks::fail_all = false;
    // Only the tree is live: the failed creation left nothing allocated.
    EXPECT_EQ(AllocHooks::live, 1);
    pr_itor *it = pr_itor_new(t);
    EXPECT_EQ(AllocHooks::live, 2);
    pr_itor_destroy(it);
    pr_tree_destroy(t, false);
    EXPECT_EQ(AllocHooks::live, 0);
}
