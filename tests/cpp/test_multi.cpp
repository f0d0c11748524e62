// SPDX-License-Identifier: MIT
// pr::multimap and pr::multiset: hinted insertion at every position, counts
// over many copies by rank, merges between the unique and the multi forms in
// every direction, node handles across them, the whole-tree operations with
// multiset meaning, failures from the user's callbacks, and the parts of the
// standard interface a model run does not reach (guides, comparisons,
// erase_if, pmr).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory_resource>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "pr/map.hpp"
#include "pr/multimap.hpp"
#include "pr/multiset.hpp"
#include "pr/set.hpp"
#include "support.hpp"

namespace {

using Items = std::vector<std::pair<int, int>>;

template <class C>
Items items(const C &c) {
    Items r;
    for (const auto &kv : c)
        r.emplace_back(int(kv.first), int(kv.second));
    return r;
}

// Keys with runs of equals and gaps between them; the mapped value tags the
// insertion.
const Items kRuns = {{1, 0}, {3, 1}, {1, 2}, {5, 3}, {3, 4}, {1, 5}, {7, 6}};

// ---- Hinted insertion -----------------------------------------------------

// Every key (below, inside and above the runs, present and absent) with a
// hint at every position, by insert(hint, v), emplace_hint and insert(hint,
// node): the element lands where std::multimap puts it, which is as close
// before the hint as the order allows.
TEST(MultiHint, EveryKeyAtEveryHintLandsWhereTheStandardPutsIt) {
    const pr::multimap<int, int> base(kRuns.begin(), kRuns.end());
    const std::multimap<int, int> model_base(kRuns.begin(), kRuns.end());
    ASSERT_EQ(items(base), items(model_base));
    for (int how = 0; how < 3; ++how) {
        for (int key = 0; key <= 8; ++key) {
            for (size_t r = 0; r <= base.size(); ++r) {
                SCOPED_TRACE("how " + std::to_string(how) + ", key " + std::to_string(key) +
                             ", hint at " + std::to_string(r));
                pr::multimap<int, int> c = base;
                std::multimap<int, int> model = model_base;
                auto mit = model.insert(std::next(model.begin(), std::ptrdiff_t(r)), {key, 99});
                pr::multimap<int, int>::iterator it;
                if (how == 0) {
                    it = c.insert(c.nth(r), {key, 99});
                } else if (how == 1) {
                    it = c.emplace_hint(c.nth(r), key, 99);
                } else {
                    pr::multimap<int, int> donor{{key, 99}};
                    it = c.insert(c.nth(r), donor.extract(donor.begin()));
                }
                EXPECT_EQ(items(c), items(model));
                EXPECT_EQ(c.rank(it), size_t(std::distance(model.begin(), mit)));
                EXPECT_TRUE(c.verify());
            }
        }
    }
}

// A hint names the run to join: sorted input with repeats, each element
// hinted at end(), appends every one of them in order with one comparison.
TEST(MultiHint, AscendingInputAtEndCostsOneComparisonEach) {
    long calls = 0;
    const auto counting = [&calls](int a, int b) {
        ++calls;
        return a < b;
    };
    pr::multiset<int, decltype(counting)> s(counting);
    for (int i = 0; i < 1000; ++i)
        s.insert(s.end(), i / 10);
    EXPECT_EQ(s.size(), 1000u);
    EXPECT_LE(calls, 1000);
    EXPECT_TRUE(s.verify());
}

// ---- Counting by rank -----------------------------------------------------

// count, equal_range, lower and upper bound of a key with 33,333 copies in a
// 100,000-element multiset: each a few descents, never a walk over the run.
TEST(MultiCount, ManyCopiesAreCountedInLogarithmicComparisons) {
    long calls = 0;
    const auto counting = [&calls](int a, int b) {
        ++calls;
        return a < b;
    };
    pr::multiset<int, decltype(counting)> s(counting);
    std::mt19937 rng(5);
    std::vector<int> keys;
    for (int i = 0; i < 100000; ++i)
        keys.push_back(i % 3 == 0 ? 500 : int(rng() % 1000));
    std::shuffle(keys.begin(), keys.end(), rng);
    for (int k : keys)
        s.insert(k);
    const size_t copies = size_t(std::count(keys.begin(), keys.end(), 500));
    ASSERT_GE(copies, 33333u);

    // Each lookup is at most two descents of height + 1 comparisons.
    const long height = long(s.height());
    EXPECT_LE(height, long(3 * std::log2(100000.0)));
    const long bound = 2 * (height + 2);
    calls = 0;
    EXPECT_EQ(s.count(500), copies);
    EXPECT_LE(calls, bound);
    calls = 0;
    const auto er = s.equal_range(500);
    EXPECT_LE(calls, bound);
    EXPECT_EQ(size_t(er.second - er.first), copies);
    EXPECT_EQ(*er.first, 500);
    EXPECT_TRUE(er.first == s.begin() || *std::prev(er.first) < 500);
    EXPECT_TRUE(er.second == s.end() || *er.second > 500);
    calls = 0;
    EXPECT_EQ(s.index_of(501) - s.index_of(500), copies);
    EXPECT_LE(calls, bound);

    // Erasing the run returns its count and leaves the rest.
    EXPECT_EQ(s.erase(500), copies);
    EXPECT_EQ(s.size(), 100000u - copies);
    EXPECT_EQ(s.count(500), 0u);
    EXPECT_TRUE(s.verify());
}

// ---- Merges between the unique and the multi forms ------------------------

// Each direction against the standard containers' merge of the same input:
// what moves, what stays in the source, and in which order equal keys end.
TEST(MultiMerge, AllFourDirectionsMatchTheStandard) {
    const Items dst = {{2, 0}, {4, 1}, {4, 2}, {6, 3}};
    const Items src = {{1, 10}, {2, 11}, {4, 12}, {4, 13}, {5, 14}, {5, 15}, {7, 16}};
    {
        // map <- multimap: one element per key absent here.
        pr::map<int, int> a(dst.begin(), dst.end());
        pr::multimap<int, int> b(src.begin(), src.end());
        std::map<int, int> ma(dst.begin(), dst.end());
        std::multimap<int, int> mb(src.begin(), src.end());
        a.merge(b);
        ma.merge(mb);
        EXPECT_EQ(items(a), items(ma));
        EXPECT_EQ(items(b), items(mb));
        EXPECT_TRUE(a.verify() && b.verify());
    }
    {
        // multimap <- map: everything, after the equal keys here.
        pr::multimap<int, int> a(dst.begin(), dst.end());
        pr::map<int, int> b(src.begin(), src.end());
        std::multimap<int, int> ma(dst.begin(), dst.end());
        std::map<int, int> mb(src.begin(), src.end());
        a.merge(b);
        ma.merge(mb);
        EXPECT_EQ(items(a), items(ma));
        EXPECT_TRUE(b.empty());
        EXPECT_TRUE(a.verify());
    }
    {
        // multimap <- multimap, the same type (by splitting and joining)
        // and another comparator type (element by element).
        std::multimap<int, int> ma(dst.begin(), dst.end());
        std::multimap<int, int> mb(src.begin(), src.end());
        ma.merge(mb);
        pr::multimap<int, int> a(dst.begin(), dst.end());
        pr::multimap<int, int> b(src.begin(), src.end());
        a.merge(b);
        EXPECT_EQ(items(a), items(ma));
        EXPECT_TRUE(b.empty());
        pr::multimap<int, int> a2(dst.begin(), dst.end());
        pr::multimap<int, int, std::greater<int>> b2(src.begin(), src.end());
        a2.merge(b2);
        EXPECT_EQ(items(a2)[0].first, 1);
        std::multimap<int, int> ma2(dst.begin(), dst.end());
        std::multimap<int, int, std::greater<int>> mb2(src.begin(), src.end());
        ma2.merge(mb2);
        EXPECT_EQ(items(a2), items(ma2));
        EXPECT_TRUE(b2.empty());
        EXPECT_TRUE(a.verify() && a2.verify());
    }
    {
        // set <- multiset and multiset <- set.
        const std::vector<int> sd = {2, 4, 4, 6}, ss = {1, 2, 4, 4, 5, 5, 7};
        pr::set<int> a(sd.begin(), sd.end());
        pr::multiset<int> b(ss.begin(), ss.end());
        std::set<int> ma(sd.begin(), sd.end());
        std::multiset<int> mb(ss.begin(), ss.end());
        a.merge(b);
        ma.merge(mb);
        EXPECT_TRUE(std::equal(a.begin(), a.end(), ma.begin(), ma.end()));
        EXPECT_TRUE(std::equal(b.begin(), b.end(), mb.begin(), mb.end()));
        pr::multiset<int> c(sd.begin(), sd.end());
        pr::set<int> d(ss.begin(), ss.end());
        std::multiset<int> mc(sd.begin(), sd.end());
        std::set<int> md(ss.begin(), ss.end());
        c.merge(d);
        mc.merge(md);
        EXPECT_TRUE(std::equal(c.begin(), c.end(), mc.begin(), mc.end()));
        EXPECT_TRUE(d.empty());
        EXPECT_TRUE(a.verify() && b.verify() && c.verify());
    }
}

// The nodes themselves move: iterators into the source now reach the same
// elements in the destination, which keeps every copy in order.
TEST(MultiMerge, IteratorsFollowTheirElements) {
    pr::multimap<int, int> a, b;
    for (int i = 0; i < 3000; ++i) {
        a.emplace(i % 50, i);
        b.emplace(i % 70, -i);
    }
    std::vector<std::pair<pr::multimap<int, int>::iterator, std::pair<const int, int>>> held;
    for (size_t r = 0; r < b.size(); r += 97)
        held.emplace_back(b.nth(r), *b.nth(r));
    std::multimap<int, int> ma(a.begin(), a.end()), mb(b.begin(), b.end());
    a.merge(b);
    ma.merge(mb);
    EXPECT_EQ(items(a), items(ma));
    for (const auto &h : held) {
        EXPECT_EQ(*h.first, h.second);
        EXPECT_EQ(*std::next(ma.begin(), std::ptrdiff_t(a.rank(h.first))), h.second);
    }
    EXPECT_TRUE(a.verify());
}

// ---- Node handles ---------------------------------------------------------

TEST(MultiNodeHandle, HandlesMoveBetweenTheUniqueAndTheMultiForms) {
    static_assert(std::is_same<pr::multimap<int, int>::node_type,
                               pr::map<int, int>::node_type>::value,
                  "a multimap's node handle is the map's");
    static_assert(std::is_same<pr::multiset<int>::node_type, pr::set<int>::node_type>::value,
                  "a multiset's node handle is the set's");
    pr::multimap<int, int> mm(kRuns.begin(), kRuns.end());
    pr::map<int, int> m{{1, 100}, {4, 101}};

    // Into the map: a present key refuses it, the handle keeps it.
    auto nh = mm.extract(mm.find(3));
    EXPECT_EQ(nh.key(), 3);
    EXPECT_EQ(nh.mapped(), 1);
    nh.key() = 4;
    auto r = m.insert(std::move(nh));
    EXPECT_FALSE(r.inserted);
    EXPECT_EQ(r.position->second, 101);
    ASSERT_FALSE(r.node.empty());
    // With a new key it goes in.
    r.node.key() = 2;
    auto r2 = m.insert(std::move(r.node));
    EXPECT_TRUE(r2.inserted);
    EXPECT_EQ(items(m), (Items{{1, 100}, {2, 1}, {4, 101}}));

    // And back into the multimap from the map: always in, after its equals.
    auto back = mm.insert(m.extract(1));
    EXPECT_EQ(back->second, 100);
    EXPECT_EQ(items(mm), (Items{{1, 0}, {1, 2}, {1, 5}, {1, 100}, {3, 4}, {5, 3}, {7, 6}}));
    EXPECT_TRUE(std::prev(back)->second == 5);

    // An empty handle inserts nothing and gives end().
    EXPECT_TRUE(mm.insert(pr::multimap<int, int>::node_type()) == mm.end());
    EXPECT_TRUE(mm.insert(mm.begin(), pr::multimap<int, int>::node_type()) == mm.end());
    EXPECT_TRUE(mm.extract(42).empty());
    EXPECT_TRUE(mm.verify() && m.verify());
}

// ---- Whole-tree operations ------------------------------------------------

TEST(MultiWholeTree, SortedEquivalentInputWithRepeats) {
    const std::vector<int> keys = {1, 1, 2, 2, 2, 5, 9, 9};
    pr::multiset<int> s(pr::sorted_equivalent, keys.begin(), keys.end());
    EXPECT_TRUE(std::equal(s.begin(), s.end(), keys.begin(), keys.end()));
    EXPECT_TRUE(s.verify());
    // Least internal path length: the height of a complete tree.
    EXPECT_EQ(s.height(), 3u);

    // The mapped values keep their order among equal keys.
    const Items pairs = {{1, 0}, {1, 1}, {1, 2}, {4, 3}, {4, 4}};
    pr::multimap<int, int> m(pr::sorted_equivalent, pairs.begin(), pairs.end());
    EXPECT_EQ(items(m), pairs);

    // A descent anywhere is refused, with nothing kept.
    support::AllocStats stats;
    using Alloc = support::TestAlloc<int>;
    const std::vector<int> bad = {1, 2, 2, 1, 3};
    EXPECT_THROW((pr::multiset<int, std::less<int>, Alloc>(pr::sorted_equivalent, bad.begin(),
                                                           bad.end(), std::less<int>(),
                                                           Alloc(&stats))),
                 std::invalid_argument);
    EXPECT_EQ(stats.live, 0);
    // Unsorted input through the plain constructor keeps every copy.
    pr::multiset<int> any(bad.begin(), bad.end());
    EXPECT_EQ(any.size(), bad.size());
    EXPECT_EQ(any.count(2), 2u);
}

TEST(MultiWholeTree, SplitKeepsEqualKeysTogetherAndJoinAcceptsEqualEnds) {
    pr::multimap<int, int> m;
    for (int i = 0; i < 400; ++i)
        m.emplace(i % 20, i);
    const Items all = items(m);
    for (int k : {-1, 0, 7, 19, 20}) {
        SCOPED_TRACE("split at " + std::to_string(k));
        pr::multimap<int, int> lo = m;
        auto it = lo.lower_bound(k);
        const bool at_end = it == lo.end();
        const size_t at = lo.rank(it);
        pr::multimap<int, int> hi = lo.split(k);
        EXPECT_EQ(lo.size(), at);
        EXPECT_TRUE(lo.empty() || std::prev(lo.end())->first < k);
        EXPECT_TRUE(hi.empty() || hi.begin()->first >= k);
        if (!at_end) {
            EXPECT_EQ(hi.rank(it), 0u);  // the iterator followed its element
        }
        EXPECT_TRUE(lo.verify() && hi.verify());
        lo.join(std::move(hi));
        EXPECT_EQ(items(lo), all);
    }
    // Equal keys at the seam are in order; a smaller key after is not.
    pr::multimap<int, int> a{{1, 0}, {2, 1}}, b{{2, 2}, {3, 3}}, c{{1, 4}};
    a.join(std::move(b));
    EXPECT_EQ(items(a), (Items{{1, 0}, {2, 1}, {2, 2}, {3, 3}}));
    EXPECT_THROW(a.join(std::move(c)), std::invalid_argument);
    EXPECT_EQ(c.size(), 1u);
    EXPECT_EQ(a.size(), 4u);

    // Rebalancing relinks, never reorders.
    pr::multimap<int, int> r;
    for (int i = 0; i < 300; ++i)
        r.emplace(i % 3, i);
    const Items before = items(r);
    r.rebalance();
    EXPECT_EQ(items(r), before);
    EXPECT_TRUE(r.verify());
}

// Copies counted as std::set_intersection and std::set_difference count
// them (the first min(a, b) of a key's copies kept, or the last a - b),
// for every mix of copies on both sides.
TEST(MultiWholeTree, IntersectAndSubtractCountCopies) {
    for (int ca = 0; ca <= 3; ++ca) {
        for (int cb = 0; cb <= 3; ++cb) {
            SCOPED_TRACE("copies " + std::to_string(ca) + " and " + std::to_string(cb));
            Items in_a, in_b;
            int tag = 0;
            for (int k = 0; k < 6; ++k) {
                for (int i = 0; i < (k % 2 ? ca : cb); ++i)
                    in_a.emplace_back(k, tag++);
                for (int i = 0; i < (k % 3 ? cb : ca); ++i)
                    in_b.emplace_back(k, tag++);
            }
            const pr::multimap<int, int> a(in_a.begin(), in_a.end());
            const pr::multimap<int, int> b(in_b.begin(), in_b.end());
            const std::multimap<int, int> ma(in_a.begin(), in_a.end());
            const std::multimap<int, int> mb(in_b.begin(), in_b.end());
            const auto by_key = ma.value_comp();
            Items want_i, want_s;
            std::set_intersection(ma.begin(), ma.end(), mb.begin(), mb.end(),
                                  std::back_inserter(want_i), by_key);
            std::set_difference(ma.begin(), ma.end(), mb.begin(), mb.end(),
                                std::back_inserter(want_s), by_key);
            pr::multimap<int, int> i = a, s = a;
            i.intersect(b);
            s.subtract(b);
            EXPECT_EQ(items(i), want_i);
            EXPECT_EQ(items(s), want_s);
            EXPECT_TRUE(i.verify() && s.verify());
        }
    }
    pr::multiset<int> self{1, 1, 2};
    self.intersect(self);
    EXPECT_EQ(self.size(), 3u);
    self.subtract(self);
    EXPECT_TRUE(self.empty());
}

// Counts its calls in a static, so that it stays an empty class: two of
// them order alike, and the set algebra takes its shared walk.
struct CountingLess {
    static inline long calls = 0;
    bool operator()(int a, int b) const {
        ++calls;
        return a < b;
    }
};

// A few elements against many (either way round) cost about m log(n/m)
// comparisons, not a walk over the large side, also when its keys repeat.
TEST(MultiWholeTree, SetAlgebraWithASmallSideIsSublinear) {
    long &calls = CountingLess::calls;
    using S = pr::multiset<int, CountingLess>;
    S big;
    for (int i = 0; i < 100000; ++i)
        big.insert(big.end(), i / 100);  // 1000 keys, 100 copies each
    S small;
    for (int k : {3, 3, 250, 251, 600, 600, 600, 999, 1000, 2000})
        small.insert(k);
    const double m = 10, n = 100000;
    const long bound = long(8 * m * std::log2(n / m + 1));
    for (int op = 0; op < 4; ++op) {
        SCOPED_TRACE("op " + std::to_string(op));
        S x = op < 2 ? big : small;
        const S &y = op < 2 ? small : big;
        calls = 0;
        if (op % 2)
            x.subtract(y);
        else
            x.intersect(y);
        EXPECT_LE(calls, bound);
        EXPECT_TRUE(x.verify());
        const std::vector<int> got(x.begin(), x.end());
        if (op == 0 || op == 2) {
            EXPECT_EQ(got, (std::vector<int>{3, 3, 250, 251, 600, 600, 600, 999}));
        } else if (op == 3) {
            EXPECT_EQ(got, (std::vector<int>{1000, 2000}));
        } else {
            EXPECT_EQ(got.size(), 100000u - 8u);
        }
    }
    // Merging the few into the many, too.
    S x = big;
    calls = 0;
    S y = small;
    x.merge(y);
    EXPECT_LE(calls, bound);
    EXPECT_EQ(x.size(), 100010u);
    EXPECT_EQ(x.count(600), 103u);
}

// Two objects of one comparator type, two orders: the result is what our
// comparator makes of the other's elements, copies counted, and the
// elements come from both in the order the standard's one-at-a-time
// insertion gives (the source's own order among its equals).
struct Direction {
    bool down;
    bool operator()(int a, int b) const { return down ? a > b : a < b; }
};

TEST(MultiWholeTree, ComparatorObjectsThatOrderDifferently) {
    using M = pr::multimap<int, int, Direction>;
    using SM = std::multimap<int, int, Direction>;
    std::mt19937 rng(17);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const Direction ours{round % 2 == 0}, theirs{round % 2 != 0};
        Items in_a, in_b;
        for (int i = int(rng() % 30); i > 0; --i)
            in_a.emplace_back(int(rng() % 6), i);
        for (int i = int(rng() % 30); i > 0; --i)
            in_b.emplace_back(int(rng() % 6), 100 + i);
        const M a(in_a.begin(), in_a.end(), ours), b(in_b.begin(), in_b.end(), theirs);
        const SM ma(in_a.begin(), in_a.end(), ours), mb(in_b.begin(), in_b.end(), theirs);

        M merged = a, source = b;
        SM mmerged = ma, msource = mb;
        merged.merge(source);
        mmerged.merge(msource);
        EXPECT_EQ(items(merged), items(mmerged));
        EXPECT_TRUE(source.empty() && merged.verify());

        // The other side as our comparator sees it: its elements sorted by
        // ours, equals in its own order.
        Items b_ours(mb.begin(), mb.end());
        std::stable_sort(b_ours.begin(), b_ours.end(),
                         [&](const auto &x, const auto &y) { return ours(x.first, y.first); });
        const auto by_key = [&](const auto &x, const auto &y) { return ours(x.first, y.first); };
        Items want_i, want_s;
        std::set_intersection(ma.begin(), ma.end(), b_ours.begin(), b_ours.end(),
                              std::back_inserter(want_i), by_key);
        std::set_difference(ma.begin(), ma.end(), b_ours.begin(), b_ours.end(),
                            std::back_inserter(want_s), by_key);
        M i = a, d = a;
        i.intersect(b);
        d.subtract(b);
        EXPECT_EQ(items(i), want_i);
        EXPECT_EQ(items(d), want_s);
        EXPECT_TRUE(i.verify() && d.verify());
    }

