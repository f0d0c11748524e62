// SPDX-License-Identifier: MIT
// pr::augmented_map and pr::augmented_set against brute force, with
// summaries that are not commutative (string concatenation, 2x2 matrix
// products), so that a summary combined out of key order, or left stale by
// any operation that moves nodes, shows as a wrong value.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory_resource>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pr/augmented.hpp"
#include "pr/map.hpp"
#include "support.hpp"

namespace {

// "key=value;" for each element, in key order.
struct concat {
    using value_type = std::string;
    static std::string identity() { return {}; }
    static std::string base(const std::pair<const int, int> &e) {
        return std::to_string(e.first) + "=" + std::to_string(e.second) + ";";
    }
    static std::string combine(const std::string &l, const std::string &r) { return l + r; }
};

// The product, in key order, of one 2x2 matrix per element (mod 2^64).
using mat = std::array<std::uint64_t, 4>;
mat mul(const mat &a, const mat &b) {
    return {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2],
            a[2] * b[1] + a[3] * b[3]};
}
mat of_key(int k) { return {std::uint64_t(k) * 2 + 1, 1, std::uint64_t(k) + 3, 7}; }
struct product {
    using value_type = mat;
    static mat identity() { return {1, 0, 0, 1}; }
    static mat base(int k) { return of_key(k); }
    static mat combine(const mat &l, const mat &r) { return mul(l, r); }
};

using amap = pr::augmented_map<int, int, concat>;
using aset = pr::augmented_set<int, product>;
using model = std::map<int, int>;

std::string brute(const model &m, int lo, int hi) {
    std::string s;
    for (auto it = m.lower_bound(lo); it != m.end() && it->first < hi; ++it)
        s += concat::base(*it);
    return s;
}

// The summary of every prefix and suffix, by iterators: together these read
// every node's summary along some path, so a stale one anywhere shows.
::testing::AssertionResult agrees(const amap &a, const model &m) {
    if (!a.verify())
        return ::testing::AssertionFailure() << "structure";
    if (a.size() != m.size() || !std::equal(a.begin(), a.end(), m.begin()))
        return ::testing::AssertionFailure() << "elements";
    std::vector<std::string> parts;
    for (const auto &e : m)
        parts.push_back(concat::base(e));
    const std::string all = std::accumulate(parts.begin(), parts.end(), std::string());
    if (a.aug_total() != all)
        return ::testing::AssertionFailure() << "total " << a.aug_total() << " vs " << all;
    std::string prefix;
    std::size_t i = 0;
    for (auto it = a.begin();; ++it, ++i) {
        if (a.aug_range(a.begin(), it) != prefix)
            return ::testing::AssertionFailure() << "prefix of " << i;
        if (a.aug_range(it, a.end()) != all.substr(prefix.size()))
            return ::testing::AssertionFailure() << "suffix from " << i;
        if (it == a.end())
            break;
        prefix += parts[i];
    }
    return ::testing::AssertionSuccess();
}

