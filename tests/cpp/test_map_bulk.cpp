// SPDX-License-Identifier: MIT
// Whole-tree operations and set algebra of pr::map and pr::set: the
// sorted_unique constructors and the O(n) range path, rebalance, split,
// join, merge, intersect and subtract. Checked against the standard
// algorithms, against the C module (which shares the core, so the shapes
// must match), for element identity, iterators, and what a comparator,
// value constructor or allocator that throws leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory_resource>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "model.hpp"
#include "pr/map.hpp"
#include "pr/set.hpp"
#include "support.hpp"

namespace {

using namespace support;

using IntMap = pr::map<int, int>;
using IntSet = pr::set<int>;

template <class C>
std::string shape(const C &c) {
    const std::vector<intptr_t> post = postorder_keys(c);
    return shape_from_postorder(post, 0, post.size());
}

// The shape the C module gives the same keys by loading them.
std::string loaded_c_shape(const std::vector<int> &sorted_keys) {
    pr_tree *t = pr_tree_new(int_cmp, record_key, nullptr);
    std::vector<void *> ks;
    for (int k : sorted_keys)
        ks.push_back(K(k));
    EXPECT_EQ(pr_tree_load_sorted(t, ks.data(), nullptr, ks.size()), 0);
    const std::string s = shape_of(t);
    pr_tree_destroy(t, false);
    return s;
}

std::vector<int> ints(int from, int to, int step = 1) {
    std::vector<int> v;
    for (int k = from; k < to; k += step)
        v.push_back(k);
    return v;
}

std::vector<std::pair<int, int>> pairs_of(const std::vector<int> &keys) {
    std::vector<std::pair<int, int>> v;
    for (int k : keys)
        v.emplace_back(k, k * 10);
    return v;
}

template <class M>
std::vector<std::pair<int, int>> contents(const M &m) {
    return {m.begin(), m.end()};
}

// ---- Building from sorted input ---------------------------------------------

TEST(MapLoad, SortedInputGetsTheCoreShapeInBothContainers) {
    for (int n : {0, 1, 2, 3, 10, 100, 1000}) {
        SCOPED_TRACE(n);
        const std::vector<int> keys = ints(1, n + 1);
        const auto pairs = pairs_of(keys);
        const std::string want = n ? loaded_c_shape(keys) : "-";
        const IntMap promised(pr::sorted_unique, pairs.begin(), pairs.end());
        const IntMap ranged(pairs.begin(), pairs.end());
        IntMap inserted;
        inserted.insert(pairs.begin(), pairs.end());
        const IntSet set_promised(pr::sorted_unique, keys.begin(), keys.end());
        for (const std::string &got :
             {shape(promised), shape(ranged), shape(inserted), shape(set_promised)})
            EXPECT_EQ(got, want);
        EXPECT_TRUE(promised.verify());
        EXPECT_TRUE(set_promised.verify());
        EXPECT_EQ(contents(promised), pairs);
    }
    const IntMap listed(pr::sorted_unique, {{1, 1}, {2, 2}, {3, 3}});
    EXPECT_EQ(shape(listed), "2(1,3)");
}

// The ordinary range forms take the O(n) path while the input ascends, then
// fall back to insertion: the contents are those of std::map, the first of
// equal keys kept.
TEST(MapLoad, RangeFallsBackFromTheFirstKeyOutOfOrder) {
    const std::vector<std::vector<int>> inputs = {
        {},           {5},          {1, 2, 3, 3, 4},    {1, 2, 9, 3, 4, 10},
        {5, 4, 3, 2}, {1, 1, 1, 1}, {2, 4, 6, 1, 3, 5}, ints(0, 300, 2),
    };
    for (const auto &keys : inputs) {
        std::vector<std::pair<int, int>> in;
        for (size_t i = 0; i < keys.size(); ++i)
            in.emplace_back(keys[i], int(i));
        const std::map<int, int> want(in.begin(), in.end());
        const IntMap got(in.begin(), in.end());
        EXPECT_TRUE(got.verify());
        EXPECT_EQ(contents(got), (std::vector<std::pair<int, int>>(want.begin(), want.end())));
        // Into a non-empty container nothing changes: insertion, one by one.
        IntMap grown{{-1, 0}};
        grown.insert(in.begin(), in.end());
        IntMap one_by_one{{-1, 0}};
        for (const auto &p : in)
            one_by_one.insert(one_by_one.end(), p);
        EXPECT_EQ(shape(grown), shape(one_by_one));
    }
}

TEST(MapLoad, BrokenPromiseAndThrowingCallbacksLeakNothing) {
    AllocStats stats;
    using A = TestAlloc<std::pair<const int, Val>>;
    using M = pr::map<int, Val, ThrowingLess, A>;
    std::vector<std::pair<int, int>> in = pairs_of(ints(0, 50));
    std::swap(in[30], in[31]);
    budget = 0;
    EXPECT_THROW(M(pr::sorted_unique, in.begin(), in.end(), ThrowingLess(), A(&stats)),
                 std::invalid_argument);
    EXPECT_EQ(stats.live, 0);
    // Every comparison, value construction and allocation of an ascending
    // load, failing in turn: nothing may stay allocated.
    std::swap(in[30], in[31]);
    for (long at = 1;; ++at) {
        budget = at;
        bool threw = false;
        try {
            M m(pr::sorted_unique, in.begin(), in.end(), ThrowingLess(), A(&stats));
            budget = 0;
            EXPECT_EQ(m.size(), in.size());
        } catch (const Boom &) {
            threw = true;
        }
        budget = 0;
        EXPECT_EQ(stats.live, 0) << "failure at event " << at;
        // The same load by insert(first, last) into an empty container:
        // a failure leaves it empty.
        M m{ThrowingLess(), A(&stats)};
        budget = at;
        try {
            m.insert(in.begin(), in.end());
        } catch (const Boom &) {
        }
        budget = 0;
        EXPECT_TRUE(m.empty() || m.size() == in.size());
        EXPECT_EQ(stats.live, long(m.size()));
        EXPECT_TRUE(m.verify());
        if (!threw)
            break;
    }
}

// ---- Rebalance ---------------------------------------------------------------

TEST(MapRebalance, LeastShapeAndIteratorsStay) {
    IntMap m;
    for (int k : ints(0, 2000))
        m.emplace(k, k);
    for (int k : ints(0, 2000))
        if (k % 10)
            m.erase(k);
    std::vector<IntMap::iterator> its;
    for (size_t i = 0; i < m.size(); i += 37)
        its.push_back(m.nth(i));
    const auto before = contents(m);
    m.rebalance();
    EXPECT_TRUE(m.verify());
    EXPECT_EQ(contents(m), before);
    EXPECT_EQ(shape(m), loaded_c_shape(ints(0, 2000, 10)));
    for (IntMap::iterator it : its)
        EXPECT_EQ(it->first, it->second);
    EXPECT_EQ(m.rank(its[1]), 37u);
    IntSet empty;
    empty.rebalance();
    EXPECT_TRUE(empty.verify() && empty.empty());
}

// ---- Split and join ------------------------------------------------------------

TEST(MapSplitJoin, SplitAtEveryKeyThenJoinBack) {
    const std::vector<int> keys = ints(0, 200, 2);
    for (int at = -1; at <= 200; at += 3) {
        SCOPED_TRACE(at);
        IntMap m;
        for (int k : keys)
            m.emplace(k, k);
        const auto moved_it = m.lower_bound(at);
        IntMap upper = m.split(at);
        EXPECT_TRUE(m.verify());
        EXPECT_TRUE(upper.verify());
        EXPECT_TRUE(m.empty() || std::prev(m.end())->first < at);
        EXPECT_TRUE(upper.empty() || upper.begin()->first >= at);
        EXPECT_EQ(m.size() + upper.size(), keys.size());
        // An iterator on a moved element now walks the new container.
        if (!upper.empty()) {
            EXPECT_EQ(std::distance(moved_it, upper.end()), std::ptrdiff_t(upper.size()));
        }
        if (!m.empty() && !upper.empty()) {
            EXPECT_THROW(upper.join(std::move(m)), std::invalid_argument) << "out of order";
            EXPECT_EQ(m.size() + upper.size(), keys.size()) << "a refused join changes nothing";
        }
        m.join(std::move(upper));
        EXPECT_TRUE(upper.empty());
        EXPECT_TRUE(m.verify());
        EXPECT_EQ(m.size(), keys.size());
    }
}

TEST(MapSplitJoin, HeterogeneousSplitAndSets) {
    pr::map<std::string, int, std::less<>> m{{"apple", 1}, {"kiwi", 2}, {"pear", 3}};
    auto upper = m.split("banana");
    EXPECT_EQ(m.size(), 1u);
    EXPECT_EQ(upper.begin()->first, "kiwi");
    IntSet s{1, 2, 3, 4, 5};
    IntSet high = s.split(3);
    EXPECT_EQ(std::vector<int>(high.begin(), high.end()), (std::vector<int>{3, 4, 5}));
    EXPECT_THROW(s.join(std::move(s)), std::invalid_argument);
    s.join(std::move(high));
    EXPECT_EQ(s.size(), 5u);
}

// A comparator that throws changes nothing in split or join.
TEST(MapSplitJoin, ThrowingComparatorChangesNothing) {
    using M = pr::map<int, int, ThrowingLess>;
    M m, other;
    for (int k : ints(0, 100))
        m.emplace(k, k);
    for (int k : ints(100, 120))
        other.emplace(k, k);
    const std::string before = shape(m);
    budget = 1;
    EXPECT_THROW(m.join(std::move(other)), Boom);
    budget = 0;
    EXPECT_EQ(other.size(), 20u);
    EXPECT_EQ(shape(m), before);
    for (long at = 1;; ++at) {
        SCOPED_TRACE(at);
        budget = at;
        try {
            M upper = m.split(50);
            budget = 0;
            EXPECT_EQ(upper.size(), 50u);
            break;
        } catch (const Boom &) {
            budget = 0;
            EXPECT_EQ(shape(m), before);
        }
    }
}

// Unequal allocators cannot trade nodes: join moves the elements instead.
TEST(MapSplitJoin, JoinAcrossMemoryResources) {
    std::pmr::monotonic_buffer_resource r1, r2;
    pr::pmr::map<int, std::string> a(&r1), b(&r2);
    for (int k : ints(0, 50))
        a.emplace(k, std::to_string(k));
    for (int k : ints(50, 120))
        b.emplace(k, std::to_string(k));
    a.join(std::move(b));
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(a.size(), 120u);
    EXPECT_TRUE(a.verify());
    EXPECT_EQ(a.at(99), "99");
    EXPECT_EQ(a.get_allocator().resource(), &r1);
}

// ---- Set algebra -----------------------------------------------------------------

// Random pairs of key sets of random sizes, with the corners: empty, one
// element, disjoint, interleaved, nested, equal, one side 1000 times the
// other.
std::vector<std::pair<std::set<int>, std::set<int>>> set_pairs() {
    model::Rng rng(77);
    auto random_set = [&rng](size_t n, int range) {
        std::set<int> s;
        while (s.size() < n)
            s.insert(int(rng.next() % unsigned(range)));
        return s;
    };
    auto span = [](int from, int to) {
        const std::vector<int> v = ints(from, to);
        return std::set<int>(v.begin(), v.end());
    };
    std::vector<std::pair<std::set<int>, std::set<int>>> v = {
        {{}, {}},
        {{}, span(0, 10)},
        {span(0, 10), {}},
        {{4}, {4}},
        {span(0, 100), span(100, 200)},
        {span(100, 200), span(0, 100)},
        {span(0, 1000), span(300, 400)},
        {span(0, 300), span(0, 300)},
        {random_set(10, 50000), random_set(10000, 50000)},
        {random_set(10000, 50000), random_set(10, 50000)},
    };
    for (int i = 0; i < 20; ++i) {
        const size_t na = rng.next() % 300, nb = rng.next() % 300;
        const int range = int(std::max(na, nb)) + 1 + int(rng.next() % 600);
        v.push_back({random_set(na, range), random_set(nb, range)});
    }
    return v;
}

template <class C>
C container_of(const std::set<int> &keys, int tag) {
    C c;
    for (int k : keys) {
        if constexpr (std::is_same<C, IntMap>::value)
            c.emplace(k, k * 10 + tag);
        else
            c.insert(k);
    }
    return c;
}

template <class C>
std::vector<int> keys_of(const C &c) {
    std::vector<int> v;
    for (const auto &e : c)
        v.push_back(key_part(e));
    return v;
}

template <class C>
void check_merge() {
    for (const auto &p : set_pairs()) {
        C dst = container_of<C>(p.first, 1), src = container_of<C>(p.second, 2);
        std::vector<int> uni, common;
        std::set_union(p.first.begin(), p.first.end(), p.second.begin(), p.second.end(),
                       std::back_inserter(uni));
        std::set_intersection(p.first.begin(), p.first.end(), p.second.begin(), p.second.end(),
                              std::back_inserter(common));
        // The address of every source element, to see that the same objects
        // moved over.
        std::map<int, const void *> src_objects;
        for (const auto &e : src)
            src_objects[key_part(e)] = &e;
        const auto src_first = src.begin();
        dst.merge(src);
        ASSERT_TRUE(dst.verify() && src.verify());
        EXPECT_EQ(keys_of(dst), uni);
        EXPECT_EQ(keys_of(src), common);
        for (const auto &e : dst) {
            if (!p.first.count(key_part(e))) {
                EXPECT_EQ(&e, src_objects[key_part(e)]) << "moved, not copied";
            }
        }
        if (!p.second.empty() && !p.first.count(*p.second.begin())) {
            EXPECT_EQ(&*src_first, src_objects[*p.second.begin()]) << "iterator followed";
        }
    }
}

TEST(MapSetAlgebra, MergeAgreesWithSetUnionAndMovesTheSameObjects) {
    check_merge<IntMap>();
    check_merge<IntSet>();
    // Another comparator type goes element by element, as std::map's does.
    IntMap a{{1, 1}, {3, 3}};
    pr::map<int, int, std::greater<int>> b{{2, 2}, {3, 30}};
    a.merge(b);
    EXPECT_EQ(keys_of(a), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(b.size(), 1u);
}

template <class C>
void check_keep(bool subtract) {
    for (const auto &p : set_pairs()) {
        C c = container_of<C>(p.first, 1);
        const C other = container_of<C>(p.second, 2);
        const std::string other_shape = shape(other);
        std::vector<int> want;
        if (subtract)
            std::set_difference(p.first.begin(), p.first.end(), p.second.begin(),
                                p.second.end(), std::back_inserter(want));
        else
            std::set_intersection(p.first.begin(), p.first.end(), p.second.begin(),
                                  p.second.end(), std::back_inserter(want));
        if (subtract)
            c.subtract(other);
        else
            c.intersect(other);
        ASSERT_TRUE(c.verify());
        EXPECT_EQ(keys_of(c), want);
        EXPECT_EQ(shape(other), other_shape) << "other is only read";
        if constexpr (std::is_same<C, IntMap>::value) {
            for (const auto &e : c) {
                EXPECT_EQ(e.second, e.first * 10 + 1) << "values of *this kept";
            }
        }
    }
}

TEST(MapSetAlgebra, IntersectAndSubtractAgreeWithTheStandardAlgorithms) {
    check_keep<IntMap>(false);
    check_keep<IntMap>(true);
    check_keep<IntSet>(false);
    check_keep<IntSet>(true);
    IntSet s{1, 2, 3};
    s.intersect(s);
    EXPECT_EQ(s.size(), 3u);
    s.subtract(s);
    EXPECT_TRUE(s.empty());
}

// The basic guarantee: a comparator that throws after a budget of calls
// leaves both containers valid, every element in exactly one of them, and
// nothing leaked (the values count their copies through the budget too, so
// only the comparator spends it here: nothing is built).
TEST(MapSetAlgebra, ThrowingComparatorKeepsEveryElementInOnePlace) {
    AllocStats stats;
    using A = TestAlloc<std::pair<const int, int>>;
    using M = pr::map<int, int, ThrowingLess, A>;
    const auto p = set_pairs()[20];
    for (int op = 0; op < 3; ++op) {
        for (long at = 1;; at += 7) {
            SCOPED_TRACE("op " + std::to_string(op) + ", call " + std::to_string(at));
            {
                M a{ThrowingLess(), A(&stats)}, b{ThrowingLess(), A(&stats)};
                for (int k : p.first)
                    a.emplace(k, 1);
                for (int k : p.second)
                    b.emplace(k, 2);
                std::multiset<std::pair<int, int>> before;
                before.insert(a.begin(), a.end());
                before.insert(b.begin(), b.end());
                budget = at;
                bool threw = false;
                try {
                    if (op == 0)
                        a.merge(b);
                    else if (op == 1)
                        a.intersect(b);
                    else
                        a.subtract(b);
                } catch (const Boom &) {
                    threw = true;
                }
                budget = 0;
                ASSERT_TRUE(a.verify());
                ASSERT_TRUE(b.verify());
                std::multiset<std::pair<int, int>> after;
                after.insert(a.begin(), a.end());
                after.insert(b.begin(), b.end());
                if (op == 0) {
                    EXPECT_EQ(after, before) << "an element lost or doubled";
                } else {
                    // Erasing may have begun; what is left was there before.
                    EXPECT_TRUE(std::includes(before.begin(), before.end(), after.begin(),
                                              after.end()));
                }
                EXPECT_EQ(stats.live, long(a.size() + b.size()));
                if (!threw)
                    break;
            }
            EXPECT_EQ(stats.live, 0);
        }
    }
}

// ---- Set algebra between two orders of one type -------------------------------

bool ascending(int a, int b) { return a < b; }
bool descending(int a, int b) { return a > b; }

// Two objects of one comparator type, two orders.
struct Direction {
    bool down;
    bool operator()(int a, int b) const { return down ? a > b : a < b; }
};

template <class C, class Cmp>
C filled(const std::set<int> &keys, Cmp cmp, int tag) {
    C c(cmp);
    for (int k : keys) {
        if constexpr (std::is_same<typename C::key_type, typename C::value_type>::value)
            c.insert(k);
        else
            c.emplace(k, k * 10 + tag);
    }
    return c;
}

template <class C>
std::set<int> key_set(const C &c) {
    const std::vector<int> v = keys_of(c);
    return {v.begin(), v.end()};
}

// Each operation, with the target in one order and the other container in
// the other, against the standard algorithms; verify() checks each result
// in its own order, and the sizes catch a key held twice.
template <class C, class Cmp>
void check_across_orders(Cmp ours, Cmp theirs) {
    for (const auto &p : set_pairs()) {
        std::set<int> uni, common, diff;
        std::set_union(p.first.begin(), p.first.end(), p.second.begin(), p.second.end(),
                       std::inserter(uni, uni.end()));
        std::set_intersection(p.first.begin(), p.first.end(), p.second.begin(),
                              p.second.end(), std::inserter(common, common.end()));
        std::set_difference(p.first.begin(), p.first.end(), p.second.begin(), p.second.end(),
                            std::inserter(diff, diff.end()));

        C dst = filled<C>(p.first, ours, 1), src = filled<C>(p.second, theirs, 2);
        dst.merge(src);
        ASSERT_TRUE(dst.verify() && src.verify());
        EXPECT_EQ(dst.size(), uni.size());
        EXPECT_EQ(key_set(dst), uni);
        EXPECT_EQ(key_set(src), common) << "what was present stays in the source";

        C a = filled<C>(p.first, ours, 1);
        const C other = filled<C>(p.second, theirs, 2);
        a.intersect(other);
        ASSERT_TRUE(a.verify());
        EXPECT_EQ(key_set(a), common);
        C b = filled<C>(p.first, ours, 1);
        b.subtract(other);
        ASSERT_TRUE(b.verify());
        EXPECT_EQ(key_set(b), diff);
        if constexpr (!std::is_same<typename C::key_type, typename C::value_type>::value) {
            for (const auto &e : a)
                EXPECT_EQ(e.second, e.first * 10 + 1) << "values of *this kept";
        }
    }
}

TEST(MapSetAlgebra, ComparatorObjectsThatOrderDifferently) {
    using FnSet = pr::set<int, bool (*)(int, int)>;
    using FnMap = pr::map<int, int, bool (*)(int, int)>;
    check_across_orders<FnSet>(&ascending, &descending);
    check_across_orders<FnSet>(&descending, &ascending);
    check_across_orders<FnMap>(&ascending, &descending);
    check_across_orders<pr::set<int, Direction>>(Direction{false}, Direction{true});
    check_across_orders<pr::map<int, int, Direction>>(Direction{true}, Direction{false});
    // The same function, or an empty comparator class, is one order: the
    // shared walk is right there too.
    check_across_orders<FnSet>(&descending, &descending);
    check_across_orders<pr::set<int, std::greater<int>>>(std::greater<int>(),
                                                         std::greater<int>());
}

// Where the orders differ, intersect marks what it finds before it changes
// anything: a comparator that throws at any call leaves the map exactly as
// it was, weights included (verify() checks them); subtract and merge keep
// every element in one place.
struct ThrowingDirection {
    bool down;
    bool operator()(int a, int b) const {
        spend();
        return down ? a > b : a < b;
    }
};

TEST(MapSetAlgebra, ThrowingComparatorAcrossOrders) {
    using M = pr::map<int, int, ThrowingDirection>;
    const auto p = set_pairs()[20];
    for (int op = 0; op < 3; ++op) {
        for (long at = 1;; at += 5) {
            SCOPED_TRACE("op " + std::to_string(op) + ", call " + std::to_string(at));
            M a(ThrowingDirection{false}), b(ThrowingDirection{true});
            for (int k : p.first)
                a.emplace(k, 1);
            for (int k : p.second)
                b.emplace(k, 2);
            const auto a_before = contents(a);
            std::multiset<std::pair<int, int>> before(a.begin(), a.end());
            before.insert(b.begin(), b.end());
            budget = at;
            bool threw = false;
            try {
                if (op == 0)
                    a.intersect(b);
                else if (op == 1)
                    a.subtract(b);
                else
                    a.merge(b);
            } catch (const Boom &) {
                threw = true;
            }
            budget = 0;
            ASSERT_TRUE(a.verify() && b.verify());
            std::multiset<std::pair<int, int>> after(a.begin(), a.end());
            after.insert(b.begin(), b.end());
            if (threw && op == 0) {
                EXPECT_EQ(contents(a), a_before);
            } else if (op == 2) {
                EXPECT_EQ(after, before);
            } else {
                EXPECT_TRUE(std::includes(before.begin(), before.end(), after.begin(),
                                          after.end()));
            }
            if (!threw)
                break;
        }
    }
}

// Keys ordered by their tens only, or by value, in one comparator type.
struct ByTens {
    int div;
    bool operator()(int a, int b) const { return a / div < b / div; }
};

TEST(MapSetAlgebra, JoinChecksTheOtherOrderUnderItsOwn) {
    using S = pr::set<int, bool (*)(int, int)>;
    // A descending source whose keys all follow ours: it joins, in our order.
    S a({1, 2, 3}, &ascending), b({6, 4, 5}, &descending);
    const int *four = &*b.find(4);
    a.join(std::move(b));
    EXPECT_TRUE(a.verify() && b.empty());
    EXPECT_EQ(keys_of(a), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(&*a.find(4), four) << "the node itself moved";

    // One key of the source before ours: refused, nothing changed (the one
    // comparison of its own first key would have let it through).
    S c({1, 5}, &ascending), d({9, 3}, &descending);
    EXPECT_THROW(c.join(std::move(d)), std::invalid_argument);
    EXPECT_EQ(keys_of(c), (std::vector<int>{1, 5}));
    EXPECT_EQ(keys_of(d), (std::vector<int>{9, 3}));
    EXPECT_TRUE(d.verify());

    // Keys distinct in the source's order but equivalent in ours: the first
    // comes, the second stays behind, and the join says so.
    pr::set<int, ByTens> tens({1, 25}, ByTens{10}), ones({41, 42}, ByTens{1});
    EXPECT_THROW(tens.join(std::move(ones)), std::invalid_argument);
    EXPECT_EQ(keys_of(tens), (std::vector<int>{1, 25, 41}));
    EXPECT_EQ(keys_of(ones), (std::vector<int>{42}));
    EXPECT_TRUE(tens.verify() && ones.verify());
    pr::set<int, ByTens> more({63, 52}, ByTens{1});
    tens.join(std::move(more));
    EXPECT_EQ(keys_of(tens), (std::vector<int>{1, 25, 41, 52, 63}));
    EXPECT_TRUE(tens.verify() && more.empty());

    // Between unequal allocators the elements are moved over, in our order.
    AllocStats stats;
    using A = TestAlloc<std::pair<const int, int>>;
    pr::map<int, int, Direction, A> m({{1, 10}}, Direction{false}, A(1, &stats)),
        n({{3, 30}, {2, 20}}, Direction{true}, A(2, &stats));
    m.join(std::move(n));
    EXPECT_EQ(contents(m), (std::vector<std::pair<int, int>>{{1, 10}, {2, 20}, {3, 30}}));
    EXPECT_TRUE(n.empty());
    EXPECT_EQ(stats.live, 3);
}

// ---- What merge costs -------------------------------------------------------------

// Counts its calls through a pointer; declared to order alike, so two of
// its objects take the shared walk.
struct CountingLess {
    long *calls;
    bool operator()(int a, int b) const {
        ++*calls;
        return a < b;
    }
};

}  // namespace

template <>
struct pr::comparators_order_alike<CountingLess> : std::true_type {};

namespace {

// merge makes at most 3 m log2(n/m + 1) comparisons for sizes m <= n, at
// every ratio and either way round: one element at a time only while that
// is within the bound too.
TEST(MapSetAlgebra, MergeComparisonsStayWithinThreeTimesTheBound) {
    model::Rng rng(2026);
    for (const long n : {1000L, 30000L}) {
        for (const long m : {1L, 3L, n / 1000, n / 100, n / 16, n / 9, n / 8, n / 2, n, 2 * n,
                             9 * n}) {
            long calls = 0;
            pr::set<int, CountingLess> dst(CountingLess{&calls}), src(CountingLess{&calls});
            while (long(dst.size()) < n)
                dst.insert(int(rng.next() >> 34));
            while (long(src.size()) < m)
                src.insert(int(rng.next() >> 34));
            const double lo = double(std::min(n, m)), hi = double(std::max(n, m));
            const double bound = lo * std::log2(hi / lo + 1.0);
            calls = 0;
            dst.merge(src);
            EXPECT_LE(double(calls), 3.0 * bound)
                << "n = " << n << ", m = " << m << ": " << double(calls) / bound
                << " times m log2(n/m + 1)";
            EXPECT_EQ(dst.size() + src.size(), size_t(n + m));
        }
    }
}

}  // namespace