    // A join checks every key of the other order against our last.
    M lo({{1, 0}, {2, 1}}, Direction{false}), hi({{5, 2}, {2, 3}, {3, 4}}, Direction{true});
    lo.join(std::move(hi));
    EXPECT_EQ(items(lo), (Items{{1, 0}, {2, 1}, {2, 3}, {3, 4}, {5, 2}}));
    M lo2({{1, 0}, {2, 1}}, Direction{false}), bad({{5, 2}, {1, 3}}, Direction{true});
    EXPECT_THROW(lo2.join(std::move(bad)), std::invalid_argument);
    EXPECT_EQ(bad.size(), 2u);
    EXPECT_EQ(lo2.size(), 2u);
}

// Where the orders differ, the counted intersection marks before it
// changes anything: a comparator that throws at any call leaves the
// multimap exactly as it was, weights included.
struct ThrowingDirection {
    bool down;
    bool operator()(int a, int b) const {
        support::spend();
        return down ? a > b : a < b;
    }
};

TEST(MultiWholeTree, ThrowingComparatorAcrossOrders) {
    using M = pr::multimap<int, int, ThrowingDirection>;
    for (long at = 1;; at += 3) {
        SCOPED_TRACE("call " + std::to_string(at));
        support::budget = 0;
        M a(ThrowingDirection{false}), b(ThrowingDirection{true});
        for (int i = 0; i < 24; ++i) {
            a.emplace(i % 5, i);
            b.emplace(i % 7, 100 + i);
        }
        const Items before = items(a);
        support::budget = at;
        bool threw = false;
        try {
            a.intersect(b);
        } catch (const support::Boom &) {
            threw = true;
        }
        support::budget = 0;
        ASSERT_TRUE(a.verify());
        if (!threw)
            break;
        EXPECT_EQ(items(a), before);
    }
}