// One random change of some kind to both; `other` is a second container of
// the same type for the operations that take one.
void random_change(std::mt19937 &rng, amap &a, model &m, amap &other, model &mo) {
    auto key = [&] { return int(rng() % 200); };
    auto some_it = [&](const amap &c) { return c.empty() ? c.end() : c.nth(rng() % c.size()); };
    switch (rng() % 22) {
    case 0: {
        const int k = key(), v = int(rng() % 100);
        a.insert({k, v});
        m.insert({k, v});
        break;
    }
    case 1: {
        const int k = key(), v = int(rng() % 100);
        a.emplace_hint(some_it(a), k, v);
        m.emplace(k, v);
        break;
    }
    case 2: {
        const int k = key(), v = int(rng() % 100);
        a.try_emplace(k, v);
        m.try_emplace(k, v);
        break;
    }
    case 3: {
        const int k = key(), v = int(rng() % 100);
        a.insert_or_assign(k, v);
        m.insert_or_assign(k, v);
        break;
    }
    case 4: {
        const int k = key();
        a.erase(k);
        m.erase(k);
        break;
    }
    case 5:
        if (!a.empty()) {
            auto it = some_it(a);
            m.erase(it->first);
            a.erase(it);
        }
        break;
    case 6: {
        int lo = key(), hi = key();
        if (lo > hi)
            std::swap(lo, hi);
        a.erase(a.lower_bound(lo), a.lower_bound(hi));
        m.erase(m.lower_bound(lo), m.lower_bound(hi));
        break;
    }
    case 7:
        if (!a.empty()) {
            // Out, changed through the handle, and back.
            auto nh = a.extract(some_it(a));
            m.erase(nh.key());
            nh.mapped() += 1000;
            nh.key() += 1;
            m.insert({nh.key(), nh.mapped()});
            auto r = a.insert(std::move(nh));
            if (!r.inserted)
                m[r.node.key()] = r.position->second;  // the present one stays
            break;
        }
        [[fallthrough]];
    case 8:
        if (!a.empty()) {
            auto it = some_it(a);
            a.modify(it, [](int &v) { v = v * 3 + 1; });
            m[it->first] = m[it->first] * 3 + 1;
        }
        break;
    case 9: {
        amap copy(a);
        a = copy;  // through a copy, then copy-assigned back
        break;
    }
    case 10: {
        amap moved(std::move(a));
        a = std::move(moved);
        break;
    }
    case 11:
        a.swap(other);
        m.swap(mo);
        break;
    case 12: {
        const int k = key();
        amap right = a.split(k);
        ASSERT_TRUE(right.empty() || right.begin()->first >= k);
        a.join(std::move(right));
        break;
    }
    case 13:
        a.merge(other);
        for (auto it = mo.begin(); it != mo.end();)
            if (m.insert(*it).second)
                it = mo.erase(it);
            else
                ++it;
        break;
    case 14:
        a.intersect(other);
        for (auto it = m.begin(); it != m.end();)
            it = mo.count(it->first) ? std::next(it) : m.erase(it);
        break;
    case 15:
        a.subtract(other);
        for (auto it = m.begin(); it != m.end();)
            it = mo.count(it->first) ? m.erase(it) : std::next(it);
        break;
    case 16:
        a.rebalance();
        break;
    case 17: {
        // A fresh other, from sorted input (the O(n) load) or not.
        std::vector<std::pair<int, int>> v;
        for (int i = 0, n = int(rng() % 40); i < n; ++i)
            v.push_back({key(), int(rng() % 100)});
        mo.clear();
        for (const auto &e : v)
            mo.insert(e);
        if (rng() % 2) {
            std::vector<std::pair<int, int>> sorted(mo.begin(), mo.end());
            other = amap(pr::sorted_unique, sorted.begin(), sorted.end());
        } else {
            other = amap(v.begin(), v.end());
        }
        break;
    }
    case 18: {
        // Join of a right-hand side made apart.
        const int top = a.empty() ? 0 : a.rbegin()->first;
        amap tail;
        for (int i = 0, n = int(rng() % 30); i < n; ++i) {
            const int k = top + 1 + int(rng() % 60);
            tail.insert({k, i});
            m.insert({k, i});
        }
        a.join(std::move(tail));
        break;
    }
    case 19: {
        std::vector<std::pair<int, int>> v;
        for (int i = 0, n = int(rng() % 20); i < n; ++i)
            v.push_back({key(), int(rng() % 100)});
        a.insert(v.begin(), v.end());
        m.insert(v.begin(), v.end());
        break;
    }
    case 20:
        if (rng() % 8 == 0) {
            a.clear();
            m.clear();
        }
        break;
    default:
        pr::erase_if(a, [](const std::pair<const int, int> &e) { return e.second % 7 == 0; });
        for (auto it = m.begin(); it != m.end();)
            it = it->second % 7 == 0 ? m.erase(it) : std::next(it);
        break;
    }
}

TEST(Augmented, RandomChangesOfEveryKindAgreeWithBruteForce) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        amap a, other;
        model m, mo;
        for (int step = 0; step < 700; ++step) {
            random_change(rng, a, m, other, mo);
            ASSERT_TRUE(agrees(a, m)) << "step " << step;
            ASSERT_TRUE(agrees(other, mo)) << "step " << step;
            // Key ranges, including empty and reversed ones.
            for (int q = 0; q < 4; ++q) {
                const int lo = int(rng() % 210) - 5, hi = int(rng() % 210) - 5;
                ASSERT_EQ(a.aug_range(lo, hi), lo < hi ? brute(m, lo, hi) : "") << lo << " " << hi;
            }
        }
    }
}

