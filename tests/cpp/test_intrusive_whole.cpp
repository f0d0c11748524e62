// SPDX-License-Identifier: MIT
// What pr::intrusive_set shares with pr::set through the ordered core: the
// whole-set operations (merge, split, join, intersect, subtract, rebalance)
// against std::set and against pr::set's shapes, the objects they drop left
// free to link again, iterators that follow their elements, moves by rank,
// and the cached first and last elements.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "pr/intrusive_set.hpp"
#include "pr/set.hpp"
#include "support.hpp"

namespace {

struct item {
    int key = 0;
    pr_link link{};
};

int calls_left = -1;  // the call that throws, counting down; -1: none

struct less_key {
    using is_transparent = void;
    static int of(const item &i) { return i.key; }
    static int of(int k) { return k; }
    template <class A, class B>
    bool operator()(const A &a, const B &b) const {
        if (calls_left >= 0 && calls_left-- == 0)
            throw std::runtime_error("comparator");
        return of(a) < of(b);
    }
};

using iset = pr::intrusive_set<item, &item::link, less_key>;

std::vector<int> keys_of(const iset &s) {
    std::vector<int> k;
    for (const item &i : s)
        k.push_back(i.key);
    return k;
}

std::vector<int> postorder(const iset &s) {
    std::vector<int> k;
    s.walk_postorder([&](const item &i) { k.push_back(i.key); });
    return k;
}

std::vector<int> postorder(const pr::set<int> &s) {
    std::vector<int> k;
    s.walk_postorder([&](int i) { k.push_back(i); });
    return k;
}

// Two sets over one pool: `a` takes the keys where pick(k) says 1 or 3,
// `b` those where it says 2 or 3; the same keys go into two pr::sets.
struct pair_of_sets {
    std::vector<item> pool;
    iset a, b;
    pr::set<int> sa, sb;

    pair_of_sets(unsigned seed, int n) : pool(std::size_t(2 * n)) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> pick(0, 3);
        for (std::size_t i = 0; i < pool.size(); ++i) {
            // Both halves of the pool share keys, so `a` and `b` can overlap.
            pool[i].key = int(i % std::size_t(n));
            const int p = pick(rng);
            if (i < std::size_t(n) && (p & 1)) {
                a.insert(pool[i]);
                sa.insert(pool[i].key);
            }
            if (i >= std::size_t(n) && (p & 2)) {
                b.insert(pool[i]);
                sb.insert(pool[i].key);
            }
        }
    }
    std::vector<int> ref(const pr::set<int> &s) const { return {s.begin(), s.end()}; }
};

enum class whole_op { merge, split, join, intersect, subtract, rebalance };

TEST(IntrusiveWhole, OperationsAgreeWithPrSetInContentsAndShape) {
    const struct {
        whole_op op;
        const char *name;
    } ops[] = {
        {whole_op::merge, "merge"},         {whole_op::split, "split"},
        {whole_op::join, "join"},           {whole_op::intersect, "intersect"},
        {whole_op::subtract, "subtract"},   {whole_op::rebalance, "rebalance"},
    };
    for (const auto &o : ops) {
        for (unsigned seed = 1; seed <= 6; ++seed) {
            for (int n : {1, 7, 60, 400}) {
                SCOPED_TRACE(std::string(o.name) + " seed " + std::to_string(seed) + " n " +
                             std::to_string(n));
                pair_of_sets p(seed, n);
                iset rest;  // split's upper part
                pr::set<int> srest;
                switch (o.op) {
                case whole_op::merge:
                    p.a.merge(p.b);
                    p.sa.merge(p.sb);
                    break;
                case whole_op::split:
                    rest = p.a.split(n / 2);
                    srest = p.sa.split(n / 2);
                    break;
                case whole_op::join: {
                    // Keep b's keys above a's: drop what is not.
                    const int top = p.a.empty() ? -1 : std::prev(p.a.end())->key;
                    p.b.erase(p.b.begin(), p.b.upper_bound(top));
                    p.sb.erase(p.sb.begin(), p.sb.upper_bound(top));
                    p.a.join(std::move(p.b));
                    p.sa.join(std::move(p.sb));
                    break;
                }
                case whole_op::intersect:
                    p.a.intersect(p.b);
                    p.sa.intersect(p.sb);
                    break;
                case whole_op::subtract:
                    p.a.subtract(p.b);
                    p.sa.subtract(p.sb);
                    break;
                case whole_op::rebalance:
                    p.a.rebalance();
                    p.sa.rebalance();
                    break;
                }
                for (const iset *s : {&p.a, &p.b, &rest})
                    ASSERT_TRUE(s->verify());
                EXPECT_EQ(keys_of(p.a), p.ref(p.sa));
                EXPECT_EQ(keys_of(p.b), p.ref(p.sb));
                EXPECT_EQ(keys_of(rest), p.ref(srest));
                // One core under both: the same operations, the same trees.
                EXPECT_EQ(postorder(p.a), postorder(p.sa));
                EXPECT_EQ(postorder(p.b), postorder(p.sb));
                EXPECT_EQ(postorder(rest), postorder(srest));
            }
        }
    }
}