// ---- Failures from the user's callbacks ------------------------------------

// A comparator, value copy or allocation that fails at a random point of an
// insertion, a merge, a split or a set operation: nothing leaks, the
// containers stay valid, an insertion that failed changed nothing, and every
// element of a merge is in exactly one of the two.
TEST(MultiFailures, ThrowingCallbacksLeaveValidContainers) {
    using support::budget;
    using Alloc = support::BudgetAlloc<std::pair<const int, support::Val>>;
    using M = pr::multimap<int, support::Val, support::ThrowingLess, Alloc>;
    const auto content = [](const M &m) {
        Items r;
        for (const auto &kv : m)
            r.emplace_back(kv.first, kv.second.v);
        return r;
    };
    std::mt19937 rng(99);
    for (int round = 0; round < 600; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        budget = 0;
        support::AllocStats stats;
        {
            const Alloc alloc(&stats);
            M a(support::ThrowingLess(), alloc), b(support::ThrowingLess(), alloc);
            for (int i = 0; i < 40; ++i) {
                a.emplace(int(rng() % 8), i);
                b.emplace(int(rng() % 8), 100 + i);
            }
            const Items before_a = content(a), before_b = content(b);
            const int op = round % 7;
            budget = long(rng() % 60) + 1;
            bool threw = false;
            try {
                switch (op) {
                case 0:
                    a.insert({3, 7});
                    break;
                case 1:
                    a.emplace_hint(a.nth(rng() % 41), 5, 7);
                    break;
                case 2:
                    a.merge(b);
                    break;
                case 3:
                    a.intersect(b);
                    break;
                case 4:
                    a.subtract(b);
                    break;
                case 5: {
                    M hi = a.split(4);
                    budget = 0;
                    a.join(std::move(hi));
                    break;
                }
                case 6:
                    a.erase(3);
                    break;
                }
            } catch (const support::Boom &) {
                threw = true;
            }
            budget = 0;
            EXPECT_TRUE(a.verify() && b.verify());
            if (threw && (op <= 1 || op == 5 || op == 6)) {
                EXPECT_EQ(content(a), before_a);
            }
            if (op == 2) {
                Items both = content(a), all = before_a;
                const Items rest = content(b);
                both.insert(both.end(), rest.begin(), rest.end());
                all.insert(all.end(), before_b.begin(), before_b.end());
                std::sort(both.begin(), both.end());
                std::sort(all.begin(), all.end());
                EXPECT_EQ(both, all);
                if (!threw) {
                    std::multimap<int, int> ma(before_a.begin(), before_a.end());
                    std::multimap<int, int> mb(before_b.begin(), before_b.end());
                    ma.merge(mb);
                    EXPECT_EQ(content(a), items(ma));
                }
            }
        }
        EXPECT_EQ(stats.live, 0);
    }
}