// aug_search against a walk: the first element from `from` at which the
// running concatenation reaches a length.
TEST(Augmented, SearchFindsTheFirstElementWhereTheRunningSummaryQualifies) {
    std::mt19937 rng(7);
    amap a;
    for (int i = 0; i < 300; ++i)
        a.insert({int(rng() % 1000), int(rng() % 1000)});
    for (int q = 0; q < 400; ++q) {
        const auto from = a.nth(rng() % (a.size() + 1));
        const std::size_t len = rng() % 400;
        auto want = from;
        for (std::size_t run = 0; want != a.end(); ++want) {
            run += concat::base(*want).size();
            if (run >= len)
                break;
        }
        long calls = 0;
        const auto got = a.aug_search(from, [&](const std::string &s) {
            ++calls;
            return s.size() >= len;
        });
        ASSERT_EQ(got == a.end() ? -1 : got->first, want == a.end() ? -1 : want->first);
        EXPECT_LE(calls, 4 * long(a.height() + 2));
    }
    // From end(), nothing; a predicate never true, end().
    EXPECT_EQ(a.aug_search(a.end(), [](const std::string &) { return true; }), a.end());
    EXPECT_EQ(a.aug_search([](const std::string &) { return false; }), a.end());
    EXPECT_EQ(a.aug_search([](const std::string &) { return true; }), a.begin());
}

// Every order of seven keys, inserted one by one, and the bulk builds: each
// tree's every range summary is the product in key order.
TEST(Augmented, BuildsInEveryOrder) {
    const int n = 7;
    auto check_all_ranges = [&](const aset &s) -> ::testing::AssertionResult {
        if (!s.verify())
            return ::testing::AssertionFailure() << "structure";
        std::vector<int> keys(s.begin(), s.end());
        for (std::size_t i = 0; i <= keys.size(); ++i) {
            mat want = product::identity();
            for (std::size_t j = i; j <= keys.size(); ++j) {
                if (s.aug_range(s.nth(i), s.nth(j)) != want)
                    return ::testing::AssertionFailure() << "ranks " << i << ".." << j;
                const int lo = i < keys.size() ? keys[i] : 1000;
                const int hi = j < keys.size() ? keys[j] : 1000;
                if (s.aug_range(lo, hi) != want)
                    return ::testing::AssertionFailure() << "keys " << lo << ".." << hi;
                if (j < keys.size())
                    want = mul(want, of_key(keys[j]));
            }
        }
        return ::testing::AssertionSuccess();
    };
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 1);
    do {
        aset s;
        for (int k : order)
            s.insert(k);
        ASSERT_TRUE(check_all_ranges(s));
        // And taken apart again in the same order, checked on the way.
        for (int k : order) {
            s.erase(k);
            ASSERT_TRUE(check_all_ranges(s));
        }
    } while (std::next_permutation(order.begin(), order.end()));

    for (int size : {0, 1, 2, 3, 10, 33, 100}) {
        std::vector<int> v(size);
        std::iota(v.begin(), v.end(), 0);
        ASSERT_TRUE(check_all_ranges(aset(pr::sorted_unique, v.begin(), v.end()))) << size;
        ASSERT_TRUE(check_all_ranges(aset(v.begin(), v.end()))) << size;
        ASSERT_TRUE(check_all_ranges(aset(v.rbegin(), v.rend()))) << size;
        aset s(v.begin(), v.end());
        aset copy(s);
        s.rebalance();
        ASSERT_TRUE(check_all_ranges(s)) << size;
        ASSERT_TRUE(check_all_ranges(copy)) << size;
    }
    ASSERT_TRUE(check_all_ranges(aset{5, 3, 9, 1}));
}

// Intervals [start, end] ordered by start, the summary the largest end: all
// intervals containing a point, one aug_search each.
struct max_end {
    using value_type = int;
    static int identity() { return INT32_MIN; }
    static int base(const std::pair<const int, int> &e) { return e.second; }
    static int combine(int l, int r) { return std::max(l, r); }
};