// An element is in exactly one of the sets afterwards or in none; what
// intersect and subtract let go of can be linked again at once.
TEST(IntrusiveWhole, EveryObjectEndsInOneSetOrFree) {
    for (whole_op op : {whole_op::merge, whole_op::intersect, whole_op::subtract}) {
        pair_of_sets p(9, 300);
        // Iterators on every element of a, to see them follow.
        std::vector<std::pair<iset::iterator, item *>> held;
        for (auto it = p.a.begin(); it != p.a.end(); ++it)
            held.push_back({it, &*it});
        if (op == whole_op::merge)
            p.a.merge(p.b);
        else if (op == whole_op::intersect)
            p.a.intersect(p.b);
        else
            p.a.subtract(p.b);
        std::set<const item *> in_a, in_b;
        for (const item &i : p.a)
            in_a.insert(&i);
        for (const item &i : p.b)
            in_b.insert(&i);
        for (const item *i : in_a)
            EXPECT_EQ(in_b.count(i), 0u);
        for (const auto &h : held) {
            if (in_a.count(h.second)) {
                EXPECT_EQ(&*h.first, h.second);  // followed, unchanged
                EXPECT_EQ(p.a.iterator_to(*h.second), h.first);
            }
        }
        // The objects of the pool in neither set are free to link again
        // through the same member, in a set of their own.
        iset again;
        std::set<int> free_keys;
        for (item &i : p.pool) {
            if (!in_a.count(&i) && !in_b.count(&i)) {
                again.insert(i);
                free_keys.insert(i.key);
            }
        }
        EXPECT_TRUE(again.verify());
        EXPECT_EQ(again.size(), free_keys.size());
        EXPECT_TRUE(p.a.verify());
        EXPECT_TRUE(p.b.verify());
    }
}

TEST(IntrusiveWhole, ThrowingComparatorKeepsEveryElementInOneValidSet) {
    for (int when : {0, 1, 5, 40, 200}) {
        SCOPED_TRACE("throws at call " + std::to_string(when));
        pair_of_sets p(3, 200);
        const std::size_t total = p.a.size() + p.b.size();
        calls_left = when;
        try {
            p.a.merge(p.b);
        } catch (const std::runtime_error &) {
        }
        calls_left = -1;
        ASSERT_TRUE(p.a.verify());
        ASSERT_TRUE(p.b.verify());
        EXPECT_EQ(p.a.size() + p.b.size(), total);
    }
}