// ---- The rest of the standard interface -------------------------------------

TEST(MultiInterface, ConstructionGuidesAndComparisons) {
    const std::vector<std::pair<int, std::string>> v = {{2, "b"}, {1, "a"}, {2, "c"}};
    pr::multimap g1(v.begin(), v.end());
    static_assert(std::is_same<decltype(g1), pr::multimap<int, std::string>>::value, "");
    pr::multimap g2{std::pair<int, long>{1, 2L}, {1, 3L}};
    static_assert(std::is_same<decltype(g2), pr::multimap<int, long>>::value, "");
    pr::multimap g3(v.begin(), v.end(), std::greater<int>());
    static_assert(std::is_same<decltype(g3),
                               pr::multimap<int, std::string, std::greater<int>>>::value,
                  "");
    pr::multiset s1{3, 1, 3};
    static_assert(std::is_same<decltype(s1), pr::multiset<int>>::value, "");
    const std::vector<int> iv = {1, 1};
    pr::multiset s2(iv.begin(), iv.end(), std::greater<int>());
    static_assert(std::is_same<decltype(s2), pr::multiset<int, std::greater<int>>>::value, "");
    pr::multiset s3(iv.begin(), iv.end(), std::allocator<int>());
    static_assert(std::is_same<decltype(s3), pr::multiset<int>>::value, "");

    EXPECT_EQ(g1.size(), 3u);
    EXPECT_EQ(g1.count(2), 2u);
    EXPECT_EQ(std::next(g1.begin())->second, "b");  // first of the 2s, as inserted
    EXPECT_EQ(g3.begin()->second, "b");
    EXPECT_EQ(s1.count(3), 2u);

    // Returns of insert and emplace: always an iterator to the new element.
    pr::multimap<int, std::string> m;
    static_assert(std::is_same<decltype(m.insert({1, "x"})),
                               pr::multimap<int, std::string>::iterator>::value,
                  "");
    auto a = m.insert({1, "x"});
    auto b = m.emplace(1, "y");
    auto c = m.insert(std::pair<int, const char *>(1, "z"));
    EXPECT_EQ(a->second, "x");
    EXPECT_EQ(b->second, "y");
    EXPECT_EQ(c->second, "z");
    EXPECT_EQ(m.rank(c), 2u);
    m.insert({{0, "p"}, {1, "q"}});
    EXPECT_EQ(std::prev(m.end())->second, "q");

    // Comparisons are lexicographical over every element, copies included.
    pr::multiset<int> x{1, 2, 2}, y{1, 2, 2}, z{1, 2, 2, 2};
    EXPECT_TRUE(x == y);
    EXPECT_TRUE(x != z);
    EXPECT_TRUE(x < z && z > x && x <= y && y >= x);
    EXPECT_TRUE(m.value_comp()(*m.begin(), *std::prev(m.end())));

    // Swap, member and free, keeps iterators on their elements.
    auto held = z.find(2);
    swap(x, z);
    EXPECT_EQ(x.size(), 4u);
    EXPECT_EQ(x.rank(held), 1u);
    x.swap(z);
    EXPECT_EQ(z.size(), 4u);
}