TEST(Augmented, IntervalTreeAgreesWithBruteForce) {
    std::mt19937 rng(11);
    pr::augmented_map<int, int, max_end> iv;  // start -> end
    std::map<int, int> brute_iv;
    for (int step = 0; step < 2000; ++step) {
        const int s = int(rng() % 1000);
        if (rng() % 3 == 0) {
            iv.erase(s);
            brute_iv.erase(s);
        } else {
            const int e = s + int(rng() % 100);
            iv.insert_or_assign(s, e);
            brute_iv[s] = e;
        }
        if (step % 10)
            continue;
        const int p = int(rng() % 1100);
        std::vector<int> want, got;
        for (const auto &x : brute_iv)
            if (x.first <= p && p <= x.second)
                want.push_back(x.first);
        auto reaches_p = [p](int end) { return end >= p; };
        for (auto it = iv.aug_search(reaches_p); it != iv.end() && it->first <= p;
             it = iv.aug_search(std::next(it), reaches_p))
            got.push_back(it->first);
        ASSERT_EQ(got, want) << "point " << p;
    }
}

// The queries over summaries compare no keys; a key range costs a couple of
// comparisons per level.
TEST(Augmented, ComparisonBudgets) {
    long calls = 0;
    auto counting = [&calls](int a, int b) {
        ++calls;
        return a < b;
    };
    pr::augmented_map<int, int, max_end, std::function<bool(int, int)>> m(counting);
    for (int i = 0; i < 1000; ++i)
        m.insert({(i * 7919) % 1000, i});
    const long h = long(m.height());
    calls = 0;
    (void)m.aug_total();
    (void)m.aug_search(m.nth(100), [](int e) { return e > 900; });
    (void)m.aug_search([](int e) { return e > 500; });
    (void)m.aug_range(m.nth(10), m.nth(900));
    m.modify(m.nth(500), [](int &v) { v = 5000; });
    EXPECT_EQ(calls, 0);
    for (int lo : {0, 13, 500, 998}) {
        const int want = m.find(lo)->second;
        calls = 0;
        EXPECT_EQ(m.aug_range(lo, lo + 1), want);
        EXPECT_LE(calls, 2 * (h + 2)) << lo;
    }
    calls = 0;
    EXPECT_EQ(m.aug_range(0, 1000), 5000);
    EXPECT_LE(calls, 2 * (h + 2));
}

// A throwing comparator in the middle of set algebra or an insertion, and a
// throwing modify: whatever state is left, its summaries are exact.
TEST(Augmented, SummariesStayExactWhenCallbacksThrow) {
    using tmap = pr::augmented_map<int, int, concat, support::ThrowingLess>;
    auto exact = [](const tmap &t) {
        std::string s;
        for (const auto &e : t)
            s += concat::base(e);
        support::budget = 0;
        return t.verify() && t.aug_total() == s && t.aug_range(t.begin(), t.end()) == s;
    };
    for (long fail = 1; fail < 400; fail += 7) {
        tmap a, b;
        support::budget = 0;
        for (int i = 0; i < 60; ++i) {
            a.insert({i * 2, i});
            b.insert({i * 3, -i});
        }
        support::budget = fail;
        try {
            switch (fail % 4) {
            case 0:
                a.merge(b);
                break;
            case 1:
                a.intersect(b);
                break;
            case 2:
                a.subtract(b);
                break;
            default:
                for (int i = 0; i < 50; ++i)
                    a.insert({i * 5 + 1, i});
            }
        } catch (const support::Boom &) {
        }
        ASSERT_TRUE(exact(a)) << fail;
        ASSERT_TRUE(exact(b)) << fail;
    }
    amap m{{1, 1}, {2, 2}, {3, 3}};
    EXPECT_THROW(m.modify(m.find(2),
                          [](int &v) {
                              v = 20;
                              throw support::Boom();
                          }),
                 support::Boom);
    EXPECT_EQ(m.aug_total(), "1=1;2=20;3=3;");
}

// The summary's functions run inside rebalancing, which cannot be undone
// half-way: one that throws ends the program rather than leave summaries
// that lie.
struct throws_on_negative {
    using value_type = int;
    static int identity() { return 0; }
    static int base(const std::pair<const int, int> &e) {
        if (e.second < 0)
            throw support::Boom();
        return e.second;
    }
    static int combine(int l, int r) { return l + r; }
};

void insert_a_negative() {
    pr::augmented_map<int, int, throws_on_negative> m;
    m.insert({1, 1});
    m.insert({3, -1});
}

TEST(AugmentedDeathTest, ASummaryThatThrowsEndsTheProgram) {
    EXPECT_DEATH(insert_a_negative(), "");
}