TEST(IntrusiveWhole, JoinRefusesKeysOutOfOrderAndItself) {
    std::vector<item> pool(6);
    iset low, high;
    for (int i = 0; i < 6; ++i) {
        pool[std::size_t(i)].key = i;
        (i < 3 ? low : high).insert(pool[std::size_t(i)]);
    }
    EXPECT_THROW(high.join(std::move(low)), std::invalid_argument);
    EXPECT_THROW(low.join(std::move(low)), std::invalid_argument);
    EXPECT_EQ(keys_of(low), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(keys_of(high), (std::vector<int>{3, 4, 5}));
    low.join(std::move(high));
    EXPECT_EQ(keys_of(low), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(high.empty());
    EXPECT_TRUE(low.verify());
}

// The iterator is pr::map's: moves by rank and distances, and the cached
// ends kept through erasure at either end.
TEST(IntrusiveWhole, IteratorMovesByRankAndCachedEnds) {
    std::vector<item> pool(101);
    iset s;
    for (std::size_t i = 0; i < pool.size(); ++i) {
        pool[i].key = int((i * 37) % pool.size());
        s.insert(pool[i]);
    }
    for (std::ptrdiff_t from : {0, 1, 50, 99, 100, 101}) {
        const iset::iterator it = s.begin() + from;
        EXPECT_EQ(it, std::next(s.begin(), from));
        EXPECT_EQ(it - s.begin(), from);
        EXPECT_EQ(s.end() - it, std::ptrdiff_t(s.size()) - from);
        for (std::ptrdiff_t d : {-3, -1, 0, 1, 2, 3, 40}) {
            if (from + d < 0 || from + d > std::ptrdiff_t(s.size()))
                continue;
            iset::const_iterator m = it;
            m += d;
            EXPECT_EQ(m, s.nth(std::size_t(from + d))) << from << " " << d;
            m -= d;
            EXPECT_EQ(m, iset::const_iterator(it));
        }
    }
    while (!s.empty()) {
        EXPECT_EQ(&*s.begin(), &*s.lower_bound(-1));
        EXPECT_EQ(&*std::prev(s.end()), &*s.nth(s.size() - 1));
        s.erase(s.size() % 2 ? s.begin() : std::prev(s.end()));
        ASSERT_TRUE(s.verify());
    }
    EXPECT_EQ(s.begin(), s.end());
}

// Two objects of one comparator type that order differently: every
// whole-set operation decides membership and order by the target's own
// comparator (the shared walk would take one order for the other).
struct by_direction {
    bool down;
    bool operator()(const item &a, const item &b) const {
        return down ? a.key > b.key : a.key < b.key;
    }
};
using dset = pr::intrusive_set<item, &item::link, by_direction>;

TEST(IntrusiveWhole, SetsOfTwoOrdersOfOneComparatorType) {
    // Keys 0..9 in `up` (ascending), 5..14 in `down` (descending), each in
    // an object of its own.
    for (int op = 0; op < 4; ++op) {
        SCOPED_TRACE("op " + std::to_string(op));
        std::vector<item> pool(20);
        dset up(by_direction{false}), down(by_direction{true});
        for (int k = 0; k < 10; ++k) {
            pool[std::size_t(k)].key = k;
            up.insert(pool[std::size_t(k)]);
            pool[std::size_t(10 + k)].key = k + (op == 3 ? 10 : 5);
            down.insert(pool[std::size_t(10 + k)]);
        }
        std::vector<int> want_up, want_down;
        if (op == 0) {  // merge: 10..14 move, 5..9 stay behind
            up.merge(down);
            want_up = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
            want_down = {9, 8, 7, 6, 5};
        } else if (op == 1) {
            up.intersect(down);
            want_up = {5, 6, 7, 8, 9};
            want_down = {14, 13, 12, 11, 10, 9, 8, 7, 6, 5};
        } else if (op == 2) {
            up.subtract(down);
            want_up = {0, 1, 2, 3, 4};
            want_down = {14, 13, 12, 11, 10, 9, 8, 7, 6, 5};
        } else {  // join: 10..19, all after 9 in up's order
            up.join(std::move(down));
            for (int k = 0; k < 20; ++k)
                want_up.push_back(k);
        }
        EXPECT_TRUE(up.verify() && down.verify());
        std::vector<int> got_up, got_down;
        for (const item &i : up)
            got_up.push_back(i.key);
        for (const item &i : down)
            got_down.push_back(i.key);
        EXPECT_EQ(got_up, want_up);
        EXPECT_EQ(got_down, want_down);
        up.clear();
        down.clear();
    }
}

}  // namespace