TEST(MultiInterface, EraseIfContainsTransparentAndPmr) {
    pr::multimap<std::string, int, std::less<>> m{{"a", 1}, {"b", 2}, {"b", 3}, {"c", 4}};
    const std::string_view b = "b";
    EXPECT_EQ(m.count(b), 2u);
    EXPECT_TRUE(m.contains(b));
    EXPECT_FALSE(m.contains(std::string_view("bb")));
    const auto er = m.equal_range(b);
    EXPECT_EQ(std::distance(er.first, er.second), 2);
    EXPECT_EQ(m.find(b)->second, 2);
    EXPECT_EQ(m.lower_bound(b)->second, 2);
    EXPECT_EQ(m.upper_bound(b)->first, "c");
    EXPECT_EQ(m.index_of(b), 1u);

    EXPECT_EQ(erase_if(m, [](const auto &kv) { return kv.second % 2 == 1; }), 2u);
    EXPECT_EQ(m.size(), 2u);
    EXPECT_EQ(m.begin()->second, 2);
    pr::multiset<int> s{1, 1, 2, 3, 3, 3};
    EXPECT_EQ(erase_if(s, [](int k) { return k == 3; }), 3u);
    EXPECT_EQ(s.size(), 3u);

    // Nodes from a memory resource; the allocator goes with the copies.
    std::pmr::monotonic_buffer_resource pool;
    pr::pmr::multimap<int, std::pmr::string> pm(&pool);
    pm.emplace(1, "one");
    pm.emplace(1, "uno");
    EXPECT_EQ(pm.get_allocator().resource(), &pool);
    EXPECT_EQ(pm.begin()->second.get_allocator().resource(), &pool);
    pr::pmr::multiset<int> ps(&pool);
    ps.insert({5, 5, 4});
    EXPECT_EQ(ps.count(5), 2u);
    static_assert(std::is_same<pr::pmr::multiset<int>,
                               pr::multiset<int, std::less<int>,
                                            std::pmr::polymorphic_allocator<int>>>::value,
                  "");
    EXPECT_GE(ps.max_size(), 1000000u);
}

}  // namespace
