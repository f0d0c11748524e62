// SPDX-License-Identifier: MIT
// Whole-tree operations of the C module: loading sorted keys, rebalancing in
// place, splitting at a key and joining two trees.
//
// Shapes are measured against the least internal path length an n-node tree
// can have (the sum of floor(log2 i) for i = 1..n); a counting comparator
// shows how many comparisons an operation makes, the counting allocation
// hooks show what it allocates and gives back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "model.hpp"
#include "support.hpp"

using namespace support;

namespace {

// The other comparator function, ordering the same way.
int other_cmp(const void *a, const void *b) { return int_cmp(a, b); }

// Walks the tree in order with an iterator of its own. The size test lets at most one key more
// than the count through, so links that form a cycle give a list that is too long and fails the
// caller's comparison instead of looping for ever.
std::vector<intptr_t> keys_of(pr_tree *t) {
    std::vector<intptr_t> keys;
    pr_itor *it = pr_itor_new(t);
    for (int v = pr_itor_first(it); v && keys.size() <= pr_tree_count(t); v = pr_itor_next(it))
        keys.push_back(I(pr_itor_key(it)));
    pr_itor_destroy(it);
    return keys;
}

// lo, lo + step, ... below hi.
std::vector<intptr_t> stepping(intptr_t lo, intptr_t hi, intptr_t step = 1) {
    // Half-open: stepping(0, 10, 3) gives 0, 3, 6, 9, and lo >= hi gives an empty list.
    std::vector<intptr_t> v;
    for (intptr_t k = lo; k < hi; k += step)
        v.push_back(k);
    return v;
}

std::vector<void *> as_keys(const std::vector<intptr_t> &v) {
    std::vector<void *> out;
    for (intptr_t k : v)
        out.push_back(K(k));
    return out;
}

// Inserts in the given order, which decides the shape of the tree. Each entry's data is the
// negated key, so a test can tell whether data stayed with its key. Only keys have a deleter, and
// the caller destroys the tree.
pr_tree *tree_of(const std::vector<intptr_t> &order, dict_compare_func cmp = counting_cmp) {
    pr_tree *t = pr_tree_new(cmp, record_key, nullptr);
    for (intptr_t k : order)
        pr_tree_insert(t, K(k), K(-k), false);
    return t;
}

// Fisher-Yates from the back on a copy of the list. The fixed seed gives the same order, and so
// the same tree, on every run.
std::vector<intptr_t> shuffled(std::vector<intptr_t> v, std::uint64_t seed) {
    model::Rng rng(seed);
    for (size_t i = v.size(); i > 1; --i)
        std::swap(v[i - 1], v[rng.next() % i]);
    return v;
}

// ---- load -----------------------------------------------------------------

TEST(LoadSorted, EverySizeGetsTheLeastPathLength) {
    // 0 to 129 without a gap, then sizes on both sides of larger powers of two, where a new level
    // begins.
    std::vector<size_t> sizes(130);
    std::iota(sizes.begin(), sizes.end(), size_t(0));
    for (size_t n : {255, 256, 1000, 4095, 4096, 4097})
        sizes.push_back(n);
    for (size_t n : sizes) {
        SCOPED_TRACE(n);
        AllocHooks hooks;
        const std::vector<void *> keys = as_keys(stepping(0, intptr_t(n) * 3, 3));
        std::vector<void *> data;
        for (size_t i = 0; i < n; ++i)
            data.push_back(K(intptr_t(i) + 1000));
        pr_tree *t = pr_tree_new(counting_cmp, nullptr, nullptr);
        // Taken after the tree record is allocated, so the difference below counts the load alone.
        const long calls = AllocHooks::calls;
        compares = 0;
        ASSERT_EQ(pr_tree_load_sorted(t, keys.data(), data.data(), n), 0);
        // Checking that n keys ascend takes one comparison for each neighbouring pair: 3 for 4
        // keys. With no keys there is no pair, and the plain formula would give -1.
        EXPECT_EQ(compares, n ? long(n) - 1 : 0);
        EXPECT_EQ(AllocHooks::calls - calls, long(n));
        EXPECT_EQ(pr_tree_count(t), n);
        EXPECT_EQ(pr_tree_verify(t), 1);
        // For n = 7 the least is 0 + 1 + 1 + 2 + 2 + 2 + 2 = 10, a full tree of three levels.
        EXPECT_EQ(pr_tree_pathlen(t), pr::detail::least_path_length(n));
        // Reads back at most 16 entries, spread over the tree: for n = 4097 the stride is 257,
        // below n = 16 it is 1.
        for (size_t i = 0; i < n; i += 1 + n / 16) {
            const void *k;
            void *d;
            ASSERT_EQ(pr_tree_select(t, i, &k, &d), 1);
            EXPECT_EQ(k, keys[i]);
            EXPECT_EQ(d, data[i]);
        }
        pr_tree_destroy(t, false);
        EXPECT_EQ(AllocHooks::live, 0);
    }
}

// A loaded tree is as good a start as an insertion-built one: the next
// insertions and removals keep it valid and near the least.
TEST(LoadSorted, NullDataAndLaterUpdates) {
    const std::vector<void *> keys = as_keys(stepping(1000, 2000, 2));
    pr_tree *t = pr_tree_new(int_cmp, nullptr, nullptr);
    // A null data array is allowed; the entries then carry null data, as the search for 1500
    // shows.
    ASSERT_EQ(pr_tree_load_sorted(t, keys.data(), nullptr, keys.size()), 0);
    void *d = K(7);
    pr_itor *it = pr_itor_new(t);
    ASSERT_EQ(pr_itor_search(it, K(1500)), 1);
    EXPECT_EQ(pr_itor_data(it), nullptr);
    pr_itor_destroy(it);
    for (intptr_t k = 1001; k < 2000; k += 2)
        ASSERT_EQ(pr_tree_probe(t, K(k), &d), 1);
    for (intptr_t k = 1000; k < 2000; k += 4)
        ASSERT_EQ(pr_tree_remove(t, K(k), false), 0);
    // 500 even keys loaded, 500 odd ones added, and 250 removed (1000, 1004, ... 1996).
    EXPECT_EQ(pr_tree_count(t), 750u);
    EXPECT_EQ(pr_tree_verify(t), 1);
    EXPECT_LT(model::shape_ratio(t), 1.1);
    pr_tree_destroy(t, false);
}

// The load compares neighbours from the front and stops at the first pair that does not ascend, so
// the expected count is the position of that pair: in 1, 2, 3, 9, 5, 6 it is the fourth, 9 and 5.
TEST(LoadSorted, RefusalsChangeNothingAndGiveBackEveryNode) {
    const struct {
        const char *name;
        std::vector<intptr_t> keys;
        long compares;  // made before giving up
    } cases[] = {
        {"equal neighbours first", {4, 4, 5}, 1},
        {"descending in the middle", {1, 2, 3, 9, 5, 6}, 4},
        {"equal at the end", {1, 2, 3, 3}, 3},
        {"descending at the end", {1, 2, 3, 0}, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AllocHooks hooks;
        // The list is shared by the tests of this program, so entries from earlier trees must go
        // before it can prove that no deleter ran.
        released_keys().clear();
        pr_tree *t = pr_tree_new(counting_cmp, record_key, record_key);
        const std::vector<void *> keys = as_keys(c.keys);
        compares = 0;
        // The keys double as data and both deleters record, so a refused load that released either
        // half of an entry would show up in the list.
        EXPECT_EQ(pr_tree_load_sorted(t, keys.data(), keys.data(), keys.size()), 1);
        EXPECT_EQ(compares, c.compares);
        EXPECT_EQ(pr_tree_count(t), 0u);
        EXPECT_EQ(pr_tree_min(t), nullptr);
        EXPECT_EQ(AllocHooks::live, 1) << "only the tree record stays";
        EXPECT_TRUE(released_keys().empty()) << "a deleter ran on the caller's keys";
        pr_tree_destroy(t, true);
    }
    // A tree that is not empty refuses before looking at the keys.
    AllocHooks hooks;
    pr_tree *t = tree_of({5});
    const std::vector<void *> keys = as_keys({1, 2});
    // The snapshot leaves out the allocations of tree_of, so an equal count afterwards means the
    // refusal allocated nothing at all.
    const long calls = AllocHooks::calls;
    compares = 0;
    EXPECT_EQ(pr_tree_load_sorted(t, keys.data(), nullptr, keys.size()), 1);
    EXPECT_EQ(compares, 0);
    EXPECT_EQ(AllocHooks::calls, calls);
    EXPECT_EQ(keys_of(t), std::vector<intptr_t>{5});
    pr_tree_destroy(t, false);
    // Nothing to load, and no key array: loaded.
    t = pr_tree_new(int_cmp, nullptr, nullptr);
    // With n = 0 the key pointer is not needed, and the result is success rather than refusal.
    EXPECT_EQ(pr_tree_load_sorted(t, nullptr, nullptr, 0), 0);
    EXPECT_EQ(pr_tree_count(t), 0u);
    pr_tree_destroy(t, false);
}

// Fails the first node allocation, then the second, up to the last of the 40, so that giving back
// a partly built tree is tried at each possible size. The result is -1, apart from the 1 that
// means refused.
TEST(LoadSorted, AllocationFailureAtEveryNode) {
    const size_t n = 40;
    const std::vector<void *> keys = as_keys(stepping(0, intptr_t(n)));
    for (long fail = 1; fail <= long(n); ++fail) {
        SCOPED_TRACE(fail);
        AllocHooks hooks;
        released_keys().clear();
        pr_tree *t = pr_tree_new(int_cmp, record_key, record_key);
        // Counted from after the tree record exists, so fail = 1 hits the first node and not the
        // record.
        AllocHooks::fail_at = AllocHooks::calls + fail;
        EXPECT_EQ(pr_tree_load_sorted(t, keys.data(), keys.data(), n), -1);
        EXPECT_EQ(pr_tree_count(t), 0u);
        EXPECT_EQ(pr_tree_min(t), nullptr);
        EXPECT_EQ(pr_tree_verify(t), 1);
        // The one live allocation is the tree record; the nodes made before the failure are back.
        EXPECT_EQ(AllocHooks::live, 1);
        EXPECT_TRUE(released_keys().empty());
        // The tree is still usable: the same load now succeeds.
        EXPECT_EQ(pr_tree_load_sorted(t, keys.data(), keys.data(), n), 0);
        // fail_at is not reset before this second load, so the test relies on the chosen call
        // number failing once only.
        EXPECT_EQ(pr_tree_verify(t), 1);
        pr_tree_destroy(t, false);
        EXPECT_EQ(AllocHooks::live, 0);
    }
}

// ---- rebalance --------------------------------------------------------------

TEST(Rebalance, RestoresTheLeastPathLengthKeepingEveryNode) {
    struct Case {
        const char *name;
        std::vector<intptr_t> insert, remove;
    };
    const std::vector<intptr_t> up = stepping(0, 2000);
    // Leaves the multiples of ten: 200 of the 2000 keys.
    std::vector<intptr_t> most;  // 90% of them, in ascending order
    for (intptr_t k : up)
        if (k % 10)
            most.push_back(k);
    const Case cases[] = {
        {"empty", {}, {}},
        {"one key", {1}, {}},
        {"ascending", up, {}},
        {"shuffled", shuffled(up, 3), {}},
        {"after removing 90% in order", up, most},
        {"after removing 90% shuffled", shuffled(up, 4), shuffled(most, 5)},
        {"after removing all but one", up, stepping(1, 2000)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pr_tree *t = tree_of(c.insert);
        for (intptr_t k : c.remove)
            pr_tree_remove(t, K(k), false);
        const std::vector<intptr_t> before = keys_of(t);
        // Iterators on a few entries spread over the tree.
        std::vector<pr_itor *> its;
        // At most five iterators: 2000 entries give a stride of 401 and ranks 0, 401, 802, 1203,
        // 1604; an empty tree gets none. The check loop below works out the same ranks again, so
        // the two strides must stay equal.
        for (size_t i = 0; i < before.size(); i += 1 + before.size() / 5) {
            its.push_back(pr_itor_new(t));
            pr_itor_select(its.back(), i);
        }
        // Set up after the tree and the iterators exist, so any call counted before the check is
        // the rebalance's own.
        AllocHooks hooks;
        compares = 0;
        pr_tree_rebalance(t);
        EXPECT_EQ(compares, 0);
        // Must come before keys_of, which creates another iterator.
        EXPECT_EQ(AllocHooks::calls, 0);
        EXPECT_EQ(pr_tree_verify(t), 1);
        EXPECT_EQ(pr_tree_pathlen(t), pr::detail::least_path_length(before.size()));
        EXPECT_EQ(keys_of(t), before);
        // Rebalancing relinks the nodes and does not replace them, so iterators made earlier must
        // still sit on their entries and report the same rank.
        for (size_t i = 0; i < its.size(); ++i) {
            const size_t rank = i * (1 + before.size() / 5);
            EXPECT_EQ(I(pr_itor_key(its[i])), before[rank]);
            EXPECT_EQ(pr_itor_rank(its[i]), rank);
            EXPECT_EQ(I(pr_itor_data(its[i])), -before[rank]);
            // Stepping on follows the new links, which a stale parent or child pointer would send
            // astray. From the last entry, as in the one-key case, the iterator becomes invalid.
            pr_itor_next(its[i]);
            if (rank + 1 < before.size())
                EXPECT_EQ(I(pr_itor_key(its[i])), before[rank + 1]);
            else
                EXPECT_FALSE(pr_itor_valid(its[i]));
            pr_itor_destroy(its[i]);
        }
        pr_tree_destroy(t, false);
    }
}

// ---- split --------------------------------------------------------------------

TEST(Split, PartitionsAtEveryKeyAndStaysBalanced) {
    // Keys are even, so the cut points from -1 to 2n fall below the keys, on each key, in each gap
    // and above them. For n = 3 the keys are 0, 2, 4 and the cuts run from -1 to 6.
    for (size_t n : {0, 1, 2, 3, 7, 10, 64, 100, 300}) {
        const std::vector<intptr_t> keys = stepping(0, 2 * intptr_t(n), 2);
        for (intptr_t at = -1; at <= 2 * intptr_t(n); ++at) {
            SCOPED_TRACE("n " + std::to_string(n) + ", at " + std::to_string(at));
            // The seed depends on n alone, so one and the same shape is cut at all positions.
            pr_tree *t = tree_of(shuffled(keys, n + 1));
            // Read before the split, since the comparisons follow a path through the old tree.
            const size_t height = pr_tree_height(t);
            AllocHooks hooks;
            compares = 0;
            pr_tree *upper = pr_tree_split(t, K(at));
            ASSERT_NE(upper, nullptr);
            EXPECT_LE(compares, long(height) + 1) << "one comparison per level";
            EXPECT_EQ(AllocHooks::calls, 1) << "the record only";
            // A key equal to the cut goes to the upper tree: with keys 0, 2, 4, cutting at 2
            // leaves 0 and moves 2 and 4; cutting at 3 leaves 0 and 2.
            const auto cut = std::lower_bound(keys.begin(), keys.end(), at);
            EXPECT_EQ(keys_of(t), std::vector<intptr_t>(keys.begin(), cut));
            EXPECT_EQ(keys_of(upper), std::vector<intptr_t>(cut, keys.end()));
            EXPECT_EQ(pr_tree_verify(t), 1);
            EXPECT_EQ(pr_tree_verify(upper), 1);
            EXPECT_LE(model::shape_ratio(t), 1.15);
            EXPECT_LE(model::shape_ratio(upper), 1.15);
            // The new tree drops its entries through the same deleters.
            released_keys().clear();
            pr_tree_destroy(upper, true);
            EXPECT_EQ(released_keys().size(), size_t(keys.end() - cut));
            pr_tree_destroy(t, false);
        }
    }
}

TEST(Split, RecordAllocationFailureLeavesTheTreeAsItWas) {
    AllocHooks hooks;
    pr_tree *t = tree_of(shuffled(stepping(0, 200), 9));
    const std::vector<intptr_t> before = keys_of(t);
    // The key list alone would not notice nodes that were relinked in a different shape; path
    // length and height do.
    const size_t pathlen = pr_tree_pathlen(t), height = pr_tree_height(t);
    AllocHooks::fail_all = true;
    EXPECT_EQ(pr_tree_split(t, K(100)), nullptr);
    // Allocation has to work again before keys_of asks for an iterator.
    AllocHooks::fail_all = false;
    EXPECT_EQ(keys_of(t), before);
    EXPECT_EQ(pr_tree_pathlen(t), pathlen);
    EXPECT_EQ(pr_tree_height(t), height);
    EXPECT_EQ(pr_tree_verify(t), 1);
    pr_tree_destroy(t, false);
    EXPECT_EQ(AllocHooks::live, 0);
}

// The keys are 0 to 99, so a key is also its rank. The cut at 50 makes 49 the new last entry, the
// place where a leftover link into the upper tree would show.
TEST(Split, IteratorsOnEntriesThatStayKeepWorking) {
    pr_tree *t = tree_of(shuffled(stepping(0, 100), 11));
    pr_itor *low = pr_itor_new(t), *edge = pr_itor_new(t);
    pr_itor_search(low, K(20));
    pr_itor_search(edge, K(49));
    pr_tree *upper = pr_tree_split(t, K(50));
    EXPECT_EQ(I(pr_itor_key(low)), 20);
    EXPECT_EQ(pr_itor_rank(low), 20u);
    // Stepping off the end leaves the iterator without an entry; pr_itor_last then puts it back on
    // 49.
    EXPECT_EQ(pr_itor_next(edge), 0) << "the last entry left in the tree";
    EXPECT_EQ(pr_itor_last(edge), 1);
    EXPECT_EQ(I(pr_itor_key(edge)), 49);
    // Repositioned, an iterator of the tree sees only what stayed.
    EXPECT_EQ(pr_itor_search(low, K(70)), 0);
    pr_itor_destroy(low);
    pr_itor_destroy(edge);
    pr_tree_destroy(upper, false);
    pr_tree_destroy(t, false);
}

// ---- join ---------------------------------------------------------------------

TEST(Join, JoinsOnlyOrderedTreesWithOneComparison) {
    // Comparing the largest left key with the smallest right key settles the order, hence one
    // comparison, or none when a side is empty. Equal ends are refused too: "touching" has 10 on
    // both sides, and accepting it would make a duplicate.
    const struct {
        const char *name;
        std::vector<intptr_t> left, right;
        int rv;
        long compares;
    } cases[] = {
        {"ordered", stepping(0, 50), stepping(50, 60), 0, 1},
        {"ordered, right heavier", stepping(0, 3), stepping(10, 200), 0, 1},
        {"left empty", {}, stepping(0, 20), 0, 0},
        {"right empty", stepping(0, 20), {}, 0, 0},
        {"both empty", {}, {}, 0, 0},
        {"touching", stepping(0, 11), stepping(10, 20), 1, 1},
        {"overlapping", stepping(0, 20, 2), stepping(1, 21, 2), 1, 1},
        {"reversed", stepping(10, 20), stepping(0, 10), 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        pr_tree *l = tree_of(shuffled(c.left, 1));
        pr_tree *r = tree_of(shuffled(c.right, 2));
        // Kept so that a refused join can be shown to leave the shapes alone as well as the keys.
        const size_t lpath = pr_tree_pathlen(l), rpath = pr_tree_pathlen(r);
        // Starts counting after both trees are built: a join reuses the nodes it is given and
        // allocates nothing.
        AllocHooks hooks;
        compares = 0;
        EXPECT_EQ(pr_tree_join(l, r), c.rv);
        EXPECT_EQ(compares, c.compares);
        EXPECT_EQ(AllocHooks::calls, 0);
        EXPECT_EQ(pr_tree_verify(l), 1);
        EXPECT_EQ(pr_tree_verify(r), 1);
        if (c.rv == 0) {
            std::vector<intptr_t> all = c.left;
            all.insert(all.end(), c.right.begin(), c.right.end());
            EXPECT_EQ(keys_of(l), all);
            // The right tree is emptied but not freed. It stays a valid tree that the caller must
            // still destroy, as the end of the loop does in both outcomes.
            EXPECT_EQ(pr_tree_count(r), 0u);
            EXPECT_EQ(pr_tree_min(r), nullptr);
            EXPECT_LE(model::shape_ratio(l), 1.15);
        } else {
            EXPECT_EQ(keys_of(l), c.left);
            EXPECT_EQ(keys_of(r), c.right);
            EXPECT_EQ(pr_tree_pathlen(l), lpath);
            EXPECT_EQ(pr_tree_pathlen(r), rpath);
        }
        pr_tree_destroy(l, false);
        pr_tree_destroy(r, false);
    }
}

// The key ranges are in order and other_cmp sorts just as int_cmp does, so the refusal can only
// come from comparing the function pointers, not from the keys.
TEST(Join, RefusesOtherComparatorsAndItself) {
    pr_tree *a = tree_of(stepping(0, 10), int_cmp);
    pr_tree *b = tree_of(stepping(10, 20), other_cmp);
    pr_tree *empty = pr_tree_new(other_cmp, nullptr, nullptr);
    EXPECT_EQ(pr_tree_join(a, b), 1);
    EXPECT_EQ(pr_tree_join(a, empty), 1) << "even an empty tree with another comparator";
    EXPECT_EQ(pr_tree_join(a, a), 1);
    EXPECT_EQ(keys_of(a), stepping(0, 10));
    EXPECT_EQ(keys_of(b), stepping(10, 20));
    EXPECT_EQ(pr_tree_verify(a), 1);
    pr_tree_destroy(a, false);
    pr_tree_destroy(b, false);
    pr_tree_destroy(empty, false);
}

// Joining one key at either end is an insertion at that end, rebalanced the
// same way: any sequence of such joins builds exactly the tree that
// inserting the keys in the same order builds. (A join that skipped the
// rebalancing above the new node would build a near-list here.)
TEST(Join, GrowingOneKeyAtATimeBuildsTheInsertionTree) {
    const struct {
        const char *name;
        std::vector<bool> at_right;  // where each next key goes
    } cases[] = {
        {"right end", std::vector<bool>(200, true)},
        {"left end", std::vector<bool>(200, false)},
        {"alternating", [] {
             std::vector<bool> v;
             for (int i = 0; i < 200; ++i)
                 v.push_back(i % 2 == 0);
             return v;
         }()},
        {"random ends", [] {
             std::vector<bool> v;
             model::Rng rng(17);
             for (int i = 0; i < 200; ++i)
                 v.push_back(rng.next() & 1);
             return v;
         }()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        pr_tree *t = pr_tree_new(int_cmp, record_key, nullptr);
        std::vector<intptr_t> order;
        // Right-hand keys count up from 1 and left-hand keys down from 0, so a new key is beyond
        // all the present ones. Alternating gives 1, 0, 2, -1, 3, and so on.
        intptr_t lo = 0, hi = 1;
        for (bool right : c.at_right) {
            const intptr_t k = right ? hi++ : lo--;
            order.push_back(k);
            pr_tree *one = pr_tree_new(int_cmp, record_key, nullptr);
            pr_tree_insert(one, K(k), nullptr, false);
            if (right) {
                ASSERT_EQ(pr_tree_join(t, one), 0);
            } else {
                // The smaller keys must be the left argument, so the result lands in the one-key
                // tree. The swap makes t the full tree again and leaves the emptied one to be
                // destroyed.
                ASSERT_EQ(pr_tree_join(one, t), 0);
                std::swap(one, t);
            }
            pr_tree_destroy(one, false);
        }
        ASSERT_EQ(pr_tree_verify(t), 1);
        EXPECT_EQ(shape_of(t), shape_after_inserts(order));
        pr_tree_destroy(t, false);
    }
}

// Trees grown from chunks joined at either end, and trees cut and glued
// back many times, stay as close to the least as insertion-built ones.
TEST(Join, RepeatedSplitsAndJoinsStayNearTheLeast) {
    // Throughout, t holds exactly the keys from lo up to but not including hi. Both phases depend
    // on this to choose keys that join and to predict counts.
    model::Rng rng(23);
    pr_tree *t = pr_tree_new(int_cmp, nullptr, nullptr);
    intptr_t lo = 0, hi = 0;
    double worst = 1.0;
    for (int round = 0; round < 300; ++round) {
        // Up to 499 keys in every tenth round and up to 19 otherwise, so that trees of very
        // different weight meet. Zero is possible and joins an empty chunk.
        const intptr_t n = intptr_t(rng.next() % (round % 10 == 0 ? 500 : 20));
        pr_tree *chunk = pr_tree_new(int_cmp, nullptr, nullptr);
        const bool right = rng.next() & 1;
        // With lo = 0, hi = 30 and n = 5, a right chunk is 30 to 34 and a left one is -5 to -1.
        const intptr_t from = right ? hi : lo - n;
        const std::vector<void *> keys = as_keys(stepping(from, from + n));
        pr_tree_load_sorted(chunk, keys.data(), nullptr, keys.size());
        if (right) {
            ASSERT_EQ(pr_tree_join(t, chunk), 0);
            hi += n;
        } else {
            ASSERT_EQ(pr_tree_join(chunk, t), 0);
            std::swap(chunk, t);
            lo -= n;
        }
        pr_tree_destroy(chunk, false);
        ASSERT_EQ(pr_tree_verify(t), 1);
        worst = std::max(worst, model::shape_ratio(t));
    }
    const size_t n = pr_tree_count(t);
    for (int round = 0; round < 300; ++round) {
        // Runs from lo to hi inclusive, so either part may come out empty. Since the keys have no
        // gaps, at - lo of them stay in t. Joining back restores all n, so n holds for the whole
        // loop.
        const intptr_t at = lo + intptr_t(rng.next() % (n + 1));
        pr_tree *upper = pr_tree_split(t, K(at));
        ASSERT_EQ(pr_tree_count(t), size_t(at - lo));
        ASSERT_EQ(pr_tree_join(t, upper), 0);
        pr_tree_destroy(upper, false);
        ASSERT_EQ(pr_tree_verify(t), 1);
        worst = std::max(worst, model::shape_ratio(t));
    }
    EXPECT_EQ(keys_of(t), stepping(lo, hi));
    RecordProperty("worst_pathlen_ratio", std::to_string(worst));
    EXPECT_LE(worst, 1.1);
    pr_tree_destroy(t, false);
}

// A comparator that breaks the rules may make join accept trees out of
// order and split cut anywhere, but links and weights must stay exact and no
// node may be lost. Checked by re-tagging each key with its in-order
// position and verifying under the order of those tags.
struct Tagged {
    int value;
    // Rewritten while the key sits in a tree, which is sound only because ByPosition is selected
    // after the new tags are in place.
    size_t pos;
};
// The comparator takes nothing but two keys, so its behaviour is switched through this global. Set
// it before each tree call that compares.
enum class Lie { AlwaysLess, Random, ByPosition } lie;
model::Rng lie_rng(5);

int lying_cmp(const void *pa, const void *pb) {
    const Tagged *a = static_cast<const Tagged *>(pa);
    const Tagged *b = static_cast<const Tagged *>(pb);
    switch (lie) {
    case Lie::AlwaysLess: return -1;
    // Maps the remainders 0, 1, 2 to -1, 0, 1, so "equal" is among the answers.
    case Lie::Random: return int(lie_rng.next() % 3) - 1;
    case Lie::ByPosition: break;
    }
    // Two tests instead of a subtraction, because size_t differences wrap round below zero.
    return (a->pos > b->pos) - (a->pos < b->pos);
}

// Tags the keys of `t` by in-order position and verifies under that order.
void expect_links_and_weights(pr_tree *t, size_t count) {
    // Once tagged, the keys ascend in whatever order the tree holds them, so the order check in
    // pr_tree_verify passes and a failure points to links or weights.
    std::vector<Tagged *> order;
    pr_itor *it = pr_itor_new(t);
    for (int v = pr_itor_first(it); v && order.size() <= count; v = pr_itor_next(it))
        order.push_back(static_cast<Tagged *>(const_cast<void *>(pr_itor_key(it))));
    pr_itor_destroy(it);
    // Returns before any tag or the comparator mode is touched if the walk found too few or too
    // many entries.
    ASSERT_EQ(order.size(), count);
    for (size_t i = 0; i < order.size(); ++i)
        order[i]->pos = i;
    // The caller's mode is put back afterwards. The check in between is an EXPECT, which does not
    // return early and so cannot skip the restore.
    const Lie saved = lie;
    lie = Lie::ByPosition;
    EXPECT_EQ(pr_tree_verify(t), 1);
    lie = saved;
}

TEST(Join, RuleBreakingComparatorKeepsLinksAndWeights) {
    AllocHooks hooks;
    // The trees hold pointers into this vector, so it must not be resized while they exist.
    std::vector<Tagged> keys(300);
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i] = Tagged{int(i), i};
    auto load = [&](size_t from, size_t to) {
        // Loading needs ascending neighbours, so it runs under the honest order. The mode stays
        // ByPosition afterwards, and the test sets the next one itself.
        lie = Lie::ByPosition;
        pr_tree *t = pr_tree_new(lying_cmp, nullptr, nullptr);
        std::vector<void *> ks;
        for (size_t i = from; i < to; ++i)
            ks.push_back(&keys[i]);
        EXPECT_EQ(pr_tree_load_sorted(t, ks.data(), nullptr, ks.size()), 0);
        return t;
    };
    // The upper half joined below the lower half, as the liar allows.
    pr_tree *a = load(150, 300), *b = load(0, 150);
    // The left tree holds 150 to 299 and the right one 0 to 149. An answer of "less" to any
    // question makes the join accept them.
    lie = Lie::AlwaysLess;
    EXPECT_EQ(pr_tree_join(a, b), 0);
    expect_links_and_weights(a, 300);
    // Random answers cut the path anywhere.
    lie = Lie::Random;
    for (int round = 0; round < 50; ++round) {
        Tagged probe{0, 0};
        pr_tree *upper = pr_tree_split(a, &probe);
        ASSERT_NE(upper, nullptr);
        // The cut may fall anywhere, even at an end, so only the sum is known. The walks below
        // then check each count against the entries really linked.
        EXPECT_EQ(pr_tree_count(a) + pr_tree_count(upper), 300u);
        expect_links_and_weights(a, pr_tree_count(a));
        expect_links_and_weights(upper, pr_tree_count(upper));
        // Set before joining, as a random answer could make the join refuse.
        lie = Lie::AlwaysLess;
        // Even rounds put the upper part first, which changes the order of the entries, and the
        // result lands in upper; the swap brings all 300 back to a. Odd rounds restore the order
        // that was split.
        EXPECT_EQ(pr_tree_join(round % 2 ? a : upper, round % 2 ? upper : a), 0);
        if (round % 2 == 0)
            std::swap(a, upper);
        lie = Lie::Random;
        pr_tree_destroy(upper, false);
        expect_links_and_weights(a, 300);
    }
    pr_tree_destroy(a, false);
    // Emptied by the first join, but its record is still allocated and would keep the live count
    // from reaching zero.
    pr_tree_destroy(b, false);
    EXPECT_EQ(AllocHooks::live, 0);
}

}  // namespace