// Two maps of one type whose comparators order the other way round: each
// summary follows its own container's order.
TEST(Augmented, SummaryOrderIsTheContainersOwnOrder) {
    using cmp = std::function<bool(int, int)>;
    pr::augmented_map<int, int, concat, cmp> up(std::less<int>{}), down(std::greater<int>{});
    for (int i : {2, 3, 1}) {
        up.insert({i, i});
        down.insert({i, i});
    }
    EXPECT_EQ(up.aug_total(), "1=1;2=2;3=3;");
    EXPECT_EQ(down.aug_total(), "3=3;2=2;1=1;");
    EXPECT_EQ(down.aug_range(3, 1), "3=3;2=2;");
    up.swap(down);
    EXPECT_EQ(up.aug_total(), "3=3;2=2;1=1;");
    auto it = up.find(2);
    pr::augmented_map<int, int, concat, cmp> moved(std::move(up));
    EXPECT_EQ(moved.aug_range(it, moved.end()), "2=2;1=1;");  // the iterator followed

    // The whole-tree operations between the two orders, which take their
    // element-by-element paths: every summary follows the receiver's order.
    auto exact = [](const pr::augmented_map<int, int, concat, cmp> &t) {
        std::string all;
        for (const auto &e : t)
            all += concat::base(e);
        std::string prefix;
        for (auto i = t.begin();; ++i) {
            if (t.aug_range(t.begin(), i) != prefix ||
                t.aug_range(i, t.end()) != all.substr(prefix.size()))
                return false;
            if (i == t.end())
                return t.verify() && t.aug_total() == all;
            prefix += concat::base(*i);
        }
    };
    auto make = [](cmp c, int from, int to, int step) {
        pr::augmented_map<int, int, concat, cmp> t(std::move(c));
        for (int k = from; k < to; k += step)
            t.insert({k, k * 10});
        return t;
    };
    auto a = make(std::less<int>{}, 0, 40, 2);
    auto b = make(std::greater<int>{}, 0, 60, 3);
    a.merge(b);
    EXPECT_TRUE(exact(a));
    EXPECT_TRUE(exact(b));
    a.intersect(make(std::greater<int>{}, 0, 60, 4));
    EXPECT_TRUE(exact(a));
    a.subtract(make(std::greater<int>{}, 0, 60, 8));
    EXPECT_TRUE(exact(a));
    a.join(make(std::greater<int>{}, 100, 130, 1));
    EXPECT_TRUE(exact(a));
    EXPECT_EQ(a.rbegin()->first, 129);
}

// Nodes from a memory resource; a move between two resources re-creates every
// node, and the summaries must come along with the elements.
TEST(Augmented, PmrContainersKeepTheirSummariesAcrossResources) {
    std::pmr::unsynchronized_pool_resource first, second;
    pr::pmr::augmented_map<int, int, concat> m(&first);
    model expect;
    for (int k : {5, 1, 9, 3, 7, 2}) {
        m.emplace(k, k * 10);
        expect.emplace(k, k * 10);
    }
    EXPECT_EQ(m.get_allocator().resource(), &first);
    pr::pmr::augmented_map<int, int, concat> moved(std::move(m), &second);
    EXPECT_EQ(moved.get_allocator().resource(), &second);
    EXPECT_EQ(moved.aug_total(), brute(expect, 0, 100));
    EXPECT_EQ(moved.aug_range(2, 8), brute(expect, 2, 8));
    EXPECT_TRUE(moved.verify());

    pr::pmr::augmented_set<int, product> s({4, 2, 6}, &second);
    mat want = mul(mul(of_key(2), of_key(4)), of_key(6));
    EXPECT_EQ(s.aug_total(), want);
}

// What the read-only mapped values leave out, at compile time.
template <class M, class = void>
struct has_subscript : std::false_type {};
template <class M>
struct has_subscript<M, std::void_t<decltype(std::declval<M &>()[0])>> : std::true_type {};
static_assert(!has_subscript<amap>::value, "no operator[]");
static_assert(std::is_same<decltype(std::declval<amap &>().at(0)), const int &>::value,
              "at() is read-only");
static_assert(std::is_same<amap::iterator, amap::const_iterator>::value,
              "iterators are constant");
static_assert(has_subscript<pr::map<int, int>>::value, "the check sees operator[]");

}  // namespace
